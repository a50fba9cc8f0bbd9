// Series, markups and shades on a pane: attaching them, rebuilding the saved markups, the shade
// notices with the pane's shade container, destroying series and markups, and model markups
// made by scripts.
#include "charts/controls/chartctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphshades.h"
#include "charts/series/base/graphdseries.h"

namespace {
bool Shown(const GraphObject* o) { return o->IsObjectEoD() != 0; }
bool MadeByAdvisor(const GraphObject* o) { return (o->StateFlags() & GOBJ_EACREATED) != 0; }

// Whether the node lists markups of a kind: the kind's node, or the marks older trees carry.
bool Lists(QevmsgField& node, const wchar_t* list, std::initializer_list<const wchar_t*> marks) {
  // The list node alone settles it. A mark counts whether it stands as a child item of the node or
  // as one of its attributes.
  if (node.Exists(list)) return true;
  for (const wchar_t* m : marks)
    if (node.Exists(m) || node.r_Attr().Exists(m)) return true;
  return false;
}
}  // namespace

// Hands the series to the form, then scales both axes for it. Returns the same series, or null
// when the pane has no form or no series was given.
GraphPaneSeries* ChartCtrl::AttachDSeries(GraphPaneSeries* series, const wchar_t* xName, const wchar_t* yName) {
  if (!form || !series) return nullptr;
  form->AttachDSeries(series, xName, yName);
  // The period axis takes the pane's current zoom as both scale and view limits, so a series
  // attached later shows the same dates as those already there. A null axis name is looked up as
  // the empty name.
  if (GraphAxis* x = form->SelectAxis(xName ? xName : L"")) {
    x->SetScale(0, zoomMin, zoomMax);
    x->SetViewLimitMin(zoomMin);
    x->SetViewLimitMax(zoomMax);
  }
  // The range passed is this series' own minimum and maximum; it is not merged with that of other
  // series on the axis.
  if (GraphAxis* y = form->SelectAxis(yName ? yName : L"")) y->SetScale(0, series->ValueYmin(0), series->ValueYmax(0));
  return series;
}

// A null or empty axis name falls back to the one the last Create_Markups call stored, so later
// callers can leave the names out.
GraphPaneMarkup* ChartCtrl::AttachMarkups(GraphPaneMarkup* markup, const wchar_t* xName, const wchar_t* yName) {
  if (!form || !markup) return nullptr;
  const wchar_t* x = xName && *xName ? xName : markupAxisX.c_str();
  const wchar_t* y = yName && *yName ? yName : markupAxisY.c_str();
  form->AttachMarkup(markup, x, y);
  return markup;
}

// Rebuilds the pane's markups from the saved lists in `node`, then its shade sets from the stack's
// "Shadesy". Returns how many markups and sets were attached.
int ChartCtrl::Create_Markups(GraphObject* parent, QevmsgField& node, const wchar_t* xName, const wchar_t* yName,
                              GraphDSeries* series) {
  // Stored before anything is built, because AttachMarkups falls back to these names.
  markupAxisX = xName ? xName : L"";
  markupAxisY = yName ? yName : L"";
  markupProps.Seat(node);
  for (const wchar_t* old : {L"EventsList", L"Markups", L"G20"}) node.Delete(old);
  int count = 0;

  // Builds each child of `listName` carrying `mark`; `keep` false deletes a child without it.
  auto build = [&](const wchar_t* listName, const wchar_t* mark, bool dropUnmarked, auto make, auto after) {
    QevmsgField list = node.SelectItem(listName);
    if (list.IsVoid()) return;
    // The count is read again on each turn, and `i` moves on only when the child stays. With A
    // marked, B unmarked and C marked in a dropping list, B is deleted at index 1, C slides into
    // index 1 and is built next, and the loop ends at 2.
    for (std::uint32_t i = 0; i < list.r_Desc().GetCount();) {
      QevmsgField child = list.r_Desc().GetAt(i);
      if (!child.r_Attr().Exists(mark)) {
        if (dropUnmarked)
          list.r_Desc().DeleteAt(i);
        else
          ++i;
        continue;
      }
      const std::wstring name = child.c_name();
      auto* m = make(name.c_str());
      // Folio and model markups get the caller's `parent` as their parent, the other kinds this
      // pane. The node passed is the whole list; the child's name went to the constructor.
      m->CreateGridProps(m->IsFolio() || m->IsModel() ? parent : this, list);
      AttachMarkups(m, xName, yName);
      m->Release();  // the form holds it
      after(m);
      ++count;
      ++i;
    }
  };
  auto none = [](GraphMarkup*) {};

  if (node.Exists(L"MarkupEvents"))
    build(L"MarkupEvents", L"$Events", false, [](const wchar_t* n) { return new GraphMarkupEvents(n); },
          [](GraphMarkupEvents* m) { m->Register4WSEvents(); });
  // Older trees say so through misspelt marks; the list itself is enough.
  if (Lists(node, L"MarkupAnnouncements", {L"$MarkupAnnoucements", L"$MarkupAnnouncements"}))
    build(L"MarkupAnnouncements", L"$Announcements", false,
          [](const wchar_t* n) { return new GraphMarkupAnnounce(n); }, none);
  if (Lists(node, L"MarkupTimelines", {L"$MarkupTimelines"}))
    build(L"MarkupTimelines", L"$Timelines", false, [](const wchar_t* n) { return new GraphMarkupTimelines(n); },
          none);
  // Trade notices are registered only for a shown markup on a shown pane, and not for one an
  // advisor created. Those skipped because something is hidden can be registered later by
  // ObjectEoD.
  auto registerable = [this](GraphMarkup* m) { return Shown(this) && Shown(m) && !MadeByAdvisor(m); };
  if (node.Exists(L"MarkupTrades"))
    build(L"MarkupTrades", L"$Trades", false, [series](const wchar_t* n) { return new GraphMarkupFolio(n, series); },
          [&](GraphMarkupFolio* m) {
            if (registerable(m)) m->Register4WSFolioTrades();
          });
  if (node.Exists(L"MarkupModels"))
    build(L"MarkupModels", L"$Models", true, [series](const wchar_t* n) { return new GraphMarkupModels(n, series); },
          [&](GraphMarkupModels* m) {
            if (registerable(m)) m->Register4WSModelTrades();
          });
  if (node.Exists(L"MarkupDivns"))
    build(L"MarkupDivns", L"$Divns", true, [](const wchar_t* n) { return new GraphMarkupDivns(n); },
          [this](GraphMarkupDivns* m) {
            if (Shown(this)) m->Register4WSFolioDivns();
          });

  // Must come before the loop below, which declares the sets in the pane's node afresh.
  GraphMarkupShades::DeleteGridProps(this, chartProps, L"*");
  QevmsgField sets = stackProps.SelectItem(L"Shadesy");
  for (std::uint32_t i = 0; sets.IsField() && i < sets.r_Desc().GetCount(); ++i) {
    QevmsgField child = sets.r_Desc().GetAt(i);
    // The index counts every child, including those that yield no set, so menu ids follow the
    // position in "Shadesy": the third child gets 33981 + 2 = 33983 even if the second was passed
    // over.
    if (AttachShadeSet(child, i, xName, yName)) ++count;
  }
  return count;
}

void ChartCtrl::EoDShades(int on, const wchar_t* xName, const wchar_t* yName) {
  // Cancelling first means that switching on twice leaves one registration. Switching off stops
  // the notices but leaves the shades container in the form.
  SinkCancel(stackSink, CSTK_SHADES);
  if (!on) return;
  SinkRegister(stackSink, CSTK_SHADES);
  // The container goes by the pane's window name; one that exists already is kept along with its
  // shades.
  if (!form || form->SelectShades(windowName.c_str())) return;
  auto* shades = new GraphFormShades(windowName.c_str(), false);
  shades->PeriodUnits() = static_cast<EPUnits>(periodUnit);
  form->AttachShades(shades, xName, yName);
  shades->Release();
}

void ChartCtrl::Destroy_DSeries(GraphPaneSeries* series) {
  if (!series || !form) return;
  // The node and tag are taken while the series is still alive, since the removal below may
  // release its last reference.
  QevmsgField node(series->r_Props());
  const std::wstring tag = series->GetTag();
  for (GraphDSeries** p : {&mainSeries, &inspectSeries})
    if (*p == series) *p = nullptr;
  if (contextObject == series) contextObject = nullptr;
  form->RemoveDSeries(tag.c_str());  // releases the form's reference
  if (node.IsField()) {
    node.Truncate();
    node.Drop();
  }
  Invalidate();
}

void ChartCtrl::Destroy_Markups(GraphPaneMarkup* markup) {
  if (!markup || !form) return;
  QevmsgField node(markup->r_Props());
  // Menu entries pointing at the markup go first, so a later command id cannot lead to a destroyed
  // object.
  for (auto* map : {&menuTrades, &menuShades, &menuModels})
    for (auto it = map->begin(); it != map->end();)
      it = it->second == markup ? map->erase(it) : std::next(it);
  if (contextMarkup == markup) contextMarkup = nullptr;
  if (contextObject == markup) contextObject = nullptr;
  form->RemoveMarkup(markup, 1);  // by identity: several kinds share the empty tag
  if (node.IsField()) {
    node.Truncate();
    node.Drop();
  }
  Invalidate();
}

GraphMarkupModels* ChartCtrl::PYCB_CreateMarkupModel(const wchar_t* path, const wchar_t* wildcard,
                                                     std::int32_t option) {
  if (!form) return nullptr;
  // `markupProps` is seated by Create_Markups; until then the model is saved under the pane's own
  // node.
  QevmsgField& own = markupProps.IsField() ? markupProps : chartProps;
  QevmsgField models = own.DeclareItem(L"MarkupModels");
  models.r_Attr().DeclareItem(L"$MarkupModels", QevmsgData(std::int32_t(0)));
  auto* m = new GraphMarkupModels(path, mainSeries);
  m->r_StateFlags() = static_cast<std::int32_t>(m->StateFlags() | 0x380u);
  m->CreateGridProps(this, models);
  AttachMarkups(m, periodAxisName, L"");
  // The form's reference keeps the model alive from here on, so the returned pointer carries no
  // reference for the caller to release.
  m->Release();
  if (GraphLabelModels* label = m->GetLabelModel()) label->SetPositions(static_cast<std::uint32_t>(option));
  m->SetTradeDataPath(path);
  m->SetStockCodeWildcard(wildcard);
  // Registered last, once path and wildcard are set, and without the shown test that
  // Create_Markups applies.
  m->Register4WSModelTrades();
  return m;
}

// Switching on registers the shown folio and model markups for their trades, which Create_Markups
// leaves out while the pane is hidden. Switching off goes straight to the base, whose result is
// returned either way.
int ChartCtrl::ObjectEoD(int on) {
  if (on && form)
    for (auto pos = form->EnumMarkups(); pos;) {
      auto* m = dynamic_cast<GraphMarkup*>(form->GetNextMarkup(pos));
      if (!m || !Shown(m)) continue;
      if (m->IsFolio()) static_cast<GraphMarkupFolio*>(m)->Register4WSFolioTrades();
      if (m->IsModel()) static_cast<GraphMarkupModels*>(m)->Register4WSModelTrades();
    }
  return GraphObject::ObjectEoD(on);
}

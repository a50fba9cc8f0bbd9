#include "charts/controls/panecatalog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/markups/graphmarkup.h"
#include "charts/model/axismenus.h"
#include "charts/tools/graphdcurve.h"
#include "charts/tools/graphdtool.h"
#include "charts/tools/dcurvekinds.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/graphhtool.h"
#include "charts/tools/htoolkinds.h"

namespace {

// The pane's table asked about one entry, as the pop-up asks it before it shows.
void Judge(ChartCtrl& pane, PaneCatalogEntry& e) {
  const ChartCommandRoute* r = pane.CommandTable().Find(e.id);
  e.routed = r != nullptr;
  e.runs = r && r->run;
  ChartCmdState s(e.id);
  e.enabled = pane.OnUpdateChartCommand(s) && s.enabled;
}

void Walk(const ChartMenu& menu, const std::wstring& path, std::vector<PaneCatalogEntry>& out) {
  for (const ChartMenuEntry& e : menu.Entries()) {
    if (e.sub)
      Walk(*e.sub, path + L"|" + e.text, out);
    else if (e.id)
      out.push_back({e.id, e.id, e.text, path + L"|" + e.text, e.checkable});
  }
}

// Where an item lies in a menu ("Markups"), empty when not there.
bool PathOf(const ChartMenu& menu, UINT id, std::wstring& path) {
  for (const ChartMenuEntry& e : menu.Entries()) {
    if (e.sub) {
      std::wstring inner;
      if (PathOf(*e.sub, id, inner)) {
        path = e.text + (inner.empty() ? L"" : L"|" + inner);
        return true;
      }
    } else if (e.id == id) {
      return true;
    }
  }
  return false;
}

// The families a chart pop-up gets as it opens: the markups of each kind beside their anchor,
// the kinds the stack adds, the hidden panes.
void Families(const ChartMenu& chart, const std::wstring& popup, std::vector<PaneCatalogEntry>& out) {
  static const wchar_t* const kNames[7] = {L"<event series>", L"<shade sets>",    L"<portfolio positions>",
                                           L"<model positions>", L"<dividend payments>", L"<time lines>",
                                           L"<announcements>"};
  for (std::size_t i = 0; i < 7; ++i) {
    const ChartMenuKind& k = kChartMenuKinds[i];
    std::wstring path;
    if (!PathOf(chart, k.anchor, path)) continue;
    const std::wstring where = popup + (path.empty() ? L"" : L"|" + path);
    out.push_back({k.first, k.last, kNames[i], where + L"|" + kNames[i], true});
  }
  out.push_back({chartcmd::kStackAddFirst, chartcmd::kStackAddLast, L"<kinds the stack adds>",
                 popup + L"|Add Chart|<kinds the stack adds>"});
  out.push_back({chartcmd::kStackShowFirst, chartcmd::kStackShowLast, L"<hidden panes>",
                 popup + L"|Show|<hidden panes>"});
}

PaneCatalogKind Read(const std::wstring& kind, ChartCtrl& pane, const std::vector<std::pair<std::wstring, ChartMenu>>& popups) {
  PaneCatalogKind k;
  k.kind = kind;
  for (const auto& [name, menu] : popups) {
    Walk(menu, name, k.offered);
    if (name == L"Chart") Families(menu, name, k.offered);
  }
  for (PaneCatalogEntry& e : k.offered) Judge(pane, e);
  for (const ChartCommandRoute& r : pane.CommandTable().Routes()) k.routes.push_back({r.first, r.last, r.run != nullptr});
  return k;
}

template <class Pane>
void Keep(std::vector<PaneCatalogKind>& out, Pane* pane, const std::wstring& kind,
          std::vector<std::pair<std::wstring, ChartMenu>> popups) {
  out.push_back(Read(kind, *pane, popups));
  pane->Release();
}

// An item kind from a table of entries (id 0: a separator).
template <class Entry, class Id, class Text>
void KeepItems(std::vector<PaneCatalogKind>& out, ChartCtrl& pane, const std::wstring& kind,
               std::span<const Entry> entries, Id id, Text text) {
  PaneCatalogKind k;
  k.kind = kind;
  k.item = true;
  for (const Entry& e : entries)
    if (const UINT n = id(e)) k.offered.push_back({n, n, text(e), kind + L"|" + text(e)});
  for (PaneCatalogEntry& x : k.offered) Judge(pane, x);
  out.push_back(std::move(k));
}

// The pop-ups of the items under the mouse, one kind each (an item's pop-up names the item, so one
// number reads differently in each); every pane routes them the same, by the frame's table. Only
// the pop-ups an item of some kind shows count: a family's menu holds pop-ups no item asks for
// (every harmonic pattern shows the first).
void ReadItems(std::vector<PaneCatalogKind>& out) {
  auto* pane = new ChartOHLCCtrl(L"Items");
  auto kinds = [&](const ChartMenu& menu, const wchar_t* what, auto rows) {
    std::vector<const ChartMenu*> shown;
    for (const auto& row : rows) {
      GraphPaneItem* item = row.make(L"Catalog", L"Catalog");
      if (const ChartMenu* p = item->ContextPopup(); p && std::find(shown.begin(), shown.end(), p) == shown.end())
        shown.push_back(p);
      item->Release();
    }
    for (const ChartMenuEntry& e : menu.Entries()) {
      if (!e.sub || std::find(shown.begin(), shown.end(), e.sub.get()) == shown.end()) continue;
      PaneCatalogKind k;
      k.kind = std::wstring(what) + L" " + e.text;
      k.item = true;
      Walk(*e.sub, what, k.offered);
      for (PaneCatalogEntry& x : k.offered) Judge(*pane, x);
      out.push_back(std::move(k));
    }
  };
  kinds(dtool::DrawingToolsMenu(), L"Drawing tool", DToolKinds());
  kinds(dcurve::DCurvesMenu(), L"Regression curve", DCurveKinds());
  kinds(htool::HarmonicToolsMenu(), L"Harmonic tool", HToolSides());
  // the axes', the markups' and the markups' labels' own menus
  for (int i = 1; i < kAxisMenuCount; ++i)
    if (const AxisMenuPopup* a = AxisMenuAt(i))
      KeepItems(out, *pane, std::wstring(L"Axis ") + a->name, a->items, [](const AxisMenuItem& e) { return e.id; },
                [](const AxisMenuItem& e) { return std::wstring(e.text ? e.text : L""); });
  auto labelItems = [&](const std::wstring& kind, std::span<const LabelMenuItem> items) {
    KeepItems(out, *pane, kind, items, [](const LabelMenuItem& e) { return e.command; },
              [](const LabelMenuItem& e) { return std::wstring(e.text ? e.text : L""); });
  };
  for (const MarkupSubmenu& m : MarkupMenu4053()) labelItems(std::wstring(L"Markup ") + m.name, m.items);
  for (const MarkupSubmenu& m : MarkupLabelMenus()) labelItems(std::wstring(L"Markup label ") + m.name, m.items);
  pane->Release();
}

void ReadIndicator(std::vector<PaneCatalogKind>& out, IndicatorCtrl* pane) {
  const IndicatorRow& row = pane->Row();
  std::vector<std::pair<std::wstring, ChartMenu>> popups;
  popups.emplace_back(L"Label", pane->Popup(0));
  popups.emplace_back(L"Chart", pane->Popup(1));
  if (row.menuFlags & kPaneMenuMarkupLabel) popups.emplace_back(L"Markup label", MakeChartMarkupMenu(false));
  Keep(out, pane, row.type, std::move(popups));
}

}  // namespace

const std::vector<PaneCatalogKind>& ChartPaneCatalog() {
  static const std::vector<PaneCatalogKind> catalog = [] {
    std::vector<PaneCatalogKind> out;
    auto* price = new ChartOHLCCtrl(L"Price");
    std::vector<std::pair<std::wstring, ChartMenu>> popups;
    popups.emplace_back(L"Chart", price->ChartAreaMenu());
    popups.emplace_back(L"Price label", ChartOHLCCtrl::LabelMenu(true));
    popups.emplace_back(L"Overlay label", ChartOHLCCtrl::LabelMenu(false));
    popups.emplace_back(L"Markup label", MakeChartMarkupMenu(false));
    popups.emplace_back(L"Shade label", MakeChartMarkupMenu(true));
    PaneCatalogKind k = Read(L"Price", *price, popups);
    // the chart pop-up's tools of the tab, made from the table the tab gives when it opens
    PaneCatalogEntry tools{chartcmd::kPlaceFirst, chartcmd::kPlaceLast, L"<the tab's tools>", L"Chart|<the tab's tools>"};
    Judge(*price, tools);
    k.offered.push_back(tools);
    out.push_back(std::move(k));
    price->Release();
    std::vector<const IndicatorRow*> rows = IndicatorPaneRows();
    for (const IndicatorRow* r : RemainingPaneRows()) rows.push_back(r);
    for (const IndicatorRow* r : rows) ReadIndicator(out, new IndicatorCtrl(*r, r->type));
    ReadIndicator(out, new ChartVolumeCtrl(L"Volume"));
    ReadIndicator(out, new ChartShortsCtrl(L"Shorts"));
    ReadIndicator(out, new ChartPFigureCtrl(L"PFigure"));
    ReadItems(out);
    return out;
  }();
  return catalog;
}

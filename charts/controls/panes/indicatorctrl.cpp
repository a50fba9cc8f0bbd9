// The indicator pane frame: construction and Create from the row, properties, commands, clicks
// and property edits; and the registry by type name the tabs create panes through.
#include "charts/controls/panes/indicatorctrl.h"
#include "charts/model/formorder.h"

#include <cerrno>
#include <cwchar>
#include <map>
#include <set>

#include <wx/menu.h>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/base/graphdseriessignal.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"
#include "charts/series/volume/bars/volbarlabel.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {


// The right and bottom edges are outside: in a rectangle from 0 to 800, x = 799 is a hit and x =
// 800 is not, so adjoining rectangles never both claim a point.
bool InsidePane(const CRect& r, CPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A static inside the function is made on first use, so it is ready even for a pane constructed
// during start-up.
std::set<std::wstring>& RegisteredClasses() {
  static std::set<std::wstring> classes;
  return classes;
}

// A reference address: written only where the stored one is empty.
void DefaultAddress(QevmsgField& entry, const wchar_t* item, const wchar_t* address) {
  if (!address || entry.IsVoid()) return;
  // Declared with an empty text, so a missing item and an emptied one look the same to the test
  // below. A stored address that is not empty stays as it is.
  QevmsgField it = entry.DeclareItem(item, QevmsgData(L"", hvx::kWText2));
  if (!it.c_data().IsText() || !*it.c_wstr()) it.SetData(QevmsgData(address, hvx::kWText2));
}

// The series' own smoothing switch: the frame's where the row smooths; else the label's
// "SmoothEoD" where the label keeps the switch its drawing follows (SLOPE; no label: off, and
// setting it only recalculates); else the series-level item "Smoothing" the row keeps.
struct SmoothingSwitch {
  // Null means that the series has no smoothing switch. Get and Set use it without a test, so
  // callers check it first.
  OscSeriesCore* core = nullptr;
  // With both indexes at -1 the frame's own smoothing is meant. If both were set, the label
  // parameter would win.
  int item = -1;   // series-level item
  int label = -1;  // label parameter
  bool Get() const {
    if (label >= 0) {
      GraphLabelOsc* l = core->Label();
      return l && l->ParamInt(label) != 0;
    }
    return item >= 0 ? core->SeriesHolders().Param(item) != 0 : core->GetSmoothing() != 0;
  }
  void Set(bool on) {
    // The frame's switch returns before the RecalcLayout at the end, which serves only the two
    // kinds that are stored as plain parameters.
    if (label < 0 && item < 0) {
      core->SetSmoothing(on ? 1 : 0);
      return;
    }
    if (label >= 0) {
      if (GraphLabelOsc* l = core->Label()) l->SetParam(label, on ? 1 : 0);
    } else {
      core->SeriesHolders().SetParam(item, on ? 1 : 0);
    }
    core->Series().RecalcLayout(2, 1);
  }
};
// Tries the three places in a fixed order and takes the first that the row has. The result holds a
// bare pointer into the series, so it is fetched anew for each command and not kept.
SmoothingSwitch SmoothingOf(GraphDSeries* series) {
  OscSeriesCore* core = OscCoreOf(series);
  if (!core) return {};
  if (core->HasSmoothing()) return {core, -1, -1};
  if (const int p = core->Row().ParamIndex(L"SmoothEoD"); p >= 0) return {core, -1, p};
  const int i = OscRowIndex(core->Row().seriesParams, L"Smoothing");
  return i >= 0 ? SmoothingSwitch{core, i, -1} : SmoothingSwitch{};
}

}  // namespace

// Only the sink map has an entry. The pages are bound with GOBJ_PROPSCODE, and an edit comes back
// under that code to On_ZypmsgProperties.
BEGIN_ZYPEER_MSGMAP(IndicatorCtrl)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(IndicatorCtrl)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(IndicatorCtrl)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(IndicatorCtrl)
    ZYP_ON_SNC_FIELD(GOBJ_PROPSCODE, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

// --- construction ------------------------------------------------------------------------------

IndicatorCtrl::IndicatorCtrl(const IndicatorRow& row, const wchar_t* name)
    : ChartCtrl(row.type, name), m_row(&row), m_pageGuid(zprops::NewGuid()) {
  // The pane keeps a pointer to its row and reads it in nearly every method, so the row must
  // outlive the pane.
  RegisterClassName();
  mainSeriesName = SeriesTag();
}

IndicatorCtrl::~IndicatorCtrl() = default;

// The names are held in a set, so a second pane of the same kind changes nothing, and the result
// is 1 either way.
int IndicatorCtrl::RegisterClassName() {
  RegisteredClasses().insert(m_row->WindowClass());
  return 1;
}

int IndicatorCtrl::ClassRegistrations(const wchar_t* windowClass) {
  // Answers whether the class was registered, as 0 or 1; it does not count panes.
  return RegisteredClasses().count(windowClass) ? 1 : 0;
}

int IndicatorCtrl::Create(long style, const RECT& rect, wxWindow* parent, int id) {
  const std::wstring module = m_row->Module();
  const int created = ChartCtrl::Create(m_row->WindowClass().c_str(), m_row->className, style, rect, parent, id, nullptr);
  // A window that could not be made is reported but does not end the method. The form is still
  // built below, and the caller sees the failure in the returned value.
  if (!created)
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module.c_str())
        ->HResult(static_cast<HRESULT>(errno))
        ->Cancel(true);
  if (GetHandle())
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
      const wxPoint p = e.GetPosition();
      // wxWidgets gives the default position when the menu was asked for from the keyboard, so
      // that value serves as the keyboard flag.
      OnContextMenuAt(CPoint(p.x, p.y), p == wxDefaultPosition);
    });
  // The size used when there is no window to measure, or when the pane is scanning.
  CRect rc(0, 0, 800, 250);
  if (!IsScanning() && GetHandle()) {
    const wxSize sz = GetClientSize();
    rc = CRect(0, 0, sz.x, sz.y);
  }
  // The guard's result is dropped, so trouble while building the form does not change what Create
  // returns.
  Zypevent_Guard(module.c_str(), [&] { BuildForm(rc); });
  return created;
}

// Builds the form from the row: axes first, then the series, the tool containers and the markups.
// The later parts attach by axis name, "Period" and the pane's type, so both axes have to be there
// before them.
void IndicatorCtrl::BuildForm(const CRect& rc) {
  const wchar_t* type = m_row->type;
  auto* f = new GraphForm(type, rc);
  // The unit must be set on the pane before this runs; CreateChartPane calls SetPUnits ahead of
  // Create for that reason.
  f->m_ePUnits = static_cast<EPUnits>(periodUnit);
  AttachForm(f);  // a child target of the pane with the order -127
  // The same style bit is set on one side of CreateGridProps or the other, as the row asks. The
  // order decides whether the form's properties are declared with the bit already on.
  if (m_row->formStyleFirst) form->SetStyle(0x200, 0);
  form->CreateGridProps(this, m_props);
  if (!m_row->formStyleFirst) form->SetStyle(0x200, 0);

  BuildHorizontalAxes(form);
  auto* value = new GraphAxisLinear(type, 1);
  value->SetTitle(L"%s", type);
  // The second mask is the complement of the first, so exactly the bits of 0x201 remain.
  value->SetAnnotations(0x201, ~DWORD(0x201));
  if (m_row->valueStyleSet || m_row->valueStyleClear) value->SetStyle(m_row->valueStyleSet, m_row->valueStyleClear);
  form->AttachAxis(value, GS_LEFT, 0);
  form->AttachAxis(new GraphAxis(L"Right"), GS_RIGHT, 0);

  // The markups pane has no series: nothing to switch shades for, its tags are its type.
  if (GraphDSeries* series = MakeSeries()) {
    series->CreateGridProps(this, r_GridProps());
    AttachDSeries(series, L"Period", type);
    if (m_row->drawStyleAgain) series->SetDrawStyle(1);
    mainSeries = series;
    // Gives up the reference from making the series. The form holds it since AttachDSeries, which
    // is why mainSeries can still be used below.
    series->Release();
    EoDShades(1, L"Period", type);
    form->m_strMainSeriesTag = form->m_strCurveSeriesTag = mainSeries->GetTag();
  } else {
    form->m_strMainSeriesTag = form->m_strCurveSeriesTag = type;
  }

  // Each bit adds one container, independently of the others. A container is made, given its items
  // under the pane's node, attached and then released, leaving the form to hold it. The private
  // shades declare no items.
  const std::uint32_t c = m_row->containers;
  if (c & kPaneShades) {
    auto* shades = new GraphFormShades(L"Private", false);
    form->AttachShades(shades, L"Period", type);
    shades->Release();
  }
  if (c & kPaneDTools) {
    auto* dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(this, m_props);
    form->AttachDTools(dtools, L"Period", type);
    dtools->Release();
  }
  if (c & kPaneHTools) {
    auto* htools = new GraphFormHTools(L"HTools");
    htools->CreateGridProps(this, m_props);
    form->AttachHTools(htools, L"Period", type);
    htools->Release();
  }
  if (c & kPaneDCurves) {
    auto* dcurves = new GraphFormDCurves(L"DCurves");
    dcurves->CreateGridProps(this, m_props);
    form->AttachDCurves(dcurves, L"Period", type);
    dcurves->Release();
  }
  // Runs when the series and the containers are in place but the markups are not, for what has to
  // come between them.
  BeforeMarkups();
  Create_Markups(this, m_props, L"Period", type, mainSeries);
}

void IndicatorCtrl::BuildHorizontalAxes(GraphForm* f) {
  auto* period = new GraphAxisPeriod(L"Period", 7);
  // 0x2000 is the 8192 of the row's field: the bit is cleared unless the row keeps it.
  period->SetStyle(0x20, m_row->periodKeeps8192 ? 0 : 0x2000);
  if (m_row->periodAnnotationsExact) {
    // Clears all other bits, so just 0x3 is left; the other branch only adds 0x3 to what the axis
    // has.
    period->SetAnnotations(0x3, 0xFFFFFFFF);
    period->KeepOwnAnnotations();  // else the stack's per-unit mask replaces it on attaching
  } else {
    period->SetAnnotations(0x3, 0);
  }
  f->AttachAxis(period, GS_BOTTOM, 0);
  f->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  // Looked up again by name because the pointer from new was not kept. Clears 0x20, which the
  // period axis has set, together with 0x1000 and 0x2000.
  if (GraphAxis* top = f->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
}

// --- properties ----------------------------------------------------------------------------------

void IndicatorCtrl::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated only once: a second call keeps the node from the first, even if another parent node is
  // passed.
  if (!m_props.IsField())
    m_props.Seat(node.DeclareItem(GetUniqueTag().c_str(), QevmsgData(m_row->type, hvx::kWText2),
                                  m_row->keepsItem ? 0 : 1));
  // The base gets the pane's own node and not the parent's, so all items of this pane lie together
  // under its unique tag.
  ChartCtrl::CreateGridProps(parent, m_props);
  if (m_row->noRefs) return;
  QevmsgField refs = CreateGridProps_OHLCvRefURLs(parent, m_row->type);
  DefaultAddress(refs, L"Wiki", m_row->wiki);
  DefaultAddress(refs, L"UTube1", m_row->video);
}

CMFCPropertyGridProperty* IndicatorCtrl::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  // Replaces the whole record of the last page, which also resets the flags that OnChartProperties
  // sets afterwards. It is filled before the test for a pane, so it tells what the page holds even
  // when there is no window to fill.
  m_lastPage = PageShown{m_row->comboTag, m_row->refGroup, m_row->refDescription, m_row->expandRefs, {}};
  std::vector<GraphDSeries*> stacks;
  if (m_row->seriesStacks && form)
    for (auto pos = form->EnumDSeries(); pos;)
      if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos))) {
        stacks.push_back(s);
        m_lastPage.seriesStacks.push_back(s->GetTag());
      }
  if (!pane) return nullptr;
  pane->SetComboTag(m_row->comboTag);
  CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(parent, m_row->refGroup, m_row->refDescription);
  if (!m_row->noRefs) GraphObject::LatchWithZypropsWnd_OHLCvRefURLs(pane, group, chartType);
  // The stacks of the series come after the references group and before the pane's own stack; this
  // order is the order on the page.
  for (GraphDSeries* s : stacks) s->LatchWithZypropsWnd_OHLCvStack(pane, parent);
  LatchWithZypropsWnd_OHLCvStack(pane, parent);
  return group;
}

void IndicatorCtrl::OnChartProperties() {
  ChartPropsPort& port = PropsPort();
  // Without a properties pane there is nothing to fill.
  if (!form || !port.Available()) return;
  // Binds the page to this pane under its own GUID. On_ZypmsgProperties later asks the port for
  // the same pair to tell an edit of this page from an edit of a label's page.
  port.Bind(this, m_pageGuid, GOBJ_PROPSCODE);
  LatchWithZypropsWnd(port.Pane(), nullptr);
  if (!m_row->pageSeriesItems) return;
  if (GraphDSeries* s = OwnSeries()) {
    // Has to follow LatchWithZypropsWnd, which starts a new record. Pane() can be null although
    // the port is available, hence the separate test below.
    m_lastPage.seriesItems = true;
    if (port.Pane()) s->LatchWithZypropsWnd(port.Pane(), nullptr);
  }
  // Reached only by rows that also show the series items, so pageExpandAll has no effect without
  // pageSeriesItems.
  if (!m_row->pageExpandAll) return;
  port.ExpandAll();
  m_lastPage.gridExpanded = true;
}

GraphDSeries* IndicatorCtrl::OwnSeries() const {
  // Looked up by tag on each call, so the answer follows the form. Null before the form is built
  // and for a pane without a series, and callers test for that.
  return form ? dynamic_cast<GraphDSeries*>(form->SelectDSeries(SeriesTag())) : nullptr;
}

void IndicatorCtrl::OnContextLabelPage() {
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  if (!label || !PropsPort().Available()) return;
  m_lastLabelPage = label;
  label->DoLabelProperties(this, GOBJ_PROPSCODE, 0);
}

GraphLabel* IndicatorCtrl::OwnLabel() const {
  // The pane's own label is the one found under the pane's type, as opposed to labels of overlays
  // or markups.
  return form ? dynamic_cast<GraphLabel*>(form->SelectLabel(m_row->type, nullptr)) : nullptr;
}

void IndicatorCtrl::OnLabelProperties() {
  if (!PropsPort().Available()) return;
  GraphLabel* label = OwnLabel();
  // Set even when there is no label, so a label from an earlier click is not left as the target of
  // the label commands or of an edit that comes back.
  contextObject = label;
  if (!label) return;
  if (m_row->labelPropsFocus) focusLabel = label;
  m_lastLabelPage = label;
  label->DoLabelProperties(this, GOBJ_PROPSCODE, 0);
}

void IndicatorCtrl::OnLabelInspect() {
  if (!OwnLabel()) return;
  // The message carries no series name, so the name is stored before it is posted.
  mainSeriesName = SeriesTag();
  // The pane's own sink comes first and the sink registered by name second. With neither, nothing
  // is posted.
  if (inspectSink) {
    PostZypeerSnc(inspectSink, CSTK_INSPECT, 0, 0);
  } else if (const std::uint32_t sink = LookupTargetSink(L"ChartStack_Sink")) {
    PostZypeerSnc(sink, CSTK_INSPECT, sink, 0);
  }
}

int IndicatorCtrl::On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l) {
  // A nonzero result means that the message is dealt with for this call, so nothing below may
  // touch the page.
  if (const int swapped = SwapToUi()) return swapped;
  ChartPropsPort& port = PropsPort();
  if (!port.Available()) return 0;
  if (port.Shows(this, m_pageGuid)) return EditChartPage(tree);
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  // The edit belongs to a label only if the page shown carries the GUID of the label that is the
  // context now. If another label has become the context since, the message goes on to the base.
  if (label && port.Shows(this, label->r_PropsConfig().m_guid)) {
    const int r = tree ? label->UpdateGridProps(*tree, 1) : 0;
    // The page is unbound and then shown again, so that it is filled anew from the label after the
    // edit.
    port.Bind(nullptr, GUID{}, 0);
    OnLabelContextProperties();
    InvalidateChartWnd();
    // Only kOwnSeries rows report whether the label took the edit. This is the one place where
    // kOwnSeries and kOwnSeriesLabelOne differ.
    return m_row->edits == PaneEdits::kOwnSeries ? r : 1;
  }
  return ChartCtrl::On_ZypmsgProperties(tree, w, l);
}

// Offers an edit to the pane, then the form, then a label or series, and stops at the first that
// takes it. The row chooses who comes last and what is returned. A null tree changes nothing but
// still repaints.
int IndicatorCtrl::EditChartPage(QevmsgField* tree) {
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  const wchar_t* name = tree ? tree->c_name() : L"";
  int result = 0;
  switch (m_row->edits) {
    case PaneEdits::kFrame:
      // The chain stops at the first taker and its result is dropped: these rows answer 1 whether
      // or not anyone took the edit.
      if (tree && !plat::iequals(name, L"Whatever"))
        (void)(UpdateGridProps(*tree, 1) || (form && form->UpdateGridProps(*tree, 1)) ||
               (label && label->UpdateGridProps(*tree, 1)));
      InvalidateChartWnd();
      return 1;
    case PaneEdits::kMACD:
      if (tree && !plat::iequals(name, L"Whatever")) {
        if (UpdateGridProps(*tree, 1) || (form && form->UpdateGridProps(*tree, 1)))
          result = 1;
        else if (label)
          result = label->UpdateGridProps(*tree, 1);
      }
      InvalidateChartWnd();
      // An edit that nobody has taken goes to the series one by one until one accepts. An item
      // named "Whatever" is skipped above with result still 0, so it is offered here too.
      if (tree && form)
        for (auto pos = form->EnumDSeries(); pos && !result;)
          if (auto* s = dynamic_cast<GraphDSeries*>(form->GetNextDSeries(pos))) result = s->UpdateGridProps(*tree, 1);
      return result;
    case PaneEdits::kOwnSeries:
    case PaneEdits::kOwnSeriesLabelOne: {
      const bool ok = Zypevent_Guard((std::wstring(m_row->className) + L"::On_ZypmsgProperties").c_str(), [&] {
        GraphDSeries* own = OwnSeries();
        // The name compared here has question marks, unlike the two cases above. A plain
        // "Whatever" is therefore treated as an ordinary edit in these rows.
        if (!tree || plat::iequals(name, L"?Whatever?"))
          result = 1;
        else if (UpdateGridProps(*tree, 1) || (form && form->UpdateGridProps(*tree, 1)))
          result = 1;
        else
          result = own ? own->UpdateGridProps(*tree, 1) : 0;
        InvalidateChartWnd();
      });
      // If the guarded block did not run to its end, the edit counts as handled.
      return ok ? result : 1;
    }
  }
  return 0;
}

// --- menus and commands ----------------------------------------------------------------------------

ChartMenu IndicatorCtrl::Popup(std::size_t index) const {
  // Index 0 is the label pop-up and 1 the chart pop-up. An index the row does not have gives an
  // empty menu, not an error.
  ChartMenu m;
  if (index < m_row->menu.size()) {
    const std::vector<ChartMenuRow>& rows = m_row->menu[index].rows;
    m.AppendRows(rows.data(), rows.size());
  }
  return m;
}

std::vector<ChartCmdState> IndicatorCtrl::LabelPopupStates() {
  // The flag is up only while the states are read. The routes for deadLabelItems look at it, so
  // those items come out disabled here and keep their other meaning once it is down.
  m_labelPopupOpen = true;
  std::vector<ChartCmdState> states = UpdateMenuStates(Popup(0));
  m_labelPopupOpen = false;
  return states;
}

void IndicatorCtrl::ToggleSignals(bool buy) {
  GraphDSeries* s = OwnSeries();
  if (!s) return;
  if (buy)
    s->SetBuySignals(!s->GetBuySignals());
  else
    s->SetSellSignals(!s->GetSellSignals());
  InvalidateChartWnd();
}

void IndicatorCtrl::UpdateSignals(ChartCmdUI& ui, bool buy) {
  // Starts disabled and is enabled only once a series is found, so a pane without one shows the
  // item greyed.
  ui.Enable(false);
  if (GraphDSeries* s = OwnSeries()) {
    ui.Enable(true);
    ui.SetCheck((buy ? s->GetBuySignals() : s->GetSellSignals()) ? 1 : 0);
  }
}

// Either command moves between style 1, the oscillator, and style 6, the two lines. Choosing the
// one already shown switches to the other: with style 1 the oscillator command gives 6, and with
// style 6 it gives 1. From style 0 each command gives its own style.
void IndicatorCtrl::SetAroonStyle(bool oscillator) {
  GraphDSeries* s = OwnSeries();
  if (!s) return;
  const std::int32_t style = s->GetDrawStyle();
  std::int32_t next = 0;
  if (oscillator)
    next = (style & 0x1) ? 6 : 1;
  else
    next = (style & 0x6) ? 1 : 6;
  s->SetDrawStyle(next);
  RecalcLayout(0x8100, 1);
  InvalidateChartWnd();
}

// Sets the calculation type and then brings the page in line with it. A variant recalculates at
// once and opens the pane's own label; a plain type marks the recalculation and shows the page of
// the current context label again.
void IndicatorCtrl::SetSeriesCalcType(std::int32_t type, bool variant) {
  GraphDSeries* s = OwnSeries();
  if (!s) return;
  s->SetCalcType(type);
  ChartPropsPort& port = PropsPort();
  if (variant) {
    RecalcLayout(0x8100, 1);
    if (port.Available()) {
      // The port is released first, so a page filled for the old calculation type does not stay
      // bound if there is no label to show.
      port.Bind(nullptr, GUID{}, 0);
      GraphLabel* label = OwnLabel();
      contextObject = label;
      if (label) {
        m_lastLabelPage = label;
        label->DoLabelProperties(this, GOBJ_PROPSCODE, 0);
      }
    }
  } else {
    SetRecalcMask(0x10000900, 0);
    InvalidateRootWnd();
    if (port.Available()) port.Bind(nullptr, GUID{}, 0);
    OnLabelContextProperties();
  }
  InvalidateChartWnd();
}

// Fills the table from the row, with the base class's routes added last. The order counts on the
// earlier route answering when two hold the same id, which is how the pane overrides a base
// command.
void IndicatorCtrl::BuildCommandTable(ChartCommandTable& t) {
  const IndicatorRow& row = *m_row;
  auto enabled = [](ChartCmdUI& ui) { ui.Enable(true); };
  // Items of the label pop-up that carry another command's id: shown disabled there, and the
  // other command everywhere else.
  if (!row.deadLabelItems.empty()) {
    // A scratch table, filled only to find the handlers that the base class has for these ids. It
    // ends with this block.
    ChartCommandTable base;
    ChartCtrl::BuildCommandTable(base);
    for (UINT id : row.deadLabelItems) {
      const ChartCommandRoute* r = base.Find(id);
      // Copied, not pointed to, because the route dies with the scratch table while the new
      // handlers live on. An id the base does not route gives an empty function, which is tested
      // before it is called.
      auto run = r ? r->run : nullptr;
      auto update = r ? r->update : nullptr;
      t.Add(
          id,
          [this, run](UINT i) {
            if (!m_labelPopupOpen && run) run(i);
          },
          [this, update](ChartCmdUI& ui) {
            if (m_labelPopupOpen)
              ui.Enable(false);
            else if (update)
              update(ui);
          });
    }
  }
  t.Add(row.chartProperties, [this](UINT) { OnChartProperties(); }, enabled);
  if (row.labelInspect)
    t.Add(row.labelInspect, [this](UINT) { OnLabelInspect(); },
          [this](ChartCmdUI& ui) {
            if (OwnLabel()) ui.Enable(true);
          });
  if (row.labelProperties) t.Add(row.labelProperties, [this](UINT) { OnLabelProperties(); }, enabled);

  // Reads contextObject when a command runs or is updated, not now: the table is built once, and
  // the label under the mouse changes with each hit test.
  auto contextLabel = [this] { return dynamic_cast<GraphLabel*>(contextObject); };
  for (const PaneExtra& x : row.extras) {
    switch (x.action) {
      case PaneAction::kBuySignals:
      case PaneAction::kSellSignals: {
        // Taken out as a plain value for the handlers to copy, since they are called long after
        // this loop has ended.
        const bool buy = x.action == PaneAction::kBuySignals;
        t.Add(x.first, x.last, [this, buy](UINT) { ToggleSignals(buy); },
              [this, buy](ChartCmdUI& ui) { UpdateSignals(ui, buy); });
        break;
      }
      case PaneAction::kSmoothing:
        t.Add(
            x.first, x.last,
            [this](UINT) {
              // The switch is found again on each use, and its core is tested because a pane
              // without a series, or with another kind of series, has none.
              if (SmoothingSwitch s = SmoothingOf(OwnSeries()); s.core) {
                s.Set(!s.Get());
                InvalidateChartWnd();
              }
            },
            [this](ChartCmdUI& ui) {
              ui.Enable(false);
              if (SmoothingSwitch s = SmoothingOf(OwnSeries()); s.core) {
                ui.Enable(true);
                ui.SetCheck(s.Get() ? 1 : 0);
              }
            });
        break;
      case PaneAction::kAroonUpDown:
      case PaneAction::kAroonOscillator: {
        const bool osc = x.action == PaneAction::kAroonOscillator;
        t.Add(x.first, x.last, [this, osc](UINT) { SetAroonStyle(osc); },
              [this, osc](ChartCmdUI& ui) {
                ui.Enable(false);
                if (GraphDSeries* s = OwnSeries()) {
                  ui.Enable(true);
                  // Style 1 checks the oscillator item and style 6 the other one, the same bits
                  // that SetAroonStyle tests.
                  ui.SetCheck((s->GetDrawStyle() & (osc ? 0x1 : 0x6)) ? 1 : 0);
                }
              });
        break;
      }
      case PaneAction::kLabelRange:
        t.Add(
            x.first, x.last,
            [this, contextLabel](UINT id) {
              if (GraphLabel* l = contextLabel()) {
                // The label acts on the id itself; its page is shown again afterwards, because the
                // choice may have changed what the page lists.
                l->OnLabelContextRange(id);
                OnLabelContextProperties();
                InvalidateChartWnd();
              }
            },
            [contextLabel](ChartCmdUI& ui) {
              GraphLabel* l = contextLabel();
              ui.Enable(l != nullptr);
              bool checked = false;
              // The first matching type decides. Oscillator and signal labels only supply the
              // check mark and stay enabled, while the three types after them also decide whether
              // the item is enabled. A label of none of these types leaves the item enabled and
              // unchecked.
              if (auto* osc = dynamic_cast<GraphLabelOsc*>(l))
                osc->OnUpdateLabelContextRange(ui.Id(), checked);
              else if (auto* sig = dynamic_cast<GraphLabelSignal*>(l))
                sig->OnUpdateLabelContextRange(ui.Id(), checked);
              else if (auto* own = dynamic_cast<LabelRangeChecks*>(l))
                ui.Enable(own->CheckLabelRange(ui.Id(), checked));
              else if (auto* msa = dynamic_cast<GraphLabelMSA*>(l))
                ui.Enable(msa->OnUpdateLabelContextRange(ui.Id(), checked));
              else if (auto* bars = dynamic_cast<GraphLabelPBars*>(l))
                ui.Enable(bars->OnUpdateLabelContextRange(ui.Id(), checked));
              ui.SetCheck(checked ? 1 : 0);
            });
        break;
      case PaneAction::kCalcType:
      case PaneAction::kVariant: {
        const std::int32_t type = x.value;
        const bool variant = x.action == PaneAction::kVariant;
        t.Add(x.first, x.last, [this, type, variant](UINT) { SetSeriesCalcType(type, variant); },
              [this, type, variant](ChartCmdUI& ui) {
                ui.Enable(false);
                if (GraphDSeries* s = OwnSeries()) {
                  ui.Enable(true);
                  // A variant shows a check mark and a plain calculation type a radio mark, both
                  // by comparing the series' present type with the row's value.
                  if (variant)
                    ui.SetCheck(s->GetCalcType() == type ? 1 : 0);
                  else
                    ui.SetRadio(s->GetCalcType() == type);
                }
              });
        break;
      }
      case PaneAction::kContextLabelPage:
        // The item is enabled at all times; OnContextLabelPage itself does nothing when the
        // context is not a label.
        t.Add(x.first, x.last, [this](UINT) { OnContextLabelPage(); },
              [](ChartCmdUI& ui) { ui.Enable(true); });
        break;
      case PaneAction::kSeriesRange:
        t.Add(
            x.first, x.last,
            [this, contextLabel](UINT id) {
              GraphLabel* l = contextLabel();
              // Acts on the series of the label under the mouse, which need not be the pane's own
              // series.
              if (GraphDSeries* s = l ? l->GetDSeries() : nullptr) {
                s->OnDSeriesContextRange(id);
                InvalidateChartWnd();
              }
            },
            [contextLabel](ChartCmdUI& ui) {
              GraphLabel* l = contextLabel();
              auto* s = l ? dynamic_cast<GraphDSeriesSignal*>(l->GetDSeries()) : nullptr;
              bool checked = false;
              // Narrower than the command: only a GraphDSeriesSignal can enable the item, although
              // the handler above would take any series.
              ui.Enable(s && s->OnUpdateDSeriesContextRange(ui.Id(), checked));
              ui.SetCheck(checked ? 1 : 0);
            });
        break;
    }
  }
  ChartCtrl::BuildCommandTable(t);
}

// --- clicks ----------------------------------------------------------------------------------------

void IndicatorCtrl::HitTest(CPoint pt, std::uint32_t keyFlags, bool click) {
  // The form must exist, so both callers test it first. Every context member is written on each
  // call, with null for a miss, so nothing from an earlier point survives.
  contextObject = form->SelectLabel(pt);
  const int flags = static_cast<int>(keyFlags);
  if (click) {
    const PaneClick c = m_row->click;
    // These two kinds pass 0 in place of the key flags, so held keys do not change which drawing
    // tool is found.
    const bool zero = c == PaneClick::kADX || c == PaneClick::kAroon;
    dtoolContext = form->SelectDTools(zero ? 0 : flags, pt, 1);
    // On a click only the ADX and MACD kinds look for harmonic tools; for a pop-up the row's menu
    // flag decides instead.
    htoolContext = c == PaneClick::kADX    ? form->SelectHTools(0, pt, 1)
                   : c == PaneClick::kMACD ? form->SelectHTools(flags, pt, 1)
                                           : nullptr;
    dcurveContext = form->SelectDCurves(0, pt, 4);
    contextMarkup = dynamic_cast<GraphMarkup*>(form->SelectMarkup(pt, 4));
    contextAxis = form->SelectAxis(pt, 4);
  } else {
    dtoolContext = form->SelectDTools(0, pt, 1);
    htoolContext = (m_row->menuFlags & kPaneMenuHTools) ? form->SelectHTools(0, pt, 1) : nullptr;
    dcurveContext = form->SelectDCurves(0, pt, 2);
    contextMarkup = dynamic_cast<GraphMarkup*>(form->SelectMarkup(pt, 2));
    contextAxis = form->SelectAxis(pt, 2);
  }
  inspectSeries = dynamic_cast<GraphDSeries*>(form->SelectDSeries(pt, 2));
}

bool IndicatorCtrl::LabelOffersMenu(GraphLabel* label, CPoint pt) {
  // Asks for the menu only to learn whether there is one; ShowOwnMenu asks again when it is to be
  // shown. Without a window the answer is no.
  return GetHandle() && label->DoContextMenu(this, pt) != nullptr;
}

// Decides which pop-up belongs to a point, from the most specific thing hit to the least. It fills
// menu only for the pop-ups the frame builds itself; for the other kinds the caller goes to
// ShowOwnMenu.
PaneMenu IndicatorCtrl::ContextMenuAt(CPoint client, bool keyboard, ChartMenu& menu) {
  // A keyboard request leaves before the hit test, so the context objects stay those of the last
  // point.
  if (!form || keyboard) return PaneMenu::None;
  contextPoint = client;
  HitTest(client, 0, false);
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  const std::uint32_t flags = m_row->menuFlags;
  // With this flag any label ends the search here, by its own menu if it has one and by the pane's
  // label pop-up if not.
  if (label && (flags & kPaneMenuLabelAny)) {
    if (LabelOffersMenu(label, client)) return PaneMenu::LabelOwn;
    menu = Popup(0);
    return PaneMenu::LabelPopup;
  }
  // The pane's own label gets the label pop-up, unless the row says that it brings its own menu.
  // Then it falls through to the LabelOwn test further down.
  if (label && label->GetTag() == m_row->type && !(flags & kPaneMenuLabelOwn)) {
    menu = Popup(0);
    return PaneMenu::LabelPopup;
  }
  if (label && (flags & kPaneMenuMarkupLabel) && label->IsMarkup()) {
    menu = MakeChartMarkupMenu(false);
    return PaneMenu::MarkupLabel;
  }
  if (label && LabelOffersMenu(label, client)) return PaneMenu::LabelOwn;
  if (dtoolContext) return PaneMenu::DTool;
  if (htoolContext && (flags & kPaneMenuHTools)) return PaneMenu::HTool;
  if (dcurveContext) return PaneMenu::DCurve;
  if (contextMarkup) return PaneMenu::Markup;
  if (inspectSeries) return PaneMenu::Series;
  // Catches points inside the label's rectangle that the hit test did not count as the label.
  if (flags & kPaneMenuLabelRect)
    if (GraphLabel* own = OwnLabel(); own && InsidePane(own->GetObjectRect(), client)) {
      menu = Popup(0);
      return PaneMenu::LabelRect;
    }
  if (InsidePane(form->GetClientRectGraphOS(), client)) {
    menu = Popup(1);
    ChartCtrl_ContextMenu(this, menu);
    return PaneMenu::Chart;
  }
  // Comes after the plot area, so an axis hit inside that area gives the chart pop-up. A left
  // click ranks the two the other way round.
  if (contextAxis) return PaneMenu::Axis;
  return PaneMenu::None;
}

void IndicatorCtrl::ShowOwnMenu(PaneMenu kind, CPoint client) {
  if (!GetHandle()) return;
  wxMenu* own = nullptr;
  if (kind == PaneMenu::LabelOwn) {
    if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) own = l->DoContextMenu(this, client);
  } else if (kind == PaneMenu::Series) {
    if (inspectSeries) own = inspectSeries->DoContextMenu(this, client);
  } else if (kind == PaneMenu::Axis) {
    if (contextAxis) own = contextAxis->DoContextMenu(this, client);
  } else if (kind == PaneMenu::Markup) {
    if (contextMarkup) own = contextMarkup->DoContextMenu(this, client);
  } else if (kind == PaneMenu::DTool || kind == PaneMenu::HTool || kind == PaneMenu::DCurve) {
    // the tool's or curve's popup, a table shared by every item of its kind
    GraphObject* context = kind == PaneMenu::DTool ? dtoolContext : kind == PaneMenu::HTool ? htoolContext : dcurveContext;
    // The pop-up is the shared table itself and not a copy, so the const is cast away only to suit
    // the call. These kinds have no wxMenu, hence the return.
    if (auto* item = dynamic_cast<GraphPaneItem*>(context))
      if (const ChartMenu* popup = item->ContextPopup()) TrackChartPopup(const_cast<ChartMenu&>(*popup), client);
    return;
  }
  // the one pop-up path: states from this pane's handlers, the choice carried out by its routes
  if (own) TrackWxPopup(*own, client);
}

void IndicatorCtrl::OnContextMenuAt(CPoint screen, bool keyboard) {
  ChartMenu menu;
  // A keyboard request carries no real point, so there is nothing to convert.
  const CPoint client = keyboard ? screen : ScreenToClientPt(screen);
  const PaneMenu kind = ContextMenuAt(client, keyboard, menu);
  if (GetHandle()) SetFocus();
  switch (kind) {
    case PaneMenu::LabelPopup:
    case PaneMenu::LabelRect:
      // Stays up for as long as the pop-up is tracked, so that its dead items show as disabled,
      // and must come down afterwards or their ids would stay dead in the chart pop-up too.
      m_labelPopupOpen = true;
      TrackChartPopup(menu, client);
      m_labelPopupOpen = false;
      break;
    case PaneMenu::MarkupLabel:
    case PaneMenu::Chart:
      TrackChartPopup(menu, client);
      break;
    case PaneMenu::None:
      break;
    default:
      ShowOwnMenu(kind, client);
      break;
  }
  // Only a label moves the focus; any other hit leaves the former focus label in place.
  if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) focusLabel = l;
}

void IndicatorCtrl::OnLButtonUpAt(std::uint32_t flags, CPoint pt) {
  // Stands unless a page is chosen below, for example when no properties port is available.
  m_lastClick = PanePage::Skipped;
  ChartPropsPort& port = PropsPort();
  // The point (-1, -1) stands for no position and chooses no page, but it still reaches the base
  // class at the end.
  if (form && port.Available() && !(pt.x == -1 && pt.y == -1)) {
    HitTest(pt, flags, true);
    // The first hit wins, in the order label, markup, axis, tools, curve, series, plot area.
    if (contextObject) {
      m_lastClick = PanePage::Label;
      OnLabelContextProperties();
    } else if (contextMarkup) {
      m_lastClick = PanePage::Markup;
      OnMarkupProperties();
    } else if (contextAxis) {
      m_lastClick = PanePage::Axis;
      OnAxisContextProperties();
    } else if (dtoolContext) {
      m_lastClick = PanePage::DTool;
      OnDToolItemProperties();
    } else if (htoolContext) {
      m_lastClick = PanePage::HTool;
      OnHToolItemProperties();
    } else if (dcurveContext) {
      m_lastClick = PanePage::DCurve;
      OnDCurveItemProperties();
    } else if (inspectSeries) {
      m_lastClick = PanePage::Series;
      OnDSeriesItemProperties();
    } else if (InsidePane(form->GetClientRectGraphOS(), pt)) {
      m_lastClick = PanePage::Chart;
      OnChartProperties();
    } else {
      m_lastClick = PanePage::Empty;
      // A click on nothing takes the page away from whatever it was bound to.
      port.Bind(nullptr, GUID{}, 0);
    }
    if (m_row->click == PaneClick::kCMF)
      if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) focusLabel = l;
  }
  ChartCtrl::OnLButtonUpAt(flags, pt);
}

// --- creation by type name ------------------------------------------------------------------------

namespace {
// Makers registered over the kinds' table (the price chart's tab, tests).
std::map<std::wstring, ChartPaneMaker>& Makers() {
  static std::map<std::wstring, ChartPaneMaker> makers;
  return makers;
}
}  // namespace

void RegisterChartPane(const wchar_t* type, ChartPaneMaker maker) {
  // A later maker for the same type replaces the earlier one. A null type or maker is ignored.
  if (type && maker) Makers()[type] = maker;
}

// Gives the current type for an older name, compared without regard to case and leaving out the
// price chart kinds. Anything else, null included, comes back as the very pointer passed in, which
// CreateChartPane relies on.
const wchar_t* CurrentPaneType(const wchar_t* type) {
  if (type)
    for (const ChartPaneKind& k : ChartPaneKinds())
      if (!k.priceChart && k.legacyName && plat::iequals(type, k.legacyName)) return k.type;
  return type;
}

ChartPaneMaker FindChartPane(const wchar_t* type) {
  type = CurrentPaneType(type);
  if (!type) return nullptr;
  // Registered makers come before the table, so they can replace a built-in kind. Both look-ups
  // need the exact case, unlike the older names.
  if (auto it = Makers().find(type); it != Makers().end()) return it->second;
  for (const ChartPaneKind& k : ChartPaneKinds())
    if (k.make && std::wcscmp(k.type, type) == 0) return k.make;
  return nullptr;
}

// The set sorts the names and drops doubles, so a type that is both in the table and registered is
// listed once.
std::vector<std::wstring> ChartPaneTypes() {
  std::set<std::wstring> types;
  for (const ChartPaneKind& k : ChartPaneKinds())
    if (k.make) types.insert(k.type);
  for (const auto& [type, maker] : Makers()) types.insert(type);
  return {types.begin(), types.end()};
}

ChartCtrl* CreateChartPane(const wchar_t* type, const wchar_t* name, std::uint32_t unit, ZypeerTarget* creator,
                           GraphObject* creatorObject, QevmsgField& node, long style, const RECT& rect,
                           wxWindow* parent, int id) {
  // Looked up before anything is changed, so an unknown type leaves the stored settings alone.
  ChartPaneMaker maker = FindChartPane(type);
  if (!maker) return nullptr;
  // An older type name: its stored settings move to the current name before the pane reads them.
  const wchar_t* current = CurrentPaneType(type);
  // Compares pointers, not text: they differ only when an older name was translated.
  if (current != type) {
    // A pane that was simply named after its type takes the new name too; a name of its own is
    // kept.
    if (name && plat::iequals(name, type)) name = current;
    // Renames only if nothing is stored under the current name, so newer settings are not
    // overwritten by old ones.
    if (node.SelectItem(current).IsVoid()) QevmsgRefactor_Rename(node, type, current);
    type = current;
  }
  ChartCtrl* pane = maker(name);
  if (!pane) return nullptr;
  // The unit and the properties come before Create, because BuildForm copies the unit into the
  // form and hangs its items under the pane's node.
  pane->SetPUnits(unit);
  if (creator) creator->RegisterTarget(pane, kFormChildOrder);
  pane->CreateGridProps(creatorObject, node);
  // IndicatorCtrl has its own Create, which takes the window class and name from its row; other
  // panes need them passed in.
  if (auto* indicator = dynamic_cast<IndicatorCtrl*>(pane))
    indicator->Create(style, rect, parent, id);
  else
    pane->Create(type, name, style, rect, parent, id, nullptr);
  // The caller holds the reference from the maker. To end the pane it takes the target out of the
  // creator and then calls Release.
  return pane;
}

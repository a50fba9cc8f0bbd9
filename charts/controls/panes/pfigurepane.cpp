// The point-and-figure pane: its row, its form on the two point-and-figure axes, the band
// switches and their restoring, the tab's setters and the box-mode request.
#include "charts/controls/panes/pfigurepane.h"

#include "charts/controls/panes/panerows.h"
#include "charts/model/axispfigure.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "platform/msgsink.h"
#include "platform/text.h"

using namespace panerows;

// The row is built on the first call and shared by every later one. It sets no makeSeries, because
// BuildForm creates the point-and-figure series itself.
const IndicatorRow& PaneRow_PFigure() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"PFigure", L"ChartPFigureCtrl", L"PFigure Chart", L"External (PFigure) Web References",
          L"PFigure Chart property management");
    // The price series is the main series "OHLCv": its items follow the chart page, its edits
    // are applied, and the cursor, replay and limit read-outs follow it.
    r.seriesTag = L"OHLCv";
    // The same two containers that BuildForm attaches by hand, one for shades and one for drawing
    // tools; keep the two places in step.
    r.containers = kPaneShades | kPaneDTools;
    r.noRefs = true;
    r.pageSeriesItems = true;
    r.pageExpandAll = true;
    r.menuId = 4004;
    // The number in each title is the pop-up's index, so an entry cannot be moved or dropped
    // without shifting the ones after it. The ID_PFIGURE_ items get their handlers in
    // BuildCommandTable.
    r.menu = {
        {L"PFigureLabel(0)", {{panerows::kCopy, L"Copy"}, {panerows::kPaste, L"Paste"}, {0, nullptr}, {33959, L"Properties"}}},
        {L"PFigureChart(1)",
         {{ID_PFIGURE_TRADITIONAL, L"Traditional", true},
          {ID_PFIGURE_PERCENT, L"Percent", true},
          {ID_PFIGURE_MANUAL, L"Manual", true},
          {0, nullptr},
          {kMenuPopup, L"Markups"},
          {33025, L"Portfolio Positions..."},
          {33203, L"Dividend Payments..."},
          {33153, L"Modelling Positions..."},
          {kMenuEnd, nullptr},
          {0, nullptr},
          {ID_PFIGURE_PBV, L"Price by Volume", true},
          {ID_PFIGURE_PBS, L"Price by Shorts", true},
          {0, nullptr},
          {32808, L"Period Axis", true},
          {0, nullptr},
          {32799, L"Copy Image"},
          {panerows::kCopy, L"Copy"},
          {panerows::kPaste, L"Paste"},
          {0, nullptr},
          {32831, L"Delete all Drawing Items..."},
          {33158, L"Modelling Trade..."},
          {0, nullptr},
          {kMenuPopup, L"Market Replay"},
          {33219, L"Limit"},
          {33220, L"Play"},
          {33221, L"Step (->Right)"},
          {33222, L"Move"},
          {33223, L"Rewind"},
          {33224, L"Stop"},
          {0, nullptr},
          {33228, L"Properties"},
          {kMenuEnd, nullptr},
          {0, nullptr},
          {33951, L"Properties"}}},
        {L"PFigureAxis(2)", {{33588, L"Properties"}}},
        {L"PFigureAxis(3)", {{33586, L"Properties"}}},
        // A plain item in the resource, not a pop-up.
        {L"PFigureNotes(4)", {{32834, L"PFigureNotes(4)"}}},
        {L"PFigureTrend(5)", {{32833, L"Delete"}, {32963, L"Copy"}, {0, nullptr}, {32859, L"Properties"}}},
        // Never opened by a right click: "Drop Overlay" is reached by its command only.
        {L"OverlayLabel(6)", {{ID_PFIGURE_DROP_OVERLAY, L"Drop Overlay"}, {0, nullptr}, {32952, L"Properties"}}},
    };
    // Must equal the id of the last "Properties" item in PFigureChart(1). The "Properties" inside
    // the "Market Replay" sub-menu has an id of its own, 33228.
    r.chartProperties = 33951;
    r.labelInspect = 32803;
    r.edits = PaneEdits::kOwnSeriesLabelOne;
    // The bands' labels carry their own menus; their items, "Properties" among them, go to the
    // context label.
    r.extras = {{33959, 33959, PaneAction::kContextLabelPage},
                {33063, 33067, PaneAction::kLabelRange},
                {33915, 33920, PaneAction::kLabelRange}};
    return r;
  }();
  return row;
}

// The base receives a reference to the function's static row, which stays valid for the pane's
// whole life.
ChartPFigureCtrl::ChartPFigureCtrl(const wchar_t* name) : IndicatorCtrl(PaneRow_PFigure(), name) {
  // The zoom period applies to the point-and-figure time axis.
  periodAxisName = L"PFigure";
}

ChartPFigureCtrl::~ChartPFigureCtrl() = default;

// Null when the pane has no series of its own yet or when that series is of another type. The
// callers in this file test for it, and new ones must too.
GraphDSeriesPFigure* ChartPFigureCtrl::PriceSeries() const { return dynamic_cast<GraphDSeriesPFigure*>(OwnSeries()); }

// The switches must be bound before BuildForm runs, because Create_SyncOverlays reads them there
// to decide which bands come back.
void ChartPFigureCtrl::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  IndicatorCtrl::CreateGridProps(parent, node);
  QevmsgField& own = PropsNodeRef();
  // Older settings named the switches after the commands.
  own.Delete(L"PricebyVolume");
  // The current value goes in with the declaration, and the switch is then bound to the item that
  // comes back. This binding ties the value ToggleBand assigns to the pane's settings.
  m_pbv.Bind(own.DeclareItem(L"DSeriesPBV", m_pbv));
  own.Delete(L"PricebyShorts");
  m_pbs.Bind(own.DeclareItem(L"DSeriesPBS", m_pbs));
}

namespace {
// Gives both point-and-figure axes one look. The title is passed as an argument to "%s", so a
// percent sign in it would not be read as a format. The second annotation and labelling values are
// the complements of the first: 0xFFFFFFFE is every bit but 1, 0xFFFFFFDF every bit but 32.
void PFigureFace(GraphAxis* axis, const wchar_t* title) {
  axis->SetTitle(L"%s", title);
  axis->SetStyle(4128, 0);
  axis->SetAnnotations(1, 0xFFFFFFFE);
  axis->SetLabellings(32, 0xFFFFFFDF);
}
}  // namespace

// The order matters: the form first, then the axes, then the series, shades and tools, since each
// of these is attached by the names of its two axes. The bands are asked for near the end, when
// the price series they belong to is in place.
void ChartPFigureCtrl::BuildForm(const CRect& rc) {
  auto* f = new GraphForm(L"PFigure", rc);
  f->m_ePUnits = static_cast<EPUnits>(periodUnit);
  AttachForm(f);
  form->CreateGridProps(this, PropsNodeRef());
  form->SetStyle(0x200, 0);

  // The name is a key as well as a label: the attach calls below and periodAxisName refer to this
  // axis as "PFigure", and SetZoomPeriod finds the other one as "Price". A renamed axis has to be
  // renamed in all of these places.
  auto* time = new GraphAxisPFigure(PFT_TIME, L"PFigure");
  PFigureFace(time, L"Non-linear Time (Years)");
  form->AttachAxis(time, GS_BOTTOM, 0);
  form->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  if (GraphAxis* top = form->SelectAxis(L"Top")) top->SetStyle(0, 12320);
  auto* price = new GraphAxisPFigure(PFT_PRICE, L"Price");
  PFigureFace(price, L"Price");
  form->AttachAxis(price, GS_LEFT, 0);
  form->AttachAxis(new GraphAxis(L"Right"), GS_RIGHT, 0);

  // The tag is the one the row gives as seriesTag, and the two must agree. The settings are
  // declared before the attaching, which reads the series' extents for the axis scales at once.
  auto* series = new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES);
  series->CreateGridProps(this, r_GridProps());
  AttachDSeries(series, L"PFigure", L"Price");
  mainSeries = series;
  // Gives up the reference that came with new. It has to follow the attaching, since the series is
  // still used below through mainSeries.
  series->Release();
  EoDShades(1, L"PFigure", L"Price");
  form->m_strMainSeriesTag = form->m_strCurveSeriesTag = mainSeries->GetTag();

  auto* shades = new GraphFormShades(L"Private", false);
  form->AttachShades(shades, L"PFigure", L"Price");
  shades->Release();
  auto* dtools = new GraphFormDTools(L"DTools");
  dtools->CreateGridProps(this, PropsNodeRef());
  form->AttachDTools(dtools, L"PFigure", L"Price");
  dtools->Release();

  Create_SyncOverlays();
  Create_Markups(this, PropsNodeRef(), L"PFigure", L"Price", mainSeries);
}

// An axis name the form does not know leaves that axis unscaled, but the series is still attached
// and returned. Null comes back only for a missing form or series, and then nothing has changed.
GraphPaneSeries* ChartPFigureCtrl::AttachDSeries(GraphDSeriesPFigure* series, const wchar_t* timeName,
                                                 const wchar_t* priceName) {
  if (!form || !series) return nullptr;
  form->AttachDSeries(series, timeName, priceName);
  if (GraphAxis* time = form->SelectAxis(timeName)) time->SetScale(0, series->ValueXmin(), series->ValueXmax());
  if (GraphAxis* price = form->SelectAxis(priceName)) price->SetScale(0, series->ValueYmin(0), series->ValueYmax(0));
  return series;
}

void ChartPFigureCtrl::Create_SyncOverlays() {
  HWND h = GetSafeHwnd();
  // Without a window there is nothing to post to. Returning here leaves the switches at their
  // stored values, so the settings are not lost.
  if (!h) return;
  // Each posted toggle finds its switch off and so switches its band on again.
  if (m_pbv.Get()) {
    // Traced for a stored 1: the switch becomes 0, the posted command reaches ToggleBand, which
    // reads 0, turns the band on and writes 1 back. Without this line ToggleBand would read 1 and
    // turn the band off.
    m_pbv = 0;
    PostMessage(h, WM_COMMAND, ID_PFIGURE_PBV, 0);
  }
  if (m_pbs.Get()) {
    m_pbs = 0;
    PostMessage(h, WM_COMMAND, ID_PFIGURE_PBS, 0);
  }
}

// Flips one band from its switch, not from what the chart shows, so switch and band must agree
// beforehand. Without a price series it does nothing and the switch keeps its value.
void ChartPFigureCtrl::ToggleBand(bool shorts) {
  Zypevent_Guard(L"ChartPFigureCtrl::OnPricebyVolume", [&] {
    GraphDSeriesPFigure* s = PriceSeries();
    if (!s) return;
    Zypint32& flag = shorts ? m_pbs : m_pbv;
    // Any stored value other than 0 counts as on, so the new state is always exactly 0 or 1.
    const int on = flag.Get() ? 0 : 1;
    if (shorts)
      s->PriceByShortsEoD(on);
    else
      s->PriceByVolumeEoD(on);
    // Written only after the series has taken the change; if that call throws, the switch still
    // holds the old state.
    flag = on;
    // Switching on needs a layout pass before the data set is recalculated as well as the one
    // after it; switching off does with the second.
    if (on) RecalcLayout(2, 1);
    s->RecalcDSet();
    RecalcLayout(0x10008100, 1);
    InvalidateChartWnd();
  });
}

void ChartPFigureCtrl::UpdateBand(ChartCmdUI& ui, bool shorts) {
  if (PriceSeries()) ui.Enable(true);
  // Comes after the enabling above so that a band already in the form has the last word: any of
  // the bits 0x80, 0x100 and 0x200 in its state greys the item. With no such band the earlier
  // answer stands.
  if (form)
    if (auto* band = dynamic_cast<GraphDSeries*>(form->SelectDSeries(shorts ? L"PBS" : L"PBV")))
      ui.Enable((band->StateFlags() & 0x380u) == 0);
  // The mark follows the switch, not the band's series, so between Create_SyncOverlays and the
  // handling of its posted command the item shows unchecked.
  if ((shorts ? m_pbs : m_pbv).Get()) ui.SetCheck(1);
}

// The tag is matched in any case, and the band's switch must be on. Without that second test a
// drop on a band already off would post a toggle that turns it on.
void ChartPFigureCtrl::OnDropOverlay() {
  auto* label = dynamic_cast<GraphLabel*>(contextObject);
  if (!label) return;
  UINT command = 0;
  if (plat::iequals(label->GetTag().c_str(), L"PBV") && m_pbv.Get()) command = ID_PFIGURE_PBV;
  if (plat::iequals(label->GetTag().c_str(), L"PBS") && m_pbs.Get()) command = ID_PFIGURE_PBS;
  if (!command) return;
  if (HWND h = GetSafeHwnd())
    PostMessage(h, WM_COMMAND, command, 0);
  else
    ToggleBand(command == ID_PFIGURE_PBS);  // a pane without a window has no loop to post to
}

// The mode travels as the name of an item without a value. The series is not touched here, so the
// radio mark in the menu stays on the old mode until SetChartStyle changes the calculation type.
void ChartPFigureCtrl::RequestBoxMode(const wchar_t* mode) {
  QevmsgField tree(L"PFigureCtrl");
  tree.DeclareItem(mode);
  PostZypeerSnc(stackSink, CSTK_PFIGURE_MODE, tree, 0, 0);
}

unsigned ChartPFigureCtrl::SetChartStyle(CalcTypePFigure_e mode) {
  if (GraphDSeriesPFigure* s = PriceSeries()) s->SetCalcType(mode);
  // Runs even when there is no price series or the mode is unchanged.
  RecalcLayout(0x8100, 0);
  return 0;
}

unsigned ChartPFigureCtrl::SetGridSize(unsigned pixels) {
  if (GraphDSeriesPFigure* s = PriceSeries()) s->SetGridSize(pixels);
  return 0;
}

// The price limits are set whatever the time call answers, and the result speaks for the time
// range alone. A zoom that changes only the prices therefore still returns 0.
int ChartPFigureCtrl::SetZoomPeriod(double timeMin, double timeMax, double priceMin, double priceMax) {
  const int changed = ChartCtrl::SetZoomPeriod(timeMin, timeMax);
  if (GraphAxis* price = form ? form->SelectAxis(L"Price") : nullptr) {
    price->SetViewLimitMin(priceMin);
    price->SetViewLimitMax(priceMax);
  }
  return changed;
}

// Each handler captures this, so the table must not be used once the pane is gone.
void ChartPFigureCtrl::BuildCommandTable(ChartCommandTable& t) {
  // The types do not follow the menu order: Percent comes second there but has type 3, and Manual
  // has 2.
  const struct {
    UINT id;
    const wchar_t* mode;
    std::int32_t type;
  } modes[] = {{ID_PFIGURE_TRADITIONAL, L"Traditional", 1}, {ID_PFIGURE_PERCENT, L"Percent", 3},
               {ID_PFIGURE_MANUAL, L"Manual", 2}};
  for (const auto& m : modes) {
    // Copied into locals for the lambdas to capture by value, because the modes array is gone when
    // this method returns. The copied pointer stays good, as it points to a string literal.
    const wchar_t* mode = m.mode;
    const std::int32_t type = m.type;
    t.Add(m.id, [this, mode](UINT) { RequestBoxMode(mode); },
          [this, type](ChartCmdUI& ui) {
            GraphDSeriesPFigure* s = PriceSeries();
            ui.Enable(s != nullptr);
            if (s && s->GetCalcType() == type) ui.SetRadio(true);
          });
  }
  t.Add(ID_PFIGURE_PBV, [this](UINT) { OnPricebyVolume(); }, [this](ChartCmdUI& ui) { UpdateBand(ui, false); });
  t.Add(ID_PFIGURE_PBS, [this](UINT) { OnPricebyShorts(); }, [this](ChartCmdUI& ui) { UpdateBand(ui, true); });
  t.Add(ID_PFIGURE_DROP_OVERLAY, [this](UINT) { OnDropOverlay(); }, [](ChartCmdUI& ui) { ui.Enable(true); });
  IndicatorCtrl::BuildCommandTable(t);
}

// The price pane's pop-ups and the routes of its overlay, detector and moving-average commands.
#include <memory>

#include <wx/app.h>
#include <wx/menu.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/controls/chartohlcseries.h"
#include "charts/series/overlays/averages/ovl_fans.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/model/graphcontainers.h"
#include "charts/series/base/graphlabel.h"
#include "platform/text.h"

using namespace ohlccmd;

namespace {

// Half-open test: the left and top edges count as inside, the right and bottom edges do not. With
// left 0 and right 100, x = 99 is inside and x = 100 is outside, and a rectangle of zero width or
// height contains no point.
bool Inside(const CRect& r, CPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Appends to what the target already holds and recurses into each pop-up, so nesting is kept. The
// sub-menu test must stay ahead of the id test, because an entry with id zero is otherwise written
// as a separator.
void CopyMenu(const ChartMenu& from, ChartMenu& to) {
  for (const ChartMenuEntry& e : from.Entries()) {
    if (e.sub)
      CopyMenu(*e.sub, to.AppendPopup(e.text));
    else if (!e.id)
      to.AppendSeparator();
    else
      to.Append(e.id, e.text, e.checkable);
  }
}

// A flat table that describes a nested menu: a kMenuPopup row opens a sub-menu, and the rows up to
// its kMenuEnd belong to it, so the two must stay paired. A row of zero id and null text is a
// separator. The last row is one because ChartAreaMenu puts the base menu's entries straight after
// this table.
constexpr ChartMenuRow kOverlayRows[] = {
    {kMenuPopup, L"Simple Moving Averages (SMA)"},
    {kSMAEoD, L"EoD", true},
    {0, nullptr},
    {33300, L"Copy"},
    {33301, L"Paste"},
    {33299, L"Manage List..."},
    {kMenuEnd, nullptr},
    {kMenuPopup, L"Exponential Moving Averages (EMA)"},
    {kEMAEoD, L"EoD", true},
    {0, nullptr},
    {33402, L"Copy"},
    {33403, L"Paste"},
    {33401, L"Manage List..."},
    {kMenuEnd, nullptr},
    {kMMA, L"Multiple Moving Averages (MMA)", true},
    {kMenuPopup, L"Demark Moving Averages (TDMA)"},
    {kTDMA_A, L"TDMA-A", true},
    {kTDMA_B, L"TDMA-B", true},
    {kTDMA_C, L"TDMA-C", true},
    {kTDMA_EoD, L"EoD"},
    {kMenuEnd, nullptr},
    {kMenuPopup, L"Adaptive Moving Averages"},
    {kEhlersMAMA, L"Ehlers (MAMA)", true},
    {kKaufman, L"Kaufmans (KAMA)", true},
    {kMenuEnd, nullptr},
    {kRainbow, L"Rainbow", true},
    {0, nullptr},
    {kMenuPopup, L"Analytics"},
    {kReversalsA, L"Reversals-A", true},
    {kReversalsB, L"Reversals-B", true},
    {kReversalsC, L"Reversals-C", true},
    {0, nullptr},
    {kHarmonicsA, L"Harmonics-A", true},
    {kHarmonicsB, L"Harmonics-B", true},
    {kHarmonicsC, L"Harmonics-C", true},
    {kMenuEnd, nullptr},
    {0, nullptr},
    {kBollinger, L"Bollinger Bands (BB)", true},
    {kMenuPopup, L"Chandelier Exit"},
    {kChandelierShort, L"Short", true},
    {kChandelierLong, L"Long", true},
    {kMenuEnd, nullptr},
    {kIchimoku, L"Ichimoku Cloud", true},
    {kKeltner, L"Keltner Channels", true},
    {kSAR, L"Parabolic Set and Retrace (SAR)", true},
    {kMenuPopup, L"PIVOT Points"},
    {kPivotStandard, L"Standard", true},
    {kPivotFibo, L"Fibonacci", true},
    {kPivotDemark, L"Demark", true},
    {kMenuEnd, nullptr},
    {kDonchian, L"Price Channels (Donchian)", true},
    {kPBV, L"Price by Volume (PBV)", true},
    {kPBS, L"Price by Shorts (PBS)", true},
    {kTDemark, L"Tom DeMark (TDemark) Indicators", true},
    {kVolume, L"Volume", true},
    {kZigZag, L"Zig-Zag", true},
    {0, nullptr},
};

// The price label gets no drop entry; only the other labels' table below offers kDropOverlay. Both
// tables share the id of "Properties", so one handler serves both.
constexpr ChartMenuRow kPriceLabelRows[] = {
    {chartcmd::kObjectCopy, L"Copy"}, {chartcmd::kObjectPaste, L"Paste"}, {0, nullptr}, {kLabelPopupProperties, L"Properties"}};
constexpr ChartMenuRow kOverlayLabelRows[] = {
    {kDropOverlay, L"Drop Overlay"}, {0, nullptr}, {kLabelPopupProperties, L"Properties"}};

// The overlay labels' own menus: passed to the label under the last right click.
constexpr std::pair<UINT, UINT> kLabelRanges[] = {
    {33906, 33912}, {33096, 33100}, {33083, 33084}, {33606, 33615}, {33078, 33081},
    {33102, 33103}, {33952, 33959}, {33122, 33127}, {33380, 33399}, {33480, 33499},
    {33242, 33248}, {33090, 33094}, {33915, 33920}, {33063, 33067}, {33926, 33930}, {33056, 33061}};

}  // namespace

ChartMenu ChartOHLCCtrl::LabelMenu(bool priceLabel) {
  ChartMenu m;
  if (priceLabel)
    m.AppendRows(kPriceLabelRows);
  else
    m.AppendRows(kOverlayLabelRows);
  return m;
}

// Builds a fresh menu on each call: the overlay table, the base control's entries, then
// "Properties" at the very end. The moving-average managers add their items later, in
// ContextMenuAt, so they are not part of this result.
ChartMenu ChartOHLCCtrl::ChartAreaMenu() {
  ChartMenu m;
  m.AppendRows(kOverlayRows);
  CopyMenu(ChartCtrl::ChartAreaMenu(), m);
  m.AppendSeparator();
  m.Append(kPriceProperties, L"Properties");
  return m;
}

// Pairs each id or id range with a handler and, beside it, an update handler that sets the entry's
// enabled state, check mark or text. The lambdas capture the pane, so the table must not be used
// after the pane is gone. They read the context members when they run, not when the table is
// built, and so act on whatever was clicked last.
void ChartOHLCCtrl::BuildCommandTable(ChartCommandTable& t) {
  auto label = [this] { return dynamic_cast<GraphLabel*>(contextObject); };
  // Property commands act on the pane, so they are offered while there is one.
  auto paneExists = [this](ChartCmdUI& ui) { ui.Enable(PropsPort().Available()); };
  // Does nothing when the last click hit no label, since the cast then gives null.
  auto labelRange = [this, label](UINT id) {
    if (GraphLabel* l = label()) l->OnLabelContextRange(id);
  };
  // Any label enables the entry first; the four label classes that have an update handler of their
  // own may then change that. With no label the entry is disabled and the casts below, made on a
  // null pointer, all give null.
  auto labelRangeUI = [label](ChartCmdUI& ui) {
    GraphLabel* l = label();
    ui.Enable(l != nullptr);
    if (auto* average = dynamic_cast<GraphLabelxMAnnn*>(l)) average->OnUpdateLabelContextRange(ui);
    if (auto* reversals = dynamic_cast<GraphLabelReversals*>(l)) reversals->OnUpdateLabelContextRange(ui);
    if (auto* demark = dynamic_cast<GraphLabelTDemark*>(l)) demark->OnUpdateLabelContextRange(ui);
    if (auto* harmonics = dynamic_cast<GraphLabelHarmonics*>(l)) harmonics->OnUpdateLabelContextRange(ui);
  };

  t.Add(33620, 33629, labelRange, labelRangeUI);
  t.Add(kPriceProperties, [this](UINT) { OnPriceChartsProperties(); }, paneExists);
  // The enabling test is the same one OnLabelInspect repeats before it acts, so the two should
  // change together.
  t.Add(kLabelInspect, [this](UINT) { OnLabelInspect(); },
        [this](ChartCmdUI& ui) { ui.Enable(form && form->SelectLabel(L"OHLCv", nullptr)); });
  t.Add(kMAnnnLabelProperties, [this](UINT) { OnLabelContextProperties(); }, paneExists);
  t.Add(kLabelPopupProperties, [this](UINT) { OnLabelContextProperties(); }, paneExists);

  // Finds the manager by id alone: 33300 (Copy in the SMA menu) gives smaMgr and 33402 (Copy in
  // the EMA menu) gives emaMgr. The "EoD" ids 33298 and 33400 sit just before the two ranges and
  // have handlers of their own below. The result is also null while the manager itself does not
  // exist.
  auto mgrOf = [this](UINT id) -> ChartxMAnnnMgr* {
    return id >= 33299 && id <= 33379 ? smaMgr : id >= 33401 && id <= 33479 ? emaMgr : nullptr;
  };
  // A missing manager disables the entry instead of being called.
  auto mgrUI = [mgrOf](ChartCmdUI& ui) {
    if (ChartxMAnnnMgr* m = mgrOf(ui.Id()))
      m->OnUpdateDSeriesRange(ui);
    else
      ui.Enable(false);
  };
  t.Add(33299, 33379, [this](UINT id) { OnOverlayChartsMAnnnMgr(id); }, mgrUI);
  t.Add(33401, 33479, [this](UINT id) { OnOverlayChartsMAnnnMgr(id); }, mgrUI);
  t.Add(kDropOverlay, [this](UINT) { OnDropOverlay(); }, [](ChartCmdUI& ui) { ui.Enable(true); });

  // Makes the handler of an on/off overlay. The flag is held by reference to the pane's member, so
  // a pick works on the stored flag and not on a copy. The tag is held as a bare pointer, which
  // suits the string literals passed here. The maker is only kept at this point; no series is
  // built until ToggleSwitch calls it.
  auto sw = [this](Zypint32& flag, const wchar_t* tag, std::function<GraphDSeries*()> make, bool late) {
    return [this, &flag, tag, make = std::move(make), late](UINT) { ToggleSwitch(flag, tag, make, late); };
  };
  auto swUI = [this](Zypint32& flag, const wchar_t* tag) {
    return [this, &flag, tag](ChartCmdUI& ui) { UpdateSwitch(ui, flag, tag); };
  };
  // Overlays are offered only while the pane has a price series.
  auto priceUI = [this](ChartCmdUI& ui) { ui.Enable(PriceSeries() != nullptr); };
  // Update handler for three variants with consecutive ids, where the distance from the first id
  // picks the tag: for reversals, 33792 - 33791 = 1 gives "Reversals-B". The ids are unsigned, so
  // the lower bound has to be tested before subtracting. Other ids of the registered range, such
  // as 33790, get the price-series test and nothing more.
  auto variantUI = [this, priceUI](UINT first, const wchar_t* const* tags) {
    return [this, priceUI, first, tags](ChartCmdUI& ui) {
      priceUI(ui);
      if (ui.Id() < first || ui.Id() > first + 2) return;
      if (GraphDSeries* s = Series(tags[ui.Id() - first])) {
        if (s->IsObjectEoD()) ui.SetCheck(1);
        // This replaces the state priceUI set: once the series exists, its lock bits alone decide
        // whether the entry can be picked.
        ui.Enable(s->IsLocked(0x380) == 0);
      }
    };
  };
  // These arrays are static because the update handlers keep pointers to them and run long after
  // this function has returned.
  static const wchar_t* const kRev[3] = {L"Reversals-A", L"Reversals-B", L"Reversals-C"};
  static const wchar_t* const kHar[3] = {L"Harmonics-A", L"Harmonics-B", L"Harmonics-C"};
  // The tags differ from the menu captions: the entry captioned "TDMA-A" belongs to the series
  // tagged "TDMAI-A".
  static const wchar_t* const kTdma[3] = {L"TDMAI-A", L"TDMAI-B", L"TDMAI-C"};

  // For the overlays routed through sw and swUI, the same tag is given to the toggle, to the new
  // series and to the update handler. Change it in all three places together, or the overlay can
  // no longer be found under the name it was made with.
  t.Add(kIchimoku, sw(ichimokuCloudFlag, L"Ichimoku", [] { return new GraphDSeriesIchimoku(L"Ichimoku", 8); }, true),
        swUI(ichimokuCloudFlag, L"Ichimoku"));
  // Short and Long are independent bits of one flag word: Short is 0x2 although its id comes
  // first, and Long is 0x1. A stored value of 3 checks both entries.
  t.Add(kChandelierShort, 32947, [this](UINT id) { OnChandelierExit(id); },
        [this, priceUI](ChartCmdUI& ui) {
          priceUI(ui);
          if ((ui.Id() == kChandelierShort && (chandelierExitFlags.Get() & 0x2)) ||
              (ui.Id() == kChandelierLong && (chandelierExitFlags.Get() & 0x1)))
            ui.SetCheck(1);
        });
  t.Add(kSAR, sw(parabolicSARFlag, L"SAR", [] { return new GraphDSeriesSAR(L"SAR", 1); }, true),
        swUI(parabolicSARFlag, L"SAR"));
  t.Add(kDonchian, sw(donchianFlag, L"Donchian", [] { return new GraphDSeriesDonchian(L"Donchian", 1); }, false),
        swUI(donchianFlag, L"Donchian"));
  t.Add(kRainbow, sw(rainbowFlag, L"Rainbow", [] { return new GraphDSeriesRainbow(L"Rainbow", 8); }, false),
        swUI(rainbowFlag, L"Rainbow"));
  t.Add(kMMA, sw(mmaFlag, L"MMA", [] { return new GraphDSeriesMMA(L"MMA", 8); }, false), swUI(mmaFlag, L"MMA"));
  // The check mark follows the manager's flag in both directions and does not depend on a price
  // series.
  t.Add(kSMAEoD, [this](UINT) { OnMAnnnEoD(1); },
        [this](ChartCmdUI& ui) { ui.SetCheck(smaMgrFlag.Get() ? 1 : 0); });
  t.Add(kEMAEoD, [this](UINT) { OnMAnnnEoD(2); },
        [this](ChartCmdUI& ui) { ui.SetCheck(emaMgrFlag.Get() ? 1 : 0); });
  t.Add(33790, 33799, [this](UINT id) { OnDetector(id, false); }, variantUI(kReversalsA, kRev));
  t.Add(33655, 33660, [this](UINT id) { OnDetector(id, true); }, variantUI(kHarmonicsA, kHar));
  t.Add(kEhlersMAMA, sw(ehlersMAMAFlag, L"EhlersMAMA", [] { return new GraphDSeriesMAMA(L"EhlersMAMA", 1); }, false),
        swUI(ehlersMAMAFlag, L"EhlersMAMA"));
  // Volume has its own handler but shares the update logic of the plain switches.
  t.Add(kVolume, [this](UINT) { OnVolume(); }, swUI(volumeFlag, L"Volume"));
  t.Add(kKeltner, sw(keltnerFlag, L"Keltner", [] { return new GraphDSeriesKeltner(L"Keltner", 8); }, false),
        swUI(keltnerFlag, L"Keltner"));
  // The check mark here comes from the flag alone, without going through UpdateSwitch.
  t.Add(kTDemark, sw(tdemarkFlag, L"TDemark", [] { return new GraphDSeriesTDemark(L"TDemark", 8); }, false),
        [this, priceUI](ChartCmdUI& ui) {
          priceUI(ui);
          if (tdemarkFlag.Get()) ui.SetCheck(1);
        });
  // One update handler covers the whole range. It also rewrites the caption, so what the user
  // reads comes from here and not from the text in kOverlayRows.
  t.Add(33230, 33240, [this](UINT id) { OnTDemarkAverages(id); },
        [this, priceUI](ChartCmdUI& ui) {
          priceUI(ui);
          const UINT id = ui.Id();
          const bool variant = id >= kTDMA_A && id <= kTDMA_C;
          std::wstring text = variant ? kTdma[id - kTDMA_A] : L"TDMA";
          // The group entry is checked as soon as at least one of the three averages is shown.
          if (id == kTDMA_EoD && ShownTDemarkAverages()) ui.SetCheck(1);
          // Only the three variant ids look up a series; for the others the pointer stays null and
          // the caption stays "TDMA".
          if (GraphDSeries* s = variant ? Series(kTdma[id - kTDMA_A]) : nullptr) {
            if (s->IsObjectEoD()) ui.SetCheck(1);
            auto* l = dynamic_cast<GraphLabelTDMA*>(s->SelectLabel(kTdma[id - kTDMA_A], 0));
            // The periods are added only for calculation type 1 and only when the label was found,
            // as they are read from the label's row. With periods 5, 3 and 2 the caption becomes
            // "TDMAI-A(5,3,2)".
            if (s->GetCalcType() == 1 && l) {
              const OscRow& row = l->Row();
              text += plat::wformat(L"(%i,%i,%i)", l->ParamInt(row.ParamIndex(L"PeriodILB")),
                                    l->ParamInt(row.ParamIndex(L"PeriodIaverage")),
                                    l->ParamInt(row.ParamIndex(L"PeriodIExtend")));
            }
          }
          ui.SetText(text);
        });
  t.Add(kZigZag, sw(zigZagFlag, L"ZigZag", [] { return new GraphDSeriesZigZag(L"ZigZag", 8); }, false),
        swUI(zigZagFlag, L"ZigZag"));
  t.Add(kBollinger, sw(bollingerBandsFlag, L"BB", [] { return new GraphDSeriesBB(L"BB", 8); }, true),
        swUI(bollingerBandsFlag, L"BB"));
  t.Add(kKaufman, sw(kaufmanFlag, L"Kaufman", [] { return new GraphDSeriesKAMA(L"Kaufman", 1); }, false),
        swUI(kaufmanFlag, L"Kaufman"));
  t.Add(kPBS,
        sw(pbsFlag, L"PBS",
           [] {
             auto* s = new GraphDSeriesPBS(L"PBS", 1, 1);
             // The calculation type is set before the series is handed back, so ToggleSwitch
             // receives it already configured.
             s->SetCalcType(1);
             return s;
           },
           true),
        swUI(pbsFlag, L"PBS"));
  t.Add(kPBV,
        sw(pbvFlag, L"PBV",
           [] {
             auto* s = new GraphDSeriesPBV(L"PBV", 1, 1);
             s->SetCalcType(1);
             return s;
           },
           true),
        swUI(pbvFlag, L"PBV"));
  // Each pivot kind has its own bit: 33921 is 0x2, 33922 is 0x4 and 33923 is 0x8, so a stored
  // value of 0xA checks Standard and Demark. The remaining ids of the range map to zero and are
  // never checked.
  t.Add(33921, 33925, [this](UINT id) { OnPivotPoints(id); },
        [this, priceUI](ChartCmdUI& ui) {
          priceUI(ui);
          const UINT id = ui.Id();
          const std::int32_t bit = id == kPivotStandard ? 0x2 : id == kPivotFibo ? 0x4 : id == kPivotDemark ? 0x8 : 0;
          if (bit && (pivotsFlags.Get() & bit)) ui.SetCheck(1);
        });
  // Each range gets its own copy of the two label handlers, so a new label menu needs only another
  // pair in kLabelRanges.
  for (const auto& [first, last] : kLabelRanges) t.Add(first, last, labelRange, labelRangeUI);
  // The DeMark label's own items; its page is shown again afterwards.
  t.Add(
      33106, 33120,
      [this, labelRange](UINT id) {
        // The label takes the command first, so that the page opened next is built after the
        // change.
        labelRange(id);
        if (dynamic_cast<GraphLabelTDemark*>(contextObject)) OnLabelContextProperties();
      },
      labelRangeUI);
  // The reversal labels' patterns, directions and EMA line, and their "Properties".
  t.Add(33801, 33882, labelRange, labelRangeUI);
  t.Add(33931, [this](UINT) { OnLabelContextProperties(); }, paneExists);
  // The harmonics labels' kinds, zigzag options and "Properties".
  t.Add(33661, 33695, labelRange, labelRangeUI);
  t.Add(33699, [this](UINT) { OnLabelContextProperties(); }, paneExists);
  ChartCtrl::BuildCommandTable(t);
}

// --- clicks --------------------------------------------------------------------------------------------

OHLCMenu ChartOHLCCtrl::ContextMenuAt(CPoint client, bool keyboard, ChartMenu& menu) {
  // A keyboard request or a pane without a form leaves the context members and the menu untouched.
  if (!form || keyboard) return OHLCMenu::None;
  // Every kind of object is hit-tested before one is chosen, and each result overwrites the one
  // from the previous click, with null where nothing was hit. The property commands, the label
  // handlers and ItemPopup rely on these members afterwards.
  contextPoint = client;
  contextObject = form->SelectLabel(client);
  dtoolContext = form->SelectDTools(0, client, 2);
  htoolContext = form->SelectHTools(0, client, 2);
  dcurveContext = form->SelectDCurves(0, client, 2);
  contextMarkup = dynamic_cast<GraphMarkup*>(form->SelectMarkup(client, 2));
  contextAxis = form->SelectAxis(client, 2);
  inspectSeries = dynamic_cast<GraphDSeries*>(form->SelectDSeries(client, 2));
  OHLCMenu kind = OHLCMenu::None;
  // The order of the branches is the priority when objects overlap: tool, label, H tool, curve,
  // markup, series, chart area, axis. A series without a menu of its own falls through to the
  // chart area, whereas a markup stops the search even when it has none.
  if (dtoolContext) {
    kind = OHLCMenu::DTool;
  } else if (contextObject) {
    const std::wstring& name = contextObject->GetUniqueTag();
    auto* l = dynamic_cast<GraphLabel*>(contextObject);
    // Both tags lead to the price label's menu, and this test comes before the label is asked for
    // a menu of its own.
    if (name == L"OHLCvs" || name == L"OHLCv") {
      menu = LabelMenu(true);
      // Here DoContextMenu only answers whether the label has a menu; OnContextMenuAt calls it
      // again to get the menu to show. Implementations must therefore stand being called twice for
      // one click. The same holds for markups and series below.
      kind = OHLCMenu::PriceLabel;
    } else if (l && HasWindow() && l->DoContextMenu(this, client)) {
      kind = OHLCMenu::LabelOwn;
    } else if (l && l->IsMarkup()) {
      menu = MakeChartMarkupMenu(false);
      kind = OHLCMenu::MarkupLabel;
    } else {
      menu = LabelMenu(false);
      kind = OHLCMenu::OverlayLabel;
    }
  } else if (htoolContext) {
    kind = OHLCMenu::HTool;
  } else if (dcurveContext) {
    kind = OHLCMenu::DCurve;
  } else if (contextMarkup) {
    // a markup's item with no menu of its own (a dividend payment) shows none, not the chart's
    if (HasWindow() && contextMarkup->DoContextMenu(this, client)) kind = OHLCMenu::Markup;
  } else if (inspectSeries && HasWindow() && inspectSeries->DoContextMenu(this, client)) {
    kind = OHLCMenu::Series;
  } else if (Inside(form->GetClientRectGraphOS(), client)) {
    // The order of these calls is the order on screen: the pane's own menu, then what
    // ChartCtrl_ContextMenu contributes, then the SMA manager's items and the EMA manager's.
    // Either manager may be absent.
    menu = ChartAreaMenu();
    ChartCtrl_ContextMenu(this, menu);
    if (smaMgr) smaMgr->AddMenuItems(menu);
    if (emaMgr) emaMgr->AddMenuItems(menu);
    kind = OHLCMenu::Chart;
  } else if (contextAxis) {
    kind = OHLCMenu::Axis;
  }
  return kind;
}

// Relies on the context members left by the last click, so ContextMenuAt has to run first. Kinds
// other than tools and curves give null, as does an object that is not a GraphPaneItem.
ChartMenu* ChartOHLCCtrl::ItemPopup(OHLCMenu kind) const {
  GraphObject* context = kind == OHLCMenu::DTool   ? dtoolContext
                         : kind == OHLCMenu::HTool ? htoolContext
                         : kind == OHLCMenu::DCurve ? dcurveContext
                                                    : nullptr;
  auto* item = dynamic_cast<GraphPaneItem*>(context);
  // The popups are tables shared by every item of a kind; showing one does not change it.
  return item ? const_cast<ChartMenu*>(item->ContextPopup()) : nullptr;
}

void ChartOHLCCtrl::OnContextMenuAt(CPoint screen, bool keyboard) {
  ChartMenu menu;
  // A keyboard request keeps its point unconverted, which does no harm because ContextMenuAt
  // returns None for it before looking at the point.
  const CPoint client = keyboard ? screen : ScreenToClientPt(screen);
  const OHLCMenu kind = ContextMenuAt(client, keyboard, menu);
  if (GetHandle()) SetFocus();
  // Every kind goes through the one pop-up path: a menu table of the control or an object's own
  // menu, its items set by the update handlers and the choice carried out by the command table.
  ChartMenu* table = nullptr;
  // At most one of the two pointers is set: a table for menus described by rows, or a ready wxMenu
  // for objects that bring their own. If both stay null, no menu is shown.
  wxMenu* own = nullptr;
  switch (kind) {
    case OHLCMenu::PriceLabel:
    case OHLCMenu::MarkupLabel:
    case OHLCMenu::OverlayLabel:
    case OHLCMenu::Chart:
      table = &menu;
      break;
    case OHLCMenu::LabelOwn:
      if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) own = l->DoContextMenu(this, client);
      break;
    case OHLCMenu::Markup:
      if (contextMarkup) own = contextMarkup->DoContextMenu(this, client);
      break;
    case OHLCMenu::Series:
      if (inspectSeries) own = inspectSeries->DoContextMenu(this, client);
      break;
    case OHLCMenu::Axis:
      if (contextAxis) own = contextAxis->DoContextMenu(this, client);
      break;
    case OHLCMenu::DTool:
    case OHLCMenu::HTool:
    case OHLCMenu::DCurve:
      // For tools and curves the local menu was left empty by ContextMenuAt; the shared popup of
      // the item is shown in its place.
      table = ItemPopup(kind);
      break;
    default:
      break;
  }
  if (table)
    TrackChartPopup(*table, client);
  else if (own)
    TrackWxPopup(*own, client);
  // Only a label changes focusLabel; a click on something else leaves the earlier one in place.
  if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) focusLabel = l;
}

// Shows the properties of whatever was clicked. The selection is skipped when the property pane is
// not available or when the point is (-1, -1), but the base handler at the end runs in every case.
void ChartOHLCCtrl::OnLButtonUpAt(std::uint32_t flags, CPoint pt) {
  if (form && PropsPort().Available() && !(pt.x == -1 && pt.y == -1)) {
    // Overwrites the same context members as a right click does, so commands that run later refer
    // to this click. contextPoint is not among them and keeps its value from the last right click.
    contextObject = form->SelectLabel(pt);
    dtoolContext = form->SelectDTools(static_cast<int>(flags), pt, 4);
    htoolContext = form->SelectHTools(static_cast<int>(flags), pt, 4);
    dcurveContext = form->SelectDCurves(static_cast<int>(flags), pt, 4);
    contextMarkup = dynamic_cast<GraphMarkup*>(form->SelectMarkup(pt, 4));
    contextAxis = form->SelectAxis(pt, 4);
    inspectSeries = dynamic_cast<GraphDSeries*>(form->SelectDSeries(pt, 4));
    // The priority differs from that of the right click: markups and axes come before H tools and
    // curves here. A click inside the chart area that hits no object opens the price page, and one
    // outside it empties the pane.
    if (dtoolContext)
      OnDToolItemProperties();
    else if (contextObject)
      OnLabelContextProperties();
    else if (contextMarkup)
      OnMarkupProperties();
    else if (contextAxis)
      OnAxisContextProperties();
    else if (htoolContext)
      OnHToolItemProperties();
    else if (dcurveContext)
      OnDCurveItemProperties();
    else if (inspectSeries)
      OnDSeriesItemProperties();
    else if (Inside(form->GetClientRectGraphOS(), pt))
      OnPriceChartsProperties();
    else
      ClearPane();
  }
  ChartCtrl::OnLButtonUpAt(flags, pt);
}

void ChartOHLCCtrl::OnLabelInspect() {
  if (!form || !form->SelectLabel(L"OHLCv", nullptr)) return;
  // The message carries no series name, so the name is stored before it is posted.
  mainSeriesName = L"OHLCv";
  // A sink set on the control wins; otherwise the chart stack's sink is looked up by name. If that
  // lookup gives zero, nothing is posted, though mainSeriesName has already changed.
  if (inspectSink) {
    PostZypeerSnc(inspectSink, CSTK_INSPECT, 0, 0);
  } else if (const std::uint32_t sink = LookupTargetSink(L"ChartStack_Sink")) {
    PostZypeerSnc(sink, CSTK_INSPECT, sink, 0);
  }
}

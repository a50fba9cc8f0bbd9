// The Ehlers Fisher transform row (EhlerFT): the transform of the median's place in the window's
// range, its trigger (the transform a bar earlier) and their crossings with age. A bar without
// its high or low has no values.
#include "charts/series/oscillators/rows/osc_range.h"
#include "platform/text.h"

// Describes the Ehlers Fisher oscillator as one table of data: how its two columns are calculated,
// which period feeds them, how they are drawn, captioned and listed, and what its page and menu
// offer. The table is built by a lambda on the first call and kept in a local static, so each
// caller gets a reference to the same unchanging row for the life of the program. Its parts refer
// to each other by position, so parameters, styles, values and lines must keep their order.
const OscRow& OscRow_EhlerFT() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"EhlerFT";
    r.seriesClass = L"GraphDSeriesEhlerFT";
    r.labelClass = L"GraphLabelEhlerFT";
    r.seriesNode = L"DSeriesEhlerFT";
    r.base = OscBase::kPlain;
    r.signals = true;
    r.calcType = 1;
    r.columns = kFisherColumns;
    r.columnNames = {L"Fisher", L"Trigger"};
    r.main = kFisherFisher;
    // The result is local, so both series are moved into their columns and f must not be read
    // afterwards.
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      osc::FisherOut f = osc::Fisher(b, p.Int(0));
      OscTake(out, kFisherFisher, std::move(f.fisher));
      OscTake(out, kFisherTrigger, std::move(f.trigger));
    };
    // The only period stands at index 0, which the calculation, the caption letter 0 and the hook
    // below all read.
    r.params = {{.key = L"PeriodsFisher", .def = 10, .script = L"EhlerFTperiods", .caption = L"Fisher Periods",
                 .description = L"Periods used to calculate the Fisher Transform, usually 10DSeriesEhlerFT.\n"
                                L"GetParam_i('EhlerFTperiods') &\nSetParam_i('EhlerFTperiods',10)"}};
    // The drawn lines pick pens by position: 0 for the Fisher line, 1 for the trigger. A style put
    // in front of them would shift both.
    r.styles = {{.key = L"PenEhlerFT", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 150, 0)),
                 .caption = L"EhlerFT Pen", .description = L"Pen used to draw the calculated EhlerFT line"},
                {.key = L"PenFAMA", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
                 .caption = L"Signal Pen",
                 .description = L"Pen used to draw the calculated Ehler Fisher Transform (EhlerFT) signal line"},
                // Stored only: no page shows them and nothing draws with them.
                {.key = L"BrushLong", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
                 .pasteAlways = false},
                {.key = L"BrushShort", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(255, 0, 0), 3, 40, 1),
                 .pasteAlways = false}};
    r.cached = 2;
    // Letters feed the format in order: in the first piece m goes to %lc and 0, the period, to %i.
    // Each conversion needs its letter.
    r.caption = {{L"EhlerFT%lc(%i) ", "m0", -1}, {L"%.2f,", "a", 0}, {L"%.2f ", "b", 1}};
    r.values = {{.name = L"EhlerFT", .a = kFisherFisher},
                {.name = L"EhlerFTsignal", .a = kFisherTrigger},
                {.name = L"BoS", .kind = OscValueKind::kBoS},
                {.name = L"BoSage", .kind = OscValueKind::kBoSage}};
    // The leading numbers are positions in r.values, so 2 is BoS and 3 is BoSage.
    r.legend = {{0, L"EhlerFT: %.2f", L"EhlerFT:"},
                {1, L"Signal: %.2f", L"Signal:"},
                {2, L"BoS: %i", L"BoS:", kFisherFisher},
                {3, L"BoSage: %i", L"BoSage:", kFisherFisher}};
    // "Signalperiods" names the same period; both write the series' own debug line.
    r.hooks.getParam_i = [](OscSeriesCore& s, const wchar_t* name, std::int32_t& out) {
      // Null is tested first so that it never reaches iequals. For other names the hook returns
      // false and leaves out untouched.
      if (!name || !(plat::iequals(name, L"Signalperiods") || plat::iequals(name, L"EhlerFTperiods"))) return false;
      GraphLabelOsc* l = s.Label();
      // Without a label the name still counts as answered, with 0 and no debug line.
      out = l ? l->ParamInt(0) : 0;
      if (l) s.Series().PythonDebugMsg(L"DSeriesEhlerFT.GetValue_i('%s')=%i\n\r", name, out);
      return true;
    };
    r.mapLetters = L"TY";
    r.mapColumn = kFisherFisher;
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kFisherFisher};
    r.crossing = {.main = kFisherFisher, .compare = kFisherTrigger, .carryState = false, .countAge = true};
    r.lines = {{.column = kFisherFisher, .style = 0, .cached = 0}, {.column = kFisherTrigger, .style = 1, .cached = 1}};
    r.page.name = L"EhlerFT Chart Label";
    r.page.refs = {L"External EhlerFT web references", L"Ehlers Fisher Transform (EhlerFT) chart external web reference URL's"};
    r.page.groups = {{L"Calculations", L"EhlerFT chart calculation parameters"},
                     {L"Cosmetics", L"Ehlers Fisher Transform (EhlerFT) chart display cosmetics"}};
    r.page.buySell = {L"Buy-Sell Cosmetics", L"EhlerFT data series buy and sell (X-Over) signal cosmetics"};
    r.page.buyPen = L"Pen that will be used to mark-up EhlerFT buy (X-over) signals";
    r.page.sellPen = L"Pen that will be used to mark-up EhlerFT sell (X-over) signals";
    r.page.radius = L"Radius of drawn circular buy-sell signal image in pixels";
    r.menuId = 4068;
    r.propertiesCommand = 32928;
    // Reads propertiesCommand, so that must be set before the menu is built.
    r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_EhlerFT);

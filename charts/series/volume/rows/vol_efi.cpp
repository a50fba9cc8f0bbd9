// The Elder force index: the close's change times the volume, smoothed with 2 / (N + 2) from 0.
// The label's brush fills between the line and zero (what its page says it is for).
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"

namespace {
// Positions in r.styles, read by r.fills and r.lines below.
enum : int { kPenEfi = 0, kBrushFillEfi };
}  // namespace

// The row is built once, on the first call, and shared by reference afterwards.
const OscRow& OscRow_EFI() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"EFI";
    r.seriesClass = L"GraphDSeriesEFI";
    r.labelClass = L"GraphLabelEFI";
    r.seriesNode = L"DSeriesEFI";
    // The plain base goes with a menu that has no Signal Line entry, unlike the rows built on
    // kSignal.
    r.base = OscBase::kPlain;
    r.calcType = 1;
    r.columns = kEfiColumns;
    r.columnNames = {L"Force", L"EFI"};
    r.main = kEfiEfi;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // With a period of 20 the weight is 2 / 22. If the second bar closes at 51 after 50 on a
      // volume of 1100, its force is 1100 and the EFI moves from 0 to 100.
      osc::EfiOut o = osc::Efi(b, p.Int(0));
      // The unsmoothed force is kept as a column too, though the value names, legend and drawing
      // below use the EFI alone.
      OscTake(out, kEfiForce, std::move(o.force));
      OscTake(out, kEfiEfi, std::move(o.efi));
    };
    r.params = {{.key = L"PeriodsEFI", .def = 20, .editMin = 5, .editMax = 100, .script = L"EFIperiods",
                 .caption = L"EFI Periods",
                 .description = L"Number of volume bars or EFI periods, usually 20DSeriesEFI.\n"
                                L"GetParam_i('EFIperiods') &\nSetParam_i('EFIperiods',20)"}};
    r.styles = {
        {.key = L"PenEFI", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"EFI Pen",
         .description = L"Pen used to draw the calculated Elder Force Index (EFI) line"},
        {.key = L"BrushFill", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(0, 255, 0), 3, 40, 1),
         .caption = L"EFI Brush", .description = L"Brush used to fill the positive and negative regions"},
    };
    r.cached = 1;
    // No decimals, because the index is a price change times a volume and so runs in the size of
    // volumes.
    r.caption = {{L"EFI%c (%i) %.0f", "m0a", -1}};
    r.values = {{.name = L"EFI", .a = kEfiEfi}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNumber>;
    r.hooks.getParam_i = volrow::NoLabelNoParam;
    r.legend = {{0, L"D: %.2f", L"D:"}};
    r.mapLetters = L"EY";
    r.mapColumn = kEfiEfi;
    // Keeps zero in the unit's limits, the level the fill is drawn against.
    r.limits.unitStart = 0;
    r.limits.unitColumns = {kEfiEfi};
    r.fills = {{.column = kEfiEfi, .brush = kBrushFillEfi}};
    // Line and fill read the same column, so a change of the drawn column has to be made in both.
    r.lines = {{.column = kEfiEfi, .style = kPenEfi, .cached = 0}};
    r.page.name = L"EFI Chart Label";
    r.page.refs = {L"External EFI web references", L"Elder Force Index (EFI) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Elder Force Index (EFI) calculation parameters"},
                     {L"Cosmetics", L"EFI display cosmetics"}};
    r.menuId = 4019;
    // Must match the command of the Properties entry on the next line.
    r.propertiesCommand = 32922;
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {L"Properties", 32922, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_EFI);

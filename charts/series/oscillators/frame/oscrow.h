// OscRow: everything that tells one oscillator from another, as data. The frame (oscseries.h,
// osclabel.h) reads a row to declare the nodes, compute each period unit through the row's
// kernel adapter, keep the limits, record crossings, answer scripts, draw, fill the pages and
// build the label menu. What data cannot say goes into the row's optional hooks.
//
// A row is a function returning a static OscRow (see rows/osc_macd.cpp), registered once with
// OSC_REGISTER_ROW; the frame finds rows by short name (OscFindRow) and lists them (OscAllRows).
//
// Indices: "column" indexes the item's own doubles (OscItem::v), "param" the row's params,
// "style" the row's styles, "value" the row's values, "cached" the label's caption values.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "charts/series/base/graphdseriessignal.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/oscillators/kernels/osckernels.h"

constexpr int kOscMaxColumns = 12;  // own doubles of an item (KST needs 10)
constexpr int kOscNoSignal = -2;    // a signal-line row whose items feed no signal line
constexpr int kOscMaxParams = 12;
constexpr int kOscMaxCached = 6;

// One bar of one period unit of an oscillator. It carries the signal base's two values so that
// the rows on GraphDSeriesSignal share the record (calc feeds the signal line). Its own doubles
// (v[0] .. v[columns - 1]) sit in a block the series keeps for all its items, side by side, so
// that a recalculation streams through them instead of through whole records.
struct OscItem : SignalItem {
  OscItem() = default;
  OscItem(const OscItem&) = delete;
  OscItem& operator=(const OscItem&) = delete;
  std::int32_t BoS = 0;     // +1 after a buy crossing, -1 after a sell crossing, 0 before any
  std::int32_t BoSage = 0;  // bars of the unit since the last crossing (where the row counts it)
  std::int32_t columns = 0;  // how many own doubles v holds (the row's columns)
  double* v = nullptr;       // the own doubles, missing until computed
};

// The kernel's output: one column per own double, each as long as the unit's bars (a shorter
// or absent column reads as missing).
using OscColumns = std::array<osc::Column, kOscMaxColumns>;

class OscSeriesCore;
class GraphLabelOsc;
struct OscRow;

// What the kernel adapter gets besides the bars: the label's parameters (read once per unit,
// periods already within what kernels take) and the series' settings.
struct OscParamValues {
  std::array<double, kOscMaxParams> v{};
  std::array<double, kOscMaxParams> series{};  // OscRow::seriesParams
  int unit = 0;
  // The columns the caller takes, one bit each; an adapter may leave the others out (empty).
  std::uint32_t wanted = ~std::uint32_t{0};
  bool Wants(int column) const { return column >= 0 && column < 32 && ((wanted >> column) & 1u); }
  std::int32_t calcType = 0, drawStyle = 0;
  bool smoothing = false;
  double smoothingAlpha = 0.5;
  OscSeriesCore* core = nullptr;  // for what the fields above do not carry
  int Int(int i) const { return static_cast<int>(v[static_cast<std::size_t>(i)]); }
  double Dbl(int i) const { return v[static_cast<std::size_t>(i)]; }
};

// One coloured piece of a caption as drawn.
struct OscCaptionText {
  std::wstring text;
  COLORREF colour = 0;
};

enum class OscBase : std::uint8_t { kPlain, kSignal };  // GraphDSeries or GraphDSeriesSignal
enum class OscHolder : std::uint8_t { kInt32, kUInt32, kDouble, kDWord, kBool };  // Zypint32 ... ZYPDWORD, ZYPBOOL
// kText: a short text (Zypc_str<26>); kFont: a font record (LOGFONTcrx), its colour the text's.
enum class OscStyleKind : std::uint8_t { kPen, kPenCrx, kColor, kBrush, kText, kFont };
enum class OscX : std::uint8_t { kHalfBar, kBarWidth, kNone, kRow };  // added to the date's pixel (kRow: the row's)
// kCalc and kSignalLine read the signal base's two values of the item (SignalItem).
enum class OscValueKind : std::uint8_t { kColumn, kDiff, kBoS, kBoSage, kCalc, kSignalLine };

// Page groups of the label: params and styles name theirs by index.
enum OscGroup : int { kOscGroupCalc = 0, kOscGroupCosmetics = 1, kOscGroupExtra = 2 };

struct OscParam {
  const wchar_t* key = nullptr;  // item below the label node ("EMAperiodLow")
  OscHolder holder = OscHolder::kInt32;
  double def = 0;
  // Edits from the page clamp to [editMin, editMax] when editMin <= editMax.
  double editMin = 1, editMax = 0;
  // Lowest value the kernel can compute with (periods: 1); a stored or pasted value below it
  // becomes the nearest value of the edit range (kernelMin without one). NaN-free doubles only.
  double kernelMin = 1;
  bool isPeriod = true;  // false: a level or factor, taken as stored
  bool recalcOnEdit = false;  // a non-period whose edit recalculates (periods always do)
  const wchar_t* script = nullptr;  // GetParam_i name
  bool pasteAlways = false;         // else only with the parameters flag
  const wchar_t* caption = nullptr;
  const wchar_t* description = nullptr;
  int group = kOscGroupCalc;
  const wchar_t* oldKey = nullptr;  // older key renamed to key when the label node is declared
};

struct OscStyle {
  const wchar_t* key = nullptr;
  OscStyleKind kind = OscStyleKind::kPen;
  LOGPEN pen{};
  LOGPENcrx penCrx{};
  COLORREF color = 0;
  LOGBRUSHcrx brush{};
  const wchar_t* caption = nullptr;  // null: stored and pasted, not shown on the page
  const wchar_t* description = nullptr;
  int group = kOscGroupCosmetics;
  bool pasteAlways = true;
  const wchar_t* oldKey = nullptr;
  const wchar_t* text = nullptr;  // kText default
  LOGFONTcrx font{};              // kFont default
};

// A script value and a legend value: a column, a difference of two (missing when either side
// is), or the crossing state and age.
struct OscValue {
  const wchar_t* name = nullptr;  // case-insensitive script name
  OscValueKind kind = OscValueKind::kColumn;
  int a = -1, b = -1;
};

// One value line of the cursor legend. Mode 11 writes the script call of the value instead.
struct OscLegendLine {
  int value = 0;
  const wchar_t* shortFmt = nullptr;      // "M: %.2f" (ints: "BoS: %i")
  const wchar_t* shortMissing = nullptr;  // "M:"
  int presentColumn = -1;                 // the line shows missing while this column is missing
  bool scriptOnly = false;                // shown in mode 11 only
  const wchar_t* scriptFmt = nullptr;     // mode 11's value format (default "%.2f")
};

// One piece of the caption, printf-formatted. args: one letter per conversion: 'm' the advisor
// mark, '0'..'9' a param, 'a'..'f' a cached value. colourStyle: -1 the label font's colour.
struct OscCaptionPiece {
  const wchar_t* fmt = nullptr;
  const char* args = "";
  int colourStyle = -1;
  bool commas = false;  // the number's whole part with thousands separators
};

struct OscLine {
  int column = -1;
  int style = -1;            // a pen style
  int cached = -1;           // caption value taken from the last point drawn
  int smoothedColumn = -1;   // drawn instead of column while the series' smoothing is on
  // Overlays: x placement of this line, drawn on the canvas's GDI face (no antialiasing,
  // clipped to the plot), at the row's shifted date, and only while the label variant is shown.
  OscX x = OscX::kRow;
  bool gdi = false;
  bool shifted = false;
  int variant = -1;
};

// A band filled between two columns, one segment (four corners) per pair of bars that both
// have both values. brushBelow >= 0: that brush where upper is not above lower (equal values
// included). alpha >= 0: the brushes' colours at that fixed alpha, their own opacity unused.
struct OscBand {
  int upper = -1, lower = -1;
  int brush = -1;
  int brushBelow = -1;
  int alpha = -1;
  bool shifted = false;
  int cachedUpper = -1, cachedLower = -1;
};


struct OscHistogram {
  int a = -1, b = -1;  // bars of a - b (a alone when b < 0), both present
  int penColour = -1;  // a colour style (pen width 1)
  int brush = -1;      // a brush style
  int cached = -1;
};

struct OscLevel {
  int param = -1;       // level from a param, else `value`
  double value = 0;
  int pen = -1;         // line across the visible range
  int fillBrush = -1;   // fill between `fillColumn`'s line and the level, on the `fillSide`
  int fillColumn = -1;
  int fillSide = 0;     // +1 above the level, -1 below
};

struct OscFillZero {
  int column = -1;
  int brush = -1;
};

struct OscCrossing {
  int main = -1;          // column of the main line; -1: no crossings
  int compare = -1;       // column compared with, or
  int levelParam = -1;    // a level from a param, or
  double level = 0;       // a constant level (compare < 0 and levelParam < 0)
  bool carryState = false;  // an item after a bar without values keeps the state (else 0)
  bool countAge = true;     // BoSage counts bars since the last crossing (else 0)
};

// Per-unit limits (the value axis) and the window limits of SummariseLimitsX.
struct OscLimits {
  double unitStart = 0;  // both unit limits start here (GDSET_MISSING: from the first value)
  double unitHigh = GDSET_MISSING;  // present: the upper unit limit starts here instead
  std::vector<int> unitColumns;  // columns that widen the unit's limits
  int windowRequire = -1;        // items taken while this column is present
  std::vector<int> windowValues;  // values (row.values) that widen the window's limits
  bool flatIsMissing = false;     // equal minimum and maximum become missing
  bool includeZero = false;
  std::vector<int> includeLevels;  // params whose values stay inside the window's limits
};

struct OscSmoothing {
  int line = -1, signal = -1, smoothed = -1;  // smoothed: SmoothLine(line, signal, alpha)
  bool immediate = false;  // an edit of "Smoothing"/"SmoothingAlpha" recalculates at once
  const wchar_t* switchDescription = nullptr;
};

struct OscPageGroup {
  const wchar_t* caption = nullptr;
  const wchar_t* description = nullptr;
};

// An item of a series-level page, found by its key in the series' own node; a key the node does
// not hold adds nothing.
enum class OscPageItemKind { kValue, kPen, kBrush, kColour, kSwitch };
struct OscPageItem {
  OscPageItemKind kind = OscPageItemKind::kValue;
  const wchar_t* key = nullptr;
  const wchar_t* caption = nullptr;
  const wchar_t* description = nullptr;
};
struct OscSeriesPageGroup {
  OscPageGroup heading;
  std::vector<OscPageItem> items;
};

struct OscPage {
  const wchar_t* name = nullptr;  // "MACD Chart Label"
  OscPageGroup refs;              // web references, collapsed
  std::vector<OscPageGroup> groups;  // kOscGroupCalc, kOscGroupCosmetics, extras
  OscPageGroup buySell;           // from the series, below the label's groups (caption null: none)
  const wchar_t* buyPen = nullptr;
  const wchar_t* sellPen = nullptr;
  const wchar_t* radius = nullptr;
  // The series' own page.
  OscPageGroup seriesMain;        // stays empty
  OscPageGroup seriesSignals;
  OscPageGroup seriesSmoothing;
  // The series' own page as groups of node items, instead of the three above (the first group
  // is returned); and the groups the series adds where a chart page lists its series' stacks.
  std::vector<OscSeriesPageGroup> seriesGroups{};  // {}: left out of a designated initializer without a warning
  std::vector<OscSeriesPageGroup> stackGroups{};
};

// One of several labels of a series sharing the row's node and parameters (the row's short name
// stays the node and the name the labels paste as). A variant's label exists once the series'
// calculation type has its bit and shows while the drawing style has it; its pop-up drops the
// other variants' own commands.
struct OscLabelVariant {
  const wchar_t* tag = nullptr;
  int order = 0;
  std::int32_t bit = 0;
  UINT ownCommand = 0;
  std::vector<OscCaptionPiece> caption{};
  OscPage page;
  const wchar_t* node = nullptr;  // the label's own node below the series node (null: the row's)
};

// What data cannot say. Every hook is optional; "handled" hooks answer true when they answered.
struct OscHooks {
  // After the columns of unit u are written and its limits set, before smoothing and crossings.
  void (*afterUnit)(OscSeriesCore& s, int unit) = nullptr;
  // Window limits instead of the row's rule.
  bool (*windowLimits)(OscSeriesCore& s, double from, double to, double& lo, double& hi) = nullptr;
  // Drawing before and after the standard passes (histogram, levels, fills, lines, signals).
  void (*drawBefore)(OscSeriesCore& s, GraphLabelOsc& l, CDC* dc, plat::Graphics& gr) = nullptr;
  void (*drawAfter)(OscSeriesCore& s, GraphLabelOsc& l, CDC* dc, plat::Graphics& gr) = nullptr;
  bool (*getValue_d)(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) = nullptr;
  bool (*getValue_i)(OscSeriesCore& s, const wchar_t* name, int unit, int offset, std::int32_t& out) = nullptr;
  bool (*getParam_i)(OscSeriesCore& s, const wchar_t* name, std::int32_t& out) = nullptr;
  bool (*getParam_d)(OscSeriesCore& s, const wchar_t* name, double& out) = nullptr;
  // A marked edit of the label before the row's rule; answer 1 handled, 0 unknown.
  bool (*labelEdit)(GraphLabelOsc& l, const QevmsgField& item, int& result) = nullptr;
  // After a paste was applied.
  void (*afterPaste)(GraphLabelOsc& l, QevmsgField& tree, int flag) = nullptr;
  // Legend lines instead of the row's (mode 11 included).
  bool (*legendLines)(OscSeriesCore& s, const OscItem* it, int mode, std::vector<std::wstring>& lines) = nullptr;
  // After the label node's params and styles are declared (older keys, extra items).
  void (*labelDeclared)(GraphLabelOsc& l) = nullptr;
  // After the series node is declared (series-level items beyond smoothing and seriesParams).
  void (*seriesDeclared)(OscSeriesCore& s, QevmsgField& node) = nullptr;
  // An edit reaching the series (no label marker) before the frame's rule; true when handled.
  bool (*seriesEdit)(OscSeriesCore& s, const QevmsgField& item, int& result) = nullptr;
  // Caption pieces instead of the row's.
  bool (*caption)(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) = nullptr;
  // Pop-up commands beyond Buy/Sell Signals (true: handled), and their check marks.
  bool (*menuCommand)(GraphLabelOsc& l, UINT command) = nullptr;
  bool (*menuUpdate)(const GraphLabelOsc& l, UINT command, bool& checked) = nullptr;
  // Groups added to the label's page before the common "Labels" group, and to the series' page.
  void (*labelPage)(GraphLabelOsc& l, CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) = nullptr;
  void (*seriesPage)(OscSeriesCore& s, CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) = nullptr;
  // The row whose drawing, legend, value range and parameter queries the series' drawing style
  // chooses, where that style is read apart from the calculation type (the row of the
  // calculation otherwise). The rows must share their columns.
  const OscRow* (*drawRow)(OscSeriesCore& s) = nullptr;
};

// The kernel adapter: compute one unit's columns from its bars and the parameters.
using OscCompute = void (*)(const osc::Bars& bars, const OscParamValues& p, OscColumns& out);

struct OscRow {
  // --- names ---
  const wchar_t* shortName = nullptr;  // tag, label name and label node ("MACD")
  const wchar_t* seriesClass = nullptr;  // "GraphDSeriesMACD"
  const wchar_t* labelClass = nullptr;   // "GraphLabelMACD"
  const wchar_t* seriesNode = nullptr;   // "DSeriesMACD"
  std::vector<const wchar_t*> oldNodes;  // renamed to seriesNode below the parent
  const wchar_t* debugPrefix = nullptr;  // "DSeriesMACD" (default: seriesNode)
  const wchar_t* legendTitle = nullptr;  // short-form title (default: shortName)
  // --- series ---
  OscBase base = OscBase::kPlain;
  bool signals = false;        // the base's buy and sell items
  std::int32_t calcType = 1;
  std::int32_t forceStyle = 0;  // nonzero: "PlotStyle" and "CalcStyle" forced to it
  bool deleteOldSignalKeys = false;  // the five signal keys dropped from the series node itself
  int columns = 1;             // own doubles per item
  std::vector<const wchar_t*> columnNames;
  int main = 0;                // main column
  // Columns a calculation leaves out (workings nothing draws): computed for a unit when a reader
  // asks for them (OscSeriesCore::EnsureOnRequest), kept until the unit is computed again.
  std::vector<int> onRequest;
  bool baseIsMain = true;      // base value = main value
  int signalSource = -1;       // signal base: column feeding the signal line (default main;
                               // kOscNoSignal: none, the signal input stays missing)
  // Series-level items declared directly below the series node (held by the series; edits
  // arrive without the label's marker).
  std::vector<OscParam> seriesParams;
  std::vector<OscStyle> seriesStyles;
  OscX xPlacement = OscX::kHalfBar;
  // --- label ---
  std::vector<OscParam> params;
  std::vector<OscStyle> styles;
  int cached = 0;  // caption values
  std::vector<OscCaptionPiece> caption{};
  bool captionDropsBackground = true;  // GraphLabel::DoDraw first (MACD, PPO ... do not)
  // --- values ---
  std::vector<OscValue> values;
  std::vector<OscLegendLine> legend;
  bool nullErrorLine = false;      // GetValue_i without an item writes "...=nullerror"
  const wchar_t* mapLetters = L"YM";  // MapDate2value letters answering mapColumn
  int mapColumn = 0;
  // --- calculation ---
  OscCompute compute = nullptr;
  OscLimits limits;
  OscCrossing crossing;
  OscSmoothing smoothing;
  // --- drawing ---
  bool drawWithoutRange = false;  // draw every item while the period axis has no range
  bool antialias = true;
  std::vector<OscFillZero> fills;
  std::vector<OscLevel> levels;
  std::vector<OscHistogram> histograms;
  std::vector<OscLine> lines;
  // --- page and menu ---
  OscPage page;
  UINT menuId = 0;
  std::vector<LabelMenuItem> menu;  // the label's pop-up
  UINT propertiesCommand = 32795;
  OscHooks hooks;

  // --- overlays ---
  int labelOrder = 2000;          // the label's legend order number
  bool overlay = false;           // IsOverlay answers 1; "Properties" posts 32991 to the chart window
  std::vector<OscBand> bands;     // filled before the lines
  std::vector<OscLabelVariant> variants;
  // The date a shifted band or line is drawn at for a bar of a unit (null: none is shifted).
  double (*shiftDate)(double date, int unit) = nullptr;
  std::vector<const wchar_t*> dropNodes;  // deleted below the parent, settings not carried over
  // The series' tag where it is not the label's name ("Kaufman" for the label "KAMA").
  const wchar_t* seriesTag = nullptr;
  const wchar_t* typeName = nullptr;     // the series' type name (default: shortName)
  const wchar_t* refsEntry = nullptr;    // the reference-address entry (default: shortName)
  const wchar_t* markerName = nullptr;   // page items carry "$Label" + this (default: shortName)
  // The series node is declared below this item of the parent (declared first, with these
  // permission bits on its descendants the first time the series binds its node).
  const wchar_t* parentItem = nullptr;
  std::uint32_t parentItemPermissions = 0;
  std::vector<const wchar_t*> pasteAlso;  // further "GraphLabel" tree values the paste takes
  bool legendHookDate = false;  // the frame's date line follows a legendLines hook's lines

  // --- volume rows ---
  bool unitNumbers = false;  // AppendOHLCv also takes the unit numbers 1..5 (what the volume series hands on)
  const wchar_t* legendDateLine = nullptr;  // the legend's last line (default "Dte=%s  Y=%.2f"; "": none)
  int legendInset = 3;  // the legend box is twice this wider and higher than its lines, set this far in
  bool noLegendBox = false;  // the cursor legend only selects the legend font and answers (10, 10)
  std::vector<LabelMenuItem> overlayMenu;  // the pop-up while the series is an overlay (empty: menu)
  bool propertiesPost = false;  // "Properties" posts 32991 to the chart window, as the overlays' does
  std::int32_t pageCalcType = 0;  // nonzero: the label's own groups only under this calculation type

  int ParamIndex(const wchar_t* key) const;
  int StyleIndex(const wchar_t* key) const;
  int ValueIndex(const wchar_t* name) const;
  const wchar_t* Prefix() const { return debugPrefix ? debugPrefix : seriesNode; }
  const wchar_t* SeriesTag() const { return seriesTag ? seriesTag : shortName; }
  const wchar_t* TypeName() const { return typeName ? typeName : shortName; }
  const wchar_t* RefsEntry() const { return refsEntry ? refsEntry : shortName; }
  const wchar_t* MarkerName() const { return markerName ? markerName : shortName; }
};

// Index of a key in a list of params or styles (case-insensitive), -1 when absent.
int OscRowIndex(const std::vector<OscParam>& list, const wchar_t* key);
int OscRowIndex(const std::vector<OscStyle>& list, const wchar_t* key);

// --- registration ---------------------------------------------------------------------------
// What is wrong with a row (a column, param, style or value index out of its lists, no kernel
// adapter, no names); empty when nothing is.
std::wstring OscCheckRow(const OscRow& row);
// Registers a row; a row that fails OscCheckRow is refused with a message on the error stream.
void OscRegisterRow(const OscRow& row);
const OscRow* OscFindRow(const wchar_t* shortName);  // case-sensitive, as tags are
std::vector<const OscRow*> OscAllRows();             // sorted by short name

struct OscRowRegistrar {
  explicit OscRowRegistrar(const OscRow& row) { OscRegisterRow(row); }
};
#define OSC_REGISTER_ROW(fn) static const OscRowRegistrar kOscRowRegistrar_##fn{fn()}

// --- helpers for rows -----------------------------------------------------------------------
inline LOGPEN OscPen(std::uint32_t style, int width, COLORREF colour) {
  return LOGPEN{style, {width, 0}, colour};
}
inline LOGPENcrx OscPenCrx(std::uint32_t style, int width, COLORREF colour, std::uint32_t opacity = 255) {
  LOGPENcrx p{};
  p.lp = OscPen(style, width, colour);
  p.opacity = opacity;
  p.flag = 1;
  return p;
}
// Brush: style, colour, hatch, opacity (0 draws as 40), enabled ("next field").
inline LOGBRUSHcrx OscBrush(std::uint32_t style, COLORREF colour, std::uint32_t hatch, std::uint32_t opacity,
                            std::uint32_t enabled) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = style;
  b.lb.lbColor = colour;
  b.lb.lbHatch = hatch;
  b.opacity = opacity;
  b.enabled = enabled;
  return b;
}
constexpr COLORREF OscRGB(int r, int g, int b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// Copies a kernel column (moved) into the output slot.
inline void OscTake(OscColumns& out, int column, osc::Column&& c) { out[static_cast<std::size_t>(column)] = std::move(c); }

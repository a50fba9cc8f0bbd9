/*
 * Implements the bullish and bearish five-point tools as one template, fed by a direction table
 * and a ratio algorithm. RecalcDSet is the centre: it loads the ratio table for the kind, turns
 * ratios into price levels, snaps B, C and D to them and records the extents. Mouse moves change
 * the stored points, recalculate and repaint, while drawing and hit tests share the device points
 * from DrawnPoints. A backup of the stored item lets an escape undo an edit. The end of the code
 * builds the property page and makes ready-fitted tools for the pattern detector, which gets its
 * maker function at start-up.
 */
#include "charts/tools/graphhtools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "charts/model/axis.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace htool {

// The nine sections must follow the order of the kinds, because RenderPageTo picks one by the
// kind's distance from the twin's first kind.
const TwinTable kBullishTwin{
    L"$HToolBullxabcd",
    HToolBullGartley,
    0x00FF00,
    true,
    L"Gartley",
    {{L"Gartley-Bullish", L"Bullish Gartley Harmonic Drawing Tool",
      L"Bullish GARTLEY harmonic drawing tool, external web reference URL's",
      L"GARTLEY bullish harmonic calculation parameters"},
     {L"Butterfly-Bullish", L"Bullish Butterfly Harmonic Drawing Tool",
      L"Bullish BUTTERFLY harmonic drawing tool, external web reference URL's",
      L"Butterfly bullish harmonic calculation parameters"},
     {L"Bat-Bullish", L"Bullish Bat Harmonic Drawing Tool",
      L"Bullish BAT harmonic drawing tool, external web reference URL's", L"Bat bullish harmonic calculation parameters"},
     {L"Crab-Bullish", L"Bullish Crab Harmonic Drawing Tool",
      L"Bullish CRAB harmonic drawing tool, external web reference URL's",
      L"Crab bullish harmonic calculation parameters"},
     {L"Shark-Bullish", L"Bullish Shark Harmonic Drawing Tool",
      L"Bullish SHARK harmonic drawing tool, external web reference URL's",
      L"Shark bullish harmonic calculation parameters"},
     {L"Cypher-Bullish", L"Bullish Cypher Harmonic Drawing Tool",
      L"Bullish CYPHER harmonic drawing tool, external web reference URL's",
      L"Cypher bullish harmonic calculation parameters"},
     {L"ABeCD-Bullish", L"Bullish AB=CD Harmonic Drawing Tool",
      L"Bullish ABeCD harmonic drawing tool, external web reference URL's",
      L"ABeCD bullish harmonic calculation parameters"},
     {L"Pattern50-Bullish", L"Bullish Pattern5-0 Harmonic Drawing Tool",
      L"Bullish Pattern5-0 harmonic drawing tool, external web reference URL's",
      L"Pattern5-0 bullish harmonic calculation parameters"},
     {L"HaS-Bullish", L"Bullish HaS Harmonic Drawing Tool",
      L"Bullish HaS (Head and Shoulders) harmonic drawing tool, external web reference URL's",
      L"HaS bullish harmonic calculation parameters"}}};

// Keeps the same section order as the bullish table: the section index also selects the default
// video, and that list is common to both directions.
const TwinTable kBearishTwin{
    L"$HToolBearish",
    HToolBearGartley,
    0x0000FF,
    false,
    L"",
    {{L"Gartley-Bearish", L"Bearish Gartley Harmonic Drawing Tool",
      L"Bearish GARTLEY harmonic drawing tool, external web reference URL's",
      L"GARTLEY bearish harmonic calculation parameters"},
     {L"Butterfly-Bearish", L"Bearish Butterfly Harmonic Drawing Tool",
      L"Bearish BUTTERFLY harmonic drawing tool, external web reference URL's",
      L"Butterfly bearish harmonic calculation parameters"},
     {L"Bat-Bearish", L"Bearish Bat Harmonic Drawing Tool",
      L"Bearish BAT harmonic drawing tool, external web reference URL's", L"Bat Bearish harmonic calculation parameters"},
     {L"Crab-Bearish", L"Bearish Crab Harmonic Drawing Tool",
      L"Bearish CRAB harmonic drawing tool, external web reference URL's",
      L"Crab Bearish harmonic calculation parameters"},
     {L"Shark-Bearish", L"Bearish Shark Harmonic Drawing Tool",
      L"Bearish SHARK harmonic drawing tool, external web reference URL's",
      L"Shark Bearish harmonic calculation parameters"},
     {L"Cypher-Bearish", L"Bearish Cypher Harmonic Drawing Tool",
      L"Bearish CYPHER harmonic drawing tool, external web reference URL's",
      L"Cypher Bearish harmonic calculation parameters"},
     {L"ABeCD-Bearish", L"Bearish AB=CD Harmonic Drawing Tool",
      L"Bearish ABeCD harmonic drawing tool, external web reference URL's",
      L"ABeCD Bearish harmonic calculation parameters"},
     {L"Pattern50-Bearish", L"Bearish Pattern5-0 Harmonic Drawing Tool",
      L"Bearish Pattern5-0 harmonic drawing tool, external web reference URL's",
      L"Pattern5-0 Bearish harmonic calculation parameters"},
     {L"HaS-Bearish", L"Bearish HaS Harmonic Drawing Tool",
      L"Bearish HaS (Head and Shoulders) harmonic drawing tool, external web reference URL's",
      L"HaS Bearish harmonic calculation parameters"}}};

// One general article serves all kinds; Section stores it only where no address is held yet.
const wchar_t* DefaultArticle() { return L"https://en.wikipedia.org/wiki/Chart_pattern"; }

// Accepts kinds of both directions and returns an empty text for a kind outside them. Kinds 8 and
// 9 share one search.
const wchar_t* DefaultVideo(int kind) {
  static const wchar_t* const kVideos[9] = {
      L"https://www.youtube.com/results?search_query=gartley+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=butterfly+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=bat+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=crab+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=shark+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=cypher+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=ab%3Dcd+harmonic+pattern",
      L"https://www.youtube.com/results?search_query=5-0+and+head+and+shoulders+harmonic+patterns",
      L"https://www.youtube.com/results?search_query=5-0+and+head+and+shoulders+harmonic+patterns"};
  // Bearish kinds are folded onto bullish ones: 13 becomes 3 and uses entry 2. Kinds 0 and 10 pass
  // unchanged and fail the range test below.
  if (kind >= 11) kind -= 10;
  return kind >= 1 && kind <= 9 ? kVideos[kind - 1] : L"";
}

// The harmonic-pattern detector's fitted tools (defined after the twins).
FittedHTool MakeFittedHTool(GraphDSeriesHarmonics& series, const std::wstring& tag, const HToolAlgo& fit);

// Gives the detector a function pointer, so it can make tools without naming their classes.
// Calling it again only sets the same pointer.
void RegisterHTools() { GraphDSeriesHarmonics::SetFittedHToolMaker(&MakeFittedHTool); }

namespace {
// The comma expression runs the registration during static initialisation. An object file in a
// static library is linked only if something refers to it, and a call to RegisterHTools is such a
// reference.
const bool g_registeredHTools = (RegisterHTools(), true);

// Where a point's level ratio is measured: level = from + (to - from) x ratio.
bool LegEnds(std::int32_t leg, const _Bullxabcd& p, double& from, double& to) {
  // With X at 100 and A at 200, leg XA runs from 200 to 100, so a ratio of 0.618 lies at 200 -
  // 61.8 = 138.2. For an unknown leg the outputs are left untouched and the result is false.
  switch (leg) {
    case kLegXA: from = p.Aprice, to = p.Xprice; return true;
    case kLegAB: from = p.Bprice, to = p.Aprice; return true;
    case kLegBC: from = p.Cprice, to = p.Bprice; return true;
    case kLegAC: from = p.Aprice, to = p.Cprice; return true;
    default: return false;
  }
}

// A leg holds its two letters in its two low bytes; either place counts.
bool HasLetter(std::int32_t leg, char c) { return ((leg >> 8) & 0xFF) == c || (leg & 0xFF) == c; }

}  // namespace

}  // namespace htool

using namespace htool;

GraphHToolBullish::GraphHToolBullish(const wchar_t* htoolsTag, const wchar_t* tag, HToolItem_e kind)
    : GraphHToolTwin<HToolBullishAlgo>(kBullishTwin, htoolsTag, tag, kind) {}

GraphHToolBearish::GraphHToolBearish(const wchar_t* htoolsTag, const wchar_t* tag, HToolItem_e kind)
    : GraphHToolTwin<HToolBearishAlgo>(kBearishTwin, htoolsTag, tag, kind) {}

// A tool made with HToolNone keeps the twin's initial type name and the zeroed ratio table until a
// kind is set; any other kind loads its table at once.
template <typename Algo>
GraphHToolTwin<Algo>::GraphHToolTwin(const TwinTable& twin, const wchar_t* htoolsTag, const wchar_t* tag,
                                     HToolItem_e kind)
    : GraphHTool(htoolsTag, tag), m_twin(twin) {
  m_kind = kind;
  m_type = twin.initialType;
  LOGBRUSHcrx fill{};
  fill.lb.lbStyle = 0;
  fill.lb.lbColor = twin.fill;
  fill.lb.lbHatch = 3;
  fill.opacity = 40;
  fill.enabled = 1;
  m_brushFill = fill;
  if (kind != HToolNone) SynchroniseGridProps();
}

// Loads the table and type name at once but computes no levels; those come with the next
// RecalcDSet.
template <typename Algo>
void GraphHToolTwin<Algo>::StartKind(int kind) {
  m_kind = kind;
  SynchroniseGridProps();
}

// Replaces the whole ratio table, so levels have to be worked out again afterwards. The type name
// is read from m_fit only after the table was requested for the current kind.
template <typename Algo>
void GraphHToolTwin<Algo>::SynchroniseGridProps() {
  m_fit.GetRatioTable(static_cast<HToolItem_e>(m_kind.Get()), m_algo);
  m_type = m_fit.name;
  // The X anchor is only recorded: a drag of X moves X alone.
}

template <typename Algo>
void GraphHToolTwin<Algo>::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // An item already seated by DeclareNewItem is kept; otherwise one named after the tool's tag is
  // declared here.
  if (!m_nodeItem.IsField()) SeatItem(node.DeclareItem(m_tag.c_str(), QevmsgData(m_tag, hvx::kWText2)));
  GraphHTool::CreateGridProps(parent, m_nodeItem);
  // Has to follow the base call, which binds the kind to its stored value; before that, the table
  // would be loaded for the constructor's kind instead.
  SynchroniseGridProps();
  m_backup = m_nodeItem;  // a copy of the item (one deep copy, not a clone copied again)
  // Only marks the work as due. The levels are computed by the next layout or draw.
  SetRecalcMask(kRecalcBit, 0);
}

// Seats the item ahead of CreateGridProps, which then finds it and does not declare another.
template <typename Algo>
void GraphHToolTwin<Algo>::DeclareNewItem(QevmsgField& node) {
  SeatItem(node.r_Desc().PushBack(m_tag.c_str(), QevmsgData(m_tag, hvx::kWText2)));
}

// Both ways of making an item pass through here, so each one carries the attribute of its
// direction.
template <typename Algo>
void GraphHToolTwin<Algo>::SeatItem(const QevmsgField& item) {
  m_nodeItem.Seat(item);
  m_nodeItem.r_Attr().DeclareItem(m_twin.attribute);
}

template <typename Algo>
void GraphHToolTwin<Algo>::PasteGridProps(QevmsgField& node, int flag) {
  // Copies are "GraphHTools" records valued with the pattern's name; a record of another pattern
  // is shown and left alone.
  if (!plat::iequals(node.c_name(), L"GraphHTools")) return;
  // A record whose value is not text is compared as an empty name. The comparison with the type
  // name ignores case.
  const wchar_t* value = node.c_data().IsText() ? node.c_wstr() : L"";
  if (!plat::iequals(value, m_type)) {
    node.Print(stdout, 0, 1);
    std::fflush(stdout);
    return;
  }
  GraphHTool::PasteGridProps(node, flag);
}

// Heights are signed: with X at 100, A at 200 and B at 140, XA gives 100 and AB gives 60, and a
// mirrored pattern gives negative values. An unknown leg gives 0.
template <typename Algo>
double GraphHToolTwin<Algo>::RecalcDSet_RefLeg(std::int32_t leg) const {
  const _Bullxabcd p = m_points.Get();
  switch (leg) {
    case kLegXA: return p.Aprice - p.Xprice;
    case kLegAB: return p.Aprice - p.Bprice;
    case kLegBC: return p.Cprice - p.Bprice;
    case kLegAC: return p.Aprice - p.Cprice;
    default: return 0.0;
  }
}

// Returns the level nearest to the price: for levels 138.2 and 121.4, a price of 125 gives 121.4.
// On a tie the earlier entry wins, as the test is strict. The list ends at a level of 0 or after
// kAlgoEntries, and an empty list gives 0.
template <typename Algo>
double GraphHToolTwin<Algo>::RecalcDSet_BCorD(double price, const _AlgoDef* first) {
  if (!first || first->level == 0) return 0.0;
  double best = first->level;
  for (int i = 1; i < kAlgoEntries && first[i].level != 0; ++i)
    if (std::fabs(first[i].level - price) < std::fabs(best - price)) best = first[i].level;
  return best;
}

template <typename Algo>
int GraphHToolTwin<Algo>::RecalcDSet() {
  // The second pass runs only if the kind belongs to the other direction. The kind is then set to
  // the twin's first, and table, levels and extents are worked out again for it.
  for (int pass = 0; pass < 2; ++pass) {
    // A pattern still being placed is left as sketched: no levels, no snapping, no extents.
    if (!IsVisibleDragDrop()) {
      SynchroniseGridProps();
      _Bullxabcd p = m_points.Get();
      double* prices[3] = {&p.Bprice, &p.Cprice, &p.Dprice};
      // The order B, C, D is needed, because each snapped price is an input to the levels of the
      // next group. B must be settled before C's levels are taken from it. The group numbers also
      // index the three prices, so they have to run from 0 to 2.
      for (int g = GroupB; g <= GroupD; ++g) {
        _AlgoGroup& grp = m_algo.group[g];
        double lo = 0, hi = 0;
        bool any = false;
        for (_AlgoDef& e : grp.def) {
          // A leg of 0 ends the group's list.
          if (!e.leg) break;
          e.level = htool::Level(e.leg, e.ratio, p.Xprice, p.Aprice, p.Bprice, p.Cprice);
          // The lowest and highest level form the window within which DoMouseMove lets the point's
          // price move.
          if (!any || e.level < lo) lo = e.level;
          if (!any || e.level > hi) hi = e.level;
          any = true;
        }
        // A group without entries leaves its price alone and gets a window of 0 to 0.
        if (any) *prices[g] = RecalcDSet_BCorD(*prices[g], grp.def);
        m_window[g][0] = lo;
        m_window[g][1] = hi;
      }
      m_points = p;
      m_valueXmin = m_valueXmax = m_valueYmin = m_valueYmax = htool::kNone;
      // An X date of 0 marks a tool not yet placed; its extents stay missing.
      if (p.Xdate > 0) {
        const double pts[5][2] = {{p.Xdate, p.Xprice}, {p.Adate, p.Aprice}, {p.Bdate, p.Bprice},
                                  {p.Cdate, p.Cprice}, {p.Ddate, p.Dprice}};
        for (const auto& q : pts) AppendDSet(q[0], 1, q[1], 1);
      }
    }
    if (InDirection(m_kind.Get())) break;
    m_kind = m_twin.first;
  }
  // The pending bit is cleared last, also for a pattern being placed, so the same request is not
  // worked off twice.
  SetRecalcMask(0, kRecalcBit);
  return 1;
}

template <typename Algo>
void GraphHToolTwin<Algo>::AppendDSet(double date, int widenX, double value, int widenY) {
  if (widenX) {
    // The check for kNone is needed for the minimum: kNone is the lowest finite double, so no
    // ordinary date could ever be smaller and replace it. The maximum is written the same way.
    if (m_valueXmin == htool::kNone || date < m_valueXmin) m_valueXmin = date;
    if (m_valueXmax == htool::kNone || date > m_valueXmax) m_valueXmax = date;
  }
  if (widenY) {
    if (m_valueYmin == htool::kNone || value < m_valueYmin) m_valueYmin = value;
    if (m_valueYmax == htool::kNone || value > m_valueYmax) m_valueYmax = value;
  }
}

template <typename Algo>
int GraphHToolTwin<Algo>::RecalcDSet_Autofit(const Algo& fit) {
  const std::int32_t unit = fit.ePUnits;
  // Exactly one unit is allowed: unit 4 gives the mask 16. A unit outside 0 to 31 gives an empty
  // mask, and the shift is never made with such a number.
  m_mask = unit >= 0 && unit < 32 ? (1u << unit) : 0u;
  // Comes before the points are stored, because a change of kind recalculates and would snap B, C
  // and D away from the fitted prices.
  SetDrawStyle(fit.kind);
  SynchroniseGridProps();
  _Bullxabcd p = m_points.Get();
  p.Xdate = fit.Xdate, p.Xprice = fit.Xprice;
  p.Adate = fit.Adate, p.Aprice = fit.Aprice;
  p.Bdate = fit.Bdate, p.Bprice = fit.Bprice;
  p.Cdate = fit.Cdate, p.Cprice = fit.Cprice;
  p.Ddate = fit.Ddate, p.Dprice = fit.Dprice;
  m_points = p;
  m_backup = m_nodeItem;  // an escape goes back to the fit, not to the empty tool
  return 1;
}

// Tells how far along its group's first leg a point lies. With X at 100, A at 200 and B at 140 on
// leg XA, this is (140 - 200) / (100 - 200) x 100 = 60. An unknown leg or one without height gives
// 0, which also avoids a division by zero. Any letter other than B and C is taken as D.
template <typename Algo>
double GraphHToolTwin<Algo>::LinkPercent(char letter) const {
  const _Bullxabcd p = m_points.Get();
  int g = letter == 'B' ? GroupB : letter == 'C' ? GroupC : GroupD;
  const double price = g == GroupB ? p.Bprice : g == GroupC ? p.Cprice : p.Dprice;
  double from = 0, to = 0;
  if (!LegEnds(m_algo.group[g].def[0].leg, p, from, to) || to == from) return 0.0;
  return (price - from) / (to - from) * 100.0;
}

// --- drawing -------------------------------------------------------------------------------------

template <typename Algo>
bool GraphHToolTwin<Algo>::DrawnPoints(CPoint (&pts)[5]) {
  // Drawing and both hit tests take their points from here, so a click is tested exactly where the
  // figure was drawn. The result is false without both axes or before the tool is placed, and pts
  // must then not be used.
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  const _Bullxabcd p = m_points.Get();
  if (!ax || !ay || !(p.Xdate > 0)) return false;
  const int half = HalfBar();
  const double w[5][2] = {{p.Xdate, p.Xprice}, {p.Adate, p.Aprice}, {p.Bdate, p.Bprice},
                          {p.Cdate, p.Cprice}, {p.Ddate, p.Dprice}};
  for (int i = 0; i < 5; ++i) pts[i] = CPoint(ax->World2devX(w[i][0], 0) + half, ay->World2devY(w[i][1], 0));
  return true;
}

template <typename Algo>
void GraphHToolTwin<Algo>::DoDraw_Tool(CDC* dc, plat::Graphics& gr) {
  // Pending work is done before anything is measured, so points, levels and labels of one draw
  // belong together.
  if (!IsVisibleDragDrop() && (GetRecalcMask() & kRecalcBit)) RecalcDSet();
  CPoint pts[5];
  if (!DrawnPoints(pts)) return;
  // Set only once the points are known to be drawable; the hit tests refuse to work without it.
  m_bDrawn = 1;
  const _Bullxabcd p = m_points.Get();
  SafeCDC keep(dc);
  GDIp_SetClip(gr);
  CDCp_SetClip(dc);
  plat::GpPen leg, link;
  GDIp_SetPen(leg, m_bItemEdit ? m_penEdit.Get() : m_penXABCD.Get());
  GDIp_SetPen(link, m_penXLinks.Get());
  const LOGFONTcrx pointFont = m_fontXABCD.Get();
  const LOGFONTcrx linkFont = m_fontXLinks.Get();
  // The point markers go through the dc and need their own pen there, while legs and labels go
  // through gr. The mask keeps the three colour bytes and drops the top one.
  if (dc && IsFocusEoD()) dc->selectPen(plat::GdiPen{m_penEdit.Get().lopnColor & 0xFFFFFFu, 1});
  const double prices[5] = {p.Xprice, p.Aprice, p.Bprice, p.Cprice, p.Dprice};
  for (int i = 0; i < 5; ++i) {
    if (dc && IsFocusEoD()) CDC_Circle(dc, pts[i].x, pts[i].y, 5);
    if (i > 0) gr.drawLine(leg, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    dtool::TextLayout& layout = TextLabels().point[i];
    // B has no entry because its label also carries a percentage and is formatted separately.
    static constexpr const wchar_t* kFormats[5] = {L"X(%.2f)", L"A(%.2f)", nullptr, L"C(%.2f)", L"D(%.2f)"};
    const std::wstring& text =
        i == 2 ? layout.Format(L"B(%.2f)(%.0f%%)", prices[2], LinkPercent('B')) : layout.Format(kFormats[i], prices[i]);
    // A and C get labels standing on the point; those of X, B and D hang below it.
    DoDraw_XABCD(gr, layout, pointFont, text, pts[i].x, pts[i].y, (i == 1 || i == 3) ? 5 : -5);
    // Index 2 gives 'B', 3 gives 'C' and 4 gives 'D', the three points that have a ratio group.
    if (i >= 2) DoDraw_XLinkFibis(gr, pointFont, leg, static_cast<char>('B' + i - 2), pts[i].x);
  }
  const LOGBRUSHcrx fill = m_brushFill.Get();
  if (fill.enabled) {
    plat::GpBrush brush;
    GDIp_SetBrush(brush, fill);
    // The path X, A, B, C, D, B, X passes B twice and so fills two triangles that meet there, XAB
    // and BCD.
    const plat::Point ring[7] = {{pts[0].x, pts[0].y}, {pts[1].x, pts[1].y}, {pts[2].x, pts[2].y},
                                 {pts[3].x, pts[3].y}, {pts[4].x, pts[4].y}, {pts[2].x, pts[2].y},
                                 {pts[0].x, pts[0].y}};
    gr.fillPolygon(brush, ring);
  }
  // Cross links: to B, A to C, to D, each from the point its group's first ratio refers to.
  const std::int32_t legB = m_algo.group[GroupB].def[0].leg;
  // X is looked for first, so leg XA starts the link at X; leg AB has no X and starts it at A.
  const CPoint& fromB = HasLetter(legB, 'X') ? pts[0] : HasLetter(legB, 'D') ? pts[4] : pts[1];
  const std::int32_t legD = m_algo.group[GroupD].def[0].leg;
  // The order of the tests decides for legs with two matching letters: XA starts at X, AC at A and
  // BC at B.
  const CPoint& fromD = HasLetter(legD, 'X')   ? pts[0]
                        : HasLetter(legD, 'A') ? pts[1]
                        : HasLetter(legD, 'B') ? pts[2]
                                               : pts[4];
  dtool::TextLayout* layouts = TextLabels().link;
  // The text member is a reference to the string returned by a layout. Each link therefore uses
  // its own layout, so formatting one label does not disturb another.
  const struct {
    CPoint from, to;
    const std::wstring& text;
  } links[3] = {{fromB, pts[2], layouts[0].Format(L"%.0f%%XA", LinkPercent('B'))},
                {pts[1], pts[3], layouts[1].Format(L"%.0f", LinkPercent('C'))},
                {fromD, pts[4], layouts[2].Format(L"%.0f", LinkPercent('D'))}};
  for (int i = 0; i < 3; ++i) {
    gr.drawLine(link, links[i].from.x, links[i].from.y, links[i].to.x, links[i].to.y);
    DoDraw_XLinkLabel(gr, layouts[i], linkFont, links[i].text, links[i].from, links[i].to);
  }
}

// --- hit tests -----------------------------------------------------------------------------------

template <typename Algo>
int GraphHToolTwin<Algo>::EditHitTest(int, const CPoint& p) {
  // Stores which point was caught for the following moves: X is 4, A 5, B 6, C 7 and D 8, the
  // cases of DoMouseMove. If points overlap, the first in that order wins.
  CPoint pts[5];
  if (!m_bDrawn || !DrawnPoints(pts)) return 0;
  for (int i = 0; i < 5; ++i)
    if (HitTestPoint(p, pts[i].x, pts[i].y, kHitTol)) {
      m_editPoint = 4 + i;
      return 1;
    }
  return 0;
}

template <typename Algo>
int GraphHToolTwin<Algo>::ContextHitTest(int, const CPoint& p, int) {
  // Tries the points, then the four legs, then the two triangles of the fill. The triangles count
  // even if the fill is switched off. The point chosen for editing is not changed.
  CPoint pts[5];
  if (!m_bDrawn || !DrawnPoints(pts)) return 0;
  for (const CPoint& q : pts)
    if (HitTestPoint(p, q.x, q.y, kHitTol)) return 1;
  for (int i = 1; i < 5; ++i)
    if (HitTestSegment(p, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, kHitTol)) return 1;
  return HitTestTriangle(p, pts[0], pts[1], pts[2]) || HitTestTriangle(p, pts[2], pts[3], pts[4]) ? 1 : 0;
}

// --- editing -----------------------------------------------------------------------------------

template <typename Algo>
void GraphHToolTwin<Algo>::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& pt) {
  // Moves matter only while the tool is edited or being placed.
  if (!m_bItemEdit && !IsVisibleDragDrop()) return;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  // Points are drawn half a bar right of their date: the cursor is read back the same way.
  const double date = ax->Device2worldX(pt.x - HalfBar());
  const double price = ay->Device2worldY(pt.y);
  _Bullxabcd p = m_points.Get();
  // Before it is attached the figure is a sketch scaled to the visible range, with X at the
  // cursor. In a view 100 wide and 50 high with the cursor at date 10 and price 100, A lands at
  // (30, 130), B at (50, 115) and C at (70, 130).
  if (!IsAttached()) {
    const double w = ax->GetViewLimitMax() - ax->GetViewLimitMin();
    const double h = ay->GetViewLimitMax() - ay->GetViewLimitMin();
    p.Xdate = date, p.Xprice = price;
    p.Adate = p.Xdate + 0.2 * w, p.Aprice = p.Xprice + 0.6 * h;
    p.Bdate = p.Adate + 0.2 * w, p.Bprice = p.Xprice + 0.3 * h;
    p.Cdate = p.Bdate + 0.2 * w, p.Cprice = p.Aprice;
    p.Ddate = p.Xdate + 0.6 * w, p.Dprice = p.Xprice;
  } else {
    // Uses the level range found by the last RecalcDSet, both ends included.
    auto within = [&](int g, double v) { return v >= m_window[g][0] && v <= m_window[g][1]; };
    // Dates must keep the order X, A, B, C, D. Except for A, date and price are tested separately,
    // so a move that fails one test can still apply the other. A takes both values or neither,
    // depending on its date alone.
    switch (m_editPoint) {
      case 4:
        if (date < p.Adate) p.Xdate = m_anchorDate = date;
        if (price < p.Aprice) p.Xprice = m_anchorPrice = price;
        break;
      case 5:
        if (date > p.Xdate && date < p.Bdate) p.Adate = date, p.Aprice = price;
        break;
      case 6:
        if (date > p.Adate && date < p.Cdate) p.Bdate = date;
        if (within(GroupB, price)) p.Bprice = price;
        break;
      case 7:
        if (date > p.Bdate && date < p.Ddate) p.Cdate = date;
        if (within(GroupC, price)) p.Cprice = price;
        break;
      case 8:
        if (date > p.Cdate) p.Ddate = date;
        if (within(GroupD, price)) p.Dprice = price;
        break;
      default: break;
    }
  }
  m_points = p;
  // Runs on the stored points and before the repaint, so an edited tool shows its prices already
  // snapped to a level rather than the raw cursor price.
  RecalcDSet();
  GraphHTool::DoMouseMove(dc, gr, pt);
}

template <typename Algo>
void GraphHToolTwin<Algo>::MoveToPoint(const CPoint& pt) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  _Bullxabcd p = m_points.Get();
  if (!ax || !ay || !(p.Xdate > 0)) return;
  // The whole figure moves, shape kept, so that X lands at the point.
  const double dd = ax->Device2worldX(pt.x - HalfBar()) - p.Xdate;
  const double dp = ay->Device2worldY(pt.y) - p.Xprice;
  // Every point gets the same shift. If X moves from date 10 and price 100 to 14 and 105, an A at
  // (20, 200) goes to (24, 205), and the ratios between the legs stay the same.
  double* dates[] = {&p.Xdate, &p.Adate, &p.Bdate, &p.Cdate, &p.Ddate};
  double* prices[] = {&p.Xprice, &p.Aprice, &p.Bprice, &p.Cprice, &p.Dprice};
  for (double* d : dates) *d += dd;
  for (double* v : prices) *v += dp;
  m_points = p;
  SetRecalcMask(kRecalcBit, 0);
  // The mask is 0, but RecalcLayout finds the bit set just above and recalculates from the moved
  // points.
  RecalcLayout(0, 0);
}

template <typename Algo>
int GraphHToolTwin<Algo>::DoItemEdit(int on) {
  // An edit that ends without escape is kept: a later escape goes back to it.
  if (!on && IsEditEoD() && IsAttached()) m_backup = m_nodeItem;
  // The base call comes last because it overwrites the edit state that the test above reads.
  return GraphHTool::DoItemEdit(on);
}

template <typename Algo>
int GraphHToolTwin<Algo>::DoItemEscape() {
  // The restore must come before the base call. That call ends the edit through DoItemEdit(0),
  // which takes a new backup of the item; in the other order the abandoned edit would become the
  // backup.
  if (m_nodeItem.IsField() && m_backup.IsField()) ZypmsgField_AND(m_nodeItem, m_backup);
  return GraphHTool::DoItemEscape();
}

// --- page ----------------------------------------------------------------------------------------

template <typename Algo>
void* GraphHToolTwin<Algo>::Section(dtool::PageSink& sink, void* parent, int index) {
  // The index is not checked here; callers must pass 0 to 8.
  const SectionRow& row = m_twin.sections[index];
  QevmsgField set = CreateGridProps_HToolRefURLs(m_pParentObject, row.refSet);
  if (!set.IsVoid()) {
    // Writes a default only where the address is missing, not text or empty, so an address the
    // user has entered is kept.
    auto fill = [&](const wchar_t* key, const wchar_t* value) {
      QevmsgField f = set.SelectObject(key);
      if (f.IsVoid()) f = set.DeclareItem(key, QevmsgData(L"", hvx::kWText2));
      if (!f.c_data().IsText() || !f.c_wstr() || !*f.c_wstr()) f.SetData(QevmsgData(value, hvx::kWText2));
    };
    fill(L"Wiki", DefaultArticle());
    // The index counts from 0 and kinds from 1, so index 2 asks for the video of kind 3.
    fill(L"UTube1", DefaultVideo(index + 1));
  }
  sink.Combo(row.combo);
  void* refs = sink.Group(parent, L"External Harmonic web references", row.refDescription);
  // Without a set of addresses the group still appears, but has no items.
  if (!set.IsVoid()) {
    QevmsgField wiki = set.SelectObject(L"Wiki");
    QevmsgField tube = set.SelectObject(L"UTube1");
    const dtool::PageRow w{L"", L"Wiki Button URL", dtool::PageItem::Url, L"Wiki",
                           L"URL to be activated upon WIKI button presses", false};
    const dtool::PageRow t{L"", L"Youtube1 Button URL", dtool::PageItem::Url, L"UTube1",
                           L"URL to be activated upon YouTube button presses", false};
    sink.Item(refs, w, wiki, nullptr, {});
    sink.Item(refs, t, tube, nullptr, {});
  }
  // The caller gets the calculations group, to which further items can be added; the references
  // group stays internal.
  return sink.Group(parent, L"Calculations", row.calcDescription);
}

template <typename Algo>
CMFCPropertyGridProperty* GraphHToolTwin<Algo>::LatchSection(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent,
                                                              int index) {
  if (!pane) return nullptr;
  return static_cast<CMFCPropertyGridProperty*>(Section(*dtool::PaneSink(pane), parent, index));
}

template <typename Algo>
void GraphHToolTwin<Algo>::RenderPageTo(dtool::PageSink& sink, void* parent) {
  // A kind of the other direction would give an index outside the nine sections, so it is replaced
  // by the twin's first kind before the subtraction.
  if (!InDirection(m_kind.Get())) m_kind = m_twin.first;
  Section(sink, parent, m_kind.Get() - m_twin.first);
  const dtool::Page page = dtool::PageOf(Properties());
  // Made on the first rendering and reused later. It carries the same direction attribute as the
  // tool's stored item.
  if (m_pageAttrs.IsVoid()) {
    m_pageAttrs = QevmsgField(L"Page");
    m_pageAttrs.r_Attr().DeclareItem(m_twin.attribute);
  }
  // The section has set the caption: the shared rows add their group and items only.
  struct Rows : dtool::PageSink {
    explicit Rows(dtool::PageSink& to) : to(to) {}
    void Combo(const wchar_t*) override {}
    void* Group(void* parent, const wchar_t* label, const wchar_t* description) override {
      return to.Group(parent, label, description);
    }
    void Item(void* group, const dtool::PageRow& row, QevmsgField& node, QevmsgAttr* attrs,
              const std::vector<std::pair<const wchar_t*, std::uint32_t>>& options) override {
      to.Item(group, row, node, attrs, options);
    }
    dtool::PageSink& to;
  } rows(sink);
  // The values come from the tool's own node, so the page shows what is stored there.
  dtool::RenderPage(rows, parent, page, m_nodeHTool, &m_pageAttrs.r_Attr());
}

template <typename Algo>
CMFCPropertyGridProperty* GraphHToolTwin<Algo>::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                     CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  RenderPageTo(*dtool::PaneSink(pane), parent);
  // The result is null even after the page was rendered, so it says nothing about success.
  return nullptr;
}

// The member templates are defined in this source only, so code elsewhere can link against them
// just for the algorithms instantiated here. Another direction needs its own line.
template class GraphHToolTwin<HToolBullishAlgo>;
template class GraphHToolTwin<HToolBearishAlgo>;

// --- fitted tools of the harmonic-pattern detector -----------------------------------------------

namespace htool {
namespace {

// Builds a tool that is placed from the start: axes and series are named, the tool joins the
// series' container and the form, and only then receives the fit. It uses series.HTools() without
// a check, so the series must already have that container.
template <typename Tool, typename Algo>
FittedHTool MakeFitted(GraphDSeriesHarmonics& series, const std::wstring& tag, const Algo& fit) {
  auto* tool = new Tool(L"HTools", tag.c_str(), fit.kind);
  GraphAxis* ax = series.GetMapAxisX();
  GraphAxis* ay = series.GetMapAxisY();
  // A series without an axis falls back to the default axis tags.
  tool->SetMapAxisX(ax ? ax->GetTag().c_str() : L"Period");
  tool->SetMapAxisY(ay ? ay->GetTag().c_str() : L"Price");
  tool->SetDSeries(series.GetTag().c_str());
  series.HTools()->AttachFitted(tool);
  if (GraphForm* form = std::as_const(series).GetGraphForm()) tool->Attach2Form(form);
  // The fit after the attachment: finding its series on the form adds the series' shown unit to
  // the tool's units, and a fitted tool belongs to its own unit alone.
  tool->RecalcDSet_Autofit(fit);
  // Compares addresses, not tags: it is false if the tag led to no series or to another one.
  const bool holdsSeries = tool->GetDSeries() == &series;
  // The tool leaves here without focus and out of edit mode, so it draws with its normal pen.
  tool->FocusEoD(0);
  tool->DoItemEdit(0);
  return {tool, tool->GetHarmonicType(), holdsSeries};
}

}  // namespace

// The static casts are not checked at run time. A fit that reports bearish must really be an
// HToolBearishAlgo, and any other an HToolBullishAlgo, or the behaviour is undefined.
FittedHTool MakeFittedHTool(GraphDSeriesHarmonics& series, const std::wstring& tag, const HToolAlgo& fit) {
  if (fit.IsBearish())
    return MakeFitted<GraphHToolBearish>(series, tag, static_cast<const HToolBearishAlgo&>(fit));
  return MakeFitted<GraphHToolBullish>(series, tag, static_cast<const HToolBullishAlgo&>(fit));
}

}  // namespace htool

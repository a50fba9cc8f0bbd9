// Portfolio and model trade markups: records, recalculation, drawing, hit tests and messages.
#include "charts/markups/graphmarkuptrades.h"
#include "charts/markups/markupitems.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "charts/markups/graphlabeltrades.h"
#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "halvex/event.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;
using plat::wformat;

// Keeps the trades of a portfolio or a model and paints each as a callout pointing at its price,
// with one more for the combined position. One template body serves both kinds, led by a constant
// row of tags, message names and texts. Registration brings records through the sinks into
// ApplyRecord, RecalcDSet folds them into the summary, and DoDraw places the boxes and notes which
// were shown. Selection, property page and edit or delete requests work from there. The last close
// is shared state behind profits, market values and colours.
const TradeKindRow kFolioRow = {GraphMarkup::Kind::Folio,
                                L"Folio",
                                L"$Trades",
                                L"$MarkupTrades",
                                L"Folio",
                                {L"WSFolioTradeReg", L"WSFolioTradeEdit", L"WSFolioTradeDelete", 2835, L"TradesPath",
                                 L"WildcardStkCde", L"ContractId", L"ContractId"},
                                L"Portfolio(5)",
                                L"Combined trade positions",
                                L"%lc%.0f@%.02f",
                                false};
const TradeKindRow kModelsRow = {GraphMarkup::Kind::Models,
                                 L"Model",
                                 L"$Models",
                                 L"$MarkupModels",
                                 L"Models",
                                 {L"WSModelTradeReg", L"WSModelTradeEdit", L"WSModelTradeDelete", 2838, L"ModelsPath",
                                  L"WildcardStkCde", L"ContractId", L"ContractId"},
                                 L"Modelling(3)",
                                 L"Combined model positions",
                                 L"%lc%.0f\u00a7%.02f",
                                 true};

// The sink codes in these maps, 2835 and 2838, must equal the codes in the two rows above, because
// RegisterTrades registers the sink with the row's code.
BEGIN_ZYPEER_MSGMAP(GraphMarkupFolio)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"WSFolioTradeReg", On_WSFolioTradeRegCatch)
  ZYP_ON_MSG_CATCH(L"WSFolioTradeReg", On_WSFolioTradeRegCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(GraphMarkupFolio)
  ZYP_ON_SNC_FIELD(2835, On_WSFolioTrades)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(GraphMarkupFolio) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphMarkupFolio) END_ZYPEER_CONMAP()

BEGIN_ZYPEER_MSGMAP(GraphMarkupModels)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 2)
    ZYP_ON_MSG_CATCH(L"WSModelTradeReg", On_WSModelTradeRegCatch)
    ZYP_ON_MSG_CATCH(L"WSModelTradeDelete", On_WSModelTradeDeleteCatch)
  ZYP_ON_MSG_CATCH(L"WSModelTradeReg", On_WSModelTradeRegCatch)
  ZYP_ON_MSG_CATCH(L"WSModelTradeDelete", On_WSModelTradeDeleteCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(GraphMarkupModels)
  ZYP_ON_SNC_FIELD(2838, On_WSModelTrades)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(GraphMarkupModels) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphMarkupModels) END_ZYPEER_CONMAP()

namespace {

// Chooses at compile time the code for contractId, marketValue and unitPriceBooked, which are used
// here for portfolio items only.
template <typename Item>
constexpr bool kPortfolio = std::is_same_v<Item, _STradeItem>;

// Dates compared on one rising scale: the OLE scale runs backwards within a day before 1899-12-30.
double Continuous(double v) {
  // Before day zero the fraction counts away from the whole day: -1.25 is day -1 at 06:00.
  // Mirroring about the whole day gives 2 * -1 + 1.25 = -0.75, which rises with time. Values
  // within half a second below zero are taken as rounding and left as they are.
  constexpr double kHalfSecond = -5.787037037037037e-6;
  return v > kHalfSecond ? v : 2 * std::ceil(v) - v;
}

std::wstring Fixed2(double v) { return wformat(L"%.2f", v); }

}  // namespace

// Shows a loss in brackets instead of with a sign: -12.5 gives "(12.50)".
std::wstring TradeMoneyText(double v) { return v >= 0 ? wformat(L"%.2f", v) : wformat(L"(%.2f)", -v); }

// A profit of 25 on a base of 200 gives "12.5%", and a loss of 25 gives "(12.50)". A zero base or
// a quotient that is not finite gives "n/a", so no infinity or NaN reaches the page.
std::wstring TradePercentText(double profit, double base) {
  if (base == 0 || !std::isfinite(profit / base)) return L"n/a";
  const double p = profit / base * 100.0;
  return p >= 0 ? wformat(L"%.1f%%", p) : wformat(L"(%.2f)", -p);
}

// Decides from the figures alone whether a box is shown and whether its outline and its fill take
// the profit look. The bits in `on` are alternatives, and one that fits is enough. An unknown type
// keeps the defaults of TradeBoxLook.
TradeBoxLook TradeBoxRule(wchar_t type, double q, double qb, double up, double profit, double c, std::uint32_t on) {
  TradeBoxLook l;
  switch (type) {
    case L'B':
      // A buy of 100 with 40 booked counts as open; with 100 or more booked it counts as closed.
      // The outline compares market price with trade price, while the fill also accepts a positive
      // profit.
      l.shown = (on & kTradeBuy) || ((on & kTradeOpen) && q > qb) || ((on & kTradeClosed) && qb >= q);
      l.penProfit = c >= up;
      l.brushProfit = profit > 0 || c >= up;
      break;
    case L'S':
      // MATCHED: sells still holding un-booked units; PENDING: fully booked sells
      l.shown = (on & kTradeSell) || ((on & kTradeMatched) && q > qb) || ((on & kTradePending) && qb >= q);
      l.penProfit = up >= c;
      l.brushProfit = profit >= 0;
      break;
    case L'P':
      l.shown = (on & kTradeSummary) != 0;
      l.penProfit = c >= up;
      l.brushProfit = profit > 0 || c >= up;
      break;
    default: break;
  }
  return l;
}

// Places a box of w by h for the point x, y, centred on x and kept inside the clip. Buys go below
// the point and sells above it, so the two sides of trading stay apart.
CRect TradeBoxRect(bool buy, int x, int y, int w, int h, const CRect& clip) {
  // the outline is drawn on the box's right and bottom edges too: the box takes w + 1 by h + 1
  // pixels, kept off the clip's edge by a pixel
  const CRect in(clip.left + 1, clip.top + 1, clip.right - 2, clip.bottom - 2);
  // Both places leave a gap of two box heights for the pointer. With y 100 and h 10, the box below
  // covers 120 to 130 and the one above 70 to 80.
  const int below = y + 2 * h, above = y - 3 * h;
  int top = buy ? below : above;
  // A box that would leave the clip on its own side moves to the other side before it is clamped,
  // which keeps it off the price if there is room.
  if (buy && top + h > in.bottom) top = above;
  else if (!buy && top < in.top) top = below;
  // The lower bound is applied last, so in a clip too small for the box the top edge wins. The
  // next line favours the left edge in the same way.
  top = std::max(std::min(top, in.bottom - h), in.top);
  const int left = std::max(std::min(x - w / 2, in.right - w), in.left);
  return CRect(left, top, left + w, top + h);
}

// Moves a box out of the way of those already placed. It tries the given place, then the other
// side of y, then up to four steps further out on the first side. If all of them clash, the box
// stays where it was and overlaps.
CRect TradeBoxClear(const CRect& box, int y, const std::vector<CRect>& taken, const CRect& clip) {
  const CRect in(clip.left + 1, clip.top + 1, clip.right - 2, clip.bottom - 2);
  // a box takes one more pixel right and below for its outline, and stays a pixel from another
  auto clear = [&](const CRect& b) {
    // Only top and bottom are tested, because the box keeps its left and right through all the
    // moves.
    if (b.top < in.top || b.bottom > in.bottom) return false;
    // Touching counts as a clash: with a taken box whose right is 50, a box starting at 51 is
    // refused and one starting at 52 fits.
    for (const CRect& t : taken)
      if (b.left <= t.right + 1 && t.left <= b.right + 1 && b.top <= t.bottom + 1 && t.top <= b.bottom + 1) return false;
    return true;
  };
  if (clear(box)) return box;
  const int h = box.Height();
  const bool above = box.bottom <= y;
  // The same offsets as in TradeBoxRect, so a flipped box stands where that function would have
  // put one for the other side.
  const int other = above ? y + 2 * h : y - 3 * h;
  const CRect flipped(box.left, other, box.right, other + h);
  if (clear(flipped)) return flipped;
  // Each step is the box height plus 2: for a height of 10, a box with its top at 120 tries 132,
  // 144, 156 and 168.
  for (int step = 1; step <= 4; ++step) {
    const int top = box.top + (above ? -1 : 1) * step * (h + 2);
    const CRect out(box.left, top, box.right, top + h);
    if (clear(out)) return out;
  }
  return box;
}

// Keeps caption sizes from paint to paint, as measuring text is slow. The sizes hold for one font
// record and one resolution, so `font` must have been made from `record`: only the record is
// compared.
CSize MarkupTextSizes::Measure(const plat::Graphics& gr, const std::wstring& text, const plat::FontHandle& font,
                               const LOGFONTcrx& record, int dpi) {
  // A change of font or resolution makes the stored sizes wrong and empties the store. The limit
  // of 4096 keeps it from growing without end as captions change. The bytewise comparison can at
  // worst cause a needless emptying.
  if (dpi != m_dpi || std::memcmp(&record, &m_font, sizeof record) != 0 || m_sizes.size() > 4096) {
    m_sizes.clear();
    m_font = record;
    m_dpi = dpi;
  }
  // One search both finds and inserts. `made` is true only for a new caption, and only then is the
  // text measured.
  auto [it, made] = m_sizes.try_emplace(text);
  if (made) {
    const CRect r = GDIp_MeasureString(gr, text, font);
    it->second = CSize(r.Width(), r.Height());
  }
  return it->second;
}

// Gathers pointers to the series' bars so that a paint can look up many dates quickly. The
// pointers belong to the series, so an index must not outlive a change to its bars; DoDraw builds
// a fresh one for each paint.
MarkupBarIndex::MarkupBarIndex(GraphDSeries* series) : m_series(series) {
  // only the plain price series is known to map a date to the bar at or before it
  if (!series || typeid(*series) != typeid(GraphDSeriesOHLCv)) return;
  m_fast = true;
  const GraphDSetList& items = series->GetGraphDSet();
  m_bars.reserve(items.GetCount());
  // Only bars of the series' own period are taken, so other items in the list cannot be found by a
  // date.
  for (std::size_t i = 0; i < items.GetCount(); ++i)
    if (items[i]->nPUnits == series->PeriodUnits()) m_bars.push_back(items[i]);
}

bool MarkupBarIndex::IsPointAndFigure() const { return m_series && m_series->isPFigureDataSet(); }

// Returns one value of the bar at or before the date. For a series outside the fast case it asks
// the series itself, so both ways answer the same kind of key. The bars must stand in rising order
// of x for the search.
double MarkupBarIndex::Map(double date, const wchar_t* key) const {
  if (!m_series) return MARKUP_MISSING;
  if (!m_fast) return m_series->MapDate2value(date, key);
  if (m_bars.empty()) return MARKUP_MISSING;
  // Finds the first bar after the date and steps back one. With bars at 10, 20 and 30, 25 and 20
  // both give the bar at 20. A date of 5, before them all, gives the first bar and not a missing
  // value.
  auto it = std::upper_bound(m_bars.begin(), m_bars.end(), date, [](double d, const GraphDSet* b) { return d < b->x; });
  const GraphDSet* b = it == m_bars.begin() ? m_bars.front() : *(it - 1);
  // Only the first letter of the key counts, and a null or empty key means the close. DoDraw asks
  // for "X" and "Y", which are the bar's date and its close.
  switch (key && *key ? key[0] : L'C') {
    case L'C':
    case L'Y': return b->close;
    case L'D':
    case L'X': return b->date;
    case L'H': return b->high;
    case L'L': return b->low;
    case L'O': return b->open;
    case L'V': return b->volume;
    default: return 0.0;
  }
}

// --- the shared body ---------------------------------------------------------------------------

template <typename Item>
GraphMarkupTradeSet<Item>::GraphMarkupTradeSet(const TradeKindRow& row, const wchar_t* name, GraphDSeries* series)
    : GraphMarkup(row.kind, row.type, name, 0, 0, series), m_row(row), m_strName(name ? name : L"") {
  // found on the pane by its name until a stored tag replaces it
  m_strLabelUserTag = m_strName;
  // The summary is an ordinary item with type P, so painting, selection and the page can treat it
  // like a trade. It is not in m_trades, and removing all trades leaves it in place.
  m_summary.key = L"Summary";
  if constexpr (kPortfolio<Item>) m_summary.contractId = L"Summary";
  m_summary.type = L'P';
  m_summary.enabled = 1;
  m_summary.comments = row.summaryComments;
  m_summary.description = L" ";
  m_summary.webRef = L" ";
}

// The label was made with a pointer to this set, so the pane has to drop it before the set is
// gone.
template <typename Item>
GraphMarkupTradeSet<Item>::~GraphMarkupTradeSet() {
  m_pSelected = nullptr;
  m_trades.clear();
  if (m_pForm) m_pForm->DropLabel(m_row.labelTag, this);
}

// Seats the set's node once and binds path and wildcard to its attributes. The current texts are
// handed in with the declarations, so a path or wildcard set before this call goes along.
template <typename Item>
void GraphMarkupTradeSet<Item>::CreateGridProps(GraphObject* owner, QevmsgField& parent) {
  if (!m_nodeSet.IsField()) m_nodeSet.Seat(parent.DeclareItem(m_strName.c_str()));
  m_nodeSet.r_Attr().DeclareItem(m_row.marker, QevmsgData(std::int32_t(0)));
  GraphMarkup::CreateGridProps(owner, m_nodeSet);
  m_strDataPath.Bind(m_nodeSet.r_Attr().DeclareItem(L"TrdDatPth", m_strDataPath.c_data()));
  m_strWildcard.Bind(m_nodeSet.r_Attr().DeclareItem(L"WldCrdStkCde", m_strWildcard.c_data()));
}

// The bound state flags let go of their field before the node that holds it is dropped.
template <typename Item>
void GraphMarkupTradeSet<Item>::DropGridProps() {
  m_stateFlags.Unbind();
  if (m_nodeSet.IsField()) m_nodeSet.Drop();
}

// An edited label tag can arrive in two ways. A row with the list marker carries a copy, which has
// to be assigned; the trade page's row is the bound field itself, which already holds the new
// text. In both cases m_strLabelTag is cleared, since it was made for the old tag.
template <typename Item>
int GraphMarkupTradeSet<Item>::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  if (item.r_Attr().Exists(m_row.listMarker)) {
    // Other items with the list marker are answered with 0 and do not go on to the base.
    if (!iequals(f.c_name(), L"LabelUserTag")) return 0;
    const QevmsgData& d = item.c_data();
    m_strLabelUserTag = d.IsText() ? std::wstring(d.c_wstr()) : d.ToString();
    m_strLabelTag.clear();
    InvalidateParentWnd();
    return 1;
  }
  // the trade page's row is bound to the tag itself
  if (iequals(f.c_name(), L"LabelUserTag") && m_strLabelUserTag.Item().IsSame(item)) {
    m_strLabelTag.clear();
    InvalidateParentWnd();
    return 1;
  }
  return GraphMarkup::UpdateGridProps(item, flags);
}

// The tag alone is the same for all sets of a kind, so the set passes itself as the owner to get
// its own label. Null means no pane, or a label of another type.
template <typename Item>
GraphLabelTrades* GraphMarkupTradeSet<Item>::Label() const {
  if (!m_pForm) return nullptr;
  return dynamic_cast<GraphLabelTrades*>(
      m_pForm->SelectLabel(m_row.labelTag, const_cast<GraphMarkupTradeSet*>(this)));
}

// Makes the label that fits the kind and hands it to the pane. The properties are created before
// attaching, so the pane receives a label that already has them.
template <typename Item>
void GraphMarkupTradeSet<Item>::Attach2Form(GraphForm* form) {
  GraphMarkup::Attach2Form(form);
  if (!form) return;
  GraphLabelTrades* label = m_row.model ? static_cast<GraphLabelTrades*>(new GraphLabelModels(this))
                                        : static_cast<GraphLabelTrades*>(new GraphLabelFolio(this));
  if (m_nodeSet.IsField()) label->CreateGridProps(this, m_nodeSet);
  form->AttachLabel(label);
  label->Release();  // the pane holds it
  // Comes after the label is attached and passes on two bits of the set's state, so the label
  // starts in step with its markup.
  label->ObjectEoD(static_cast<int>(StateFlags() & 0x201u));
}

// Passes the base's result to the label, so that both carry the state really taken.
template <typename Item>
int GraphMarkupTradeSet<Item>::ObjectEoD(int on) {
  const int r = GraphMarkup::ObjectEoD(on);
  if (GraphLabelTrades* l = Label()) l->ObjectEoD(r);
  return r;
}

// Get gives no lasting string to refer to, so the text is kept in m_strCache. SetStockCodeWildcard
// uses the same cache: copy the result before calling either of them again.
template <typename Item>
const std::wstring& GraphMarkupTradeSet<Item>::SetTradeDataPath(const wchar_t* path) {
  m_strDataPath = path ? path : L"";
  m_strCache = m_strDataPath.Get();
  return m_strCache;
}

template <typename Item>
const std::wstring& GraphMarkupTradeSet<Item>::SetStockCodeWildcard(const wchar_t* wildcard) {
  m_strWildcard = wildcard ? wildcard : L"";
  m_strCache = m_strWildcard.Get();
  return m_strCache;
}

// Finds the trade by key, ignoring case, or adds one. Each item is allocated on its own, so
// pointers to items, the selection among them, stay good when the list grows.
template <typename Item>
Item* GraphMarkupTradeSet<Item>::CreateItem(const wchar_t* key) {
  const std::wstring k = key ? key : L"";
  for (auto& t : m_trades)
    if (iequals(t->key, k)) return t.get();
  auto item = std::make_unique<Item>();
  item->key = k;
  m_trades.push_back(std::move(item));
  return m_trades.back().get();
}

// Adds or updates a trade from single values. A portfolio trade is found by contract id, a model
// trade by key. The cost is stored as the total value; the unit price is left as it was.
template <typename Item>
int GraphMarkupTradeSet<Item>::AppendItem(const wchar_t* contractId, const wchar_t* type, double date,
                                          std::uint32_t units, double cost, const wchar_t* webRef,
                                          const wchar_t* description, const wchar_t* comments) {
  const std::wstring id = contractId ? contractId : L"";
  Item* t = nullptr;
  if constexpr (kPortfolio<Item>) {
    // The search does not stop at a match, so of several trades with one contract id the last is
    // updated.
    for (auto& it : m_trades)
      if (iequals(it->contractId, id)) t = it.get();
    if (!t) {
      m_trades.push_back(std::make_unique<Item>());
      t = m_trades.back().get();
      t->key = id;  // so that a request can name it
    }
    t->contractId = id;
  } else {
    t = CreateItem(id.c_str());
  }
  // Only the first letter of the type is kept. A null or empty type becomes a zero character,
  // which is neither a buy nor a sell to the rules above.
  t->type = type && *type ? type[0] : L'\0';
  t->date = date;
  t->quantity = static_cast<double>(units);
  t->totalValue = cost;
  t->webRef = webRef ? webRef : L"";
  t->description = description ? description : L"";
  t->comments = comments ? comments : L"";
  return 1;
}

// Clears the selection only if it is the item about to go, and the selection type with it, so that
// the two do not disagree.
template <typename Item>
void GraphMarkupTradeSet<Item>::Unselect(const Item* gone) {
  if (gone && m_pSelected == gone) {
    m_pSelected = nullptr;
    m_nSelectType = 0;
  }
}

// Matches on the key, not the contract id, and returns the number removed; a null pattern removes
// every trade. The iterator moves on only when nothing was erased, as erase already returns the
// next trade.
template <typename Item>
int GraphMarkupTradeSet<Item>::RemoveItem(int, const wchar_t* pattern) {
  int n = 0;
  for (auto it = m_trades.begin(); it != m_trades.end();) {
    if (CString_Wildcard((*it)->key, pattern ? pattern : L"*", 0)) {
      // a selection must not outlive its trade
      Unselect(it->get());
      it = m_trades.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

// Brings one notification record into the list, keyed by the record's name, so a repeated record
// updates its trade. A null record, one that is not a field or one marked "$REFRESH" clears all
// the trades. The summary does not change here; that is left to RecalcDSet.
template <typename Item>
void GraphMarkupTradeSet<Item>::ApplyRecord(QevmsgField* record) {
  if (!record || !record->IsField() || record->r_Attr().Exists(L"$REFRESH")) {
    RemoveItem(0, L"*");
    return;
  }
  QevmsgField& r = *record;
  Item* t = CreateItem(r.c_name());
  // An existing web reference survives a record without one, unlike the other texts, which are
  // overwritten each time.
  if (r.Exists(L"WebRef")) t->webRef = markupitem::Text(r, L"WebRef");
  t->accountId = markupitem::Attr(r, L"AccId");
  t->accountName = markupitem::Attr(r, L"AccNam");
  t->date = markupitem::DateOf(r, L"Dte");
  t->type = markupitem::Letter(r, L"TrdTyp");
  t->code = markupitem::Text(r, L"Cde");
  t->description = markupitem::Text(r, L"CpyDsc");
  t->quantity = markupitem::Num(r, L"Qty");
  t->unitPrice = markupitem::Num(r, L"UntPrc");
  t->brokerage = markupitem::Num(r, L"Brkage");
  t->tax = markupitem::Num(r, L"GST");
  // Values are kept as magnitudes because RecalcDSet applies the direction itself, adding for buys
  // and subtracting for sells. A sign left in would count a sell the wrong way.
  t->tradeValue = std::fabs(markupitem::Num(r, L"TrdVal"));
  t->totalValue = std::fabs(markupitem::Num(r, L"TotVal"));
  t->quantityBooked = markupitem::Num(r, L"QtyBkd");
  t->taxBooked = markupitem::Num(r, L"GSTBkd");
  t->profit = markupitem::Num(r, L"TrdPoL");
  t->profitBooked = markupitem::Num(r, L"TrdPoLBkd");
  t->tradeValueBooked = std::fabs(markupitem::Num(r, L"TrdValBkd"));
  t->totalValueBooked = std::fabs(markupitem::Num(r, L"TotValBkd"));
  if constexpr (kPortfolio<Item>) {
    // Values the un-booked units at the last close known as the record arrives: 100 bought, 40
    // booked and a close of 2.50 give 150.
    t->marketValue = (t->quantity - t->quantityBooked) * m_dLastClose;
    // Nothing booked gives 0 instead of a division by zero. 40 units booked for 110 give 2.75.
    t->unitPriceBooked = t->quantityBooked != 0 ? std::fabs(t->totalValueBooked / t->quantityBooked) : 0.0;
  }
}

// Looks among the series on the value axis for the one the axis is named after; a series tagged
// "OHLCv" answers to the name "Price". Clients of the axis that are not series are passed over,
// and the result is null if none fits.
template <typename Item>
GraphDSeries* GraphMarkupTradeSet<Item>::FindPriceSeries() const {
  if (!m_pAxisY) return nullptr;
  const std::wstring& axisTag = m_pAxisY->GetTag();
  for (std::size_t pos = m_pAxisY->EnumDSeries(); pos;) {
    AxisClient* c = m_pAxisY->GetNextDSeries(pos);
    auto* s = c ? dynamic_cast<GraphDSeries*>(c->AxisClientObject()) : nullptr;
    if (!s) continue;
    const std::wstring tag = iequals(s->GetTag(), L"OHLCv") ? std::wstring(L"Price") : s->GetTag();
    if (iequals(tag, axisTag)) return s;
  }
  return nullptr;
}

// Refreshes the last close and date, then builds the summary anew from the trades. The totals are
// first set to zero, so calling it again does not add up twice. Trades are taken in list order,
// which matters for the running unit price.
template <typename Item>
int GraphMarkupTradeSet<Item>::RecalcDSet() {
  if (GraphDSeries* s = FindPriceSeries()) {
    const double close = s->GetLastValue(L"Close"), date = s->GetLastValue(L"Date");
    // A missing value keeps the earlier close or date, so a series without data does not wipe out
    // the known price.
    if (close != GDSET_MISSING) m_dLastClose = close;
    if (date != GDSET_MISSING) m_dLastDate = date;
  }
  Item& sum = m_summary;
  sum.date = m_dLastDate;
  sum.code = m_strWildcard.Get();
  sum.quantity = sum.quantityBooked = sum.tradeValue = sum.totalValue = 0;
  sum.tax = sum.brokerage = sum.profit = sum.profitBooked = sum.unitPrice = 0;
  if constexpr (kPortfolio<Item>) sum.marketValue = sum.tradeValueBooked = sum.totalValueBooked = 0;
  sum.accountId.clear();
  sum.accountName.clear();
  // Without trades the summary is switched off and DoDraw skips it.
  sum.enabled = m_trades.empty() ? 0 : 1;
  const double c = m_dLastClose;
  for (auto& p : m_trades) {
    Item& t = *p;
    // Written as a negation so that a quantity that is NaN is skipped along with zero and negative
    // ones.
    if (!(t.quantity > 0)) continue;
    // Account and description are taken from each trade in turn, so the last one counted names the
    // summary.
    sum.accountId = t.accountId;
    sum.accountName = t.accountName;
    sum.description = t.description;
    // The unit price before this trade, kept because the formulas below weigh it against the
    // trade's own price after the quantity has changed.
    const double before = sum.unitPrice;
    if (t.type == L'B') {
      const double u = t.quantity - t.quantityBooked;
      // Profit counts only the units not yet booked: 100 bought at 2.00 with 40 booked and a close
      // of 2.50 give 60 * 0.50 = 30. A fully booked buy gives 0.
      t.profit = u > 0 ? (c - t.unitPrice) * u : 0.0;
      sum.quantity += t.quantity;
      sum.quantityBooked += t.quantityBooked;
      sum.tradeValue += t.tradeValue;
      sum.totalValue += t.totalValue;
      if constexpr (kPortfolio<Item>) sum.marketValue += t.marketValue;
      sum.tax += t.tax;
      sum.brokerage += t.brokerage;
      sum.profit += t.profit;
      // after sells larger than the buys before it the position is empty: no unit price, not NaN
      sum.unitPrice = sum.quantity != 0 ? (t.quantity * t.unitPrice + u * before) / sum.quantity : 0.0;
    } else if (t.type == L'S') {
      // A sell takes its units off the position, but the value taken off is the one booked against
      // it, not the value of the sale.
      sum.quantity -= t.quantity;
      sum.quantityBooked -= t.quantityBooked;
      sum.tradeValue -= t.tradeValueBooked;
      sum.totalValue -= t.totalValueBooked;
      if constexpr (kPortfolio<Item>) sum.marketValue -= t.marketValue;
      sum.tax -= t.taxBooked;
      sum.brokerage -= t.brokerage;
      // Sells add the profit already booked, while buys add the profit still open, so the
      // summary's profit covers both.
      sum.profit += t.profitBooked;
      // The threshold keeps the division away from a position that is nil but for rounding; such a
      // position has no unit price.
      sum.unitPrice = sum.quantity > 0.01
                          ? ((t.quantity - t.quantityBooked) * before - t.quantity * t.unitPrice) / sum.quantity
                          : 0.0;
    }
  }
  // A position above zero takes the average over its units in place of the running figure: buys of
  // 100 at 2.00 and 100 at 3.00 leave 500 / 200 = 2.50.
  if (sum.quantity > 0) sum.unitPrice = std::fabs(sum.tradeValue / sum.quantity);
  if constexpr (kPortfolio<Item>)
    sum.unitPriceBooked = sum.quantityBooked != 0 ? std::fabs(sum.totalValueBooked / sum.quantityBooked) : 0.0;
  return 1;
}

// Keeps the last close up to date as bars come in, without a recalculation. A bar older than the
// last known date is ignored, and the low stands in for a missing close. The last date itself does
// not move here.
template <typename Item>
void GraphMarkupTradeSet<Item>::AppendOHLCv(double date, int, double, double, double low, double close, double) {
  if (date < m_dLastDate) return;
  if (close != GDSET_MISSING)
    m_dLastClose = close;
  else if (low != GDSET_MISSING)
    m_dLastClose = low;
}

// Gives the range of unit prices of the enabled trades between the two dates, both included: 2.10,
// 3.40 and 2.75 give 2.10 and 3.40. With no trade in range both stay missing. The summary is not
// counted.
template <typename Item>
void GraphMarkupTradeSet<Item>::SummariseLimitsX(double from, double to, double& least, double& greatest) {
  least = greatest = MARKUP_MISSING;
  for (auto& t : m_trades) {
    if (!t->enabled || t->date < from || t->date > to) continue;
    const double v = t->unitPrice;
    if (least == MARKUP_MISSING || v < least) least = v;
    if (greatest == MARKUP_MISSING || v > greatest) greatest = v;
  }
}

// Collects the summary boxes of the trade sets that come before this one on the pane. The walk
// stops at the set itself, so of two sets only the later one gives way; if both did, they could
// move into each other again.
template <typename Item>
std::vector<CRect> GraphMarkupTradeSet<Item>::EarlierSummaryBoxes() const {
  std::vector<CRect> out;
  if (!m_pForm) return out;
  auto add = [&](auto* set) {
    if (set && set->Summary().drawn) out.push_back(set->Summary().box);
  };
  for (auto pos = m_pForm->EnumMarkups(); pos;) {
    GraphPaneMarkup* m = m_pForm->GetNextMarkup(pos);
    if (m == this) break;
    // Both kinds are tried for each markup. At most one cast succeeds, and `add` ignores the null
    // from the other.
    add(dynamic_cast<GraphMarkupTradeSet<_STradeItem>*>(m));
    add(dynamic_cast<GraphMarkupTradeSet<_SModelItem>*>(m));
  }
  return out;
}

// Paints the summary and then the trades, each as a text box with a pointer to its price. Without
// a label, a chosen position kind, both axes or a font, nothing is painted.
template <typename Item>
void GraphMarkupTradeSet<Item>::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphMarkup::DoDraw(dc, gr);
  // Cleared ahead of the early returns, so no box from an earlier paint still counts as shown. The
  // property page and the other sets read these flags.
  m_summary.drawn = 0;
  for (auto& t : m_trades) t->drawn = 0;
  GraphLabelTrades* label = Label();
  if (!label) return;
  const std::uint32_t on = label->GetPositions();
  if (!on || !m_pAxisX || !m_pAxisY) return;
  const double from = m_pAxisX->ScaledLimitMin(), to = m_pAxisX->ScaledLimitMax();
  GraphDSeries* s = m_pSeries ? m_pSeries : FindPriceSeries();
  // The series' latest price is preferred for the colours; the close kept by the set stands in
  // when there is none.
  double c = s ? s->GetLastValue(L"PRICE") : GDSET_MISSING;
  if (c == GDSET_MISSING) c = m_dLastClose;
  gr.setSmoothingMode(4);
  plat::GpPen penProfit, penLoss;
  if (m_row.model) {
    GDIp_SetPen(penProfit, label->GetPenProfit().lp);
    GDIp_SetPen(penLoss, label->GetPenLoss().lp);
  } else {
    GDIp_SetPen(penProfit, label->GetPenProfit());
    GDIp_SetPen(penLoss, label->GetPenLoss());
  }
  plat::GpBrush brushProfit, brushLoss;
  GDIp_SetBrush(brushProfit, label->GetBrushProfit());
  GDIp_SetBrush(brushLoss, label->GetBrushLoss());
  brushProfit.color = GDIp_OverWhite(brushProfit.color);
  brushLoss.color = GDIp_OverWhite(brushLoss.color);
  const LOGFONTcrx fontRecord = label->GetFontBox();
  const int dpi = dc ? dc->dpi() : 96;
  plat::FontHandle font = plat::Font::fromRecord(fontRecord, dpi);
  if (!font && dc) font = dc->font();
  if (!font) return;
  const plat::ARGB text = COLORREF2ARGB(label->GetLabelFont().textColor);
  // the plot, with or without a price series: a box stays inside it
  CRect clip = s ? s->GDIp_GetClip() : (m_pForm ? m_pForm->GetClientRectGraphIS() : CRect(0, 0, 0, 0));
  // Worked out once, as it is the same for each trade; the trade's date is put on the same rising
  // scale before the two are compared.
  const double replay = Continuous(m_dReplayDate);
  // One index serves the whole paint, so the bars are gathered once and not for each trade.
  const MarkupBarIndex bars(s);

  auto draw = [&](Item& t) {
    t.drawn = 0;
    if (!t.enabled) return;
    // With a series the callout points at the bar's date and close, not at the price paid; without
    // one it uses the trade's own date and unit price. The missing checks below fall back on the
    // same two values.
    double x = s ? bars.Map(t.date, L"X") : t.date;
    double y = s ? bars.Map(t.date, L"Y") : t.unitPrice;
    if (x == GDSET_MISSING) x = t.date;
    if (y == GDSET_MISSING) y = t.unitPrice;
    // A model trade is judged by its own date, a portfolio trade by its bar. A portfolio trade on
    // a day without a bar is therefore visible when the bar before it is.
    const double when = m_row.model ? t.date : x;
    if (when < from || when > to) return;
    // In replay mode, trades later than the replay date stay hidden.
    if (m_nReplayMode && Continuous(t.date) > replay) return;
    const double q = t.quantity, qb = t.quantityBooked;
    std::wstring caption = wformat(m_row.textFormat, t.type, std::fabs(q), t.unitPrice);
    // A fully booked portfolio trade gets an extra sign in its caption, one for buys and another
    // for sells. It is added before measuring, so that the box is wide enough for it.
    if (!m_row.model && qb >= q) {
      if (t.type == L'B') caption += L"\u00a9";
      if (t.type == L'S') caption += L"\u00ae";
    }
    const CSize size = m_sizes.Measure(gr, caption, font, fontRecord, dpi);
    const int w = size.cx;
    const int h = size.cy + ((w & 1) ? 2 : 0);
    const int Y = m_pAxisY->Axis2devY(y, 0);
    // The box is stored before the display rule is asked, so a hidden trade has a box too. Only
    // `drawn` tells whether a box is really on the chart.
    t.box = TradeBoxRect(t.type == L'B', m_pAxisX->Axis2devX(x, 0) + static_cast<int>(BarCenterOS()), Y, w, h, clip);
    // a portfolio's and a model's positions both stand at the last close: neither covers the other
    if (&t == &m_summary) t.box = TradeBoxClear(t.box, Y, EarlierSummaryBoxes(), clip);
    const int left = t.box.left, top = t.box.top;
    const TradeBoxLook look = TradeBoxRule(t.type, q, qb, t.unitPrice, t.profit, c, on);
    const bool shown = look.shown, penUp = look.penProfit, brushUp = look.brushProfit;
    if (!shown) return;
    GDIp_DrawPointerBox(gr, penUp ? penProfit : penLoss, t.box.left, t.box.top, t.box.right, t.box.bottom, Y,
                        brushUp ? &brushProfit : &brushLoss);
    gr.drawString(caption, font, plat::PointF{static_cast<float>(left), static_cast<float>(top)}, text);
    t.drawn = 1;
  };
  // The summary goes first, so trades that overlap it are painted on top.
  draw(m_summary);
  for (auto& t : m_trades) draw(*t);
}

// The summary is passed beside the list because it is not part of it, yet it can be selected like
// a trade.
template <typename Item>
void* GraphMarkupTradeSet<Item>::SelectItem(const CPoint& pt, int type) {
  return SelectCallout(m_pSelected, m_summary, m_trades, pt, type);
}

// Asks for the trades under the data path whose stock code fits the wildcard. The sink is
// registered before the message is posted, so that no answer comes in too early. The result is 1
// even if an event was raised, which is cancelled here.
template <typename Item>
int GraphMarkupTradeSet<Item>::RegisterTrades() {
  try {
    ZypeerMsg* msg = BuildMarkupMsg(m_row.names.reg, m_row.names, m_strDataPath.Get());
    msg->r_datn().DeclareItem(m_row.names.regKey, QevmsgData(m_strWildcard.Get()), 1);
    RegisterObjectCtrlSink(m_row.names.code);
    PostMarkupMsg(msg, nullptr);
  } catch (Zypevent* e) {
    e->Module_(m_row.model ? L"GraphMarkupModels::Register4WSModelTrades" : L"GraphMarkupFolio::Register4WSFolioTrades")
        ->Cancel(true);
  }
  return 1;
}

// Builds an edit or delete request for one item. A portfolio trade goes out with both its contract
// id and its key; a model trade has only the key, sent as the contract id. Events are stopped
// here, so a caller working through several trades carries on with the next.
template <typename Item>
void GraphMarkupTradeSet<Item>::PostRequest(const wchar_t* name, const Item& item, const char* banner) {
  try {
    ZypeerMsg* msg = BuildMarkupMsg(name, m_row.names, m_strDataPath.Get());
    QevmsgField data = msg->r_datn();
    if constexpr (kPortfolio<Item>) {
      data.DeclareItem(L"ContractId", QevmsgData(item.contractId), 1);
      data.DeclareItem(L"PortfolioTrdID", QevmsgData(item.key), 1);
    } else {
      data.DeclareItem(L"ContractId", QevmsgData(item.key), 1);
    }
    PostMarkupMsg(msg, banner);
  } catch (Zypevent* e) {
    e->Module_(L"%s::%s", m_row.model ? L"GraphMarkupModels" : L"GraphMarkupFolio", name)->Cancel(true);
  }
}

template <typename Item>
void GraphMarkupTradeSet<Item>::OnObjectEdit() {
  if (!m_pSelected) return;
  PostRequest(m_row.names.edit, *m_pSelected, m_row.model ? nullptr : "--------------WSFolioTradeEdit-------------");
}

// Only posts the request. The trade stays in the list and on the chart until the list itself is
// changed.
template <typename Item>
void GraphMarkupTradeSet<Item>::OnObjectDelete() {
  if (!m_pSelected) return;
  PostRequest(m_row.names.del, *m_pSelected, nullptr);
}

template <typename Item>
void GraphMarkupTradeSet<Item>::OnLabelContextRange(UINT command) {
  if (GraphLabelTrades* l = Label()) l->OnLabelContextRange(command);
}

// The label decides whether the command applies and whether it is ticked. Without a label the
// entry is disabled and unticked.
template <typename Item>
void GraphMarkupTradeSet<Item>::OnUpdateLabelContextRange(ChartCmdUI& ui) {
  GraphLabelTrades* l = Label();
  bool checked = false;
  ui.Enable(l && l->OnUpdateLabelContextRange(ui.Id(), checked));
  ui.SetCheck(checked ? 1 : 0);
}

// Built on first use from the submenu named in the kind's row, then kept. It stays null when no
// such submenu is found, and the next call tries again.
template <typename Item>
wxMenu* GraphMarkupTradeSet<Item>::DoContextMenu(wxWindow*, const CPoint&) {
  if (!m_pMenu)
    if (const MarkupSubmenu* sub = MarkupMenu4053(m_row.submenu)) m_pMenu = MakeLabelMenu(sub->items);
  return m_pMenu;
}

// --- the pages ---------------------------------------------------------------------------------

namespace {

// Collects the page as plain rows, so the contents are worked out without a property window.
// LatchWithZypropsWnd turns the rows into properties afterwards.
struct PageBuilder {
  std::vector<TradePageRow> rows;
  void Group(const std::wstring& label, const wchar_t* desc) { rows.push_back({TradePageRow::Group, label, L"", desc}); }
  void Info(const wchar_t* label, const std::wstring& value, const std::wstring& desc) {
    rows.push_back({TradePageRow::Info, label, value, desc});
  }
  void UserTag(const wchar_t* label, const std::wstring& value, const wchar_t* desc) {
    rows.push_back({TradePageRow::UserTag, label, value, desc});
  }
};

std::wstring DayText(double date) { return COleTime_Format(date, L"%Y-%m-%d"); }

}  // namespace

// Works out the property page of the selected trade or summary; without a selection the page has
// no rows. The groups have a fixed order that LatchWithZypropsWnd relies on: account first, trade
// details second.
template <typename Item>
TradePage GraphMarkupTradeSet<Item>::PageRows() {
  TradePage page;
  if (!m_pSelected) return page;
  const Item& t = *m_pSelected;
  PageBuilder b;
  const double c = m_dLastClose;
  const wchar_t type = t.type;
  if constexpr (!kPortfolio<Item>) {
    page.combo = L"Modelling Account Trade";
    b.Group(wformat(L"Model Account - %s", t.key.c_str()), L"Modelling account details (synthetic account)");
    b.UserTag(L"Label User Tag", m_strLabelUserTag.Get(), L"User assigned tag applied to the corresponding label");
    b.Info(L"Path", m_strDataPath.Get(), L"Full Vantelo modelling account path");
    b.Info(L"Account Id", t.accountId, L"Account identification");
    b.Info(L"Account Name", t.accountName, L"Modelling account Name");
    b.Group(wformat(L"Modelled Trade Details - %s", t.key.c_str()),
            L"Modelled trade markup details (synthetic contract ID)");
    b.Info(L"Code", t.code, L"Stock Code");
    b.Info(L"Description", t.description, L"Stock Description");
    b.Info(L"Trade Date", DayText(t.date), L"Modelled trade date");
    b.Info(L"Quantity", Fixed2(t.quantity), L"Modelled Trade Quantity");
    // The wording follows the trade type, and an unknown type gets the neutral text.
    const wchar_t* bookedDesc =
        type == L'B'   ? L"Quantity manually booked against sell order for the above modelled trade quantity"
        : type == L'S' ? L"Quantity manually booked against buy order for the above modelled trade quantity"
        : type == L'P' ? L"Total Quantity manually booked against buy orders for the total above modelled trade quantity"
                       : L"Quantity manually booked against order for the above modelled trade quantity";
    b.Info(L"Quantity Booked", Fixed2(t.quantityBooked), bookedDesc);
    b.Info(L"Unit Price", FormatPrice(t.unitPrice), L"Modelled Unit Price, based on modelled trade date");
    b.Info(L"Unit Price(Market)", FormatPrice(c), L"Current Market Unit Price, being last OHLCvs dataset closing price");
    b.Info(L"Trade Value", Fixed2(t.tradeValue), L"Modelled Trade value, exclusive of brokerage and taxes");
    b.Info(L"Brokerage ", Fixed2(t.brokerage), L"Brokerage, including taxes");
    b.Info(L"GST", Fixed2(t.tax), L"Goods and Services Tax");
    b.Info(L"Total Value", Fixed2(t.totalValue), L"Total modelled trade value, including brokerage and taxes");
    b.Info(L"Web reference", t.webRef, L"Contract note web reference");
    b.Group(wformat(L"Modelled Trade Statistics - %s", t.key.c_str()),
            L"Modelled trade markup statistics (synthetic contract ID)");
    // Adds the booked profit to the open one: 10 booked and 30 open on a total value of 200 show
    // as 40.00 and 20.0%.
    const double l = t.profitBooked + t.profit;
    b.Info(L"Profit or (Loss)", TradeMoneyText(l),
           L"Modelling trade profit or (loss) based on sale and/or last closing price or combination of both");
    b.Info(L"Percentage", TradePercentText(l, t.totalValue),
           L"Percentage modelled trade profit or (loss) based on sale or last closing price");
    b.Info(L"Price difference", TradeMoneyText(c - t.unitPrice),
           L"Modelled raw price difference based on purchase price and sale or last closing price");
  } else {
    const wchar_t* kind = type == L'B' ? L"(BUY)" : type == L'S' ? L"(SELL)" : type == L'P' ? L"(POSITION)" : L"(unknown)";
    page.combo = std::wstring(L"Portfolio Account Trade ") + kind;
    // P the summary, S a sell, anything else is read as a buy
    const char k = type == L'P' ? 'P' : type == L'S' ? 'S' : 'B';
    // Counted in whole units, with fractions cut off: 100.7 becomes 100. The sign is dropped
    // because the summary's quantities can fall below zero.
    const auto q = static_cast<std::int64_t>(std::fabs(t.quantity));
    const auto m = static_cast<std::int64_t>(std::fabs(t.quantityBooked));
    // The units not booked, 60 for 100 with 40 booked. It turns negative when more is booked than
    // traded, and the status below allows for that.
    const std::int64_t n = q - m;
    const double up = t.unitPrice, mv = t.marketValue;
    b.Group(wformat(L"Trading Account - %s", t.accountId.c_str()), L"Portfolio account details");
    b.UserTag(L"Label User Tag", m_strLabelUserTag.Get(), L"User assigned tag applied to the corresponding label");
    b.Info(L"Path", m_strDataPath.Get(), L"Portfolio Attachment, full Vantelo trade account path");
    b.Info(L"Account Id", t.accountId, L"Account identification");
    b.Info(L"Account Name", t.accountName, L"Trade account Name");
    b.Group(wformat(L"Trade Details - %s", t.key.c_str()), L"Portfolio trade details");
    b.Info(L"Code", t.code, L"Stock Code");
    b.Info(L"Description", t.description, L"Stock Description");
    b.Info(L"Trade Type", type == L'B' ? std::wstring(L"Buy") : type == L'S' ? std::wstring(L"Sell") : wformat(L"%lc(unknown)", type),
           L"Type of Portfolio trade (Buy, Sell, XFer, Issue, etc)");
    b.Info(L"Trade Date", DayText(t.date), L"Date on which trade occurred");
    b.Info(L"Quantity", Fixed2(t.quantity), L"Trade Quantity");
    b.Info(L"Unit Price", FormatPrice(up), L"Trade unit price for the transaction");
    b.Info(L"Unit Price(Market)", FormatPrice(c), L"Current Market Unit Price, being last OHLCvs dataset closing price");
    b.Info(L"Trade Value", Fixed2(t.tradeValue), L"Trade value, exclusive of all brokerage and taxes");
    b.Info(L"Brokerage ", Fixed2(t.brokerage), L"Brokerage, excluding taxes");
    b.Info(L"GST", Fixed2(t.tax), L"Goods and Services Tax");
    b.Info(L"Total Value", Fixed2(t.totalValue), L"Total trade value, including brokerage and taxes");
    b.Info(L"Web reference", t.webRef,
           L"Contract note web reference.  Usually stored independently as PDF file on local machine");

    const wchar_t* openAll =
        L"Summary (total) for all OPEN positions that remain in market for all trades regardless of manual booked "
        L"status.\nNOTES: May be unbalanced when NOT all trades are fully booked. Zero (0.00) when no open positions "
        L"exist";
    b.Group(L"Market", L"MARKET state of the trade for portion that has NOT been booked");
    b.Info(L"Summary", wformat(L"%i@%.2f=%.2f", static_cast<int>(n), up, k == 'B' ? mv : n * up),
           k == 'P' ? L"Summary (total) for all OPEN positions that remain in market for all trades regardless of booked "
                      L"status.\nNOTES: May be unbalanced when NOT all trades are fully booked."
           : k == 'S'
               ? L"Summary for PENDING portion (un-booked) of the above trade.\nNOTES: Zero (0.00) for fully booked SELL "
                 L"units."
               : L"Summary for OPEN portion (un-booked) that remains in market for the above trade.\nNOTES: Zero (0.00) "
                 L"for fully booked non-SELL units");
    b.Info(L"Quantity", Fixed2(static_cast<double>(n)),
           k == 'P' ? L"Quantity (total) for all OPEN positions that remain in market for all trades regardless of "
                      L"booked status.\nNOTES: May be unbalanced when NOT all trades are fully booked."
           : k == 'S' ? L"Remaining un-booked quantity for the above trade that remains in market\nNOTES: Zero (0.00) "
                        L"for fully booked SELL units"
                      : L"Remaining un-booked quantity for the above trade that remains in market.\nNOTES: Zero (0.00) "
                        L"for fully booked non-SELL units");
    // Un-booked units of a sell have a fixed price, those of a buy or the summary follow the
    // market. The bracket holds market price less trade price: a buy at 2.00 with a close of 2.50
    // reads "2.50 (+0.50)".
    b.Info(L"Unit price", wformat(L"%.2f (%+0.2f)", k == 'S' ? up : c, c - up),
           k == 'P' ? L"Variable Market Price for un-booked quantity, plus market price difference from original "
                      L"purchase NOTES: May be unbalanced when NOT all trades are fully booked."
           : k == 'S' ? L"Fixed Sale Price for un-booked quantity, plus current market price difference with this sale "
                        L"price \nNOTES: Zero (0.00) if all units booked."
                      : L"Variable Market Price for un-booked quantity, plus market price difference from original "
                        L"purchase NOTES: Zero (0.00) if all units booked.");
    // Sold units are valued at the sale price, the rest at the stored market value.
    b.Info(L"Value", Fixed2(k == 'S' ? n * up : mv),
           k == 'P' ? L"Market (total) value of remaining un-booked units (holdings).\nNOTES: May be unbalanced when NOT "
                      L"all trades are fully booked."
           : k == 'S' ? L"Fixed value of remaining un-booked/sold units. Trade realised but NOT (fully) booked against "
                        L"reference acquisition trade(s) NOTES: Zero (0.00) if all units in trade booked."
                      : L"Market value of remaining un-booked units (holdings). NOTES: Zero (0.00) if all units in trade "
                        L"booked");
    if (k == 'B')
      b.Info(L"Profit or Loss", Fixed2(mv),
             L"Market value of remaining un-booked units (holdings). Un-booked trades are usually an asset of Portfolio");
    else
      b.Info(L"Profit or (Loss)", L"n/a",
             k == 'P' ? openAll
                      : L"Profit or (Loss) at market value for un-booked units, not applicable for SELL trades. Given "
                        L"trade realised but NOT (fully) booked against reference trade");

    const double bup = t.unitPriceBooked, tvb = t.totalValueBooked;
    b.Group(L"Booked", L"BOOKED state of the trade for portion that has been booked");
    // The summary repeats its open units here, while a trade shows its booked units at the booked
    // price.
    b.Info(L"Summary",
           k == 'P'   ? wformat(L"%i@%.2f=%.2f", static_cast<int>(n), up, n * up)
           : k == 'S' ? wformat(L"%i@%.2f=%+0.2f", static_cast<int>(m), bup, tvb)
                      : wformat(L"%i@%.2f=%.2f", static_cast<int>(m), bup, tvb),
           k == 'P' ? L"Summary (total) for all MATCHED positions for all trades regardless of manually booked "
                      L"status.\nNOTES: May be unbalanced when NOT all trades are fully booked."
           : k == 'S' ? L"Summary for MATCHED portion (booked) and removed from market for the above trade.\nNOTES: Zero "
                        L"(0.00) for fully un-booked SELL units"
                      : L"Summary for MATCHED portion (booked) of the above trade.\nNOTES: Zero (0.00) for fully "
                        L"un-booked trade positions.");
    std::wstring bookedQty;
    // The summary explains two totals in its description, not in its value. The first depends on
    // the last paint, as only trades whose box was drawn are counted, so it changes with the
    // label's filter.
    if (k == 'P') {
      // the two figures: booked units of the trades on show, and all units sold
      double shown = 0, sold = 0;
      for (auto& p : m_trades) {
        if (p->drawn) shown += p->quantityBooked;
        if (p->type == L'S') sold += p->quantity;
      }
      bookedQty = wformat(L"Total quantity booked (%0.2f) for all displayed markup trades Use context menu to filter "
                          L"out 'CLOSED' trades etc.  May differ from total quantity (%0.2f) of all sales.",
                          shown, sold);
    } else if (k == 'S') {
      bookedQty = L"Booked quantity for the above trade that has been MATCHED for trade with BUY orders\nNOTES: Zero "
                  L"(0.00) for fully un-booked SELL trades";
    } else {
      bookedQty = L"Booked quantity for the above trade that has been MATCHED for trade with SELL trade(s)\nNOTES: Zero "
                  L"(0.00) for fully un-booked BUY trades";
    }
    b.Info(L"Quantity", Fixed2(t.quantityBooked), bookedQty);
    b.Info(L"Unit price", wformat(L"%.2f (%+0.2f)", bup, bup - up),
           k == 'P' ? L"Fixed Price for booked quantity, plus market price difference from original trade NOTES: May "
                      L"be unbalanced when NOT all trades are fully booked."
           : k == 'S' ? L"Fixed Sale Price for booked quantity, plus current market price difference with this trade "
                        L"price \nNOTES: Zero (0.00) if all units booked."
                      : L"Fixed Price for booked quantity, plus market price difference from original trade NOTES: Zero "
                        L"(0.00) if all units booked.");
    // For a sell this is booked units times the sale price; otherwise it is the booked total as
    // received.
    b.Info(L"Value", Fixed2(k == 'S' ? m * up : tvb),
           k == 'P' ? L"Booked (total) value of manually booked units (holdings).\nNOTES: May be unbalanced when NOT all "
                      L"trades are fully booked."
           : k == 'S' ? L"Value of manually booked/sold units. Trade realised but NOT (fully) booked against reference "
                        L"acquisition trade(s) NOTES: Zero (0.00) when no units in trade booked."
                      : L"Booked value of manually booked units (holdings). NOTES: Zero (0.00) when no units for SELL "
                        L"trade booked");
    if (k == 'B')
      b.Info(L"Profit or Loss", Fixed2(t.profitBooked),
             L"Realised value of booked units (MATCHED). Un-booked units are usually an asset of Portfolio");
    else
      b.Info(L"Profit or (Loss)", L"n/a",
             k == 'P' ? openAll
                      : L"Profit or (Loss) at SELL value for booked units, not applicable for BUY trades. Given trade "
                        L"realised but NOT (fully) booked against reference trade");

    b.Group(L"Trade Summary", L"Portfolio trade summary with respect to OPEN, CLOSED, PENDING and MATCHED state");
    // read as unsigned: more booked than bought counts as nothing booked
    const bool none = static_cast<std::uint32_t>(n) >= static_cast<std::uint64_t>(q);
    // A rest of zero is tested first, since a trade of no units would also pass the `none` test.
    // Sells and the other types use different words for the same three states.
    const wchar_t* status = k == 'S' ? (n == 0 ? L"MATCHED" : none ? L"PENDING" : L"PENDING + MATCHED")
                                     : (n == 0 ? L"CLOSED" : none ? L"OPEN" : L"OPEN + MATCHED");
    b.Info(L"Trade Status", status,
           k == 'P'   ? L"Portfolio summary from (OPEN, CLOSED, PENDING, MATCHED"
           : k == 'S' ? L"Portfolio trade status from (PENDING, MATCHED"
                      : L"Portfolio trade status from (OPEN, CLOSED, MATCHED");
    b.Info(L"Profit or (Loss)", Fixed2(t.profit),
           k == 'P' ? L"Total position, all trades, profit or (loss) based on Available, Booked or combination of both "
                      L"components"
                    : L"Trade profit or (loss) based on Available, Booked or combination of both components");
    // The percentage row is left out for a trade of unknown type.
    if (type == L'P' || type == L'S' || type == L'B')
      b.Info(L"Percentage", TradePercentText(t.profit, t.totalValue),
             L"Percentage trade profit or (loss) based on Available, Booked or combination of both components");
  }
  page.rows = std::move(b.rows);
  return page;
}

// Puts the rows of PageRows into the property window. It returns the second group, the trade's
// details, or null when nothing is selected or there is no window.
template <typename Item>
CMFCPropertyGridProperty* GraphMarkupTradeSet<Item>::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* group) {
  const TradePage page = PageRows();
  if (page.rows.empty() || !pane) return nullptr;
  pane->SetComboTag(page.combo.c_str());
  CMFCPropertyGridProperty* current = nullptr;
  CMFCPropertyGridProperty* second = nullptr;
  int groups = 0;
  for (const TradePageRow& r : page.rows) {
    switch (r.kind) {
      // Later rows go under the group made last, so the rows must begin with a group.
      case TradePageRow::Group:
        current = pane->AddGroup_HEADING(group, r.label.c_str(), r.description.c_str());
        if (++groups == 2) second = current;
        break;
      case TradePageRow::UserTag:
        // A bound tag is shown through its own field, so an edit changes the tag directly and
        // UpdateGridProps recognises it as the same item. An unbound tag falls through and is
        // shown as plain text.
        if (m_strLabelUserTag.IsBound()) {
          pane->AddItem(current, m_strLabelUserTag.Item(), r.label.c_str(), r.description.c_str());
          break;
        }
        [[fallthrough]];
      case TradePageRow::Info: pane->AddGroup(current, r.value.c_str(), r.label.c_str(), r.description.c_str()); break;
    }
  }
  return second;
}

// Shows the set's own data when the page is opened from the label, so it needs no selected trade.
// The caller's group is returned unchanged.
template <typename Item>
CMFCPropertyGridProperty* GraphMarkupTradeSet<Item>::LatchWithZypropsWnd_FromLabel(CZypropertiesWnd* pane,
                                                                                  CMFCPropertyGridProperty* group) {
  if (!pane) return group;
  CMFCPropertyGridProperty* g =
      m_row.model ? pane->AddGroup_HEADING(group, L"Model Transaction Details", L"Modelled trade transaction markup details")
                  : pane->AddGroup_HEADING(group, L"Transaction Details", L"Trade markup transaction details");
  pane->AddGroup(g, m_strLabelUserTag.Get().c_str(), L"Label User Tag",
                 L"User assigned tag applied to associated label to uniquely identify trade markups");
  pane->AddGroup(g, m_strDataPath.Get().c_str(), L"Data path",
                 m_row.model ? L"Model transactions data path" : L"Full Portfolio-Transactions data path");
  pane->AddGroup(g, m_strWildcard.Get().c_str(), L"Stock Code",
                 L"Usually just the stock code 'ABS'.  Alternatively wildcard such as 'ABC*' may be used for multiple "
                 L"stocks");
  return group;
}

// The member definitions stand in this source file and not in a header, so both item types must be
// instantiated here for other files to link against them.
template class GraphMarkupTradeSet<_STradeItem>;
template class GraphMarkupTradeSet<_SModelItem>;

// --- portfolio trades ----------------------------------------------------------------------------

GraphMarkupFolio::GraphMarkupFolio(const wchar_t* name, GraphDSeries* series)
    : GraphMarkupTradeSet<_STradeItem>(kFolioRow, name, series) {}

// A nonzero swap result is returned at once, before the trades are touched, since the
// user-interface thread then does the work.
int GraphMarkupFolio::On_WSFolioTrades(QevmsgField* record, std::uint64_t, std::int64_t) {
  if (int swap = SwapToUiThread()) return swap;
  MarkupWaitCursor busy;
  ApplyRecord(record);
  AfterNotification();
  return 1;
}

// Builds the lines shown when a registration comes back. The chart is asked for only if the markup
// has a parent window, and a chart that is absent or has no tag is called "Unknown".
std::vector<std::wstring> GraphMarkupFolio::RegistrationAdvice() const {
  auto* self = const_cast<GraphMarkupFolio*>(this);
  GraphObject* chart = self->GetParentWnd() ? self->GetChartObject() : nullptr;
  const std::wstring chartName = chart && !chart->GetUniqueTag().empty() ? chart->GetUniqueTag() : L"Unknown";
  return {wformat(L"Stack Chart Name=%s", chartName.c_str()), L"Portfolio services request abandoned",
          wformat(L"Portfolio trade markups for [%s] disabled", m_strName.c_str()), L"Portfolio NOT Attached"};
}

int GraphMarkupFolio::On_WSFolioTradeRegCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, L"Registration Failed", RegistrationAdvice(), false);
}

// --- model trades --------------------------------------------------------------------------------

GraphMarkupModels::GraphMarkupModels(const wchar_t* name, GraphDSeries* series)
    : GraphMarkupTradeSet<_SModelItem>(kModelsRow, name, series) {
  // The base body has set only the user tag; a model set also starts with the set name as its
  // label tag.
  m_strLabelTag = m_strName;
}

GraphLabelModels* GraphMarkupModels::GetLabelModel() const { return dynamic_cast<GraphLabelModels*>(Label()); }

// The label only notes a wish to clear, and the next paint carries it out here. Resetting the
// request makes sure that it happens once.
void GraphMarkupModels::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (GraphLabelModels* l = GetLabelModel(); l && l->GetClearRequest()) {
    CleanupTrades();
    l->SetClearRequest(0);
    // The sums still describe the trades just removed. Switching the summary off keeps it out of
    // this paint, until RecalcDSet sets it again from the list.
    m_summary.enabled = 0;
  }
  GraphMarkupTradeSet<_SModelItem>::DoDraw(dc, gr);
}

// Empties the list and asks for the deletion of each trade in it. A trade leaves the list before
// its request is posted, so the loop ends even if posting fails.
void GraphMarkupModels::CleanupTrades() {
  while (!m_trades.empty()) {
    // The local pointer takes over ownership, which keeps the item alive for the request after its
    // place in the list is gone. It is destroyed at the end of each pass, so the selection must be
    // cleared before then.
    std::unique_ptr<_SModelItem> t = std::move(m_trades.front());
    m_trades.erase(m_trades.begin());
    Unselect(t.get());
    PostRequest(m_row.names.del, *t, nullptr);
  }
}

// Shows the chosen positions for a data path and registers again. It returns 0 and changes nothing
// when the path does not fit this set or the set has no label, so a caller can offer a path to
// several sets.
int GraphMarkupModels::PYCB_Markups(const wchar_t* path, std::uint32_t positions) {
  if (CString_FindNocase(m_strDataPath.Get(), path ? path : L"") != 0) return 0;
  GraphLabelModels* l = GetLabelModel();
  if (!l) return 0;
  l->SetPositions(positions);
  // The bits are added to those already set, on markup and label alike, so the two stay in step.
  // They include 0x200, one of the two bits that Attach2Form passes on to the label.
  m_stateFlags = static_cast<std::int32_t>(StateFlags() | 0x280u);
  l->r_StateFlags() = static_cast<std::int32_t>(l->StateFlags() | 0x280u);
  // Comes last, so that positions and state are in place before records arrive.
  Register4WSModelTrades();
  return 1;
}

// Works as On_WSFolioTrades does: the list may be changed only after the swap has returned zero.
int GraphMarkupModels::On_WSModelTrades(QevmsgField* record, std::uint64_t, std::int64_t) {
  if (int swap = SwapToUiThread()) return swap;
  MarkupWaitCursor busy;
  ApplyRecord(record);
  AfterNotification();
  return 1;
}

// Names the data path as well as the set, so that several model sets can be told apart in the
// message.
std::vector<std::wstring> GraphMarkupModels::RegistrationAdvice() const {
  return {L"Modelling services request abandoned", wformat(L"Model data path [%s]", m_strDataPath.Get().c_str()),
          wformat(L"Model markups for [%s] disabled", m_strName.c_str())};
}

int GraphMarkupModels::On_WSModelTradeRegCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, L"Registration Failed", RegistrationAdvice(), false);
}

// Passes no error text, unlike the handler for a returned registration.
int GraphMarkupModels::On_WSModelTradeDeleteCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, nullptr, {L"Modelling delete request abandoned"}, false, false);
}

// Dividend payments markup and its legend label.
#include "charts/markups/graphmarkupdivns.h"
#include "charts/markups/markupitems.h"

#include <cmath>
#include <cstdio>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformat.h"
#include "charts/model/storedrecord.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/event.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;
using plat::wformat;
using namespace chartcmd;

// Shows dividend payments as callouts on a price chart, with one more callout for their totals,
// and provides the legend label that switches and colours them. Records come from AppendItem or
// from service notifications, and both go through CreateItem, which keeps one record per key.
// RecalcDSet then works out profits, totals and the chart position of each record, and DoDraw
// turns those positions into boxes. It therefore has to run after records change and before they
// are painted. The label belongs to the pane, and the markup looks it up by tag whenever it needs
// the switches or cosmetics.
BEGIN_ZYPEER_MSGMAP(GraphMarkupDivns)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"WSFolioDivnsReg", On_WSFolioDivnRegCatch)
  ZYP_ON_MSG_CATCH(L"WSFolioDivnsReg", On_WSFolioDivnRegCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(GraphMarkupDivns)
  ZYP_ON_SNC_FIELD(2839, On_WSFolioDivns)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(GraphMarkupDivns) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphMarkupDivns) END_ZYPEER_CONMAP()

namespace {

// The name WSFolioDivnsReg and the code 2839 also stand in the message and sink maps above. They
// must agree, or failed registrations and notifications will not reach their handlers.
const MarkupMessageNames kDivnsMessages = {L"WSFolioDivnsReg", L"", L"", 2839, L"DivnsPath", L"WildcardStkCde",
                                           L"", L""};
constexpr const wchar_t* kLabelTag = L"Divns";

// The commands 32994 to 32996 are the ones SwitchOfCommand turns into display switches; a new
// toggle has to be added in both places.
constexpr LabelMenuItem kMenu4054[] = {{L"Dividends", kPortfolioTrades, 0},
                                       {L"Drop...", kMarkupDrop, 0},
                                       {nullptr, 0, 0},
                                       {L"Load Trades...", kDivns, 0},
                                       {nullptr, 0, 0},
                                       {L"Trades OPEN", 32994, 1},
                                       {L"Trades CLOSED", 32995, 1},
                                       {L"Trades SUMMARY", 32996, 1},
                                       {nullptr, 0, 0},
                                       {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},
                                       {nullptr, 0, 0},
                                       {L"Properties", kLabelProperties, 0}};

// A letter other than B, S or P gives 0, and DoDraw then places the item's box but does not paint
// it.
std::uint32_t SwitchOfType(wchar_t type) {
  return type == L'B' ? kDivnBuy : type == L'S' ? kDivnSell : type == L'P' ? kDivnSummary : 0;
}

// Zero means the command is not one of the three toggles; the label's handlers use that to leave
// other commands alone.
std::uint32_t SwitchOfCommand(UINT command) {
  return command == 32994 ? kDivnBuy : command == 32995 ? kDivnSell : command == 32996 ? kDivnSummary : 0;
}

// The series whose tag is the axis's ("OHLCv" read as "Price"); else, to map dates with, the last.
GraphDSeries* PriceSeries(GraphAxis* axis, bool& tagged) {
  tagged = false;
  if (!axis) return nullptr;
  GraphDSeries* last = nullptr;
  // GetNextDSeries moves the position on, and the loop ends when it reaches 0. Clients that are
  // not data series are skipped.
  for (std::size_t pos = axis->EnumDSeries(); pos;) {
    AxisClient* c = axis->GetNextDSeries(pos);
    auto* s = c ? dynamic_cast<GraphDSeries*>(c->AxisClientObject()) : nullptr;
    if (!s) continue;
    // A series tagged OHLCv is compared as Price, so it matches an axis tagged Price.
    const std::wstring tag = iequals(s->GetTag(), L"OHLCv") ? std::wstring(L"Price") : s->GetTag();
    if (iequals(tag, axis->GetTag())) {
      tagged = true;
      return s;
    }
    last = s;
  }
  return last;
}

}  // namespace

void AppendDivnLabelMenus(std::vector<MarkupSubmenu>& out) { out.push_back({L"4054", kMenu4054}); }

GraphMarkupDivns::GraphMarkupDivns(const wchar_t* name)
    : GraphMarkup(Kind::Divns, L"Divns", name, 0, 0, nullptr), m_strName(name ? name : L"") {
  // found on the pane by the dividend item's name
  m_strLabelUserTag = m_strName;
  // The summary is a member apart from m_items, so the loops that add up, remove or search
  // payments do not meet it. Its type P puts it under the summary switch.
  m_summary.key = L"Summary";
  m_summary.type = L'P';
  m_summary.further = L"Combined dividend positions";
  m_summary.description = L" ";
  m_summary.webRef = L" ";
}

// The selection is cleared before the items it may point into are destroyed. The label is then
// taken off the pane, since it refers to this markup.
GraphMarkupDivns::~GraphMarkupDivns() {
  m_pSelected = nullptr;
  m_items.clear();
  if (m_pForm) m_pForm->DropLabel(kLabelTag, this);
}

void GraphMarkupDivns::CreateGridProps(GraphObject* owner, QevmsgField& parent) {
  // The node is seated once, and later calls reuse it. The path and the wildcard are kept as
  // attributes of this node, not as entries below it.
  if (!m_nodeSet.IsField()) m_nodeSet.Seat(parent.DeclareItem(m_strName.c_str()));
  m_nodeSet.r_Attr().DeclareItem(L"$Divns", QevmsgData(std::int32_t(0)));
  GraphMarkup::CreateGridProps(owner, m_nodeSet);
  m_strDataPath.Bind(m_nodeSet.r_Attr().DeclareItem(L"DivnDatPth", m_strDataPath.c_data()));
  m_strWildcard.Bind(m_nodeSet.r_Attr().DeclareItem(L"WldCrdStkCde", m_strWildcard.c_data()));
}

void GraphMarkupDivns::DropGridProps() {
  m_stateFlags.Unbind();
  if (m_nodeSet.IsField()) m_nodeSet.Drop();
}

int GraphMarkupDivns::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  // Items marked $MarkupDivns are answered with 0 and do not reach the base class.
  if (item.r_Attr().Exists(L"$MarkupDivns")) return 0;
  return GraphMarkup::UpdateGridProps(item, flags);
}

// Searches the pane by tag and owner on each call, so no pointer can go stale when the pane drops
// the label. The result may be null, and callers have to test it.
GraphLabelDivns* GraphMarkupDivns::Label() const {
  return m_pForm ? dynamic_cast<GraphLabelDivns*>(m_pForm->SelectLabel(kLabelTag, const_cast<GraphMarkupDivns*>(this)))
                 : nullptr;
}

void GraphMarkupDivns::Attach2Form(GraphForm* form) {
  GraphMarkup::Attach2Form(form);
  if (!form) return;
  auto* label = new GraphLabelDivns(this);
  // The label gets its node under the markup's before it is attached, so its settings are tied to
  // the tree by the time the pane has it.
  if (m_nodeSet.IsField()) label->CreateGridProps(this, m_nodeSet);
  form->AttachLabel(label);
  label->Release();  // the pane holds it
  // Brings the new label in line with the markup's present state bits.
  label->ObjectEoD(static_cast<int>(StateFlags() & 0x201u));
}

int GraphMarkupDivns::ObjectEoD(int on) {
  const int r = GraphMarkup::ObjectEoD(on);
  // The label is given the state the base class returned, not the one asked for, so the two stay
  // in step.
  if (GraphLabelDivns* l = Label()) l->ObjectEoD(r);
  return r;
}

// Stores an empty path for null. The returned reference is to m_strCache, which
// SetStockCodeWildcard shares, so the next call of either method overwrites the text.
const std::wstring& GraphMarkupDivns::SetDivnDataPath(const wchar_t* path) {
  m_strDataPath = path ? path : L"";
  m_strCache = m_strDataPath.Get();
  return m_strCache;
}

// A null wildcard is stored as empty text. As with the data path, copy the result before calling
// either setter again.
const std::wstring& GraphMarkupDivns::SetStockCodeWildcard(const wchar_t* wildcard) {
  m_strWildcard = wildcard ? wildcard : L"";
  m_strCache = m_strWildcard.Get();
  return m_strCache;
}

int GraphMarkupDivns::Register4WSFolioDivns() {
  try {
    ZypeerMsg* msg = BuildMarkupMsg(kDivnsMessages.reg, kDivnsMessages, m_strDataPath.Get());
    msg->r_datn().DeclareItem(kDivnsMessages.regKey, QevmsgData(m_strWildcard.Get()), 1);
    // The sink is registered before the message is posted, so that it is in place when the first
    // notification comes back.
    RegisterObjectCtrlSink(kDivnsMessages.code);
    PostMarkupMsg(msg, "--------------Register4WSFolioDivns-------------");
  } catch (Zypevent* e) {
    e->Module_(L"GraphMarkupDivns::Register4WSFolioDivns")->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphMarkupDivns::Register4WSFolioDivns")
        ->Message(L"Unknown exception")
        ->Cancel(true);
  }
  // The result is 1 even when an exception was caught above, so it does not tell the caller
  // whether the request went out.
  return 1;
}

// Finds the record by key, ignoring letter case, or adds an empty one. A null key counts as empty
// text, so records without a key share one entry. Each item has its own allocation, so the
// returned pointer survives growth of the vector and ends when RemoveItem erases the item.
_SDivnItem* GraphMarkupDivns::CreateItem(const wchar_t* key) {
  const std::wstring k = key ? key : L"";
  for (auto& it : m_items)
    if (iequals(it->key, k)) return it.get();
  auto item = std::make_unique<_SDivnItem>();
  item->key = k;
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

int GraphMarkupDivns::AppendItem(const wchar_t* key, const wchar_t* type, double date, std::uint32_t quantity,
                                 double totalValue, const wchar_t* webRef, const wchar_t* description,
                                 const wchar_t* further) {
  // one record per key, as the notifications keep it
  _SDivnItem* it = CreateItem(key);
  // A missing type is stored as a zero character, which has no display switch. The fields not
  // passed in, such as the unit price, keep what an earlier record with this key gave them.
  it->type = type && *type ? type[0] : L'\0';
  it->date = date;
  it->dateStatus = 0;
  it->quantity = static_cast<double>(quantity);
  it->totalValue = totalValue;
  it->webRef = webRef ? webRef : L"";
  it->description = description ? description : L"";
  it->further = further ? further : L"";
  return 1;
}

int GraphMarkupDivns::RemoveItem(int, const wchar_t* wildcard) {
  int n = 0;
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (CString_Wildcard((*it)->key, wildcard ? wildcard : L"*", 0)) {
      // The selection is a plain pointer into the list, so it must be cleared before its item is
      // destroyed.
      if (m_pSelected == it->get()) m_pSelected = nullptr;
      it = m_items.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

void GraphMarkupDivns::ApplyRecord(QevmsgField* record) {
  if (!record || !record->IsField()) return;
  QevmsgField& r = *record;
  // The record's name is its key, so a second notification for the same payment updates the entry
  // in place and does not add another.
  _SDivnItem* it = CreateItem(r.c_name());
  // Of the fields read here, the web reference alone keeps its earlier value when the record lacks
  // it; the others are written each time.
  if (r.Exists(L"WebRef")) it->webRef = markupitem::Text(r, L"WebRef");
  it->accountId = markupitem::Attr(r, L"AccId");
  it->accountName = markupitem::Attr(r, L"AccNam");
  // A peer may send trade-style fields; the portfolio pane sends the stored payment as the
  // payment dialog wrote it, so each trade-style field missing is read from the payment's own.
  it->date = markupitem::DateOf(r, r.Exists(L"Dte") ? L"Dte" : L"DtePayment");
  it->dateStatus = 0;
  // a payment: drawn under the summary's switch
  it->type = r.Exists(L"TrdTyp") ? markupitem::Letter(r, L"TrdTyp") : L'P';
  it->code = markupitem::Text(r, L"Cde");
  it->description = markupitem::Text(r, L"CpyDsc");
  it->quantity = markupitem::Num(r, L"Qty");
  it->unitPrice = markupitem::Num(r, r.Exists(L"UntPrc") ? L"UntPrc" : L"UntDivn");
  // The amount paid is the fallback for both value and total. A payment of 1000 units at 0.25
  // without AmtTot gives 250, and TrdVal or TotVal replaces it where the record has them.
  const double paid = r.Exists(L"AmtTot") ? markupitem::Num(r, L"AmtTot") : it->quantity * it->unitPrice;
  it->value = r.Exists(L"TrdVal") ? markupitem::Num(r, L"TrdVal") : paid;
  it->totalValue = r.Exists(L"TotVal") ? markupitem::Num(r, L"TotVal") : paid;
  it->brokerage = markupitem::Num(r, L"Brkage");
  it->tax = markupitem::Num(r, L"GST");
}

int GraphMarkupDivns::On_WSFolioDivns(QevmsgField* record, std::uint64_t, std::int64_t) {
  // When the swap answers non-zero, this call returns that answer and does not touch the items.
  // Changes to the list below this line rely on that.
  if (int swap = SwapToUiThread()) return swap;
  MarkupWaitCursor busy;
  try {
    if (!record || !record->IsField()) return 1;
    ApplyRecord(record);
    AfterNotification();
  } catch (Zypevent* e) {
    // Exceptions end here and do not pass into the notification code that called the handler.
    e->Module_(L"GraphMarkupDivns::On_WSFolioDivns")->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"GraphMarkupDivns::On_WSFolioDivns")
        ->Message(L"Unknown exception")
        ->Cancel(true);
  }
  return 1;
}

std::vector<std::wstring> GraphMarkupDivns::RegistrationAdvice() const {
  return {L"Dividend services request abandoned", wformat(L"Dividend markups for [%s] disabled", m_strName.c_str())};
}

int GraphMarkupDivns::On_WSFolioDivnRegCatch(ZypeerMsg* msg) {
  return CatchReturned(msg, L"Registration Failed", RegistrationAdvice(), false);
}

int GraphMarkupDivns::RecalcDSet() {
  bool tagged = false;
  GraphDSeries* s = PriceSeries(m_pAxisY, tagged);
  // The last close and date are taken just from the series that matches the axis tag. A fallback
  // series serves for mapping dates, as its close may be on another scale. A missing value leaves
  // the previous one in place.
  if (s && tagged) {
    const double close = s->GetLastValue(L"Close"), date = s->GetLastValue(L"Date");
    if (close != GDSET_MISSING) m_dLastClose = close;
    if (date != GDSET_MISSING) m_dLastDate = date;
  }
  _SDivnItem& sum = m_summary;
  sum.date = m_dLastDate;
  sum.dateStatus = 0;
  // The totals start from zero on each call; otherwise every recalculation would add the same
  // payments again.
  sum.quantity = sum.value = sum.totalValue = sum.tax = sum.brokerage = sum.profit = 0;
  // Built once ahead of the loop and shared by all items. Map is called just where there is a
  // series, so a chart without one keeps each payment's own date and price.
  const MarkupBarIndex bars(s);
  for (auto& p : m_items) {
    _SDivnItem& it = *p;
    sum.quantity += it.quantity;
    sum.value += it.value;
    sum.totalValue += it.totalValue;
    sum.tax += it.tax;
    sum.brokerage += it.brokerage;
    // Market value at the last close less the total. With a close of 2.50, 1000 units and a total
    // of 250, the profit is 2250.
    it.profit = m_dLastClose * it.quantity - it.totalValue;
    it.drawY = it.unitPrice;
    it.drawX = it.date;
    if (s && !s->isPFigureDataSet()) {
      it.drawY = bars.Map(it.date, L"Y");
      it.drawX = bars.Map(it.date, L"DATE");
    }
    // no bar to point at: the payment's own date and price
    if (it.drawX == GDSET_MISSING) {
      it.drawX = it.date;
      it.drawY = it.unitPrice;
    }
    // A bar was found for the date but has no Y value, so the X position stays on the bar and the
    // height comes from the unit price.
    if (it.drawY == GDSET_MISSING) it.drawY = it.unitPrice;
    sum.profit += it.profit;
  }
  // A value of 250 over 1000 units gives 0.25. Quantities that add up to zero give 0, which avoids
  // the division.
  sum.unitPrice = sum.quantity != 0 ? std::fabs(sum.value / sum.quantity) : 0.0;
  // the summary stands at the last bar, like the trades' position
  sum.drawX = m_dLastDate;
  sum.drawY = m_dLastClose;
  return 1;
}

void GraphMarkupDivns::AppendOHLCv(double date, int, double, double, double low, double close, double) {
  // Bars older than the last known date are ignored, while one with the same date may still change
  // the close. The date itself is not moved here.
  if (date < m_dLastDate) return;
  // A missing close is replaced by the low; with both missing the last close stays. DoDraw uses
  // the new close at its next painting, but stored profits and the summary's height wait for
  // RecalcDSet.
  if (close != GDSET_MISSING)
    m_dLastClose = close;
  else if (low != GDSET_MISSING)
    m_dLastClose = low;
}

// Gives the lowest and highest drawing heights of the enabled payments dated from one limit to the
// other, both included. Heights of 4.10 and 3.80 give 3.80 and 4.10. Both results stay
// MARKUP_MISSING when no payment falls in the range, and the summary is not counted.
void GraphMarkupDivns::SummariseLimitsX(double from, double to, double& least, double& greatest) {
  least = greatest = MARKUP_MISSING;
  for (auto& it : m_items) {
    if (!it->enabled || it->date < from || it->date > to) continue;
    const double v = it->drawY;
    if (least == MARKUP_MISSING || v < least) least = v;
    if (greatest == MARKUP_MISSING || v > greatest) greatest = v;
  }
}

void GraphMarkupDivns::DoDraw(CDC* dc, plat::Graphics& gr) {
  GraphMarkup::DoDraw(dc, gr);
  // The flags are cleared before any of the returns below, so items not painted this time do not
  // keep an old mark.
  m_summary.drawn = 0;
  for (auto& it : m_items) it->drawn = 0;
  GraphLabelDivns* label = Label();
  if (!label) return;
  label->ClearState();
  if (!m_pAxisX || !m_pAxisY) return;
  const double from = m_pAxisX->ScaledLimitMin(), to = m_pAxisX->ScaledLimitMax();
  const std::uint32_t on = label->GetPositions();
  // With all switches off nothing would be painted, so the font and the measuring are skipped as
  // well.
  if (!on) return;
  gr.setSmoothingMode(4);
  plat::GpPen pen;
  GDIp_SetPen(pen, LOGPEN{0, {1, 0}, 0x000000});
  GDIp_SetPen(pen, label->GetPenBox());
  plat::GpBrush profit, loss;
  GDIp_SetBrush(profit, label->GetBrushProfit());
  GDIp_SetBrush(loss, label->GetBrushLoss());
  // Each colour is mixed with white once here, so a box needs a single opaque fill and the chart
  // lines behind it do not show through.
  profit.color = GDIp_OverWhite(profit.color);
  loss.color = GDIp_OverWhite(loss.color);
  const LOGFONTcrx fontRecord = label->GetFontBox();
  const int dpi = dc ? dc->dpi() : 96;
  plat::FontHandle font = plat::Font::fromRecord(fontRecord, dpi);
  if (!font && dc) font = dc->font();
  if (!font) return;
  const plat::ARGB text = COLORREF2ARGB(label->GetLabelFont().textColor);
  auto draw = [&](_SDivnItem& it) {
    it.drawn = 0;
    // Tests the payment's own date, not the bar it was mapped to. The summary carries the last
    // bar's date, so it disappears when that bar is outside the axis limits.
    if (!it.enabled || it.date < from || it.date > to) return;
    const std::wstring caption = wformat(L"%lc%.0f@%.02f", it.type, std::fabs(it.quantity), it.unitPrice);
    const CSize size = m_sizes.Measure(gr, caption, font, fontRecord, dpi);
    const int w = size.cx, h = size.cy;
    // Half the caption's width is taken off after the bar centre offset is added, which centres
    // the box on the bar.
    const int left = m_pAxisX->Axis2devX(it.drawX, 0) + static_cast<int>(BarCenterOS()) - w / 2;
    const int py = m_pAxisY->Axis2devY(it.drawY, 0);
    // Type B hangs below its price and the other types stand above it. With the price at row 200
    // and a caption 14 high, B takes rows 228 to 242 and the others 158 to 172, which leaves two
    // caption heights for the pointer.
    it.box = it.type == L'B' ? CRect(left, py + 2 * h, left + w, py + 3 * h) : CRect(left, py - 3 * h, left + w, py - 2 * h);
    const std::uint32_t bit = SwitchOfType(it.type);
    // The box is set before this test, so an item that is switched off has a current rectangle but
    // keeps its drawn flag at 0.
    if (!bit || !(on & bit)) return;
    // Compares the total per unit with the last close. At a close of 2.50, a total of 3000 for
    // 1000 units is 3.00 each and takes the loss brush, while 250 for 1000 takes the profit brush.
    // An equal price or a zero quantity counts as profit.
    const bool losing = it.quantity != 0 && std::fabs(it.totalValue / it.quantity) > m_dLastClose;
    GDIp_DrawPointerBox(gr, pen, it.box.left, it.box.top, it.box.right, it.box.bottom, py, losing ? &loss : &profit);
    gr.drawString(caption, font, plat::PointF{static_cast<float>(left), static_cast<float>(it.box.top)}, text);
    it.drawn = 1;
  };
  // The summary goes first, so payments that overlap it are painted on top.
  draw(m_summary);
  for (auto& it : m_items) draw(*it);
}

void* GraphMarkupDivns::SelectItem(const CPoint& pt, int type) {
  return SelectCallout(m_pSelected, m_summary, m_items, pt, type);
}

// Describes the selected item as plain rows, and LatchWithZypropsWnd turns them into grid entries.
// Each group row must come before its information rows. Without a selection the page is empty.
TradePage GraphMarkupDivns::PageRows() const {
  TradePage page;
  if (!m_pSelected) return page;
  const _SDivnItem& it = *m_pSelected;
  auto group = [&](const std::wstring& label, const wchar_t* desc) {
    page.rows.push_back({TradePageRow::Group, label, L"", desc});
  };
  auto info = [&](const wchar_t* label, const std::wstring& value, const wchar_t* desc) {
    page.rows.push_back({TradePageRow::Info, label, value, desc});
  };
  auto num = [](double v) { return wformat(L"%.2f", v); };
  group(wformat(L"Trading Account - %s", it.accountId.c_str()), L"Trading account details");
  info(L"Path", m_strDataPath.Get(), L"Full Vantelo dividend account path");
  info(L"Account Id", it.accountId, L"Account identification");
  info(L"Account Name", it.accountName, L"Divn account Name");
  group(wformat(L"Divn Details - %s", it.key.c_str()), L"Markup dividend details");
  info(L"Code", it.code, L"Stock Code");
  info(L"Description", it.description, L"Stock Description");
  info(L"Divn Date", COleTime_Format(it.date, L"%Y-%m-%d"), L"Date on which dividend occurred");
  info(L"Quantity", num(it.quantity), L"DivnQuantity");
  info(L"Unit Price", num(it.unitPrice), L"Unit Price");
  info(L"Divn Value", num(it.value), L"Divn value, exclusive of brokerage and taxes");
  info(L"Brokerage ", num(it.brokerage), L"Brokerage, including taxes");
  info(L"GST", num(it.tax), L"Goods and Services Tax");
  info(L"Total Value", num(it.totalValue), L"Total dividend value, including brokerage and taxes");
  info(L"Web reference", it.webRef, L"Contract note web reference");
  group(wformat(L"Divn Statistics - %s", it.key.c_str()), L"Divn markup statistics");
  // The statistics show what the last RecalcDSet stored, so the profit can lag behind a close that
  // AppendOHLCv has just changed.
  info(L"Profit or (Loss)", TradeMoneyText(it.profit), L"Divn profit or (loss) amount based on last closing price");
  info(L"Percentage", TradePercentText(it.profit, it.totalValue),
       L"Percentage dividend profit or (loss) based on last closing price");
  // Worked out here from the present close: 2.50 against a unit price of 0.25 shows a difference
  // of 2.25.
  info(L"Price difference", TradeMoneyText(m_dLastClose - it.unitPrice),
       L"Divn price difference based on last closing price");
  return page;
}

CMFCPropertyGridProperty* GraphMarkupDivns::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* group) {
  const TradePage page = PageRows();
  if (page.rows.empty() || !pane) return nullptr;
  CMFCPropertyGridProperty* current = nullptr;
  CMFCPropertyGridProperty* second = nullptr;
  int groups = 0;
  for (const TradePageRow& r : page.rows) {
    if (r.kind == TradePageRow::Group) {
      current = pane->AddGroup_HEADING(group, r.label.c_str(), r.description.c_str());
      // Remembers the second heading, the payment's details, which is what the method returns.
      // Adding or moving a group in PageRows changes that result.
      if (++groups == 2) second = current;
    } else {
      // Information rows go under the latest heading; current is null until the first group row
      // has been read.
      pane->AddGroup(current, r.value.c_str(), r.label.c_str(), r.description.c_str());
    }
  }
  return second;
}

// Called while the label fills its own page, to add the path and wildcard of the whole set. It
// needs no selected payment.
CMFCPropertyGridProperty* GraphMarkupDivns::LatchWithZypropsWnd_FromLabel(CZypropertiesWnd* pane,
                                                                         CMFCPropertyGridProperty* group) {
  if (!pane) return group;
  CMFCPropertyGridProperty* g =
      pane->AddGroup_HEADING(group, L"Transaction Details", L"Markup dividend transaction details details");
  pane->AddGroup(g, m_strDataPath.Get().c_str(), L"Data path", L"Transactions data path");
  pane->AddGroup(g, m_strWildcard.Get().c_str(), L"Wildcard", L"Stock code wildcard, usually just the stock code");
  return group;
}

void GraphMarkupDivns::OnLabelContextRange(UINT command) {
  if (GraphLabelDivns* l = Label()) l->OnLabelContextRange(command);
}

void GraphMarkupDivns::OnUpdateLabelContextRange(ChartCmdUI& ui) {
  GraphLabelDivns* l = Label();
  bool checked = false;
  // This call has to come before SetCheck, because it is what fills in checked. Without a label
  // the command is disabled and left unchecked.
  ui.Enable(l && l->OnUpdateLabelContextRange(ui.Id(), checked));
  ui.SetCheck(checked ? 1 : 0);
}

// --- label --------------------------------------------------------------------------------------

namespace {
LOGBRUSHcrx DivnBrush(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

LOGFONTcrx DivnFont() {
  LOGFONTcrx f{};
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  const wchar_t* face = L"Arial";
  // The closing zero of the name comes from the zeroed record, not from this loop.
  for (int i = 0; face[i]; ++i) f.lf.lfFaceName[i] = static_cast<char16_t>(face[i]);
  f.marker = 3300;
  f.textColor = 0x000000;
  f.pointSize = 8;
  return f;
}
}  // namespace

// Colours are COLORREF values with red in the lowest byte, so the profit brush 0x00FF00 is green
// and the loss brush 0x0000FF is red.
GraphLabelDivns::GraphLabelDivns(GraphMarkupDivns* markup)
    : GraphLabelMarkup(markup, kLabelTag, 30601),
      m_penBox(LOGPEN{0, {1, 0}, 0x000000}),
      m_fontBox(DivnFont()),
      m_brushProfit(DivnBrush(0x00FF00)),
      m_brushLoss(DivnBrush(0x0000FF)) {}

void GraphLabelDivns::CreateGridProps(GraphObject* owner, QevmsgField& markupNode) {
  // Uses the label's existing node if there is one, so repeated calls do not declare a second.
  QevmsgField node = m_nodeLabel.IsField() ? QevmsgField(m_nodeLabel) : markupNode.DeclareItem(kLabelTag);
  GraphLabel::CreateGridProps(owner, node);
  m_nPositions.Bind(node.DeclareItem(L"Positions", m_nPositions.c_data()));
  m_penBox.Bind(node.DeclareItem(L"PenBox", m_penBox));
  LOGFONTcrx font = m_fontBox.Get();
  m_fontBox.Bind(LOGFONTcrxDeclareItem(node, L"FontBox", font));
  // This label has no holder for a BrushBox entry, so it is removed from the node and the two
  // brushes below take its place.
  QevmsgRefactor_Delete(node, L"BrushBox");
  m_brushProfit.Bind(node.DeclareItem(L"BrushProfit", m_brushProfit));
  m_brushLoss.Bind(node.DeclareItem(L"BrushLoss", m_brushLoss));
}

void GraphLabelDivns::PasteGridProps(QevmsgField& tree, int flags) {
  QevmsgField from = tree.SelectItem(kLabelTag);
  if (!from.IsField()) return;
  // The display switches are pasted just when flags is non-zero; the cosmetics below are pasted
  // either way. Settings missing from the tree stay as they are.
  if (flags)
    if (QevmsgField f = from.SelectItem(L"Positions"); f.IsField()) m_nPositions = f.c_uint();
  if (QevmsgField f = from.SelectItem(L"PenBox"); f.IsField()) m_penBox.Set(RecordOf<LOGPEN>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"FontBox"); f.IsField()) m_fontBox.Set(RecordOf<LOGFONTcrx>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"BrushProfit"); f.IsField())
    m_brushProfit.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"BrushLoss"); f.IsField()) m_brushLoss.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  GraphLabel::PasteGridProps(from, flags);
}

void GraphLabelDivns::OnObjectCopy() {
  // the paste looks for the label's own node by its tag
  QevmsgField tree(L"GraphLabel");
  QevmsgField own = tree.DeclareItem(kLabelTag);
  // A label without a node still copies an empty entry under its tag. Pasting that finds the entry
  // but none of the settings in it, so the pen, font and brushes of the target do not change.
  if (m_nodeLabel.IsField()) {
    own.r_Attr().CopyFrom(m_nodeLabel.r_Attr());
    own.r_Desc().CopyFrom(m_nodeLabel.r_Desc());
  }
  Copy2Clipboard(L"GraphLabel", m_strTag.c_str(), tree);
}

// Copies an edited cosmetic unless the item is the holder's own bound node. Names not listed here,
// Positions among them, go to the base class, whose answer is returned.
int GraphLabelDivns::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (iequals(name, L"PenBox")) {
    if (!m_penBox.Item().IsSame(item)) m_penBox.Set(RecordOf<LOGPEN>(item.c_data()));
  } else if (iequals(name, L"FontBox")) {
    if (!m_fontBox.Item().IsSame(item)) m_fontBox.Set(RecordOf<LOGFONTcrx>(item.c_data()));
  } else if (iequals(name, L"BrushProfit")) {
    if (!m_brushProfit.Item().IsSame(item)) m_brushProfit.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
  } else if (iequals(name, L"BrushLoss")) {
    if (!m_brushLoss.Item().IsSame(item)) m_brushLoss.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
  } else {
    return GraphLabel::UpdateGridProps(item, flags);
  }
  return 1;
}

std::vector<TradeLegendPiece> GraphLabelDivns::LegendPieces() const {
  std::vector<TradeLegendPiece> out;
  const auto* m = static_cast<const GraphMarkup*>(m_pOwnerMarkup);
  const COLORREF title = GetLabelFont().textColor, box = m_fontBox.Get().textColor;
  const std::uint32_t on = GetPositions();
  const bool error = m && m->IsObjectinError();
  out.push_back({wformat(L"Dividends (%s) ", m ? m->GetLabelTag().c_str() : L""), title});
  std::wstring sep;
  // An error suppresses OPEN, which also leaves the separator empty, so the legend has no stray
  // comma before the error text.
  if ((on & kDivnBuy) && !error) {
    out.push_back({L"OPEN", box});
    sep = L", ";
  }
  // With both switches on the legend ends in "OPEN, CLOSED". In error the two branches between
  // them add In-Error exactly once, whether the sell switch is on or off. The summary switch adds
  // no word.
  if (on & kDivnSell)
    out.push_back({sep + (error ? L"In-Error" : L"CLOSED"), box});
  else if (error)
    out.push_back({sep + L"In-Error", box});
  return out;
}

void GraphLabelDivns::DoDraw(CDC* dc, plat::Graphics& gr) {
  // One of the two bits in 0x201 is enough for the legend to be drawn.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  if (const plat::FontHandle font = LabelFont(dc)) DrawLegend(gr, LegendPieces(), font, m_rect);
}

CMFCPropertyGridProperty* GraphLabelDivns::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* group) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      group, L"Dividend - Dividend payment markups", L"Dividends markup reference URL's, calculation and cosmetic parameters");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"Divns");
  // The reference group starts collapsed, which keeps the transaction details and cosmetics below
  // it in view.
  if (refs) refs->SetExpanded(false);
  // The markup adds its own section here, so its data path and wildcard appear between the
  // references and the cosmetics.
  if (GraphMarkup* m = Markup()) m->LatchWithZypropsWnd_FromLabel(pane, group);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(group, L"Cosmetics", L"Trade positions display cosmetics");
  pane->AddItem_PEN(cos, m_penBox.Item(), L"Pen", L"Pen used to draw the dividends box");
  pane->AddItem_FONTcrx(cos, m_fontBox.Item(), L"Font", L"Font used to label the dividends box");
  pane->AddItem_BRUSHcrx(cos, m_brushProfit.Item(), L"Brush - Profit",
                         L"Brush used to paint the box background for profitable dividend payments");
  pane->AddItem_BRUSHcrx(cos, m_brushLoss.Item(), L"Brush - Loss",
                         L"Brush used to paint the box background for losing trade positions");
  LatchWithZypropsWnd_Common(pane, group);
  return nullptr;
}

wxMenu* GraphLabelDivns::DoContextMenu(wxWindow*, const CPoint&) { return LoadMenu(kMenu4054); }

void GraphLabelDivns::OnLabelContextRange(UINT command) {
  const std::uint32_t bit = SwitchOfCommand(command);
  if (!bit) return;
  // Flips one switch and leaves the others: with buy and sell on, command 32995 leaves buy on and
  // turns sell off. Other commands have returned already.
  m_nPositions = GetPositions() ^ bit;
  InvalidateParentWnd();
  if (GraphMarkup* m = Markup()) m->RecalcDSet();
}

// Returns whether the command is one of the three toggles, and sets checked to the present state
// of its switch. For any other command both are false.
bool GraphLabelDivns::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  const std::uint32_t bit = SwitchOfCommand(command);
  checked = bit && (GetPositions() & bit);
  return bit != 0;
}

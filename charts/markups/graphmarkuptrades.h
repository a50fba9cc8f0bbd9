// The trade markups: the portfolio's real trades (GraphMarkupFolio) and a trading model's
// modelled trades (GraphMarkupModels) on a price pane. Each registers with its explorer pane,
// keeps one record per contract the pane notifies, sums them into a combined position, draws one
// callout per trade (and one for the position) by its legend label's switches, and asks the pane
// to edit or delete the trade under the mouse. The two kinds share one body (GraphMarkupTradeSet)
// and differ by the record and a row of names and rules (TradeKindRow).
//
// Threads: user-interface thread; the notification handlers swap over to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/markups/graphmarkup.h"

class GraphDSet;

// Position switches of the trade labels ("Positions").
constexpr std::uint32_t kTradeSell = 0x2;
constexpr std::uint32_t kTradeBuy = 0x4;
constexpr std::uint32_t kTradeOpen = 0x8;
constexpr std::uint32_t kTradeClosed = 0x10;
constexpr std::uint32_t kTradeMatched = 0x20;
constexpr std::uint32_t kTradePending = 0x40;
constexpr std::uint32_t kTradeSummary = 0x200;
constexpr std::uint32_t kTradePositionsDefault = kTradeSummary | kTradeBuy | kTradeSell;

// One portfolio trade, or the combined position (type 'P').
struct _STradeItem {
  std::wstring key;
  std::wstring accountId;
  std::wstring accountName;
  std::wstring contractId;
  std::wstring code;
  double date = 0;
  wchar_t type = 0;
  double unitPrice = 0;
  double unitPriceBooked = 0;
  double tradeValue = 0;
  double tradeValueBooked = 0;
  double quantity = 0;
  double quantityBooked = 0;
  double brokerage = 0;
  double tax = 0;
  double taxBooked = 0;
  double totalValue = 0;
  double totalValueBooked = 0;
  double marketValue = 0;  // of the un-booked units
  std::wstring webRef;
  std::wstring description;
  std::wstring comments;
  CRect box{0, 0, 0, 0};
  std::int32_t enabled = 1;
  std::int32_t drawn = 0;
  double profit = 0;
  double profitBooked = 0;
};

// One modelled trade, or the combined position. The advisor fields are kept for the layout's
// sake and left alone here.
struct _SModelItem {
  std::wstring accountId;
  std::wstring accountName;
  std::wstring key;
  std::wstring code;
  double date = 0;
  std::int32_t advisorUnit = 0;
  wchar_t type = 0;
  double unitPrice = 0;
  double advisorPrice = 0;
  double tradeValue = 0;
  double tradeValueBooked = 0;
  double quantity = 0;
  double quantityBooked = 0;
  double brokerage = 0;
  double tax = 0;
  double taxBooked = 0;
  double totalValue = 0;
  double totalValueBooked = 0;
  double advisorValue = 0;
  std::wstring webRef;
  std::wstring description;
  std::wstring comments;
  CRect box{0, 0, 0, 0};
  std::int32_t enabled = 1;
  std::int32_t drawn = 0;
  double profit = 0;
  double profitBooked = 0;
  double advisorExtra[2] = {0, 0};
};

// What tells the two trade kinds apart.
struct TradeKindRow {
  GraphMarkup::Kind kind;
  const wchar_t* type;          // "Folio", "Model"
  const wchar_t* marker;        // "$Trades", "$Models"
  const wchar_t* listMarker;    // "$MarkupTrades", "$MarkupModels"
  const wchar_t* labelTag;      // "Folio", "Models"
  MarkupMessageNames names;
  const wchar_t* submenu;       // of menu 4053
  const wchar_t* summaryComments;
  const wchar_t* textFormat;    // the box text
  bool model;
};
extern const TradeKindRow kFolioRow;
extern const TradeKindRow kModelsRow;

class GraphLabelTrades;

// One row of a trade page: a group (heading) or a row under the latest group.
struct TradePageRow {
  enum Kind { Group, Info, UserTag } kind;
  std::wstring label;
  std::wstring value;
  std::wstring description;
};

// Whether a trade box is drawn under the label's switches, and whether its pen and its brush are
// the profit ones (else the loss ones). c is the current price.
struct TradeBoxLook {
  bool shown = false;
  bool penProfit = false;
  bool brushProfit = false;
};
TradeBoxLook TradeBoxRule(wchar_t type, double quantity, double booked, double unitPrice, double profit, double c,
                          std::uint32_t switches);

// A trade's box of w by h centred on column x for the price at row y: a buy's below the price, any
// other above it, on the other side where that side leaves the clip, and held a little inside the
// clip when neither side fits or the column lies near its edge.
CRect TradeBoxRect(bool buy, int x, int y, int w, int h, const CRect& clip);

// A box pointing to the price at row y moved clear of the boxes already taken (with their
// outlines): to the other side of the price where it fits there, else further out on its own side;
// the box as it is when it is clear or nothing clear fits in the clip.
CRect TradeBoxClear(const CRect& box, int y, const std::vector<CRect>& taken, const CRect& clip);

// Measured captions, kept while the font stays the same: trades repeat their texts.
class MarkupTextSizes {
 public:
  CSize Measure(const plat::Graphics& gr, const std::wstring& text, const plat::FontHandle& font,
                const LOGFONTcrx& record, int dpi);

 private:
  std::unordered_map<std::wstring, CSize> m_sizes;
  LOGFONTcrx m_font{};
  int m_dpi = 0;
};

// The series' values at dates, as MapDate2value gives them; for a plain price series the bars are
// looked up by binary search over one sorted copy made per paint or recalculation.
class MarkupBarIndex {
 public:
  explicit MarkupBarIndex(GraphDSeries* series);
  // MARKUP_MISSING without a series or a bar.
  double Map(double date, const wchar_t* key) const;
  bool IsPointAndFigure() const;

 private:
  GraphDSeries* m_series;
  bool m_fast = false;
  std::vector<const GraphDSet*> m_bars;
};

// A trade page: the selector's title and the rows.
struct TradePage {
  std::wstring combo;
  std::vector<TradePageRow> rows;
};

// Money and percentages as the pages write them: losses in brackets; a percentage of nothing "n/a".
std::wstring TradeMoneyText(double v);
std::wstring TradePercentText(double profit, double base);

template <typename Item>
class GraphMarkupTradeSet : public GraphMarkup {
 public:
  using ItemList = std::vector<std::unique_ptr<Item>>;
  ~GraphMarkupTradeSet() override;

  // --- GraphObject / GraphMarkup ---
  void CreateGridProps(GraphObject* owner, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  QevmsgField& r_Props() override { return m_nodeSet; }
  void DropGridProps() override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  void Attach2Form(GraphForm* form) override;
  int RecalcDSet() override;
  void SummariseLimitsX(double from, double to, double& least, double& greatest) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void* SelectItem(const CPoint& pt, int type) override;
  int GetCount() const override { return static_cast<int>(m_trades.size()); }
  void OnObjectEdit() override;
  void OnObjectDelete() override;
  void OnUpdateObjectEdit(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  void OnUpdateObjectDelete(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  void OnLabelContextRange(UINT command) override;
  void OnUpdateLabelContextRange(ChartCmdUI& ui) override;
  const std::wstring& GetSetName() const override { return m_strName; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_FromLabel(CZypropertiesWnd* pane,
                                                          CMFCPropertyGridProperty* group) override;

  // One price bar: a bar at or after the last date sets the last close (its low without a close).
  virtual void AppendOHLCv(double date, int unit, double open, double high, double low, double close, double volume);

  // --- own ---
  const std::wstring& SetTradeDataPath(const wchar_t* path);
  const std::wstring& SetStockCodeWildcard(const wchar_t* wildcard);
  std::wstring GetTradeDataPath() const { return m_strDataPath.Get(); }
  std::wstring GetStockCodeWildcard() const { return m_strWildcard.Get(); }
  // The trade of the key (letter case ignored), appended empty when there is none.
  Item* CreateItem(const wchar_t* key);
  int AppendItem(const wchar_t* contractId, const wchar_t* type, double date, std::uint32_t units, double cost,
                 const wchar_t* webRef, const wchar_t* description, const wchar_t* comments);
  // Takes the trades whose keys match the pattern out of the list; the count. The code is not used.
  int RemoveItem(int code, const wchar_t* pattern);
  // Applies one notification record (already on the user-interface thread); null is a refresh.
  void ApplyRecord(QevmsgField* record);
  // The label of this markup on its pane, or null.
  GraphLabelTrades* Label() const;
  // The selected trade's page (no rows without a selection).
  TradePage PageRows();

  const ItemList& Items() const { return m_trades; }
  ItemList& Items() { return m_trades; }
  Item& Summary() { return m_summary; }
  Item* GetSelected() const { return m_pSelected; }
  double LastClose() const { return m_dLastClose; }
  double LastDate() const { return m_dLastDate; }
  void SetLast(double date, double close) {
    m_dLastDate = date;
    m_dLastClose = close;
  }
  const TradeKindRow& Row() const { return m_row; }

 protected:
  GraphMarkupTradeSet(const TradeKindRow& row, const wchar_t* name, GraphDSeries* series);
  // The price series: the first of the Y axis whose tag is the axis's ("OHLCv" read as "Price").
  GraphDSeries* FindPriceSeries() const;
  // The position boxes the pane's trade markups before this one drew in this paint.
  std::vector<CRect> EarlierSummaryBoxes() const;
  void Unselect(const Item* gone);
  int RegisterTrades();
  void PostRequest(const wchar_t* name, const Item& item, const char* banner);

  const TradeKindRow& m_row;
  QevmsgField m_nodeSet;
  std::wstring m_strName;
  ItemList m_trades;
  Item* m_pSelected = nullptr;
  double m_dLastDate = 0;
  double m_dLastClose = 0;
  Item m_summary;
  Zypc_str<hvx::kWText> m_strDataPath;
  Zypc_str<hvx::kWText> m_strWildcard;
  std::wstring m_strCache;
  MarkupTextSizes m_sizes;
};

extern template class GraphMarkupTradeSet<_STradeItem>;
extern template class GraphMarkupTradeSet<_SModelItem>;

class GraphMarkupFolio : public GraphMarkupTradeSet<_STradeItem> {
  DECLARE_ZYPEER_MAPS(GraphMarkupFolio, GraphMarkup)

 public:
  GraphMarkupFolio(const wchar_t* name, GraphDSeries* series);
  bool IsFolio() const override { return true; }
  int Register4WSFolioTrades() { return RegisterTrades(); }
  int On_WSFolioTrades(QevmsgField* record, std::uint64_t wParam, std::int64_t lParam);
  virtual int On_WSFolioTradeRegCatch(ZypeerMsg* msg);
  // The advice lines a returned registration gets, in order.
  std::vector<std::wstring> RegistrationAdvice() const;
};

class GraphLabelModels;

class GraphMarkupModels : public GraphMarkupTradeSet<_SModelItem> {
  DECLARE_ZYPEER_MAPS(GraphMarkupModels, GraphMarkup)

 public:
  GraphMarkupModels(const wchar_t* name, GraphDSeries* series);
  bool IsModel() const override { return true; }
  int ObjectEoD(int on) override { return GraphMarkup::ObjectEoD(on); }
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int Register4WSModelTrades() { return RegisterTrades(); }
  // Asks the pane to delete every trade held, one request per trade; the list is empty after.
  void CleanupTrades();
  GraphLabelModels* GetLabelModel() const;
  // A script's switches: 1 when the data path begins with the path (letter case ignored).
  virtual int PYCB_Markups(const wchar_t* path, std::uint32_t positions);
  int On_WSModelTrades(QevmsgField* record, std::uint64_t wParam, std::int64_t lParam);
  virtual int On_WSModelTradeRegCatch(ZypeerMsg* msg);
  virtual int On_WSModelTradeDeleteCatch(ZypeerMsg* msg);
  // The advice lines a returned registration gets, in order.
  std::vector<std::wstring> RegistrationAdvice() const;
};

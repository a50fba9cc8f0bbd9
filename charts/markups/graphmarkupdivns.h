// GraphMarkupDivns: the dividend payments of one portfolio account for the chart's stock, each a
// small callout beside the price bar of its payment date, coloured as a profit or a loss against
// the last close, plus a summary of all payments. It registers with the portfolio pane
// ("WSFolioDivnsReg", code 2839) and keeps one record per payment the pane sends, updated in place
// by its key; it never empties its list. GraphLabelDivns owns the three position switches and the
// cosmetics of the boxes.
// Threads: user-interface thread; On_WSFolioDivns swaps over to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/markups/graphlabeltrades.h"

// Position switches of the dividends label.
constexpr std::uint32_t kDivnBuy = 1;
constexpr std::uint32_t kDivnSell = 2;
constexpr std::uint32_t kDivnSummary = 4;

struct _SDivnItem {
  std::wstring accountId;
  std::wstring accountName;
  std::wstring key;
  std::wstring code;
  double date = 0;
  std::int32_t dateStatus = 0;  // 0 valid
  wchar_t type = 0;
  double unitPrice = 0;
  double value = 0;
  double quantity = 0;
  double brokerage = 0;
  double tax = 0;
  double totalValue = 0;
  std::wstring webRef;
  std::wstring description;
  std::wstring further;
  CRect box{0, 0, 0, 0};
  std::int32_t enabled = 1;
  std::int32_t drawn = 0;
  double profit = 0;
  double drawY = 0;
  double drawX = 0;
};

class GraphLabelDivns;

class GraphMarkupDivns : public GraphMarkup {
  DECLARE_ZYPEER_MAPS(GraphMarkupDivns, GraphMarkup)

 public:
  using ItemList = std::vector<std::unique_ptr<_SDivnItem>>;
  explicit GraphMarkupDivns(const wchar_t* name);
  ~GraphMarkupDivns() override;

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
  void* SelectItem(const CPoint& pt, int type) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  const std::wstring& GetSetName() const override { return m_strName; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_FromLabel(CZypropertiesWnd* pane,
                                                          CMFCPropertyGridProperty* group) override;
  void OnLabelContextRange(UINT command) override;
  void OnUpdateLabelContextRange(ChartCmdUI& ui) override;
  virtual void AppendOHLCv(double date, int unit, double open, double high, double low, double close, double volume);
  virtual int On_WSFolioDivnRegCatch(ZypeerMsg* msg);
  // The advice lines a returned registration gets, in order.
  std::vector<std::wstring> RegistrationAdvice() const;

  // --- own ---
  const std::wstring& SetDivnDataPath(const wchar_t* path);
  const std::wstring& SetStockCodeWildcard(const wchar_t* wildcard);
  std::wstring GetDivnDataPath() const { return m_strDataPath.Get(); }
  std::wstring GetStockCodeWildcard() const { return m_strWildcard.Get(); }
  int Register4WSFolioDivns();
  _SDivnItem* CreateItem(const wchar_t* key);
  int AppendItem(const wchar_t* key, const wchar_t* type, double date, std::uint32_t quantity, double totalValue,
                 const wchar_t* webRef, const wchar_t* description, const wchar_t* further);
  int RemoveItem(int flag, const wchar_t* wildcard);
  int On_WSFolioDivns(QevmsgField* record, std::uint64_t wParam, std::int64_t lParam);
  // Applies one notification record (already on the user-interface thread); null changes nothing.
  void ApplyRecord(QevmsgField* record);
  TradePage PageRows() const;

  GraphLabelDivns* Label() const;
  const ItemList& Items() const { return m_items; }
  _SDivnItem& Summary() { return m_summary; }
  _SDivnItem* GetSelected() const { return m_pSelected; }
  double LastClose() const { return m_dLastClose; }
  double LastDate() const { return m_dLastDate; }
  void SetLast(double date, double close) {
    m_dLastDate = date;
    m_dLastClose = close;
  }

 private:
  QevmsgField m_nodeSet;
  std::wstring m_strName;
  ItemList m_items;
  _SDivnItem* m_pSelected = nullptr;
  double m_dLastDate = 0;
  double m_dLastClose = 0;
  _SDivnItem m_summary;
  Zypc_str<hvx::kWText> m_strDataPath;
  Zypc_str<hvx::kWText> m_strWildcard;
  std::wstring m_strCache;
  MarkupTextSizes m_sizes;
};

class GraphLabelDivns : public GraphLabelMarkup {
 public:
  explicit GraphLabelDivns(GraphMarkupDivns* markup);

  void CreateGridProps(GraphObject* owner, QevmsgField& markupNode) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  void OnObjectCopy() override;
  // The legend line's pieces in drawing order.
  std::vector<TradeLegendPiece> LegendPieces() const;

  std::uint32_t GetPositions() const { return m_nPositions.Get(); }
  void SetPositions(std::uint32_t bits) { m_nPositions = bits; }
  LOGPEN GetPenBox() const { return m_penBox.Get(); }
  LOGFONTcrx GetFontBox() const { return m_fontBox.Get(); }
  LOGBRUSHcrx GetBrushProfit() const { return m_brushProfit.Get(); }
  LOGBRUSHcrx GetBrushLoss() const { return m_brushLoss.Get(); }

 private:
  Zypuint32 m_nPositions{3};
  Zypc_vBlob<LOGPEN> m_penBox;
  Zypc_vBlob<LOGFONTcrx> m_fontBox;
  Zypc_vBlob<LOGBRUSHcrx> m_brushProfit;
  Zypc_vBlob<LOGBRUSHcrx> m_brushLoss;
};

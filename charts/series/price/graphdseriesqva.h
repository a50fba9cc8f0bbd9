// GraphDSeriesQVA: the drawing surface and bookkeeping of a Python advisor on one chart: shade
// states per bar and type painted as translucent columns, tags and model trades drawn as
// callouts, and the trades' profit-and-loss statistics. GraphLabelQVA holds the per-unit shade
// masks and the cosmetics shared by every chart of a stack.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"

class GraphLabelQVA;

enum DrawStyleQVA_e : std::int32_t { DSQVA_SHADES = 1 };
// The enumerator values double as array indexes: QVAItem::shades and GraphLabelQVA::m_shade are
// both laid out in this order, so SBTYPE_Sell is element 2. Reordering the names would attach
// existing states and brushes to other types.
enum SBTYPE_e : int { SBTYPE_Bullish, SBTYPE_OBought, SBTYPE_Sell, SBTYPE_Bearish, SBTYPE_OSold, SBTYPE_Buy };
// Must equal the number of SBTYPE_e enumerators. It sizes the per-bar states and the brushes, so a
// seventh type added without raising it would index past the end of both arrays.
constexpr int kShadeTypes = 6;

// Adds one small signed state per shade type to the ordinary data set of a bar. The braces zero
// the array, so a new bar starts with all six states at 0.
struct QVAItem : GraphDSet {
  std::array<std::int8_t, kShadeTypes> shades{};
};

struct _GraphTagPYCB {
  std::int32_t nPUnits = 0;
  double date = 0.0;
  // Starts as an empty rectangle, which contains no point, so an item that has not been laid out
  // cannot match a position test against it.
  RECT rect{};
  std::int32_t drawn = 0;
  std::wstring url;
  std::wstring text;
  std::wstring message;
};

struct _ModelItemPYCB {
  std::wstring name;
  std::wstring code;
  std::int32_t nPUnits = 0;
  double date = 0.0;
  // The question mark stands for "not set yet" in both kind and state, which keeps a half-filled
  // item distinguishable from one with real codes.
  wchar_t kind = L'?';
  wchar_t state = L'?';
  double price = 0.0;
  double tradeValue = 0.0;
  double closedValue = 0.0;
  double quantity = 0.0;
  double consumed = 0.0;
  double costBasis = 0.0;
  double marketValue = 0.0;
  double lastClose = 0.0;
  std::wstring url;
  std::wstring description;
  std::wstring message;
  RECT rect{};
  std::int32_t drawn = 0;
  double profit = 0.0;
};

// Sums over model trades, kept twice by the series: once for open and once for closed trades. A
// default-constructed value is all zeros, so assigning one is enough to restart a summation.
struct SModelTotals {
  double quantity = 0.0;
  double tradeValue = 0.0;
  double closedValue = 0.0;
  double marketValue = 0.0;
  double profit = 0.0;
};

// Money as the pages write it: losses in brackets.
std::wstring QVA_MoneyText(double v);
std::wstring QVA_PercentText(double p);

class GraphDSeriesQVA : public GraphDSeries {
 public:
  GraphDSeriesQVA(const wchar_t* tag, DrawStyleQVA_e style);
  ~GraphDSeriesQVA() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int enable) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& ymin, double& ymax) override;
  // The unit is a character here, while the recalculation, shading, tag and trade methods take an
  // integer unit. The two forms are not interchangeable even though wchar_t converts silently to
  // int.
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  GraphPaneLabel* SelectLabel(const wchar_t* tag, int create) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  void* SelectItem(const CPoint& pt, int mode) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* name) override;

  // The label is passed in because the pens, fonts and brushes for the callouts are held there,
  // behind accessors such as TagPen() and ModelFont(), and not in the series.
  virtual void DoDrawPYCBtags(CDC* dc, plat::Graphics& gr, GraphLabelQVA* label);
  virtual void DoDrawModelItems(CDC* dc, plat::Graphics& gr, GraphLabelQVA* label);
  virtual int PYCB_ShadeBarUpdate(int unit, int offset, int type, int value);
  virtual int PYCB_ShadeBarSelect(int unit, int offset, int type);
  // Tags and trades are known to callers by a 64-bit handle: attaching returns one, and the
  // matching remove call takes it back. Tag handles go to PYCB_TagRemove, trade handles to
  // EA_RemoveModelTrade.
  virtual std::uint64_t PYCB_TagAttach(int unit, const wchar_t* text, const wchar_t* message);
  virtual std::int32_t PYCB_TagRemove(std::uint64_t handle);
  virtual std::uint64_t EA_AttachModelBuy(int unit, const wchar_t* name, const wchar_t* message, double amount);
  virtual std::uint64_t EA_ModelTradeSell(int unit, const wchar_t* name, const wchar_t* message,
                                          std::uint64_t handle);
  virtual std::int32_t EA_RemoveModelTrade(std::uint64_t handle);
  int PYCB_ShadeBarClear(int unit);
  int PYCB_ShadeBarMask(int unit, std::uint32_t mask);

  _GraphTagPYCB* SelectItem_EAtags(const CPoint& pt, int mode);
  _ModelItemPYCB* SelectItem_EAModelTrade(const CPoint& pt, int mode);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_PYCBtags(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_ModelTrade(CZypropertiesWnd* pane,
                                                           CMFCPropertyGridProperty* parent);
  void RecalcDSet_ModelT();

  GraphLabelQVA* GetLabel();
  // Gives out the live list. Code that erases the selected element through it must see that the
  // selection is dropped too, because m_pSelTag is a plain pointer into this list. The same holds
  // for ModelTrades() and m_pSelTrade.
  std::list<_GraphTagPYCB>& Tags() { return m_tags; }
  std::list<_ModelItemPYCB>& ModelTrades() { return m_trades; }
  const SModelTotals& OpenTotals() const { return m_open; }
  const SModelTotals& ClosedTotals() const { return m_closed; }
  _GraphTagPYCB* SelectedTag() const { return m_pSelTag; }
  _ModelItemPYCB* SelectedTrade() const { return m_pSelTrade; }

 private:
  bool ShadeTypeOk(int type, const wchar_t* module) const;
  bool InAdvisorWindow(double date) const;
  QevmsgField m_nodeQVA;
  std::list<_GraphTagPYCB> m_tags;
  // Null means nothing is selected. The pointer does not own the tag; it can stay valid while
  // other tags come and go because std::list never moves its elements.
  _GraphTagPYCB* m_pSelTag = nullptr;
  std::list<_ModelItemPYCB> m_trades;
  _ModelItemPYCB* m_pSelTrade = nullptr;
  SModelTotals m_open;
  SModelTotals m_closed;
};

// Per-unit shade masks (index by period unit; 1 yearly .. 5 daily).
struct QVAoptions {
  // Indexed directly by unit, so yearly is mask[1] and daily is mask[5], with no subtraction. An
  // index must stay below 8.
  std::uint32_t mask[8];
};

// Context commands of the label's menu (4059).
constexpr UINT ID_QVA_BULLISH = 33501;
// The ids 33510 to 33514 give five values, as many as there are units from yearly to daily. Six
// shade ids counted from 33501 would end at 33506, so the two groups do not meet.
constexpr UINT ID_QVA_YEAR = 33510;
constexpr UINT ID_QVA_DAY = 33514;

class GraphLabelQVA : public GraphLabel {
 public:
  explicit GraphLabelQVA(GraphDSeriesQVA* series);
  ~GraphLabelQVA() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeQVA; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // The menu depends neither on the window nor on the click position; it is built from the static
  // table alone.
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override {
    (void)window, (void)pt;
    return LoadMenu(ContextMenu());
  }
  void OnLabelContextRange(UINT command) override;
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  static std::span<const LabelMenuItem> ContextMenu();

  std::uint32_t GetMask(int unit) const;
  void SetMask(int unit, std::uint32_t mask);
  // The type is not checked: it must be 0 to 5, since a negative value turns into a huge index
  // after the cast. The brush is returned by value.
  LOGBRUSHcrx ShadeBrush(int type) const { return m_shade[static_cast<std::size_t>(type)].Get(); }
  LOGPEN TagPen() const { return m_penTag.Get(); }
  LOGFONTcrx TagFont() const { return m_fontTag.Get(); }
  LOGBRUSHcrx EntryBrush() const { return m_brushEntry.Get(); }
  LOGPEN ModelPen() const { return m_penModel.Get(); }
  LOGFONTcrx ModelFont() const { return m_fontModel.Get(); }
  std::wstring LegendText() const;

 private:
  // The unchecked cast relies on the constructor, which accepts only a GraphDSeriesQVA. A null
  // series stays null through the cast, so callers can test the result.
  GraphDSeriesQVA* Series() const { return static_cast<GraphDSeriesQVA*>(GetDSeries()); }
  int CurrentUnit() const;
  QevmsgField m_nodeQVA;
  Zypc_vBlob<QVAoptions> m_options;
  std::array<Zypc_vBlob<LOGBRUSHcrx>, kShadeTypes> m_shade;
  Zypc_vBlob<LOGPEN> m_penTag;
  Zypc_vBlob<LOGFONTcrx> m_fontTag;
  Zypc_vBlob<LOGBRUSHcrx> m_brushEntry;
  Zypc_vBlob<LOGBRUSHcrx> m_brushExit;
  Zypc_vBlob<LOGPEN> m_penModel;
  Zypc_vBlob<LOGFONTcrx> m_fontModel;
  Zypc_vBlob<LOGBRUSHcrx> m_brushModelBuy;
  Zypc_vBlob<LOGBRUSHcrx> m_brushModelSell;
};

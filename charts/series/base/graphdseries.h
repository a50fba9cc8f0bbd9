// GraphDSeries: the base of every data series a chart pane draws. It keeps the items of all five
// period units in one list, the ranges per unit, the recalculation chain, the lookups, the shared
// polyline batch, signal markers, split notes, the inspection legend box and the named values
// scripts read. SafeLegendDSeries holds the series whose legend box is on screen.
//
// Threads: user-interface thread only (the polyline batch is one per process).
// Units: every entry point that takes a period unit checks it (0 to 5, 0 = the current unit);
// an out-of-range unit changes nothing and answers the missing value.
#pragma once
#include <array>
#include <functional>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/model/graphformitems.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphobject.h"
#include "charts/series/base/seriesaxes.h"
#include "charts/series/base/seriescalc.h"
#include "uihelpers/coletime.h"
#include "uihelpers/gdihelpers.h"

class GraphForm;
class GraphAxis;
class GraphOHLCvsDSet;
class GraphOHLCvsCurs;
class GraphLabel;

// A buy or sell signal: where line A crosses line B between two bars.
struct _STradeSignal {
  std::int32_t nPUnits = 0;  // 0: any unit
  double date1 = 0.0;
  double valueA1 = 0.0;
  double valueA2 = 0.0;
  double date2 = 0.0;
  double valueB1 = 0.0;
  double valueB2 = 0.0;
};

using seriescalc::PrecisionInfo;

// Width and height of a legend box in pixels.
struct SLegendSize {
  int cx = 0;
  int cy = 0;
};

constexpr std::uint32_t SERIES_RECALC_DATA = 0x2;
constexpr std::uint32_t SINK_SERIES_RECALCULATED = 2846;
constexpr std::uint32_t SINK_SERIES_LASTBAR = 2834;
constexpr std::int32_t GDSET_NOINT = static_cast<std::int32_t>(0x80000000u);

class GraphDSeries : public GraphPaneSeries {
 public:
  GraphDSeries(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle, int signalsOffered);
  ~GraphDSeries() override;

  // --- GraphObject ---
  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void ClearEALocks() override;
  int RecalcLayout(DWORD mask, int recalcData) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int enable) override;

  // --- binding ---
  const std::wstring& GetTag() const override { return m_strTag; }
  // The properties pane shows the series' page under this; a new one makes the pane build the
  // page again (an advisor series does so for every tag or trade clicked).
  const GUID& GetIdentity() const { return m_identity; }
  void NewIdentity();
  void Attach2Form(GraphForm* form) override;
  GraphForm* GetGraphForm() const { return m_pForm; }
  // The series lists itself on the axes it maps through (each axis holds a reference).
  void SetMapAxisX(GraphAxis* axis) override { Relist(m_pAxisX, axis); }
  void SetMapAxisY(GraphAxis* axis) override { Relist(m_pAxisY, axis); }
  // The mapping the series draws and looks up through: one given here (not owned), else its two
  // axes once both are set; null when nothing maps.
  void SetAxisMap(SeriesAxes* axes) { m_pAxes = axes; }
  SeriesAxes* GetAxisMap() const;

  // --- AxisClient ---
  GraphAxis* GetMapAxisX() override { return m_pAxisX; }
  GraphAxis* GetMapAxisY() override { return m_pAxisY; }
  double ValueXmin() override { return m_dXmin; }
  double ValueXmax() override { return m_dXmax; }
  double ValueYmin(int unit) override;
  double ValueYmax(int unit) override;
  double VPortYmin() override { return m_dVPortYmin; }
  double VPortYmax() override { return m_dVPortYmax; }
  int GetDSetprecision() override;
  GraphObject* GetGraphForm() override;
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) override;
  GraphOHLCvsDSet* AttachOHLCvsDSet_Old(GraphOHLCvsDSet* set) override;
  GraphOHLCvsDSet* GetOHLCvsDSet() const { return m_pDSet; }

  // --- virtual operations of every series ---
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd* pane,
                                                                   CMFCPropertyGridProperty* parent);
  virtual int RecalcDSet();
  virtual void RecalcDSetPUnits(int unit);
  // Whether the units' passes write the items' dates or values (an indicator's do). A series
  // whose passes leave them as appended says no: copies of its dates and values (a fitted
  // curve's) then outlive a recalculation, and a new bar costs them the new items alone.
  virtual bool PassesWriteValues() const { return true; }
  // Whether a scanner's series may leave a unit's pass until that unit is read (a script's read
  // of it, a change to it): a series whose passes read nothing of other units' results says yes.
  // The shown unit's pass always runs with the others'.
  virtual bool UnitPassesOnRead() const { return false; }
  // Runs the unit's pass when it was left for a read.
  void EnsureUnitPass(int unit);
  virtual void RecalcDSet_Signals(int unit);
  virtual int RecalcDSet_Summary() { return 0; }
  virtual void SummariseLimitsX(double dateFrom, double dateTo, double& yMin, double& yMax);
  virtual double Preworld2WorldX(double v) { return v; }
  virtual double World2PreworldX(double v) { return v; }
  virtual double Preworld2WorldY(double v) { return v; }
  virtual double World2PreworldY(double v) { return v; }
  virtual void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                           double volume);
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t index) override;
  virtual void AppendIntoOHLCv(GraphDSeries* target) { (void)target; }
  virtual void AppendIntoOHLCvs(GraphDSeries* target) { (void)target; }
  virtual GraphPaneLabel* SelectLabel(const wchar_t* tag, int create);
  virtual void DoDraw_Signals(CDC* dc, plat::Graphics& gr);
  void DoDrawSplits(CDC* dc, plat::Graphics& gr, const LOGPENcrx& pen, const LOGFONTcrx& font, DWORD flags);
  // Stored split font: precision and quality are written only when they differ.
  void DoDrawSplits(CDC* dc, plat::Graphics& gr, LOGPENcrx& pen, LOGFONTcrx& font, DWORD flags) override;
  virtual CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode);
  virtual wxMenu* DoContextMenu(wxWindow* wnd, const CPoint& pt) { (void)wnd, (void)pt; return nullptr; }
  virtual void UndoLegend(CDC* dc);
  // Forgets the legend's saved pixels without putting them back: the buffer under it is drawn anew.
  void DropLegend();
  virtual CPoint AllocLegend(CDC* dc, CPoint pt, const SLegendSize& size);
  // The inspection box: one text a line (an empty one keeps a line's height), in a box fitted to
  // them or of the given size, placed by AllocLegend about pt. Answers the box's centre.
  // inset: the box is twice this wider and higher than the lines, which start this far in.
  CPoint DrawLegendLines(CDC* dc, CPoint pt, const std::vector<std::wstring>& lines, const SLegendSize* size,
                         int inset = 3);
  // A change line of ChangeLegendLines: "caption value", or as a script reads it through verb.
  struct LegendChange {
    const wchar_t* caption;
    const wchar_t* verb;
    double value;
  };
  // The inspection lines of a price-change series (momentum structure, price bars) at item it
  // (null: none) and client y: the title, the change lines, the bar age and the date; the script
  // form (mode 11) gives each value as GetValue_d or GetValue_i reads it.
  std::vector<std::wstring> ChangeLegendLines(int mode, const wchar_t* title, const wchar_t* scriptTitle,
                                              std::initializer_list<LegendChange> changes, const GraphDSet* it,
                                              bool hasAge, std::int32_t age, int y);
  virtual void CDCp_SetClip(CDC* dc, int whole);
  virtual void GDIp_SetClip(plat::Graphics& gr);
  virtual std::int32_t SetDrawStyle(std::int32_t style);
  virtual std::int32_t SetCalcType(std::int32_t type);
  virtual std::wstring GetDrawType_s(std::int32_t style) { (void)style; return m_strType; }
  virtual std::wstring GetCalcType_s(std::int32_t type) { (void)type; return m_strType; }
  void* SelectItem(const CPoint& pt, int flag) override { (void)pt, (void)flag; return nullptr; }
  virtual int GetBuySignals() const { return m_bBuySignals.Get(); }
  virtual int SetBuySignals(int on);
  virtual int GetSellSignals() const { return m_bSellSignals.Get(); }
  virtual int SetSellSignals(int on);
  virtual double GetValue_d(const wchar_t* name, int unit, int offset);
  // GetValue_d's price values of a record already selected (so that a series that reads its own
  // values first selects the record once).
  double PriceValueOf(const GraphDSet* it, const wchar_t* name, int unit, int offset) const;
  virtual std::int32_t GetValue_i(const wchar_t* name, int unit, int offset);
  virtual std::int64_t GetObject(const wchar_t* name, int unit, std::int64_t handle, const wchar_t* verb) {
    (void)name, (void)unit, (void)handle, (void)verb;
    return 0;
  }
  virtual double GetParam_d(const wchar_t* name);
  virtual std::int32_t GetParam_i(const wchar_t* name);
  virtual std::int32_t SetParam_i(const wchar_t* name, std::int32_t value);
  virtual double SetParam_d(const wchar_t* name, double value);
  virtual std::int32_t SetConfig_i(const wchar_t* name, std::int32_t value);
  virtual std::int32_t DeclPGvar_b(const wchar_t* name, const wchar_t* text, std::int32_t value);
  virtual std::uint32_t SetEALocks(std::uint32_t set, std::uint32_t clear);
  void SetPUnits(EPUnits unit) override { SetPUnits(static_cast<int>(unit)); }
  virtual int SetPUnits(int unit);
  virtual SLegendSize GetLegendSize() const { return {}; }
  int GetCount_() const override { return static_cast<int>(m_items.GetCount()); }
  virtual const std::wstring& GetDSeriesType() const { return m_strType; }
  virtual GraphDSet* Client2DSetItem(int deviceX);
  virtual double Date2DSetItem(int unit, double date, const wchar_t* text, int flag) {
    (void)unit, (void)date, (void)text, (void)flag;
    return 0.0;
  }
  virtual GraphDSet* Date2DSetItem(double date);
  virtual int World2devX(double date);
  virtual double GetLastValue(const wchar_t* name);
  virtual double GetDSetValue(const GraphDSet* item, const wchar_t* name);
  virtual double MapDate2value(double date, const wchar_t* name) { (void)date, (void)name; return GDSET_MISSING; }
  virtual int isOHLCvDSet() const { return 0; }
  virtual int isPFigureDataSet() const { return 0; }
  virtual int isValidItem(const wchar_t* name);
  virtual void OnDSeriesContextRange(UINT command) { (void)command; }

  // --- ranges and units ---
  int PeriodUnits() const { return m_nPUnits; }
  double CurrentYmin() const { return m_dYmin; }
  double CurrentYmax() const { return m_dYmax; }
  std::int32_t GetDSetprecision(int unit) const;
  PrecisionInfo RecalcDSet_Precision(int unit) const;
  int DaysinWeek() const { return GetAxisMap() ? GetAxisMap()->DaysinWeek() : 0; }
  int IsOverlay() const { return m_bOverlay; }
  int SetasOverlay(int on) { return m_bOverlay = on; }
  int IsStandalone() const;

  // --- items ---
  const GraphDSetList& GetGraphDSet() const { return m_items; }
  // For a writer that changed items in place (through GetGraphDSetVector, CA_SelectDSet, ...):
  // copies of the items kept elsewhere are then read again, from the list place `from` on when
  // the writer left every item before it alone.
  void NoteItemsChanged(std::size_t from = 0) { m_items.MarkChanged(from); }
  bool isEmpty() const { return m_items.IsEmpty(); }
  // Deletes every item of every unit; the date limits become missing.
  void DeleteAllItems() override;
  int GetBarCount(int unit) const;
  GraphDSet* GetLastDSet() const;
  void GetGraphDSetVector(int unit, std::vector<GraphDSet*>& out) const;
  double Client2valueX(int x) const { return GetAxisMap() ? GetAxisMap()->Dev2ValueX(x) : GDSET_MISSING; }
  double Client2valueY(int y) const { return GetAxisMap() ? GetAxisMap()->Dev2ValueY(y) : GDSET_MISSING; }

  // --- bar geometry ---
  std::uint32_t& BarSize() { return m_nBarSize; }
  std::uint32_t BarSize() const { return m_nBarSize; }
  std::uint32_t& BarGap() { return m_nBarGap; }
  std::uint32_t BarGap() const { return m_nBarGap; }
  std::uint32_t BarCenterOS() const { return (m_nBarSize + 1 + m_nBarGap) / 2; }

  // --- polyline batch shared by every series ---
  static constexpr std::uint32_t kLineBatch = 2024;
  static int DoDrawLineReset();
  static std::uint32_t DoDrawLine(plat::Graphics& gr, const plat::GpPen& pen, int x, int y);
  static int DoDrawLineFlush(plat::Graphics& gr, const plat::GpPen& pen, int reset);
  CRect GDIp_GetClip() const;
  int ReplayDiscontinueCheck(const GraphDSet* item) const {
    return m_bReplayCursor && item->x > m_dReplayDate ? 1 : 0;
  }

  // --- settings ---
  std::int32_t GetDrawStyle() const { return m_nDrawStyle.Get(); }
  std::int32_t GetCalcType() const { return m_nCalcType.Get(); }
  std::int32_t GetSignalRadius() const { return m_nSignalRadius.Get(); }
  const std::wstring& GetPeriodUnits_s() const;
  LOGFONTcrx GetLegendFontRecord() const { return m_fontLegend.Get(); }
  int SignalsOffered() const { return m_bSignalsOffered; }
  std::vector<_STradeSignal>& BuySignalList() { return m_buySignals; }
  std::vector<_STradeSignal>& SellSignalList() { return m_sellSignals; }
  const CBitmapExt* LegendBackground() const { return m_pLegendBkg.get(); }
  double GetLimitEAFrom() const { return m_dEAFrom; }
  double GetLimitEATo() const { return m_dEATo; }

  // --- scripts and replay ---
  GraphDSet* CA_SelectDSet(int unit, int offset);
  double GetValue_dt(const wchar_t* name, int unit, int offset);
  GraphOHLCvsCurs* GetOHLCvsCurs();
  double PYCB_Rewind(EPUnits unit) override;
  double PYCB_FastForward(EPUnits unit) override;
  int PYCB_Step(EPUnits unit, int count) override;
  double PYCB_SetCursorPos(double date, EPUnits unit) override;
  double PYCB_GetCursorPos();
  void SetReplayCursor(int on, double date) override {
    m_bReplayCursor = on;
    m_dReplayDate = date;
  }
  int GetReplayCursor() const { return m_bReplayCursor; }
  double GetReplayDate() const { return m_dReplayDate; }
  void SetLimitEA(double from, double to) override;
  QevmsgField& r_DSeriesProps() { return m_nodeSeries; }

 protected:
  GUID m_identity{};
  // Items in list order of one unit (checked), for the passes and kernels.
  template <typename Fn>
  void ForEachOfUnit(int unit, Fn&& fn) const {
    for (std::size_t i = 0; i < m_items.GetCount(); ++i)
      if (m_items[i]->nPUnits == unit) fn(m_items[i]);
  }
  // Appends an item and moves the last date up to it (and, with lowerFirst, the first date down).
  void AddItem(std::unique_ptr<GraphDSet> item, bool lowerFirst = false);
  void NoteItemDate(double date, bool first, bool lowerFirst);
  // The same for a new item made in the list's blocks (no heap object per item) and filled by
  // `fill`, which must not throw.
  template <typename Item, typename Fill>
  Item* AppendItem(Fill&& fill, bool lowerFirst = false) {
    const bool first = m_items.IsEmpty();
    Item* it = m_items.Emplace<Item>();
    fill(*it);
    NoteItemDate(it->date, first, lowerFirst);
    return it;
  }
  // A bar item's date (also its x), prices and volume, drawn nowhere yet; value and unit are the
  // caller's.
  static void SetBar(GraphDSet& it, double date, double open, double high, double low, double close, double volume) {
    it.x = it.date = date;
    it.open = open;
    it.high = high;
    it.low = low;
    it.close = close;
    it.volume = volume;
    it.xDevice = -1;
  }
  template <typename Item>
  static std::unique_ptr<Item> NewBarItem(double date, double open, double high, double low, double close,
                                          double volume) {
    auto it = std::make_unique<Item>();
    SetBar(*it, date, open, high, low, close, volume);
    return it;
  }
  // The bar item of the price and index series: the close as its value, the short figures, its
  // list index when withIndex, the unit of its letter (else the low byte of its number).
  template <typename Item>
  Item* AppendPriceItem(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                        double shorts, std::int32_t shortsPoT, bool withIndex) {
    const auto index = static_cast<std::uint32_t>(m_items.GetCount());
    return AppendItem<Item>([&](Item& it) {
      SetBar(it, date, open, high, low, close, volume);
      it.value = close;
      it.shorts = shorts;
      it.ShortsPoT = shortsPoT;
      if (withIndex) it.index = index;
      const int fromLetter = PUnitsFromLetter(unit);
      it.nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
    });
  }
  // Hands every item to target as a bar (AppendOHLCvs with Item's short figures when withShorts,
  // else AppendOHLCv), then this series' unit, and marks target's data for recalculation.
  template <typename Item>
  void AppendBarsInto(GraphDSeries* target, bool withShorts) const {
    if (!target) return;
    for (std::size_t i = 0; i < m_items.GetCount(); ++i) {
      const auto* it = static_cast<const Item*>(m_items[i]);
      const auto unit = static_cast<wchar_t>(it->nPUnits);
      if (withShorts)
        target->AppendOHLCvs(it->date, unit, it->open, it->high, it->low, it->close, it->volume, it->shorts,
                             it->ShortsPoT);
      else
        target->AppendOHLCv(it->date, unit, it->open, it->high, it->low, it->close, it->volume);
    }
    target->SetPUnits(m_nPUnits);
    target->SetRecalcMask(SERIES_RECALC_DATA, 0);
  }
  void SetUnitRange(int unit, double low, double high);
  void SetUnitPrecision(int unit, std::int32_t decimals);
  // The view limits of the date axis: false when there is no axis map.
  bool VisibleDates(double& from, double& to) const;
  // The date lies outside both present view limits (bounds included).
  static bool OutsideView(double date, double from, double to) {
    return !seriescalc::IsMissing(from) && !seriescalc::IsMissing(to) && (date < from || date > to);
  }
  // Makes the series' label (tag) and hands it to the form; `make` builds it.
  template <typename MakeLabel>
  GraphPaneLabel* EnsureLabel(const wchar_t* tag, MakeLabel&& make);
  // Hands a label to the form, which takes its own reference. Null without a form.
  GraphPaneLabel* FormAttachLabel(GraphPaneLabel* label);
  void ForEachOwnLabel(const std::function<void(GraphPaneLabel*)>& fn);
  // The pane's plot area, its whole rectangle (the series' own without a pane) and its data set.
  CRect FormPlotRect() const;
  CRect FormObjectRect() const;
  GraphOHLCvsDSet* FormDSet() const;
  GraphObject* FormObject() const;
  std::uint32_t EnsureStackSink();
  void Relist(GraphAxis*& held, GraphAxis* axis);

  std::wstring m_strType;
  GraphDSetList m_items;
  std::vector<_STradeSignal> m_buySignals;
  std::vector<_STradeSignal> m_sellSignals;
  GraphForm* m_pForm = nullptr;
  GraphOHLCvsDSet* m_pDSet = nullptr;
  int m_nPUnits = 0;

 private:
  std::wstring m_strTag;
  GraphOHLCvsCurs* m_pCurs = nullptr;
  QevmsgField m_nodeSeries;
  int m_bSignalsOffered = 0;
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  SeriesAxes* m_pAxes = nullptr;
  int m_bSummarising = 0;
  double m_dVisFrom = GDSET_MISSING;
  double m_dVisTo = GDSET_MISSING;
  double m_dVPortYmin = GDSET_MISSING;
  double m_dVPortYmax = GDSET_MISSING;
  double m_dXmin = GDSET_MISSING;
  double m_dXmax = GDSET_MISSING;
  double m_dYmin = GDSET_MISSING;
  double m_dYmax = GDSET_MISSING;
  std::array<double, 6> m_dUnitMin{GDSET_MISSING, 0, 0, 0, 0, 0};
  std::array<double, 6> m_dUnitMax{GDSET_MISSING, 0, 0, 0, 0, 0};
  std::uint32_t m_unitsLeft = 0;  // a bit per unit whose pass waits for a read
  Zypint32 m_nDrawStyle;
  Zypint32 m_nCalcType;
  ZYPBOOL m_bBuySignals{0};
  Zypc_vBlob<LOGPEN> m_penBuy;
  ZYPBOOL m_bSellSignals{0};
  Zypc_vBlob<LOGPEN> m_penSell;
  Zypint32 m_nSignalRadius{8};
  std::unique_ptr<CBitmapExt> m_pLegendBkg;
  plat::FontHandle m_legendFont;
  Zypc_vBlob<LOGFONTcrx> m_fontLegend;
  std::uint32_t m_nBarSize = 6;
  std::uint32_t m_nBarGap = 1;
  int m_bReplayCursor = 0;
  int m_bOverlay = 0;
  double m_dReplayDate = 0.0;
  double m_dEAFrom = 0.0;
  double m_dEATo = 0.0;
  std::array<std::int32_t, 6> m_nPrecision{2, 2, 2, 2, 2, 2};
  std::unique_ptr<SeriesAxes> m_pAxisPair;
};

template <typename MakeLabel>
GraphPaneLabel* GraphDSeries::EnsureLabel(const wchar_t* tag, MakeLabel&& make) {
  if (!m_pForm) return nullptr;
  if (GraphPaneLabel* l = SelectLabel(tag, 0)) return l;
  GraphPaneLabel* made = make();
  GraphPaneLabel* held = FormAttachLabel(made);
  made->Release();  // the form holds its own
  return held;
}

// Holds the series whose legend box is on screen, with a reference.
class SafeLegendDSeries {
 public:
  SafeLegendDSeries() = default;
  SafeLegendDSeries(const SafeLegendDSeries&) = delete;
  SafeLegendDSeries& operator=(const SafeLegendDSeries&) = delete;
  ~SafeLegendDSeries() { *this = nullptr; }
  SafeLegendDSeries& operator=(GraphDSeries* series);
  operator GraphDSeries*() const { return m_pSeries; }
  GraphDSeries* operator->() const { return m_pSeries; }

 private:
  GraphDSeries* m_pSeries = nullptr;
};

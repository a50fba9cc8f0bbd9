// ChartOHLCCtrl: the price pane at the top of every price tab. Its form shows the stock's candles
// against a period axis and a logarithmic price axis (with a hidden volume axis), the shades, the
// tool and curve containers and the markups; on top it carries the price overlays, the pattern
// detectors and two moving-average managers. Which overlays are on is kept as flags in the pane's
// own node, so a pane made again from a saved tree turns the same overlays back on.
// Threads: user-interface thread only; property edits are moved there first.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "charts/controls/chartctrl.h"
#include "charts/controls/chartxmannnmgr.h"

class GraphDSeries;

namespace ohlccmd {
constexpr UINT kBollinger = 32830;
constexpr UINT kChandelierShort = 32944;
constexpr UINT kChandelierLong = 32945;
constexpr UINT kDropOverlay = 32948;
constexpr UINT kRainbow = 33037;
constexpr UINT kMMA = 33043;
constexpr UINT kZigZag = 33055;
constexpr UINT kPBV = 33062;
constexpr UINT kKeltner = 33077;
constexpr UINT kKaufman = 33082;
constexpr UINT kDonchian = 33089;
constexpr UINT kSAR = 33101;
constexpr UINT kTDemark = 33105;
constexpr UINT kIchimoku = 33121;
constexpr UINT kTDMA_A = 33230, kTDMA_B = 33231, kTDMA_C = 33232, kTDMA_EoD = 33233;
constexpr UINT kSMAEoD = 33298;
constexpr UINT kEMAEoD = 33400;
constexpr UINT kEhlersMAMA = 33605;
constexpr UINT kHarmonicsA = 33655, kHarmonicsB = 33656, kHarmonicsC = 33657;
constexpr UINT kReversalsA = 33791, kReversalsB = 33792, kReversalsC = 33793;
constexpr UINT kPBS = 33914;
constexpr UINT kPivotStandard = 33921, kPivotFibo = 33922, kPivotDemark = 33923;
constexpr UINT kVolume = 33950;
constexpr UINT kPriceProperties = 32815;
constexpr UINT kMAnnnLabelProperties = 32798;
constexpr UINT kLabelPopupProperties = 32797;
constexpr UINT kLabelInspect = 32801;
}  // namespace ohlccmd

// What a right click chose (the object menus of tools, markups, series and axes are their own).
enum class OHLCMenu { None, DTool, PriceLabel, LabelOwn, MarkupLabel, OverlayLabel, HTool, DCurve, Markup, Series, Chart, Axis };

class ChartOHLCCtrl : public ChartCtrl {
  DECLARE_ZYPEER_MAPS(ChartOHLCCtrl, ChartCtrl)
 public:
  explicit ChartOHLCCtrl(const wchar_t* windowName);
  ~ChartOHLCCtrl() override;

  // Window (none when scanning or without a parent), form, axes, price series, containers,
  // markups; then the overlays whose stored flags are on are turned on again through queued
  // commands. Returns 1.
  int Create(long style, const RECT& rect, wxWindow* parent, int id);
  using ChartCtrl::Create;
  // Queues the commands of the overlays whose flags are on (clearing each flag first).
  void Create_SyncOverlays();

  // --- properties ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  QevmsgField& r_GridProps() override { return priceChartProps; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // The page as data: the web-references group, then the stack's groups.
  ChartPage PagePrice();
  void OnPriceChartsProperties();
  int On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l);
  const GUID& PricePropsGuid() const { return pricePropsGuid; }
  // The combo tag of the page last shown ("OHLCvs Chart"); empty after the pane was emptied.
  const std::wstring& ShownPage() const { return m_shownPage; }

  // --- period and zoom ---
  int SetZoomPeriod(double from, double to) override;
  std::uint32_t& SetPUnits(std::uint32_t unit) override;

  // --- scripts ---
  GraphDSeries* CreateEASeries(const wchar_t* name) override;
  GraphDSeries* PYCB_CreateDSeriesSMA(const wchar_t* name) { return PYCB_CreateDSeriesMA(1, name); }
  GraphDSeries* PYCB_CreateDSeriesEMA(const wchar_t* name) { return PYCB_CreateDSeriesMA(2, name); }

  // --- menus and commands ---
  ChartMenu ChartAreaMenu() override;
  // The pop-up of the price label (priceLabel) or of an overlay's label without a menu of its own.
  static ChartMenu LabelMenu(bool priceLabel);
  void BuildCommandTable(ChartCommandTable& table) override;
  // The menu of a right click at the client point (keyboard: nothing); the model is filled for
  // the pane's own pop-ups (chart area, price label, overlay label, markup label).
  OHLCMenu ContextMenuAt(CPoint client, bool keyboard, ChartMenu& menu);
  // The popup of the tool or curve under the last click for that kind of menu; null when none.
  ChartMenu* ItemPopup(OHLCMenu kind) const;
  void OnContextMenuAt(CPoint screen, bool keyboard);
  void OnLButtonUpAt(std::uint32_t flags, CPoint pt) override;
  void OnLabelInspect();

  // --- overlay commands ---
  void OnSMAnnnEoD() { OnMAnnnEoD(1); }
  void OnEMAnnnEoD() { OnMAnnnEoD(2); }
  void OnOverlayChartsMAnnnMgr(UINT id);
  void OnDropOverlay();
  ChartxMAnnnMgr* SmaMgr() const { return smaMgr; }
  ChartxMAnnnMgr* EmaMgr() const { return emaMgr; }
  GraphDSeries* PriceSeries() const;
  GraphDSeries* Series(const wchar_t* tag) const;

  // --- flags, bound to the stored items ---
  Zypint32 bollingerBandsFlag{0}, chandelierExitFlags{0}, ichimokuCloudFlag{0}, kaufmanFlag{0}, ehlersMAMAFlag{0},
      keltnerFlag{0}, parabolicSARFlag{0}, pivotsFlags{0}, pbvFlag{0}, pbsFlag{0}, donchianFlag{0}, zigZagFlag{0},
      rainbowFlag{0}, smaMgrFlag{1}, emaMgrFlag{1}, reversalsFlags{0}, harmonicsFlags{0}, mmaFlag{0}, volumeFlag{0},
      tdemarkFlag{0}, tdmaFlags{0};

 protected:
  // Whether restoring and script commands go through the window's queue; a pane without a
  // window carries them out at once.
  virtual bool HasWindow() const;
  // Carries out or queues one command.
  void PostCommand(UINT id);

 private:
  using Maker = std::function<GraphDSeries*()>;
  GraphDSeries* AddOverlay(GraphDSeries* made);
  void ToggleSwitch(Zypint32& flag, const wchar_t* tag, const Maker& make, bool late);
  void OnChandelierExit(UINT id);
  void OnPivotPoints(UINT id);
  void OnDetector(UINT id, bool harmonics);
  void OnTDemarkAverages(UINT id);
  // The DeMark averages shown now (bits 0x2, 0x4, 0x8 for A, B, C).
  std::int32_t ShownTDemarkAverages() const;
  void OnTDemarkAveragesAll();
  void OnVolume();
  void OnMAnnnEoD(int kind);
  GraphDSeries* PYCB_CreateDSeriesMA(int kind, const wchar_t* name);
  void UpdateSwitch(ChartCmdUI& ui, const Zypint32& flag, const wchar_t* tag);
  void ClearPane();
  void DeclareRefURLs();

  // The DeMark averages the popup's "TDMA" entry hid last, shown again by its next pick.
  std::int32_t tdmaHidden = 0;
  QevmsgField priceChartProps;
  QevmsgField smaMgrProps;
  QevmsgField emaMgrProps;
  GUID pricePropsGuid;
  ChartxMAnnnMgr* smaMgr = nullptr;
  ChartxMAnnnMgr* emaMgr = nullptr;
  std::wstring m_shownPage;
};

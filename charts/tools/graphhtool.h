// GraphHTool: what the harmonic X-A-B-C-D tools share. The settings live under "HTool" in the
// tool's stored item, with the five points in "XABCDView"; the tool is bound by tag to two axes
// and one series of its form; it decides whether it is drawn, keeps the pixels under a dragged
// tool, labels points, links and ratio levels, carries the popup of menu 4071 (units, kind, copy,
// paste) and the script text. The concrete tools (graphhtools.h) lay out, snap and draw.
// Threads: user-interface thread only.
#pragma once
#include <cfloat>
#include <functional>
#include <memory>
#include <string>

#include "charts/model/chartcommands.h"
#include "charts/model/graphformitems.h"
#include "charts/tools/dtoolkit.h"
#include "charts/tools/toolbinding.h"
#include "charts/series/patterns/htoolalgo.h"
#include "halvex/holders.h"

class GraphDSeries;
class GraphForm;
class CBitmapExt;

// The five points. The leading word holds the record's size (88) and layout version (30101).
struct _Bullxabcd {
  std::int32_t size;
  std::int32_t version;
  double Xdate, Xprice;
  double Adate, Aprice;
  double Bdate, Bprice;
  double Cdate, Cprice;
  double Ddate, Dprice;
};
static_assert(sizeof(_Bullxabcd) == 88);

namespace htool {
constexpr double kNone = -DBL_MAX;
constexpr int kHitTol = 5;
// Menu 4071's commands.
constexpr UINT kCmdTitle = 33146;
constexpr UINT kCmdYearly = 33630;
constexpr UINT kCmdDaily = 33634;
constexpr UINT kCmdGartley = 33638;
constexpr UINT kCmdHaS = 33646;
constexpr UINT kCmdRangeLast = 33649;
constexpr UINT kCmdEditLimits = 33650;
constexpr UINT kCmdEditBat = 33651;
constexpr UINT kCmdProperties = 33652;
constexpr UINT kCmdDelete = 33653;
constexpr UINT kCmdCopy = 33182;
constexpr UINT kCmdPaste = 33183;
constexpr UINT kCmdFlip = 33214;
// Layout mask asked of the chart object after a kind change.
constexpr DWORD kLayoutKind = 0x10000000;
// The recalculation bit of the tools.
constexpr DWORD kRecalcBit = 0x20;

// Menu 4071: "Harmonic Tools(0)" and the seven popups.
const ChartMenu& HarmonicToolsMenu();
// The popup at a position (1..7); null for 0 or beyond.
const ChartMenu* HarmonicToolsPopup(int index);

// Where a tool posts a command to its pane; tests replace it (empty restores the window post).
void SetCommandPoster(std::function<void(GraphObject*, UINT)> poster);
}  // namespace htool

class GraphHTool : public toolbind::MovedTool<GraphPaneHTool, 26> {
 public:
  GraphHTool(const wchar_t* htoolsTag, const wchar_t* tag);
  ~GraphHTool() override;

  // --- binding ---
  const std::wstring& GetHToolsTag() const override { return m_htoolsTag; }
  const std::wstring& GetHarmonicType() const { return m_type; }
  void Attach2Form(GraphForm* form) override;
  EPUnits& PeriodUnits() { return m_eItemUnits; }
  int IsEditEoD() const { return m_bItemEdit; }
  int IsVisibleTool() const { return m_bDrawn; }
  int IsAttached() const { return m_nodeHTool.IsField() ? 1 : 0; }
  int IsVisibleDragDrop() const { return !IsAttached() && IsFocusEoD(); }
  unsigned BarSize() const { return m_barSize; }
  unsigned BarGap() const { return m_barGap; }
  void SetReplayCursor(int flag, double date) { m_replayFlag = flag, m_replayDate = date; }

  // --- kind ---
  int GetDrawStyle() const { return m_kind.Get(); }
  // A new kind: the tool recalculates, its page is rebuilt and the chart lays out again.
  virtual int SetDrawStyle(int kind);
  // The kind of a new tool, set before it is placed (no page, no layout).
  virtual void StartKind(int kind) { m_kind = kind; }

  // --- stored keys ---
  LOGPEN PenXABCD() const { return m_penXABCD.Get(); }
  LOGPEN PenEdit() const { return m_penEdit.Get(); }
  LOGPEN PenXLinks() const { return m_penXLinks.Get(); }
  LOGFONTcrx FontXABCD() const { return m_fontXABCD.Get(); }
  LOGFONTcrx FontXLinks() const { return m_fontXLinks.Get(); }
  LOGBRUSHcrx BrushFill() const { return m_brushFill.Get(); }
  _Bullxabcd Points() const { return m_points.Get(); }
  _Bullxabcd* r_Points() { return m_points.r_data(); }
  const _ALGOxabcd& RatioTable() const { return m_algo; }

  // --- property tree ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& node, int flag) override;
  int UpdateGridProps(const QevmsgField& node, DWORD mask) override;
  // The "HTool" node.
  QevmsgField& r_Props() override { return m_nodeHTool; }
  // The tool's stored cosmetics: their page, declaration, edits and pastes.
  dtool::Props Properties();
  // One key of the "HTool" node; throws a Zypevent* for a missing key or a type mismatch.
  virtual void UpdateGridProp(const wchar_t* key, const QevmsgData& value);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    (void)pane, (void)parent;
    return nullptr;
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd(pane, parent);
  }
  std::wstring PythonSerialise() override;

  // --- recalculation ---
  virtual int RecalcDSet() { return 0; }
  virtual void RecalcProperties() {}
  int RecalcLayout(DWORD mask, int flag) override;
  int DoRecalcMask(DWORD mask) override;
  virtual void SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax);
  double ValueXmin() override { return m_valueXmin; }
  double ValueXmax() override { return m_valueXmax; }
  double ValueYmin(int) override { return m_valueYmin; }
  double ValueYmax(int) override { return m_valueYmax; }

  // --- drawing ---
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual void DoDraw_Limits(CDC* dc, plat::Graphics& gr) { (void)dc, (void)gr; }
  void DoDraw_Save(CDC* dc, plat::Graphics& gr, const RECT* rect) override;
  void DoDraw_Undo(CDC* dc) override;
  void CDCp_SetClip(CDC* dc);
  void GDIp_SetClip(plat::Graphics& gr);
  // A point label centred on x: hanging below y for a negative offset, standing on y for a
  // positive one, its top at y for 0.
  void DoDraw_XABCD(plat::Graphics& gr, dtool::TextLayout& layout, const LOGFONTcrx& font, const std::wstring& text,
                    int x, int y, int offset);
  // A link label centred on the link's midpoint.
  void DoDraw_XLinkLabel(plat::Graphics& gr, dtool::TextLayout& layout, const LOGFONTcrx& font,
                         const std::wstring& text, const CPoint& from, const CPoint& to);
  // The ratio levels of B's, C's or D's group: a framed label standing on each level at x and a
  // line under it; any other letter draws nothing.
  void DoDraw_XLinkFibis(plat::Graphics& gr, const LOGFONTcrx& font, const plat::GpPen& pen, char letter, int x);
  bool HasSavedBackground() const;

  // --- editing ---
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int DoItemEdit(int on) override;
  int DoItemEscape() override;

  // --- menu, clipboard, scripts ---
  // The tool's popup of menu 4071 (the base has none).
  virtual const ChartMenu* DoContextMenu() { return htool::HarmonicToolsPopup(0); }
  const ChartMenu* ContextPopup() override { return DoContextMenu(); }
  void OnItemContextRange(UINT id) override { OnHToolContextRange(id); }
  void OnUpdateItemContextRange(ChartCmdUI& ui) override { OnUpdateHToolContextRange(ui); }
  virtual void OnHToolContextRange(UINT id);
  virtual void OnUpdateHToolContextRange(ChartCmdUI& ui);
  virtual int IsBullish() { return 0; }
  virtual int IsBearish() { return 0; }
  // The base's paste under the wait cursor.
  void OnObjectPaste() override;
  using GraphPaneItem::ContextHitTest;

 protected:
  // Back to the run-time defaults: unit 0, extents missing, table zero, a new identity.
  void RenderItemSafe();
  // Device point of a world point (no half-bar shift).
  CPoint Dev(double date, double price);
  // Half a bar's slot, added to every drawn and tested x.
  int HalfBar();
  // Posts a command to the pane.
  void PostCommand(UINT id);

  std::wstring m_htoolsTag;
  QevmsgField m_nodeHTool;
  double m_valueXmin = htool::kNone, m_valueXmax = htool::kNone;
  double m_valueYmin = htool::kNone, m_valueYmax = htool::kNone;
  Zypc_vBlob<_Bullxabcd> m_points;
  _ALGOxabcd m_algo;  // zeroed by RenderItemSafe
  Zypint32 m_kind{0};
  int m_bDrawn = 0;
  Zypc_vBlob<LOGPEN> m_penXABCD, m_penEdit, m_penXLinks;
  Zypc_vBlob<LOGFONTcrx> m_fontXABCD, m_fontXLinks;
  Zypc_vBlob<LOGBRUSHcrx> m_brushFill;
  int m_replayFlag = 0;
  double m_replayDate = 0;
  unsigned m_barSize = 6, m_barGap = 1;
  // Labels measured once while their text and font stay: the point labels, the links, the levels.
  struct Labels {
    dtool::TextLayout point[5];
    dtool::TextLayout link[3];
    dtool::TextLayout level[3 * kAlgoEntries];
  };
  // Made on the first draw: a detector makes hundreds of fitted tools per pass, most never drawn,
  // and the layouts are several kilobytes a tool.
  Labels& TextLabels();

 private:
  std::unique_ptr<Labels> m_labels;
  // An axis found holds the tool in its list of harmonic tools.
  void HoldAxis(GraphAxis* axis) override;
  void DropAxis(GraphAxis* axis) override;
};

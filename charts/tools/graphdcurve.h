// GraphDCurve: what every fitted curve shares. Its settings live under "DCurveItem" in the curve's
// stored item; it is bound by tag to two axes and one series of its form; it fits each period unit
// on every recalculation (the kinds supply the fit, the evaluation and the missing-result test),
// paints the fitted function by walking the dates of its range and extension, draws projection
// bars where it cannot draw, places and drags its three limits, and runs the unit commands of its
// popup, copy and paste.
//
// The limit lines drawn while the curve is placed or dragged are overlays on the composed frame:
// each move puts back the strips under the old lines from the pixels kept at the last paint and
// draws the new ones, so the frame is never recomposed for a drag.
// Threads: user-interface thread only.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "charts/model/chartcommands.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphformitems.h"
#include "charts/tools/dtoolkit.h"
#include "charts/tools/toolbinding.h"
#include "halvex/holders.h"
#include "platform/canvas.h"

class GraphDSeries;
class GraphDSet;
class GraphForm;
class GraphFormDCurves;
class CBitmapExt;

namespace dcurve {
constexpr double kMissing = -DBL_MAX;
// The peer-target order of a curve under its container.
constexpr std::uint32_t kTargetOrder = 65409;
// The sink notice of a finished recalculation.
constexpr std::uint32_t kSinkRecalculated = 2846;
// Popup commands (menu 4060).
constexpr UINT kCmdYearly = 33532;
constexpr UINT kCmdDaily = 33536;
constexpr UINT kCmdDelete = 33540;
constexpr UINT kCmdProperties = 33541;
constexpr UINT kCmdShow = 33542;
constexpr UINT kCmdLimits = 33543;
constexpr UINT kCmdCopy = 33182;
constexpr UINT kCmdPaste = 33183;
// Limit drags keep this many pixels from the neighbouring limit; limits are hit within it.
constexpr int kLimitGuard = 5;

// Menu 4060: "DCurves(0)" and the five kinds' popups.
const ChartMenu& DCurvesMenu();
// The popup at a position (1..5); null for 0 or out of range.
const ChartMenu* DCurvesPopup(int index);

// The range record: start and end of the fit, days of projection after the end.
struct DCurveView {
  double start;
  double end;
  double extension;
};
static_assert(sizeof(DCurveView) == 24);

// "YYYY-MM-DD" of an OLE date; "?" for one that is not a finite date.
std::wstring FormatDate(double ole);

// Where a curve's property page goes: the pane, or a recorder for tests.
enum class PenKind { Pen, PenCrx };
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Combo(const wchar_t* text) = 0;
  virtual void* Heading(void* parent, const wchar_t* label, const wchar_t* description) = 0;
  // A read-only row showing value.
  virtual void Row(void* group, const std::wstring& value, const wchar_t* caption, const wchar_t* description) = 0;
  // An editable item bound to node; attrs marks the item as the curve's.
  virtual void Item(void* group, QevmsgField& node, const wchar_t* caption, const wchar_t* description,
                    QevmsgAttr* attrs) = 0;
  virtual void Pen(void* group, PenKind kind, QevmsgField& node, const wchar_t* caption, const wchar_t* description,
                   QevmsgAttr* attrs) = 0;
  // The reference addresses of a set, shown collapsed under the group; optional.
  virtual void RefURLs(void* group, GraphObject* owner, const wchar_t* set) { (void)group, (void)owner, (void)set; }
};
std::unique_ptr<PageSink> PaneSink(CZypropertiesWnd* pane);
}  // namespace dcurve

class GraphDCurve : public toolbind::BoundTool<GraphPaneDCurve, 24> {
 public:
  GraphDCurve(const wchar_t* dcurveTag, const wchar_t* tag);
  ~GraphDCurve() override;

  // --- binding ---
  const std::wstring& GetDCurveTag() const { return m_dcurveTag; }
  const std::wstring& GetDCurveType() const { return m_type; }
  void Attach2Form(GraphFormDCurves* container) override;
  // The base's, then the curve takes the series' unit.
  void SetDSeries(const wchar_t* tag) override;
  void SetPUnits(EPUnits unit) override;
  int IsAttached() const { return m_nodeBase.IsField() ? 1 : 0; }
  int IsVisibleDragDrop() const { return IsAttached() ? 0 : IsFocusEoD(); }
  int IsEditEoD() const { return m_bItemEdit; }
  int IsVisibleCurve() const { return m_bVisible; }
  int PeriodUnits() const { return static_cast<int>(m_eItemUnits); }
  void SetReplayCursor(int active, double date) {
    m_replayOn = active;
    m_replayDate = date;
  }
  void RenderItemSafe();
  int GetDrawStyle() const { return m_drawStyle; }
  int SetDrawStyle(int style);
  GraphFormDCurves* GetContainer() const { return m_pContainer; }
  std::uint32_t CStackSink() const { return m_nCStackSink; }

  // Stored keys.
  LOGPEN PenDraw() const { return m_penDraw.Get(); }
  LOGPEN PenEdit() const { return m_penEdit.Get(); }
  LOGPENcrx PenCurve() const { return m_penCurve.Get(); }
  LOGPENcrx PenCextn() const { return m_penCextn.Get(); }
  dcurve::DCurveView View() const { return m_view.Get(); }
  void SetView(const dcurve::DCurveView& v) { m_view = v; }
  int EditHandle() const { return m_nHandle; }
  const int* LimitColumns() const { return m_limitX; }

  // --- property tree ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& field, DWORD flags) override;
  QevmsgField& r_Props() override { return m_nodeBase; }
  // The curve's stored properties: the base's pens (in its "DCurveItem", `base`) and the kind's
  // own keys; their declaration, page, edits and pastes.
  virtual dtool::Props Properties();
  virtual void UpdateGridProp(const wchar_t* name, const QevmsgData& value);
  // The page through the pane; the kinds build it into a sink.
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    (void)pane;
    return parent;
  }
  virtual void BuildPage(dcurve::PageSink& sink, void* parent) { (void)sink, (void)parent; }

  // --- recalculation ---
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  int RecalcLayout(DWORD mask, int apply) override;
  virtual void RecalcDSet(DWORD mask, int force);
  virtual void RecalcDSetPUnits(int unit) { (void)unit; }
  virtual double Calculate(int unit, double date) = 0;
  virtual double WorldX2WorldY(double date) { return Calculate(PeriodUnits(), date); }
  virtual int IsIndeterminate(int unit);
  virtual void SummariseLimitsX(double, double, double&, double&) {}
  virtual void RecalcProperties() {}
  double ValueXmin() { return 0; }
  double ValueXmax() { return 0; }
  double ValueYmin(int) { return 0; }
  double ValueYmax(int) { return 0; }

  // --- drawing ---
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual void DoDraw_Curve(CDC* dc, plat::Graphics& gr);
  virtual void DoDraw_Limits(CDC* dc, plat::Graphics* gr);
  virtual void DoDraw_ProjBars(CDC* dc, plat::Graphics& gr);
  void DoDraw_Save(CDC* dc, plat::Graphics& gr, const RECT* rect) override;
  virtual void DoDraw_Undo(CDC* dc);
  void GDIp_SetClip(plat::Graphics& gr);
  double Client2valueY(int y);
  // The strips the last limit move touched (left..right of each line), for refreshing the screen.
  const std::vector<CRect>& TouchedStrips() const { return m_touched; }

  // --- hit tests and editing ---
  int EditHitTest(int flags, const CPoint& pt) override;
  int ContextHitTest(int flags, const CPoint& pt, int context) override;
  using GraphPaneItem::ContextHitTest;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& pt) override;
  // A pasted curve keeps its range: nothing moves.
  void MoveToPoint(const CPoint&) override {}
  int DoItemEdit(int on) override;
  int FocusEoD(int on) override;
  int DoItemEscape() override;

  // --- menu, clipboard ---
  const ChartMenu* ContextPopup() override { return dcurve::DCurvesPopup(ContextPopupIndex()); }
  virtual int ContextPopupIndex() const { return 0; }
  void OnItemContextRange(UINT id) override { OnDCurveContextRange(id); }
  void OnUpdateItemContextRange(ChartCmdUI& ui) override { OnUpdateDCurveContextRange(ui); }
  virtual void OnDCurveContextRange(UINT id);
  virtual void OnUpdateDCurveContextRange(ChartCmdUI& ui);
  // The kind's item (not its "DCurveItem") goes on the clipboard.
  void OnObjectCopy() override;
  // The base's paste; a paste that throws is reported and leaves the curve as it was painted.
  void OnObjectPaste() override;

  // The indeterminate flag of a unit as the base keeps it (1..5).
  int UnitFlag(int unit) const { return unit >= 1 && unit <= 5 ? m_indeterminate[unit] : 1; }

 protected:
  // Declares the kind's item (named by the tag) under node with its attribute; deletes the given
  // old keys from it; the base keys then go into its "DCurveItem".
  void DeclareCurveItem(QevmsgField& node, const wchar_t* attribute, bool dropOldKeys);
  void TakeSnapshot() { m_snapshot = m_nodeItem.Clone(); }
  // Refreshes the cached range from the record.
  void RefreshRange();
  // Dates and values of the unit's items within the range (in date order), values above the
  // missing value and, when positiveOnly, above 0; false without a series. They come from the
  // curve's copy of the series' dates and values, read again only when the series' items have
  // changed: a drag refits at every move, and the items lie spread over memory.
  bool GatherPoints(int unit, std::vector<double>& dates, std::vector<double>& values, bool positiveOnly);
  // The same points without a copy, for fits that only read them: spans of the curve's copy
  // when the range is one stretch of it, else of arrays the curve keeps for this; valid until the
  // next call.
  bool PointsInRange(int unit, std::span<const double>& dates, std::span<const double>& values, bool positiveOnly);
  void SetFlag(int unit, int on) {
    if (unit >= 1 && unit <= 5) m_indeterminate[unit] = on;
  }
  void RenewIdentity();
  // What the kinds' "Cosmetics" say: the group, the regression and extension pens, and the edit
  // pen (null: the usual text).
  struct CosmeticTexts {
    const wchar_t *group, *regression, *extension, *editPen;
  };
  virtual CosmeticTexts Cosmetics() const = 0;
  // The "Cosmetics" group shared by the kinds' pages.
  void PageCosmetics(dcurve::PageSink& sink, void* parent);
  // The table's rows of a group into a sink's group.
  void PageRows(dcurve::PageSink& sink, void* group, const wchar_t* label);
  QevmsgAttr* PageAttrs(const wchar_t* attribute);
  virtual const wchar_t* Attribute() const = 0;

  std::wstring m_dcurveTag;
  QevmsgField m_nodeItem;  // the kind's item
  QevmsgField m_nodeBase;  // its "DCurveItem"
  QevmsgField m_snapshot;
  QevmsgField m_pageAttrNode;
  Zypc_vBlob<LOGPEN> m_penDraw, m_penEdit;
  Zypc_vBlob<LOGPENcrx> m_penCurve, m_penCextn;
  Zypc_vBlob<dcurve::DCurveView> m_view;
  GraphFormDCurves* m_pContainer = nullptr;
  double m_start = 0, m_end = 0, m_extEnd = 0;
  int m_limitX[3] = {-1, -1, -1};
  int m_nHandle = 1;
  int m_bLimits = 0;
  int m_bVisible = 0;
  int m_indeterminate[6] = {0, 0, 0, 0, 0, 0};
  toolbind::SavedPixels m_saved;
  std::vector<CRect> m_touched;
  // The pixels under each limit line drawn, in drawing order.
  struct Strip {
    CRect rect;
    plat::Image pixels;
  };
  std::vector<Strip> m_strips;
  int m_drawStyle = 0;
  int m_replayOn = 0;
  double m_replayDate = 0;
  bool m_registeredSink = false;

 private:
  // One unit's items as last read from the series, in list order (missing values included),
  // with the first point that breaks each property (kNone when none does).
  struct UnitPoints {
    static constexpr std::size_t kNone = SIZE_MAX;
    std::vector<double> dates, values;
    std::size_t unsortedAt = kNone;     // a date not finite or below the one before
    std::size_t missingAt = kNone;      // a missing value
    std::size_t nonPositiveAt = kNone;  // a value not above 0
    bool Sorted() const { return unsortedAt == kNone; }
    bool Valid() const { return missingAt == kNone; }
    bool Positive() const { return nonPositiveAt == kNone; }
    // Keeps the first n points.
    void Truncate(std::size_t n);
    // Adds a point, noting the breaks it makes that were not found before.
    void Append(double date, double value);
    void NoteBreaks(double date, double value);
  };
  // Brings the copy up to the series' items when their stamp differs from the one it was read
  // under: only the items from the first place changed since are read again (an append reads
  // the new items alone).
  const UnitPoints& PointsOf(const GraphDSeries& s, int unit);
  std::vector<double> m_pickedDates, m_pickedValues;  // points in range when not one stretch
  GraphDSetList::Stamp m_pointsStamp{};
  bool m_pointsRead = false;
  UnitPoints m_points[6];
  std::vector<std::uint8_t> m_unitOfItem;  // the unit of each item read (0: none of 1..5)
  // An axis found is counted.
  void HoldAxis(GraphAxis* axis) override;
  void DropAxis(GraphAxis* axis) override;
  int LimitColumn(double date);
  bool DrawConditions(GraphDSeries* s);
};

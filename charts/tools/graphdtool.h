// GraphDTool: what every hand-placed drawing tool shares. Its settings live under "TrendItem" in
// the tool's stored item; it is bound by tag to two axes and one series of its form (looked up
// once, again only after a tag changes); it decides whether the tool, its orphan bar or nothing
// is drawn; it keeps the pixels under a dragged tool; it runs the edit, focus and escape protocol,
// the unit commands of the tool's popup, copy and paste, and the script text.
//
// The derived tools keep their points as world values (dates, prices) in a view record of their
// own and turn them into pixels through the axes on every paint and hit test.
// Threads: user-interface thread only.
#pragma once
#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charts/model/chartcommands.h"
#include "charts/model/graphformitems.h"
#include "charts/tools/toolbinding.h"
#include "halvex/holders.h"

class GraphDSeries;
class GraphForm;
class GraphDSet;
class CBitmapExt;

namespace dtool {
constexpr double kNone = -DBL_MAX;
// The floor and ceiling of a tool's dates: 1980-01-01 and 2030-01-01.
constexpr double kDateFloor = 29221.0;
constexpr double kDateCeiling = 47484.0;
// Tolerances in pixels: a handle, a line.
constexpr int kHandleTol = 5;
constexpr int kLineTol = 8;
// TagState bits.
constexpr std::uint32_t kStateConverted = 1;
constexpr std::uint32_t kStateDeclared = 4;
constexpr std::uint32_t kStatePlaced = 8;
// The view records' current layout.
constexpr std::int32_t kViewVersion = 30101;
// Popup commands.
constexpr UINT kCmdTitle = 33251;
constexpr UINT kCmdEdit = 33252;
constexpr UINT kCmdYearly = 33523;
constexpr UINT kCmdDaily = 33527;
constexpr UINT kCmdFlip = 33214;
constexpr UINT kCmdCopy = 33182;
constexpr UINT kCmdPaste = 33183;
constexpr UINT kCmdDelete = 32833;
constexpr UINT kCmdDeleteType = 32826;
constexpr UINT kCmdProperties = 32859;

// Menu 4049: its 15 positions ("DrawingTools(0)" and the 14 tool popups).
const ChartMenu& DrawingToolsMenu();
// The popup at a position of menu 4049 (1..14); null for 0 or out of range.
const ChartMenu* DrawingToolsPopup(int index);

// Today's local date as an OLE date; tests replace it (an empty function restores the clock).
void SetClock(std::function<double()> today);
double Today();
// "YYYY-MM-DD" of an OLE date.
std::wstring FormatDate(double ole);

// The distance of p from the straight line through (x1, y1)-(x2, y2), in whole pixels, the way the
// tools measure it; a zero-length line is a point (its distance is the larger axis difference).
int LineDistance(const CPoint& p, int x1, int y1, int x2, int y2);
// A point on or within tol of the segment: the clamped distance, a zero-length segment a point.
bool NearSegment(const CPoint& p, int x1, int y1, int x2, int y2, int tol = kLineTol);
}  // namespace dtool

class GraphDTool : public toolbind::MovedTool<GraphPaneDTool, 26> {
 public:
  GraphDTool(const wchar_t* dtoolsTag, const wchar_t* tag);
  ~GraphDTool() override;

  // --- binding ---
  const std::wstring& GetDToolsTag() const override { return m_dtoolsTag; }
  const std::wstring& GetDToolType() const { return m_type; }
  void Attach2Form(GraphForm* form) override;
  int SetDrawStyle(int style);
  int GetDrawStyle() const { return static_cast<int>(m_draw.Get()); }
  EPUnits& PeriodUnits() { return m_eItemUnits; }
  int IsEditEoD() const { return m_bItemEdit; }
  int IsVisibleTool() const { return m_bDrawn; }
  int IsAttached() const { return m_nodeBase.IsField() ? 1 : 0; }
  int IsVisibleDragDrop() const { return !IsAttached() && IsFocusEoD(); }
  unsigned BarSize() const { return m_barSize; }
  unsigned BarGap() const { return m_barGap; }
  int GetCount() const { return static_cast<int>(m_dsets.size()); }
  void SetReplayCursor(int index, double date) { m_replay = {index, date}; }

  // Stored keys (through their holders).
  std::uint32_t TagState() const { return m_tagState.Get(); }
  LOGPENcrx PenDraw() const { return m_penDraw.Get(); }
  LOGPENcrx PenEdit() const { return m_penEdit.Get(); }
  LOGBRUSHcrx OrphanBar() const { return m_orphanBar.Get(); }
  int EditHitState() const { return m_nHit; }
  int IsBarDrawn() const { return m_bBarDrawn; }

  // --- property tree ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int withSeries) override;
  int UpdateGridProps(const QevmsgField& field, DWORD mask) override;
  // The tool's stored item (its keys, view record and "TrendItem").
  QevmsgField& r_Props() override { return m_nodeItem; }
  // Sets one base key by name; throws a Zypevent* for a missing key or a type mismatch.
  virtual void UpdateGridProp(const wchar_t* name, const QevmsgData& value);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd(pane, parent);
  }
  std::wstring PythonSerialise() override;

  // --- recalculation ---
  int RecalcLayout(DWORD mask, int now) override;
  virtual int RecalcDSet();
  virtual int RecalcDSetPUnits(int unit) { (void)unit; return 0; }
  double ValueXmin() override { return m_valueXmin; }
  double ValueXmax() override { return m_valueXmax; }
  double ValueYmin(int unit) override;
  double ValueYmax(int unit) override;
  virtual void SummariseLimitsX(double from, double to, double& low, double& high) {
    (void)from, (void)to;
    low = high = dtool::kNone;
  }
  GraphDSet* Client2DSetItem(int x);
  double Client2valueY(int y);

  // --- drawing ---
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual void DoDraw_Projections(CDC* dc, plat::Graphics& gr);
  virtual void DoDraw_Limits(CDC* dc, plat::Graphics& gr) { (void)dc, (void)gr; }
  void DoDraw_Save(CDC* dc, plat::Graphics& gr, const RECT* rect) override;
  void DoDraw_Undo(CDC* dc) override;
  void CDCp_SetClip(CDC* dc);
  void GDIp_SetClip(plat::Graphics& gr);
  void GDIp_EditDrawPen(plat::GpPen& pen);
  void DoDraw_GHandle(CDC* dc, int x, int y, int radius = 0);
  // The rectangle the tool's pixels lie in (with its handles), for refreshing after a move.
  virtual CRect ToolBounds();
  // Whether pixels are held to draw a move over.
  bool HasSavedBackground() const;
  // What the last move changed on the screen: where the tool was and where it is.
  const CRect& TouchedRect() const { return m_touched; }

  // --- editing ---
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int DoItemEdit(int on) override;
  int DoItemEscape() override;
  // Moves the whole tool, shape kept, so that its first point lands on p (a pasted tool).
  void MoveToPoint(const CPoint& p) override;
  using GraphPaneItem::ContextHitTest;

  // --- menu, clipboard, scripts ---
  // The tool's popup of menu 4049; null when it has none.
  const ChartMenu* ContextPopup() override;
  virtual int ContextPopupIndex() const { return 0; }
  void OnItemContextRange(UINT id) override { OnDToolContextRange(id); }
  void OnUpdateItemContextRange(ChartCmdUI& ui) override { OnUpdateDToolContextRange(ui); }
  virtual void OnDToolContextRange(UINT id);
  virtual void OnUpdateDToolContextRange(ChartCmdUI& ui);
  // Takes the base keys of a pasted tool item (its "TrendItem").
  void PasteBase(const QevmsgField& item, int withSeries);

 protected:
  // The points of the view record (date, price pairs), for moving a tool whole.
  virtual std::vector<std::pair<double*, double*>> PointRefs() { return {}; }
  // The same points read only: a paint measures the tool through them, and reading through the
  // writing accessor would mark the workspace changed at every paint.
  virtual std::vector<std::pair<double, double>> PointValues() { return {}; }
  // Whether the tool's mouse move may act at p.
  bool CanMoveAt(const CPoint& p);
  // Device coordinates of a world point.
  CPoint Dev(double x, double y);
  // Y min and Y max of a unit and the current ones.
  void SetUnitRange(int unit, double lo, double hi);
  void ClearUnitRange(int unit);
  // The lower and upper dates the tool's points are held within; false without a series.
  bool DateBounds(double& lower, double& upper);
  // Holds the points inside the series' dates once, as they are put down (a move, a drag, a
  // paste), and stores them so: a recalculation reads them back as stored, so a chart opened
  // again shows the tool as it was left.
  virtual void HoldPoints(double lower, double upper) { (void)lower, (void)upper; }
  void HoldInSeries();
  // Declares the tool's item (named by its tag) under node with its type attribute.
  void DeclareItemNode(QevmsgField& node, const wchar_t* attribute);
  // Moves old point items of the item into a record holder's fields; 1 when any were present.
  // The view's stored size decides whether the record is read as current: a stored record of
  // another size becomes a zero record of the right size (one warning per load).
  void CheckStoredView(QevmsgField& view, std::uint32_t size, const wchar_t* key);
  void TakeBackup() { m_backup = m_nodeItem.Clone(); }
  void AddContextGroup(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  QevmsgField DeclareRefURLs(GraphObject* parent, const wchar_t* name, const wchar_t* wiki);

  std::wstring m_dtoolsTag;
  QevmsgField m_nodeBase;
  QevmsgField m_nodeItem;
  QevmsgField m_backup;
  Zypuint32 m_tagState{0};
  Zypc_vBlob<LOGPENcrx> m_penDraw, m_penEdit;
  Zypc_vBlob<LOGBRUSHcrx> m_orphanBar;
  std::vector<GraphDSet*> m_dsets;
  double m_valueXmin = dtool::kNone, m_valueXmax = dtool::kNone;
  double m_curYmin = dtool::kNone, m_curYmax = dtool::kNone;
  double m_yMin[6], m_yMax[6];
  int m_nHit = 0;
  CPoint m_anchor{0, 0};
  int m_bDrawn = 0;
  int m_bBarDrawn = 0;
  CRect m_lastBounds{0, 0, 0, 0};
  CRect m_touched{0, 0, 0, 0};
  std::pair<int, double> m_replay{-1, 0.0};
  unsigned m_barSize = 6, m_barGap = 1;

 private:
  // An axis found holds the tool in its list of drawing tools.
  void HoldAxis(GraphAxis* axis) override;
  void DropAxis(GraphAxis* axis) override;
};

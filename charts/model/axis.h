// GraphAxis: the base of every axis of a chart pane. It knows where it sits (slot, origin, length),
// the range it shows and the scale between values and device units, converts in both directions
// through three stages (transform, scale, device), lays itself out in five steps (limits, scale,
// labels, titles, margins), places value labels through the shared label queue, draws grid lines,
// tics, its title and the line of an extra axis, and keeps its settings in a property node.
// The kinds (period, linear, logarithmic) override the transforms, the scale and the drawing.
//
// Threads: user-interface thread only; an edit from the properties pane that arrives on another
// thread is handed to the user-interface thread before anything is touched.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "charts/model/axislabels.h"
#include "charts/model/axismenus.h"
#include "charts/model/axispage.h"
#include "charts/model/axisscale.h"
#include "charts/model/graphobject.h"
#include "halvex/holders.h"
#include "platform/canvas.h"

class GraphAxis;
class wxMenu;
class wxWindow;

// Axis slots of a chart pane.
enum GraphSize_e : int {
  GS_BOTTOM = 0,
  GS_TOP = 1,
  GS_LEFT = 2,
  GS_LEFT_EXTRA1 = 3,
  GS_LEFT_EXTRA3 = 5,
  GS_RIGHT = 6,
  GS_RIGHT_EXTRA1 = 7,
  GS_RIGHT_EXTRA3 = 9,
  GS_NONE = -1,
};

// What an axis asks of a series, drawing tool or harmonic tool that maps through it. The series
// and tools implement it; the axis never needs more of them.
class AxisClient {
 public:
  virtual ~AxisClient() = default;
  // The chart object itself: its tag and its references.
  virtual GraphObject* AxisClientObject() = 0;
  virtual GraphAxis* GetMapAxisX() = 0;
  virtual GraphAxis* GetMapAxisY() = 0;
  // Extents of its values (punit 0: its current period unit); axis::kNoValue when unknown.
  virtual double ValueXmin() = 0;
  virtual double ValueXmax() = 0;
  virtual double ValueYmin(int punit) = 0;
  virtual double ValueYmax(int punit) = 0;
  // The visible value range of a series.
  virtual double VPortYmin() { return axis::kNoValue; }
  virtual double VPortYmax() { return axis::kNoValue; }
  // Decimals of its price data set for its current unit; -1 without a data set.
  virtual int GetDSetprecision() { return -1; }
  // The pane it is drawn in, or null.
  virtual GraphObject* GetGraphForm() { return nullptr; }
};

// What an axis asks of its pane.
class AxisPane {
 public:
  virtual ~AxisPane() = default;
  virtual GraphAxis* SelectAxis(const wchar_t* tag) = 0;
  virtual bool AdjacentAxesOn() const = 0;
  virtual bool OpposingAxesOn() const = 0;
};

// The layout record an axis shares with its pane: 26 signed integers, by index.
struct _SAxisGeometry {
  std::array<std::int32_t, 26> v{};
  std::int32_t& operator[](int i) { return v[static_cast<std::size_t>(i)]; }
  std::int32_t operator[](int i) const { return v[static_cast<std::size_t>(i)]; }
};
namespace axisgeo {
constexpr int kSign = 0, kLabelHeight = 6, kFontHeight1 = 7, kLabelOffset = 12, kLabelSize = 13, kLabelBand = 14,
              kLabelSizeCopy = 15, kTitleOffset = 16, kTitleHeight = 17, kTitleBand = 18, kTitleGap = 19,
              kMargin = 20, kStackOffset = 21, kDepth = 24;
}

// Recalculation steps of an axis.
constexpr DWORD AXIS_RECALC_LIMITS = 0x4000;
constexpr DWORD AXIS_RECALC_SCALE = 0x8000;
constexpr DWORD AXIS_RECALC_LABELS = 0x10000;
constexpr DWORD AXIS_RECALC_TITLES = 0x20000;
constexpr DWORD AXIS_RECALC_MARGINS = 0x40000;
constexpr DWORD AXIS_RECALC_ALL = 0x7C000;

// Style bits.
constexpr DWORD AXIS_STYLE_LABELS = 0x20;
constexpr DWORD AXIS_STYLE_LABELS_SERIES = 0x40;
constexpr DWORD AXIS_STYLE_ALIGN1 = 0x80;
constexpr DWORD AXIS_STYLE_ALIGN2 = 0x200;
constexpr DWORD AXIS_STYLE_LANDSCAPE = 0x400;
constexpr DWORD AXIS_STYLE_PORTRAIT = 0x800;
constexpr DWORD AXIS_STYLE_TITLE = 0x1000;
constexpr DWORD AXIS_STYLE_NO_EMPTY_TITLE = 0x2000;
constexpr DWORD AXIS_STYLE_TITLE_START = 0x4000;
constexpr DWORD AXIS_STYLE_TITLE_END = 0x10000;
constexpr DWORD AXIS_STYLE_DYNAMIC = 0x40000;
constexpr DWORD AXIS_STYLE_DSERIES = 0x80000;
constexpr DWORD AXIS_STYLE_MANUAL = 0x100000;

class GraphAxis : public GraphObject {
 public:
  explicit GraphAxis(const wchar_t* tag);
  ~GraphAxis() override;

  const ZYP_SNKMAP* GetZypeerSnkMap() const override;

  // --- properties, menus and clipboard (axisprops.cpp) ---
  void CreateGridProps(GraphObject* owner, QevmsgField& node) override;
  void CopyGridProps(QevmsgField& tree, int flag) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flag) override;
  int RecalcLayout(DWORD mask, int force) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;

  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  static CMFCPropertyGridProperty* LatchWithZypropsWnd(GraphObject* object, CZypropertiesWnd* pane,
                                                       CMFCPropertyGridProperty* parent);
  virtual void Encode(double value, std::wstring& text);
  virtual double WorldValueShift(double value, double n);
  virtual double Transform(double world);
  virtual double Detransform(double transformed);
  virtual double Scale2axis(double transformed);
  virtual int Scale2device(double transformed);
  virtual double Descale(double offset);
  virtual int Axis2devX(int offset, int perpendicular);
  virtual int Axis2devX(double offset, int perpendicular);
  virtual double Axis2devX_d(double offset, int perpendicular);
  virtual int World2devX(double world, int perpendicular);
  virtual int Axis2devY(int offset, int perpendicular);
  virtual int Axis2devY(double offset, int perpendicular);
  virtual int World2devY(double world, int perpendicular);
  virtual double Dev2ValueX(int x);
  virtual double Dev2ValueY(int y);
  virtual double Device2axisX(int x);
  virtual double Device2axisY(int y);
  virtual double Device2worldX(int x);
  virtual double Device2worldY(int y);
  virtual void SetSize(int position, int originX, int originY, int length, int depth);
  virtual void SetPercentEffective(std::uint32_t percent);
  virtual DWORD SetStyle(DWORD set, DWORD clear);
  virtual DWORD SetAnnotations(DWORD set, DWORD clear);
  virtual DWORD SetLabellings(DWORD set, DWORD clear);
  virtual void SetScale(std::uint32_t code, double minimum, double maximum);
  virtual void DoAxisProperties_(ZypeerTarget* target, unsigned code, bool force);
  virtual wxMenu* DoContextMenu(wxWindow* window, const CPoint& point);
  // The label walk of the labels step: a cursor on the scaled minimum, null without a scale.
  struct LabelCursor {
    double value = 0;
    int index = 0;
  };
  virtual LabelCursor* EnumLabels(LabelCursor& cursor);
  virtual std::wstring GetNextLabel(LabelCursor*& position);
  virtual int RecalcLayout_Limits();
  virtual int RecalcLayout_Scale();
  virtual int RecalcLayout_Labels();
  virtual int RecalcLayout_Titles();
  virtual int RecalcLayout_Margins();
  virtual int IsPFigure() { return 0; }
  virtual int GetType() { return m_nType; }
  virtual std::wstring GetType_s(int type);
  virtual void OnDAxisContextRange(UINT command);
  virtual void OnUpdateDAxisContextRange(AxisCmdUI& state);
  virtual void OnObjectCopy();
  virtual void OnUpdateObjectCopy(AxisCmdUI& state) { state.Enable(true); }
  virtual void OnObjectPaste();
  virtual void OnUpdateObjectPaste(AxisCmdUI& state);
  // One dispatcher for the menu: copy, paste and the axis range.
  void OnAxisCommand(UINT command);
  void OnUpdateAxisCommand(AxisCmdUI& state);

  // --- properties page ---
  // The page this axis shows (the base's: the title group); LatchWithZypropsWnd renders it.
  virtual AxisPage BuildPage();
  static AxisPage BuildCommonPage(GraphObject* object);
  // The window whose thread applies pane edits that arrive on another thread (the program's main
  // window); without one the edit goes to the user-interface thread's pump.
  static void SetMainWindow(HWND window);
  void OnDAxisProperties();
  void OnUpdateDAxisProperties(AxisCmdUI& state);

  // --- lists of series and tools ---
  void AttachDSeries(AxisClient* series);
  void AttachDTools(AxisClient* tool);
  void AttachHTools(AxisClient* tool);
  int RemoveDSeries(const wchar_t* tag);
  int RemoveDTools(const wchar_t* tag);
  int RemoveHTools(const wchar_t* tag);
  // Removes that one tool (tags may repeat: two detectors on one pane each own a "Fitted[n]").
  int RemoveHTool(const AxisClient* tool);
  AxisClient* GetDSeries(const wchar_t* tag);
  AxisClient* GetDTools(const wchar_t* tag);
  AxisClient* GetHTools(const wchar_t* tag);
  // Walks: the head position (0 for an empty list), then the element at a position, which moves on
  // (to 0 after the last).
  std::size_t EnumDSeries() const { return m_series.empty() ? 0 : 1; }
  std::size_t EnumDTools() const { return m_dtools.empty() ? 0 : 1; }
  std::size_t EnumHTools() const { return m_htools.empty() ? 0 : 1; }
  AxisClient* GetNextDSeries(std::size_t& pos) const { return Next(m_series, pos); }
  AxisClient* GetNextDTools(std::size_t& pos) const { return Next(m_dtools, pos); }
  AxisClient* GetNextHTools(std::size_t& pos) const { return Next(m_htools, pos); }
  const std::vector<AxisClient*>& DSeries() const { return m_series; }
  const std::vector<AxisClient*>& DTools() const { return m_dtools; }
  const std::vector<AxisClient*>& HTools() const { return m_htools; }
  GraphObject* GetGraphForm();
  AxisPane* GetPane();
  bool IsNull() const { return m_series.empty(); }
  AxisClient* SetDSeriesPretrans(AxisClient* series);
  AxisClient* GetDSeriesPretrans() const { return m_pretrans; }

  // --- reads ---
  const std::wstring& GetTag() const { return m_strTag; }
  int GetSide() const { return m_position; }
  DWORD GetStyle() const { return m_style.Get(); }
  DWORD GetAnnotations() const { return m_anno.Get(); }
  DWORD GetLabellings() const { return m_labels.Get(); }
  int GetLength() const { return m_nLength; }
  unsigned GetLengthEffective() const;
  int GetOriginX() const { return m_nOriginX; }
  int GetOriginY() const { return m_nOriginY; }
  _SAxisGeometry& GetAxisGeometry() { return m_geo; }
  bool IsHorz() const { return m_bHorz != 0; }
  bool IsVert() const { return m_bVert != 0; }
  bool IsTemplated() const { return IsAdjacent() || IsOpposed(); }
  bool IsAdjacent() const { return m_position >= 3 && m_position <= 5; }
  bool IsOpposed() const { return m_position >= 7 && m_position <= 9; }
  bool IsScaled() const { return m_dUnitsPerDevice != 0; }
  int IsSynchronised() const { return m_bSynchronised; }
  int& NSDigitsMin() { return m_nDigitsMin; }
  Zypint32& ScaleDoS() { return m_scaleDoS; }
  double ScaledLimitMin() const { return m_dScaledMin; }
  double ScaledLimitMax() const { return m_dScaledMax; }
  double LimitMin() const { return m_dLimitMin; }
  double LimitMax() const { return m_dLimitMax; }
  double LabelStep() const { return m_dLabelStep; }
  double UnitsPerDevice() const { return m_dUnitsPerDevice; }
  double DevicePerUnit() const { return m_dDevicePerUnit; }
  int LabelPrecision() const { return m_nPrecision; }
  int LabelExponent() const { return m_nExponent; }
  std::uint32_t ScaleCode() const { return m_nScaleCode; }
  int GridWidth() const { return m_nGridWidth; }
  int WidthAdj() const { return m_nWidthAdj; }
  int Sign() const { return m_geo[axisgeo::kSign]; }
  bool IsFlipped() const { return m_flip.Get() != 0; }
  const GUID& PropsIdentity() const { return m_guid; }
  QevmsgField& AxisNode() { return m_nodeAxis; }
  const RECT& LastLabelRect() const { return m_lastLabelRect; }
  int LastLabelLevel() const { return m_lastLabelLevel; }

  double GetViewLimitMin();
  double GetViewLimitMax();
  double SetViewLimitMin(double v);
  double SetViewLimitMax(double v);
  int SetScaledLimitMin(double v);
  int SetScaledLimitMax(double v);
  int SetWidthAdj(int w);
  int SetGridWidth(int w) { return m_nGridWidth = w; }
  int CalcDSetPrecision();
  int LimitsCheck(int device) const;

  // --- labels, titles and drawing (axisdraw.cpp) ---
  bool DoLabel(plat::Graphics& g, const plat::FontHandle& font, double value, const std::wstring& text, int level,
               bool measureOnly);
  bool DoLabel(plat::Graphics& g, double value, const std::wstring& text, int level, bool measureOnly);
  // The same placement drawn at once on a device context (no queue): a lower level that lands on
  // the last label wipes it with the background colour.
  bool DoLabel(CDC* dc, const plat::FontHandle& font, double value, const std::wstring& text, int level,
               bool measureOnly);
  bool DoLabel(CDC* dc, double value, const std::wstring& text, int level, bool measureOnly);
  bool DoLabelFlush(plat::Graphics& g);
  bool DoLabelReset();
  void DrawGridLine(plat::Graphics& g, double value, const plat::GpPen& pen);
  void DoAnnotation(plat::Graphics& g, double value, int outward, int inward, const plat::GpPen& pen);
  std::wstring GetTitle();
  std::wstring SetTitle(const wchar_t* format, ...);
  int SetTitleDSetSummary(const std::wstring& text);
  // A font of a stored record on a canvas, the record first given the output precision 7 and the
  // escapement and orientation asked (written only when they differ).
  static plat::FontHandle MakeFont(Zypc_vBlob<LOGFONTcrx>& font, int dpi, int escapement);
  static void PrepareFont(Zypc_vBlob<LOGFONTcrx>& font, int escapement);
  Zypc_vBlob<LOGFONTcrx>& LabelFont(int level) { return m_fontLabel[static_cast<std::size_t>(level < 1 || level > 5 ? 0 : level - 1)]; }
  Zypc_vBlob<LOGFONTcrx>& TitleFont() { return m_fontTitle; }
  Zypc_vBlob<LOGPENcrx>& AxisPen() { return m_penAxis; }
  Zypc_vBlob<LOGPENcrx>& AnnoPen1() { return m_penAnno1; }
  Zypc_vBlob<LOGPENcrx>& AnnoPen2() { return m_penAnno2; }
  Zypint32& TicAnno1() { return m_ticAnno1; }
  Zypint32& TicAnno2() { return m_ticAnno2; }
  // The canvas on which layout measures text: never a window's.
  static plat::Canvas& LayoutCanvas();

  // Default records.
  static LOGFONTcrx DefaultFont(int height, int weight, int points);
  static LOGPENcrx DefaultPen(COLORREF colour, std::uint32_t opacity);

 protected:
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t wParam, std::int64_t lParam);
  static const ZYP_SNKMAP ZypeerSnkMap;
  typedef GraphAxis ThisZypClass;

  // The pending steps of this axis without the negated bits.
  bool Pending(DWORD bit) { return (GetRecalcMask() & bit) != 0; }
  void Clear(DWORD bit) { m_dwRecalcMask &= ~bit; }
  void RootRecalc(DWORD mask);
  // Annotations by mask bits: grid, internal tic, external tic, check; false when none is set.
  bool Annotate(plat::Graphics& g, double value, DWORD mask, DWORD grid, DWORD internal, DWORD external,
                DWORD check, int tic, const plat::GpPen& pen, bool gridAllowed = true);
  // The copy list of the base, in order.
  struct ItemRef {
    const wchar_t* name;
    int kind;  // 0 dword, 1 pen, 2 font, 3 int
    void* holder;
  };
  std::vector<ItemRef> CopyList();
  static bool CopyItem(QevmsgField& into, const ItemRef& r);
  static bool PasteItem(const QevmsgField& from, const ItemRef& r);
  void NotifyChartStack(UINT command);
  static AxisClient* Next(const std::vector<AxisClient*>& list, std::size_t& pos) {
    if (pos == 0 || pos > list.size()) {
      pos = 0;
      return nullptr;
    }
    AxisClient* c = list[pos - 1];
    pos = pos < list.size() ? pos + 1 : 0;
    return c;
  }
  AxisMenuState MenuState();

  GUID m_guid{};
  QevmsgField m_nodeAxis;
  Zypc_vBlob<LOGFONTcrx> m_fontTitle, m_fontTitleExtra;
  std::array<Zypc_vBlob<LOGFONTcrx>, 5> m_fontLabel;
  ZYPDWORD m_style{0x48540}, m_anno{0x2001805}, m_labels{0x80};
  Zypc_vBlob<LOGPENcrx> m_penAxis, m_penAnno1;
  Zypint32 m_ticAnno1{4};
  Zypc_vBlob<LOGPENcrx> m_penAnno2;
  Zypint32 m_ticAnno2{2};
  _SAxisGeometry m_geo;
  Zypint32 m_scaleDoS{1};
  int m_nWidthAdj = 1;
  double m_dLimitMin = axis::kNoValue, m_dLimitMax = axis::kNoValue;
  double m_dScaledMin = axis::kNoValue, m_dScaledMax = axis::kNoValue;
  Zypdouble m_manualMin{0.0}, m_manualMax{0.0};
  double m_dLabelStep = 0;
  double m_dUnitsPerDevice = 0;
  double m_dDevicePerUnit = 1;
  int m_nGridWidth = 100;
  std::uint32_t m_nScaleCode = 0xFFFFFFFFu;
  int m_nPrecision = 0;
  int m_nExponent = 0;
  int m_nDigitsMin = 0;
  int m_nType = 0;
  std::wstring m_strType;
  int m_bSynchronised = 1;
  ZYPBOOL m_flip{FALSE};
  AxisClient* m_pretrans = nullptr;
  std::vector<AxisClient*> m_series, m_htools, m_dtools;
  std::wstring m_strTag;
  std::wstring m_strDSetSummary;
  std::wstring m_strTitle;  // the title until the node is bound
  RECT m_lastLabelRect{};
  int m_lastLabelLevel = 0;
  int m_position = GS_NONE;
  int m_nOriginX = 0, m_nOriginY = 0;
  int m_nLength = 0;
  std::uint32_t m_nPercentEffective = 100;
  int m_bHorz = 0, m_bVert = 0;
  int m_nStart = 0, m_nEnd = 0;
  std::array<std::unique_ptr<wxMenu>, kAxisMenuCount> m_menus;

 private:
  static const ZYP_SNKMAP_ENTRY _ZypeerSnkEntries[];
};

// Kept for callers of the library; it has no effect.
void RECALC_DisplayMaskbits(const wchar_t* text, DWORD mask);

// Holds an axis and a graphics while labels are queued: handing it another axis flushes the
// queue through the one held so far; going out of scope flushes through the last one.
class SafeLabelFlush {
 public:
  SafeLabelFlush(plat::Graphics& g, GraphAxis* axis);
  ~SafeLabelFlush();
  SafeLabelFlush(const SafeLabelFlush&) = delete;
  SafeLabelFlush& operator=(const SafeLabelFlush&) = delete;
  SafeLabelFlush& operator=(GraphAxis* axis);

 private:
  plat::Graphics& m_g;
  GraphAxis* m_axis = nullptr;
};

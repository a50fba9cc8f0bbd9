// GraphForm: the object model of one chart pane. It holds the pane's axes in fourteen fixed slots
// around a plot area, the series drawn in it with their legend labels, shades containers,
// markups and the containers of drawing tools, harmonic tools and curve fits; it owns the pane's
// background brushes and frame pen, the price data set latched into the pane and the pane's
// replay cursor. It lays the pane out (what room each axis needs, where the plot area lies, where
// each axis goes), shares its axis widths with the other panes of a stack, paints in fixed steps
// and finds what lies under the mouse.
//
// Ownership: one counted reference on every series, label, markup, container, the data set and
// the cursor; an axis in a slot is held with the reference it came with (attaching adds none) and
// released, never deleted, since tools and curve fits may still hold it.
// Threads: user-interface thread only; nothing is locked.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "charts/model/axis.h"
#include "charts/model/graphformgeom.h"
#include "charts/model/graphformitems.h"
#include "charts/model/graphformlist.h"
#include "charts/model/graphobject.h"
#include "uihelpers/coletime.h"

class GraphOHLCvsDSet;
class GraphOHLCvsCurs;
class GraphFormShades;
class GraphFormDTools;
class GraphFormHTools;
class GraphFormDCurves;

// One listed series, markup or shades container with the tags of the axes it maps through.
template <typename T>
struct SGraphEntry {
  T* object = nullptr;
  std::wstring xTag;
  std::wstring yTag;
};
using SGraphDSeries = SGraphEntry<GraphPaneSeries>;
using SGraphMarkup = SGraphEntry<GraphPaneMarkup>;
using SGraphShades = SGraphEntry<GraphFormShades>;

class GraphForm : public GraphObject, public AxisPane {
 public:
  using SeriesList = GraphFormList<SGraphDSeries>;
  using LabelList = GraphFormList<GraphPaneLabel*>;
  using MarkupList = GraphFormList<SGraphMarkup>;
  using ShadesList = GraphFormList<SGraphShades>;
  using DToolsList = GraphFormList<GraphFormDTools*>;
  using HToolsList = GraphFormList<GraphFormHTools*>;
  using DCurvesList = GraphFormList<GraphFormDCurves*>;

  GraphForm(const wchar_t* name, const RECT& rect);
  ~GraphForm() override;
  // Takes out and releases every container, markup, shades container, label, series and axis,
  // then the cursor and the data set. Series, markups and containers hold the pane in turn, so
  // its owner calls this before its last release.
  void DetachAll();

  // --- GraphObject ---
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  int RecalcLayout(DWORD mask, int final) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  std::uint32_t GetRecalcSummary() override;
  std::uint32_t SetPaintState(DWORD set, DWORD clear) override;
  QevmsgField& r_Props() override { return m_nodeOwn; }
  // A changed rectangle marks the axes for placing.
  CRect& SetObjectRect(const RECT& rect) override;
  virtual double PYCB_Rewind(EPUnits units);
  virtual std::uint32_t SetStyle(std::uint32_t set, std::uint32_t clear);
  std::uint32_t GetStyle() const { return m_dwFormStyle; }
  // One brush item for the inner background.
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);

  // --- geometry ---
  const std::wstring& GetFormName() const { return m_strName; }
  const CRect& GetClientRect() const { return m_rect; }
  const CRect& GetClientRectGraphOS() const { return m_rectOuter; }
  const CRect& GetClientRectGraphIS() const { return m_rectInner; }
  SFormGeometry* GetCalcGeometry() { return &m_calc; }
  SFormGeometry* GetSyncGeometry() { return &m_sync; }
  // Adopt what the stack grants; 1 when something changed.
  int SynchroniseStack(const SFormGeometry& geometry);
  int SynchroniseStack(int leftWidth, int topHeight, int rightWidth, int bottomHeight);
  int RecalcLayout_FormCalc();
  int RecalcLayout_FormSync();
  LOGBRUSHcrx GetInnerBrushRecord() const { return m_brushInner.Get(); }
  LOGBRUSHcrx GetOuterBrushRecord() const { return m_brushOuter.Get(); }
  LOGPENcrx GetFramePenRecord() const { return m_penForm.Get(); }

  // --- axes ---
  // A new axis by name: a period axis in slots 0 and 1, a logarithmic one in 2 to 9, nothing in
  // 10 to 13. An occupied slot throws unless replace is set (the old axis is then released).
  GraphAxis* AttachAxis(const wchar_t* name, int slot, int replace);
  // An existing axis, in slots 0, 1, 2 and 6 only: any other slot throws before anything changes
  // and the axis stays the caller's.
  GraphAxis* AttachAxis(GraphAxis* axis, int slot, int replace);
  // Empties the first slot holding the tag; with release the axis is released and null returned,
  // else the caller gets the axis and its reference.
  GraphAxis* RemoveAxis(const wchar_t* tag, int release);
  // Puts the axis in the slot of the axis with its tag and remaps the series from the old one.
  GraphAxis* ReplaceAxis(GraphAxis* axis);
  GraphAxis* SelectAxis(const wchar_t* tag) const;
  GraphAxis* SelectAxis(const wchar_t* tag) override { return std::as_const(*this).SelectAxis(tag); }
  bool AdjacentAxesOn() const override { return m_bAdjacentAxes != 0; }
  bool OpposingAxesOn() const override { return m_bOpposingAxes != 0; }
  GraphAxis* SelectAxis(int slot) const;
  GraphAxis* SelectAxis(const CPoint& pt, int flag) const;
  // Positions 1 to 14 stand for slots 0 to 13; 0 is the end.
  int EnumAxis() const { return 1; }
  GraphAxis* GetNextAxis(int& position) const;

  // --- series ---
  GraphPaneSeries* AttachDSeries(GraphPaneSeries* series, const wchar_t* xTag, const wchar_t* yTag);
  GraphPaneSeries* RemoveDSeries(const wchar_t* tag);
  GraphPaneSeries* SelectDSeries(const wchar_t* tag) const;
  GraphPaneSeries* SelectDSeries(std::uint32_t id) const;
  GraphPaneSeries* SelectDSeries(const CPoint& pt, int flag) const;
  SeriesList::Pos EnumDSeries() const { return m_series.GetHeadPosition(); }
  GraphPaneSeries* GetNextDSeries(SeriesList::Pos& pos) const { return m_series.GetNext(pos).object; }

  // --- labels ---
  GraphPaneLabel* AttachLabel(GraphPaneLabel* label);
  void DropLabel(GraphPaneLabel* label);
  void DropLabel(const wchar_t* pattern, GraphObject* owner);
  int EoDLabel(int enable, const wchar_t* pattern);
  GraphPaneLabel* SelectLabel(const wchar_t* tag, GraphObject* owner);
  GraphPaneLabel* SelectLabel(const CPoint& pt) const;
  LabelList::Pos EnumLabels() const { return m_labels.GetHeadPosition(); }
  GraphPaneLabel* GetNextLabel(LabelList::Pos& pos) const { return m_labels.GetNext(pos); }

  // --- markups ---
  GraphPaneMarkup* AttachMarkup(GraphPaneMarkup* markup, const wchar_t* xTag, const wchar_t* yTag);
  GraphPaneMarkup* RemoveMarkup(const wchar_t* tag, int release);
  // The markup itself: tags need not be unique (several kinds keep theirs empty).
  GraphPaneMarkup* RemoveMarkup(GraphPaneMarkup* markup, int release);
  GraphPaneMarkup* SelectMarkup(const wchar_t* tag) const;
  GraphPaneMarkup* SelectMarkup(std::uint64_t id) const;
  GraphPaneMarkup* SelectMarkup(const CPoint& pt, int flag) const;
  MarkupList::Pos EnumMarkups() const { return m_markups.GetHeadPosition(); }
  GraphPaneMarkup* GetNextMarkup(MarkupList::Pos& pos) const { return m_markups.GetNext(pos).object; }

  // --- shades ---
  GraphFormShades* AttachShades(GraphFormShades* shades, const wchar_t* xTag, const wchar_t* yTag);
  void DetachShades(GraphFormShades* shades);
  GraphFormShades* SelectShades(const wchar_t* tag) const;
  GraphFormShades* SelectShades(const CPoint& pt) const;

  // --- containers of tools and curve fits ---
  GraphFormDTools* AttachDTools(GraphFormDTools* c, const wchar_t* xTag, const wchar_t* yTag);
  GraphFormHTools* AttachHTools(GraphFormHTools* c, const wchar_t* xTag, const wchar_t* yTag);
  GraphFormDCurves* AttachDCurves(GraphFormDCurves* c, const wchar_t* xTag, const wchar_t* yTag);
  // Each returns the container with the form's reference (the caller releases it).
  GraphFormDTools* RemoveDTools(const wchar_t* tag);
  GraphFormHTools* RemoveHTools(const wchar_t* tag);
  // That container (several may share a tag); null when the form does not hold it.
  GraphFormHTools* RemoveHTools(GraphFormHTools* container);
  GraphFormDCurves* RemoveDCurves(const wchar_t* tag);
  GraphFormDTools* SelectDTools(const wchar_t* tag) const;  // ignoring case
  GraphFormHTools* SelectHTools(const wchar_t* tag) const;
  GraphFormDCurves* SelectDCurves(const wchar_t* tag) const;
  GraphPaneDTool* SelectDTools(int mode, const CPoint& pt, int context) const;
  GraphPaneHTool* SelectHTools(int mode, const CPoint& pt, int context) const;
  GraphPaneDCurve* SelectDCurves(int mode, const CPoint& pt, int context) const;
  DToolsList::Pos EnumDTools() const { return m_dtools.GetHeadPosition(); }
  GraphFormDTools* GetNextFormDTool(DToolsList::Pos& pos) const { return m_dtools.GetNext(pos); }

  // --- painting, in the order the chart control calls the steps ---
  // clear: the colour the whole of dc is to be cleared to first (a fresh frame), done here in one
  // pass with the inside, which goes down as the opaque result of its translucent brush.
  void DoDraw_Bckground(CDC* dc, plat::Graphics& gr, COLORREF clear = plat::CLR_INVALID);
  void DoDraw_Shades(CDC* dc, plat::Graphics& gr);
  void DoDraw_Form(CDC* dc, plat::Graphics& gr);
  // pen and font are the chart's stored records; the series may settle fields in them.
  void DoDraw_Splits(CDC* dc, plat::Graphics& gr, LOGPENcrx& pen, LOGFONTcrx& font, DWORD flags);
  void DoDraw_Splits(CDC* dc, plat::Graphics& gr, const LOGPENcrx& pen, const LOGFONTcrx& font, DWORD flags);
  void DoDraw_Series(CDC* dc, plat::Graphics& gr);
  void DoDraw_DTools(CDC* dc, plat::Graphics& gr);
  void DoDraw_HTools(CDC* dc, plat::Graphics& gr);
  void DoDraw_Markups(CDC* dc, plat::Graphics& gr);
  void DoDraw_DCurves(CDC* dc, plat::Graphics& gr);
  void DoDraw_Focus(CDC* dc, plat::Graphics& gr);
  // Normalises r in place; its intersection with the outer graph rectangle (empty when apart).
  CRect ClipClientRect(CRect& r) const;

  // --- replay and scripts ---
  GraphOHLCvsDSet* LatchOHLCvsDSet(GraphOHLCvsDSet* set);
  GraphOHLCvsDSet* GetOHLCvsDSet() const { return m_pDSet; }
  // Created on first use, also without a data set.
  GraphOHLCvsCurs* GetOHLCvsCurs();
  void SetReplayCursor(int mode, double date);
  void SetLimitEA(double low, double high);
  double PYCB_FastForward(EPUnits units);
  double PYCB_SetCursorPos(double date, EPUnits units);
  int PYCB_Step(EPUnits units, int count);
  double PYCB_GetCursorPos();
  int PYCB_ShadeBarClear(EPUnits units);
  std::uint32_t PYCB_ShadeBarMask(EPUnits units, std::uint32_t mask);
  int PYCB_ShadeBarUpdate(EPUnits units, int offset, int type, double value);
  GraphPaneSeries* PYCB_CreateDSeries(const wchar_t* type) { (void)type; return nullptr; }

  // Public settings of the chart control.
  std::wstring m_strMainSeriesTag;   // filled by the first attached series when empty
  std::wstring m_strCurveSeriesTag;  // given to every curve fit the curve container loads
  EPUnits m_ePUnits{};
  int m_bAdjacentAxes = 0;
  int m_bOpposingAxes = 0;

 private:
  void PlaceNewAxis(GraphAxis* axis, int slot);
  void CheckSlotFree(int slot, int replace) const;
  void MapEntry(SGraphDSeries& e) const;
  GraphPaneMarkup* RemoveMarkupAt(MarkupList::Pos p, int release);
  template <typename List, typename Match>
  static auto RemoveRotating(List& list, Match match) -> typename List::Pos;
  GraphPaneShadeBars* FindShadeBars() const;
  int FramePenWidth() const;
  static bool Shown(const GraphObject* o) { return o && o->IsObjectEoD() != 0; }

  std::wstring m_strName;
  Zypc_vBlob<LOGBRUSHcrx> m_brushInner;
  Zypc_vBlob<LOGBRUSHcrx> m_brushOuter;
  Zypc_vBlob<LOGPENcrx> m_penForm;
  QevmsgField m_treeGlobal;  // "GraphForm" under the root's "Globals"
  SFormGeometry m_calc;
  SFormGeometry m_sync;
  CRect m_rectOuter{0, 0, 10, 10};
  CRect m_rectInner{0, 0, 10, 10};
  GraphOHLCvsDSet* m_pDSet = nullptr;
  GraphOHLCvsCurs* m_pCurs = nullptr;
  std::uint32_t m_dwFormStyle = 0;
  SeriesList m_series;
  LabelList m_labels;
  ShadesList m_shades;
  MarkupList m_markups;
  DToolsList m_dtools;
  HToolsList m_htools;
  DCurvesList m_dcurves;
  GraphAxis* m_axes[formslot::kCount] = {};
};

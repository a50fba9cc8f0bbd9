// What a chart pane asks of the objects it holds: data series, legend labels, markups, drawing
// tools, harmonic tools and curve fits. The series, label, markup and tool families implement
// these; the pane and its containers know them only through them.
#pragma once
#include <string>

#include "charts/model/axis.h"
#include "charts/model/graphobject.h"
#include "uihelpers/coletime.h"

class GraphForm;
class GraphOHLCvsDSet;
class GraphFormDCurves;
class ChartMenu;

// A data series drawn in the pane; its axes reach it as an AxisClient.
class GraphPaneSeries : public GraphObject, public AxisClient {
 public:
  GraphObject* AxisClientObject() final { return this; }
  virtual const std::wstring& GetTag() const = 0;
  // Takes a reference to the form and drops the one held before.
  virtual void Attach2Form(GraphForm* form) = 0;
  virtual void SetMapAxisX(GraphAxis* axis) = 0;
  virtual void SetMapAxisY(GraphAxis* axis) = 0;
  virtual void SetPUnits(EPUnits units) = 0;
  virtual void AttachOHLCvsDSet(GraphOHLCvsDSet* set) = 0;
  // Number of items the series holds.
  virtual int GetCount_() const = 0;
  // pen and font are the chart's stored records: what the series settles in them is kept.
  virtual void DoDrawSplits(CDC* dc, plat::Graphics& gr, LOGPENcrx& pen, LOGFONTcrx& font, DWORD flags) = 0;
  // The item under the point, or null.
  virtual void* SelectItem(const CPoint& pt, int flag) = 0;

  // Replay and scripts: each series steps a cursor of its own.
  virtual double PYCB_Rewind(EPUnits units) = 0;
  virtual double PYCB_FastForward(EPUnits units) = 0;
  virtual double PYCB_SetCursorPos(double date, EPUnits units) = 0;
  virtual int PYCB_Step(EPUnits units, int count) = 0;
  virtual void SetReplayCursor(int mode, double date) = 0;
  // A limit with no value (the lowest double) is ignored.
  virtual void SetLimitEA(double low, double high) = 0;

  // What a data set's own loading asks of a series (GraphOHLCvsDSet::LoadOHLCvsDSet_NLR): keep the
  // set, drop the items, take bars one by one. A series kind without items ignores them.
  virtual GraphOHLCvsDSet* AttachOHLCvsDSet_Old(GraphOHLCvsDSet* set) { return set; }
  virtual void DeleteAllItems() {}
  virtual void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                            double volume, double shorts, std::int32_t index) {
    (void)date, (void)unit, (void)open, (void)high, (void)low, (void)close, (void)volume, (void)shorts, (void)index;
  }
};

// The advisor series' shade bars, asked for by the pane's shade-bar script calls.
class GraphPaneShadeBars {
 public:
  virtual ~GraphPaneShadeBars() = default;
  virtual int PYCB_ShadeBarClear(EPUnits units) = 0;
  virtual std::uint32_t PYCB_ShadeBarMask(EPUnits units, std::uint32_t mask) = 0;
  virtual int PYCB_ShadeBarUpdate(EPUnits units, int offset, int type, double value) = 0;
};

// A legend label, stacked down the plot area's left edge.
class GraphPaneLabel : public GraphObject {
 public:
  // Labels stand in the pane in ascending order of this value.
  virtual int GetOrder() const = 0;
  virtual GraphObject* GetOwnerDSeries() const = 0;
  virtual GraphObject* GetOwnerMarkup() const = 0;
  // Clears whichever of the two owner references is `owner`.
  virtual void DropOwner(GraphObject* owner) = 0;
};

// A markup drawn over the series (announcements, dividends, trades, ...).
class GraphPaneMarkup : public GraphObject {
 public:
  virtual const std::wstring& GetTag() const = 0;
  virtual void Attach2Form(GraphForm* form) = 0;
  // No reference is taken on the axes; null clears.
  virtual void SetMapAxisX(GraphAxis* axis) = 0;
  virtual void SetMapAxisY(GraphAxis* axis) = 0;
  virtual int& PeriodUnits() = 0;
  // Keeps the set with a reference (null allowed) and drops the one held before.
  virtual void AttachOHLCvsDSet(GraphOHLCvsDSet* set) = 0;
  virtual void* SelectItem(const CPoint& pt, int flag) = 0;
  virtual void SetReplayCursor(int mode, double date) = 0;
};

// A shade-set markup: one per child of the chart stack's "Shadesy" node. Panes build and drop
// them through this, made by ChartCtrl::ShadeSetFactory() (the shades markup unless a test swaps it).
class ChartShadeSet {
 public:
  virtual ~ChartShadeSet() = default;
  virtual void SetContextMenuId(UINT id) = 0;
  // Declares the set's items in the pane's node, taking the stack's child item as their source.
  virtual void CreateSetProps(GraphObject* parent, QevmsgField& node, QevmsgField& item) = 0;
  // Removes the set's items from the property tree.
  virtual void DropGridProps() = 0;
  virtual int RecalcDSet() = 0;
};

// What the item containers ask of every drawing tool, harmonic tool and curve fit.
class GraphPaneItem : public GraphObject {
 public:
  virtual const std::wstring& GetTag() const = 0;
  // Nonzero when both the X and the Y axis resolve in the pane.
  virtual int IsMapped() = 0;
  virtual int EditHitTest(int mode, const CPoint& pt) = 0;
  virtual int ContextHitTest(int mode, const CPoint& pt, int context) = 0;
  // Saves the pixels under the item (the client area, or r clipped to the pane) before it draws.
  virtual void DoDraw_Save(CDC* dc, plat::Graphics& gr, const RECT* r) = 0;
  using GraphObject::ContextHitTest;

  // --- editing, as the chart control places, picks and pastes items ---
  // The mouse while the item is placed or edited; a pasted item is moved to the click point
  // through it. A kind with nothing to follow keeps its place.
  virtual void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& pt) { (void)dc, (void)gr, (void)pt; }
  // Moves a pasted item, shape kept, to the click point; by default through its mouse move.
  virtual void MoveToPoint(const CPoint& pt) { DoMouseMove(nullptr, nullptr, pt); }
  // Enters (1) or leaves (0) the item's editing step.
  virtual int DoItemEdit(int on) { return m_bItemEdit = on; }
  // Cancels an edit: the item goes back to what it stored when last declared and leaves its step.
  virtual int DoItemEscape() { return DoItemEdit(0); }
  // Maps the item by tag to an axis of its form, or binds it to a series; empty or null clears.
  virtual void SetMapAxisX(const wchar_t* tag) { (void)tag; }
  virtual void SetMapAxisY(const wchar_t* tag) { (void)tag; }
  virtual void SetDSeries(const wchar_t* tag) { (void)tag; }
  // The item's property page in the properties pane. Each kind fills its own; the base lists the
  // item's stored keys under one group named after the item. Answers the last group added.
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  // The item's popup (null: none) and the range commands its popup carries.
  virtual const ChartMenu* ContextPopup() { return nullptr; }
  virtual void OnItemContextRange(UINT id) { (void)id; }
  virtual void OnUpdateItemContextRange(AxisCmdUI& ui) { ui.Enable(false); }
  int IsItemEdit() const { return m_bItemEdit; }
  // The period unit the item's dates are placed in.
  virtual void SetPUnits(EPUnits unit) { m_eItemUnits = unit; }
  EPUnits GetPUnits() const { return m_eItemUnits; }

 protected:
  int m_bItemEdit = 0;
  EPUnits m_eItemUnits{};
};

// Drawing and harmonic tools attach to the axes they map through (their extents widen an axis
// in series scaling), so the axes reach them as AxisClients; extents of units 0 are the tool's own.
class GraphPaneDTool : public GraphPaneItem, public AxisClient {
 public:
  GraphObject* AxisClientObject() final { return this; }
  virtual const std::wstring& GetDToolsTag() const = 0;
  virtual void Attach2Form(GraphForm* form) = 0;
};

class GraphPaneHTool : public GraphPaneItem, public AxisClient {
 public:
  GraphObject* AxisClientObject() final { return this; }
  virtual const std::wstring& GetHToolsTag() const = 0;
  virtual void Attach2Form(GraphForm* form) = 0;
};

class GraphPaneDCurve : public GraphPaneItem {
 public:
  // Takes a reference to the container and the container's form; registers under the container.
  virtual void Attach2Form(GraphFormDCurves* container) = 0;
  // An empty or null tag clears the series.
  void SetDSeries(const wchar_t* tag) override = 0;
};

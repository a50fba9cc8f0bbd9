// CWSChartsDoc: the document behind a chart tab. One chart item of the open workspace; it builds
// the tab's price data set (one stock, or two paired as a ratio or spread) from the item's data
// store, the sets of the six extra price axes, binds the data-set node for the view, attaches a
// local advisor script, composes the tab's title and writes the tab's entry for reopening.
//
// Threads: user-interface thread only. Failures are thrown as Zypevent* (class 1) after being
// made the thread's last event, unless an operation says otherwise.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "halvex/store.h"
#include "peer/core/zypeertarget.h"

class GraphCStack;
class WorkspaceDocument;
class GraphLegend;
class GraphOHLCvsDSet;
class GraphObject;

// The two numbers of an open path: a decimal number, exactly one separator character, a decimal
// number ("%I64i|%I64i" or "%I64i:%I64i"). Nothing for anything else.
struct ChartOpenPath {
  std::int64_t store = 0;
  std::int64_t position = 0;
};
std::optional<ChartOpenPath> ParseChartOpenPath(const wchar_t* path);

class CWSChartsDoc : public ZypeerTarget {
 public:
  enum Axis { Opposing1, Opposing2, Opposing3, Adjacent1, Adjacent2, Adjacent3, kAxes };

  CWSChartsDoc();
  ~CWSChartsDoc() override;
  CWSChartsDoc(const CWSChartsDoc&) = delete;
  CWSChartsDoc& operator=(const CWSChartsDoc&) = delete;
  static CWSChartsDoc* CreateObject() { return new CWSChartsDoc(); }

  // The workspace the chart item lives in, given by whoever opens the document (before
  // OnOpenDocument). Its store is held by id: a workspace closed meanwhile is simply not found.
  void SetWorkspace(WorkspaceDocument& workspace);
  // The workspace store given, while it is open; null otherwise.
  ZypmsgMgr* Workspace() const;
  // The stores attached to that workspace (none before it is given).
  const WorkspaceDocument& Attachments() const;

  // Binds to the chart item of the workspace store; false after reporting a failure.
  bool OnOpenDocument(const wchar_t* path);
  // The tab's entry under the "Restarts" of a workspace root (named and valued by the item's
  // position, marked "$TabViewActive" when active); an entry of the same item is replaced.
  void WriteRestartRecord(QevmsgField& workspaceRoot, bool active) const;

  // "§" for a template, "⁑" for a point-and-figure item, the item's name, "*" when modified.
  void SetTitle(const wchar_t* ignored = nullptr);
  const std::wstring& GetTitle() const { return m_title; }
  // The chart's edits are the workspace's changes under the chart item: modified when the item
  // differs from what it held when the workspace was last clean (opened, saved, or its opening
  // writes done). Clearing the flag takes the item as it is now for clean.
  void SetModifiedFlag(bool modified = true);
  bool IsModified() const { return m_modified; }
  // Compares the item with its clean state; a clean workspace makes the chart clean too. Called as
  // the chart settles (after its events); true when the flag changed, and the listener is told.
  bool RefreshModified();
  void SetModifiedListener(std::function<void()> listener) { m_onModified = std::move(listener); }

  // The main price data set, built on the first call or when rebuild is nonzero; fills the ratio
  // fields of the legend (may be null). The document keeps the set (one reference).
  GraphOHLCvsDSet* DSeriesDSetFactory(GraphLegend* legend, int rebuild);
  // Fills set (a new "DSet" when null) from the data set at path. A missing store or data set
  // sets the state text "DSet not found" on a given set; without one it throws.
  GraphOHLCvsDSet* DSeriesDSetFactory(GraphOHLCvsDSet* set, const wchar_t* path) const;

  GraphOHLCvsDSet* OHLCvsDSetOpp1Factory(const wchar_t* path) { return AxisFactory(Opposing1, path); }
  GraphOHLCvsDSet* OHLCvsDSetOpp2Factory(const wchar_t* path) { return AxisFactory(Opposing2, path); }
  GraphOHLCvsDSet* OHLCvsDSetOpp3Factory(const wchar_t* path) { return AxisFactory(Opposing3, path); }
  GraphOHLCvsDSet* OHLCvsDSetAdj1Factory(const wchar_t* path) { return AxisFactory(Adjacent1, path); }
  GraphOHLCvsDSet* OHLCvsDSetAdj2Factory(const wchar_t* path) { return AxisFactory(Adjacent2, path); }
  GraphOHLCvsDSet* OHLCvsDSetAdj3Factory(const wchar_t* path) { return AxisFactory(Adjacent3, path); }
  GraphOHLCvsDSet* AxisDSet(Axis axis) const { return m_axis[axis]; }

  // 1 price set ("$OHLCvs"), 3 index set, 2 ratio set, 0 otherwise; throws for a missing store or
  // data set.
  int DSetType(const wchar_t* path) const;

  // The bound data-set node (owned by the document); null after a failure, which is then left
  // pending as the thread's last event.
  QevmsgField* GetOHLCvsDSet_r();
  // Forgets the bound data-set node: the next GetOHLCvsDSet_r binds the item's path again.
  void ForgetBoundNode() { DropBoundNode(); }

  // Makes the script at path, in an attached scripts map, the item's local advisor ("EA1").
  void AttachNewLocalAdvisorScript(const wchar_t* path);
  // Makes a script file on disk the item's local advisor; a missing file throws, the item unchanged.
  void AttachExternalAdvisorScript(const wchar_t* path);

  // The tab's chart stack: its panes, the price data set latched into them, what scripts see.
  // Made when the tab's view is created over the document, the view its root chart object; the
  // view reaches it through here and drops it as it goes (the panes are its windows).
  GraphCStack& MakeStack(GraphObject& root);
  GraphCStack* Stack() const { return m_stack.get(); }
  void DropStack();

  QevmsgField& ChartItem() { return m_item; }
  std::uint64_t ItemPos() const { return m_pos; }
  QevmsgField& DSetNode() { return m_dsetNode; }
  QevmsgField& RatioDSetNode() { return m_ratioNode; }
  GraphOHLCvsDSet* MainDSet() const { return m_main; }
  const std::wstring& AdvisorPath() const { return m_advisorPath; }
  const std::wstring& AdvisorPathCopy() const { return m_advisorCopy; }
  // "$COHLCvsChartView" or "$CPFigureChartView", set by the tab at its initial update.
  std::wstring m_strTabKind;

 private:
  GraphOHLCvsDSet* AxisFactory(Axis axis, const wchar_t* path);
  void UpgradeItem();
  void DropBoundNode();

  std::uint64_t m_workspace = 0;  // storeid
  WorkspaceDocument* m_document = nullptr;
  QevmsgField m_item;
  std::uint64_t m_pos = 0;
  QevmsgField m_dsetNode;
  QevmsgField m_ratioNode;
  std::unique_ptr<QevmsgField> m_bound;
  std::unique_ptr<GraphCStack> m_stack;
  GraphOHLCvsDSet* m_main = nullptr;
  GraphOHLCvsDSet* m_axis[kAxes] = {};
  std::wstring m_advisorPath, m_advisorCopy;
  std::wstring m_title;
  bool m_modified = false;
  std::uint64_t m_cleanHash = 0;  // of the item when it was last clean
  std::function<void()> m_onModified;
  bool m_registered = false;
  ZypeerTarget* m_parentTarget = nullptr;
};

// The root name of a store path (its first part); empty when none.
std::wstring ChartPathRootName(const wchar_t* path);

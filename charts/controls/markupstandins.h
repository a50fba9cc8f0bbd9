// Stand-ins for the chart markups (events, announcements, time lines, portfolio trades, model
// trades, dividends and shade sets) until their own classes exist. They carry what a chart pane
// relies on -- the constructors, the stored item with its kind attribute, the label tag, the menu
// id, the kind tests and the explorer registrations -- and draw nothing. Replace this file and
// markupstandins.cpp with the real classes; the pane uses nothing else.
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "charts/controls/chartcommands.h"
#include "charts/model/graphformitems.h"

class GraphDSeries;
class GraphForm;

class GraphMarkup : public GraphPaneMarkup {
 public:
  enum class Kind { Events, Announce, Timelines, Folio, Models, Divns, Shades };
  ~GraphMarkup() override;

  // --- GraphPaneMarkup ---
  const std::wstring& GetTag() const override { return m_strTag; }
  void Attach2Form(GraphForm* form) override;  // holds the form
  void SetMapAxisX(GraphAxis* axis) override { m_pAxisX = axis; }
  void SetMapAxisY(GraphAxis* axis) override { m_pAxisY = axis; }
  int& PeriodUnits() override { return m_nPUnits; }
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) override;
  void* SelectItem(const CPoint&, int) override { return nullptr; }
  void SetReplayCursor(int mode, double date) override {
    m_nReplayMode = mode;
    m_dReplayDate = date;
  }

  // Declares the markup's item (named by its tag, carrying the kind attribute) in the node and
  // binds its state word to the item's "EoD".
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  // Removes the markup's item from the tree.
  void DropGridProps();

  const std::wstring& GetLabelTag() const { return m_strTag; }
  Kind GetKind() const { return m_kind; }
  bool IsFolio() const { return m_kind == Kind::Folio; }
  bool IsModel() const { return m_kind == Kind::Models; }
  bool IsShade() const { return m_kind == Kind::Shades; }
  UINT& MenuId() { return m_menuId; }
  GraphDSeries* GetDSeries() const { return m_pSeries; }
  GraphForm* GetForm() const { return m_pForm; }
  GraphAxis* GetMapAxisX() const { return m_pAxisX; }
  GraphAxis* GetMapAxisY() const { return m_pAxisY; }
  // The node's attribute that marks an item of this kind ("$Events", "$Trades", ...).
  static const wchar_t* KindAttribute(Kind kind);

  // The markup's own commands (delete, edit, its label's range items).
  virtual void OnMarkupDelete() { ++deletes; }
  virtual void OnUpdateMarkupDelete(ChartCmdUI& ui) { ui.Enable(true); }
  virtual void OnMarkupEdit() { ++edits; }
  virtual void OnUpdateMarkupEdit(ChartCmdUI& ui) { ui.Enable(true); }
  virtual void OnLabelContextRange(UINT id) { lastRange = id; }
  virtual void OnUpdateLabelContextRange(ChartCmdUI& ui) { ui.Enable(true); }
  int deletes = 0, edits = 0;
  UINT lastRange = 0;

  // Where the explorer registrations go (the program's explorer panes; tests record them).
  using Explorer = std::function<void(GraphMarkup* markup, const wchar_t* service)>;
  static void SetExplorer(Explorer explorer);

 protected:
  GraphMarkup(Kind kind, const wchar_t* name, GraphDSeries* series);
  void Register(const wchar_t* service);

  Kind m_kind;
  std::wstring m_strTag;
  GraphDSeries* m_pSeries = nullptr;  // not held: the pane's principal series outlives its markups
  GraphForm* m_pForm = nullptr;
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  GraphOHLCvsDSet* m_pDSet = nullptr;
  int m_nPUnits = 0;
  int m_nReplayMode = 0;
  double m_dReplayDate = 0;
  UINT m_menuId = 0;
};

class GraphMarkupEvents : public GraphMarkup {
 public:
  explicit GraphMarkupEvents(const wchar_t* name) : GraphMarkup(Kind::Events, name, nullptr) {}
  void Register4WSEvents() { Register(L"WSEvents"); }
};

class GraphMarkupAnnounce : public GraphMarkup {
 public:
  explicit GraphMarkupAnnounce(const wchar_t* name) : GraphMarkup(Kind::Announce, name, nullptr) {}
};

class GraphMarkupTimelines : public GraphMarkup {
 public:
  explicit GraphMarkupTimelines(const wchar_t* name) : GraphMarkup(Kind::Timelines, name, nullptr) {}
};

class GraphMarkupDivns : public GraphMarkup {
 public:
  explicit GraphMarkupDivns(const wchar_t* name) : GraphMarkup(Kind::Divns, name, nullptr) {}
  void Register4WSFolioDivns() { Register(L"WSFolioDivns"); }
};

class GraphMarkupFolio : public GraphMarkup {
 public:
  GraphMarkupFolio(const wchar_t* name, GraphDSeries* series) : GraphMarkup(Kind::Folio, name, series) {}
  void Register4WSFolioTrades() { Register(L"WSFolioTrades"); }
};

class GraphMarkupModels : public GraphMarkup {
 public:
  // The "Models" label: the option value a script gave.
  struct LabelModel {
    std::int32_t option = 0;
  };
  GraphMarkupModels(const wchar_t* name, GraphDSeries* series) : GraphMarkup(Kind::Models, name, series) {}
  void Register4WSModelTrades() { Register(L"WSModelTrades"); }
  LabelModel& GetLabelModel() { return m_label; }
  void SetTradeDataPath(const wchar_t* path) { m_path = path ? path : L""; }
  void SetStockCodeWildcard(const wchar_t* wildcard) { m_wildcard = wildcard ? wildcard : L""; }
  const std::wstring& GetTradeDataPath() const { return m_path; }
  const std::wstring& GetStockCodeWildcard() const { return m_wildcard; }

 private:
  LabelModel m_label;
  std::wstring m_path;
  std::wstring m_wildcard;
};

class GraphMarkupShades : public GraphMarkup {
 public:
  explicit GraphMarkupShades(const wchar_t* name) : GraphMarkup(Kind::Shades, name, nullptr) {}
  // Declares the set's item "Shadeset" / tag in the pane's node, taking the stack's item (the
  // child of "Shadesy") as its source.
  void CreateGridProps(GraphObject* parent, QevmsgField& node, QevmsgField& item);
  using GraphMarkup::CreateGridProps;
  // Drops the shade-set items of the pane's node whose tags match the pattern; the count.
  static int DeleteGridProps(GraphObject* parent, QevmsgField& node, const wchar_t* pattern);
};

// Controls without a window: they keep what the model writes and answer it back, behaving like
// the real boxes where a model relies on it (a box holds no more than its limit, a sorted combo box
// inserts in order). The view keeps a page's values in them until the page is first shown; tests
// build their fake on them.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/frame/dlgframe.h"

// Stores control values in maps keyed by control id, so a dialog model can write and read them
// back with no window. The optional table only supplies text limits, sorted combo boxes and a
// fallback caption; ids it doesn't list are accepted too. Most getters index their map directly,
// so asking about an unknown id creates a default entry. A list either holds its own rows or reads
// them through a source function, and the list methods choose between the two by testing that
// function.
class MemoryControls : public DlgControls {
 public:
  struct Combo {
    // Parallel to data: an entry's text and value share one index, so both must be inserted at the
    // same place.
    std::vector<std::wstring> texts;
    std::vector<std::uint64_t> data;
    int sel = -1;
  };
  struct List : dlgframe::SourcedRows<std::wstring> {
    std::vector<ListColumn> columns;
    std::vector<bool> selected;
    // Hides the base's Own and supplies the column count it needs, so set the columns before
    // calling it.
    void Own() { SourcedRows::Own(static_cast<int>(columns.size())); }
  };
  explicit MemoryControls(const DlgDef* def = nullptr) : m_def(def) {}

  std::map<int, std::wstring> texts;
  std::map<int, bool> checks, enabled;
  // Holds the chosen index under the id of the group's first button.
  std::map<int, int> radios;
  std::map<int, Combo> combos;
  std::map<int, double> dates;
  std::map<int, List> lists;
  std::map<int, std::uint32_t> swatches;
  // Every Focus call in order, repeats included.
  std::vector<int> focused;
  std::wstring caption, title;

  std::wstring GetText(int id) override { return texts[id]; }
  void SetText(int id, const std::wstring& t) override {
    // a box cannot hold more than its limit
    const CtlDef* d = m_def ? m_def->Find(id) : nullptr;
    // A limit of 0, or no table row, leaves the text whole. With a limit of 5, "abcdefg" is kept
    // as "abcde".
    texts[id] = d && d->limit > 0 && t.size() > static_cast<std::size_t>(d->limit) ? t.substr(0, d->limit) : t;
  }
  bool GetCheck(int id) override { return checks[id]; }
  void SetCheck(int id, bool on) override { checks[id] = on; }
  // Tests for the entry first, because indexing would create a 0, which reads as the first button
  // being chosen; -1 means nothing was set.
  int GetRadio(int firstId) override { return radios.count(firstId) ? radios[firstId] : -1; }
  void SetRadio(int firstId, int index) override { radios[firstId] = index; }
  void ComboReset(int id) override { combos[id] = Combo{}; }
  int ComboAdd(int id, const std::wstring& text, std::uint64_t data) override {
    Combo& c = combos[id];
    const CtlDef* d = m_def ? m_def->Find(id) : nullptr;
    // Group 1 marks a sorted box; any other appends, so the answer there is the old entry count.
    const std::size_t at = d && d->group == 1 ? dlgframe::SortedPos(c.texts, text) : c.texts.size();
    c.texts.insert(c.texts.begin() + at, text);
    c.data.insert(c.data.begin() + at, data);
    return static_cast<int>(at);
  }
  int ComboCount(int id) override { return static_cast<int>(combos[id].texts.size()); }
  std::wstring ComboText(int id, int i) override {
    Combo& c = combos[id];
    return i >= 0 && i < static_cast<int>(c.texts.size()) ? c.texts[i] : std::wstring();
  }
  std::uint64_t ComboData(int id, int i) override {
    Combo& c = combos[id];
    return i >= 0 && i < static_cast<int>(c.data.size()) ? c.data[i] : 0;
  }
  int ComboGetSel(int id) override { return combos[id].sel; }
  void ComboSetSel(int id, int i) override {
    Combo& c = combos[id];
    // An index outside the entries clears the selection: with three entries, 2 is kept and 3
    // becomes -1.
    c.sel = i >= 0 && i < static_cast<int>(c.texts.size()) ? i : -1;
  }
  double GetDateTime(int id) override { return dates[id]; }
  void SetDateTime(int id, double d) override { dates[id] = d; }
  void Enable(int id, bool on) override { enabled[id] = on; }
  void Focus(int id) override { focused.push_back(id); }
  // Answers the table's caption until a caption is stored; SetTitle writes title and doesn't
  // affect this.
  std::wstring GetCaption() override { return caption.empty() && m_def ? m_def->caption : caption; }
  void SetTitle(const std::wstring& t) override { title = t; }
  // Tab controls and the folder chooser need windows.
  DlgControls* AddPage(int, const DlgDef&, const std::wstring&) override { return nullptr; }
  int GetCurTab(int) override { return -1; }
  void SetCurTab(int, int) override {}
  bool ChooseFolder(const std::wstring&, std::wstring&) override { return false; }

  void ListColumns(int id, const std::vector<ListColumn>& columns) override {
    List& l = lists[id];
    l.columns = columns;
    // a source reads the columns it was given for: the window's list drops its rows here too
    if (l.source) l.source = nullptr, l.sourceRows = 0, l.selected.clear();
  }
  void ListClear(int id) override {
    List& l = lists[id];
    l.rows.clear(), l.data.clear(), l.selected.clear();
    l.source = nullptr, l.sourceRows = 0;
  }
  void ListRows(int id, int count, std::function<std::wstring(int row, int column)> cells) override {
    // Drops stored rows, their data and the old selection, but keeps the columns. Call ListColumns
    // before this method, since changing columns later drops the source.
    ListClear(id);
    List& l = lists[id];
    // Tests l.source, not cells, which has just been moved from. An empty function or a negative
    // count gives no rows.
    l.source = std::move(cells), l.sourceRows = l.source ? std::max(count, 0) : 0;
    l.selected.assign(static_cast<std::size_t>(l.sourceRows), false);
  }
  int ListAppend(int id, const std::vector<std::wstring>& cells, std::uint64_t data) override {
    List& l = lists[id];
    // Has to come before the push, which adds to the stored rows and not to a source.
    l.Own();
    l.rows.push_back(cells), l.data.push_back(data), l.selected.push_back(false);
    return static_cast<int>(l.rows.size()) - 1;
  }
  int ListCount(int id) override { return lists[id].Count(); }
  std::uint64_t ListData(int id, int row) override {
    List& l = lists[id];
    // Sourced rows carry no stored data, so a row's number stands in: row 4 of 10 answers 4. Out
    // of range answers 0, the same as row 0.
    if (l.source) return row >= 0 && row < l.sourceRows ? static_cast<std::uint64_t>(row) : 0;
    return row >= 0 && row < static_cast<int>(l.data.size()) ? l.data[row] : 0;
  }
  std::wstring ListCell(int id, int row, int column) override {
    List& l = lists[id];
    if (l.source)
      return row >= 0 && row < l.sourceRows && column >= 0 && column < static_cast<int>(l.columns.size())
                 ? l.source(row, column)
                 : std::wstring();
    if (row < 0 || row >= static_cast<int>(l.rows.size()) || column < 0) return {};
    // A stored row may have fewer cells than the list has columns; the absent ones read as empty.
    return column < static_cast<int>(l.rows[row].size()) ? l.rows[row][column] : std::wstring();
  }
  void ListSelect(int id, int row) override {
    List& l = lists[id];
    // Adds to the selection without clearing other rows.
    if (row >= 0 && row < static_cast<int>(l.selected.size())) l.selected[row] = true;
  }
  void ListSwap(int id, int a, int b) override {
    List& l = lists[id];
    const int n = l.Count();
    // Checked before Own, so a refused swap leaves a sourced list as it was.
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    l.Own();
    std::swap(l.rows[a], l.rows[b]);
    std::swap(l.data[a], l.data[b]);
    // Elements of a vector<bool> are proxies that std::swap can't take as ordinary references,
    // hence the copy. The selection moves with its row.
    const bool sa = l.selected[a];
    l.selected[a] = l.selected[b];
    l.selected[b] = sa;
  }

  void SetSwatch(int id, std::uint32_t colour) override { swatches[id] = colour; }

 protected:
  // Not owned and may be null; the table must outlive this object.
  const DlgDef* m_def;
};

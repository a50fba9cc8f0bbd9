// The rows of a data-set list tab without a window: the columns of the OHLCv and index lists, one
// row per day record, the cell texts, and the in-place edit written back into the record. Also the
// list document's path, title and restart entry.
//
// A row keeps the day node's position and its names below the set. The set is paged in to fill
// and again for each edit; a day whose position went stale (the set was paged out and in again,
// which gives its days new nodes) is found again by its names. An edit marks the set modified
// (page bit 1), so that the next flush writes it to the cache file.
//
// Threads: the user-interface thread only. Errors are thrown as event objects (Zypevent*).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "halvex/store.h"

namespace zurezav {

enum class ListKind { OHLCvs, IndexDSet };

// What a column shows.
enum class Field { Year, Month, Day, Open, High, Low, Close, Volume, Shorts, Share, Comments };
enum class Align { Left, Right, Centre };

struct Column {
  const wchar_t* title;
  Align align;
  int width;
  Field field;
};

// 11 columns for an OHLCv set marked "$SHORTS", 9 without; 5 for an index set.
std::vector<Column> Columns(ListKind kind, bool shorts);
// The view kind the document records ("$CTabViewListOHLCvs", "$CTabViewListIndexDSet").
const wchar_t* ViewKindName(ListKind kind);
// The class whose column widths the configuration store keeps ("Classes" / name / "Headers").
const wchar_t* WidthsClassName(ListKind kind);

struct DayRow {
  std::uint64_t pos = 0;  // the day node
  std::wstring key;       // the names from below the set down to the day node, joined by '\x1f'
  dstore::Bar bar;        // as read at the fill, then as edited
  std::wstring comment;   // the split summary
  // Texts an edit wrote, shown until the next fill: (field, text).
  std::vector<std::pair<Field, std::wstring>> edited;
};

class CZURezavRows {
 public:
  explicit CZURezavRows(ListKind kind);
  ~CZURezavRows();
  CZURezavRows(const CZURezavRows&) = delete;
  CZURezavRows& operator=(const CZURezavRows&) = delete;

  // The set the rows come from; listens for paging of it from here on.
  void Attach(ZypmsgMgr* store, std::uint64_t setPos);
  ZypmsgMgr* Store() const { return m_store; }
  std::uint64_t SetPos() const { return m_setPos; }
  ListKind Kind() const { return m_kind; }
  // The shorts switch, read from the set by ReadColumns.
  bool Shorts() const { return m_shorts; }
  // Reads the shorts switch and makes the columns.
  void ReadColumns();
  const std::vector<Column>& Cols() const { return m_cols; }

  // Pages the set in and makes the rows again from its day records, in stored order.
  std::size_t Refill();
  std::size_t Count() const { return m_rows.size(); }
  const DayRow& Row(std::size_t i) const { return m_rows[i]; }
  std::wstring Cell(std::size_t row, int col) const;

  // The columns a double-click edits: Open to Volume, or the index.
  bool Editable(int col) const;
  // A confirmed in-place edit of a cell: the text is read as one number (anything else is the
  // missing value), written into the day record, and the cell's new text answered. A column that
  // is not editable changes nothing and answers the cell as it was.
  std::wstring EndEdit(std::size_t row, int col, const std::wstring& text);

  // Paging dropped or replaced the set's days: positions are stale and the list should be filled
  // again. The callback runs from inside the paging and must only schedule the refill.
  std::function<void()> onStale;
  bool Stale() const { return m_stale; }

  // The day node of a row (set paged in), found again by its names when its position went stale;
  // raises when the day is no longer in the set.
  QevmsgField DayNode(std::size_t row);

 private:
  QevmsgField PageInSet();

  ListKind m_kind;
  ZypmsgMgr* m_store = nullptr;
  std::uint64_t m_setPos = 0;
  bool m_shorts = false;
  bool m_stale = false;
  bool m_filling = false;
  int m_listener = 0;
  std::vector<Column> m_cols;
  std::vector<DayRow> m_rows;
};

// The edit's reading of a cell's text: one number, or the missing value.
double ReadCellValue(const std::wstring& text);

// The document's path "<store>:<position>" (or with '|'): the store must be one of the open
// stores and the position a node of it; false, with the failure reported under module, otherwise.
bool OpenDocPath(const std::wstring& path, ZypmsgMgr*& store, std::uint64_t& position, const wchar_t* module);

// The tab's title: the node's name, with "*" while modified.
std::wstring DocTitle(const std::wstring& name, bool modified);

// The restart entry of a list tab under the workspace root's "Restarts": named by the position
// (a same-named entry of this store is replaced; one of another store keeps its place and this
// entry takes the next free "<position> (n)"), valued with it, carrying the view kind, the store's
// root name and, for the active tab, "$TabViewActive".
void RecordRestart(QevmsgField& workspaceRoot, ZypmsgMgr& store, std::uint64_t position, const wchar_t* viewKind,
                   bool active);

}  // namespace zurezav

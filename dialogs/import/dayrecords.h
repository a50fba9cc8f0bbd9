// Day records of a data set as the imports write them: year, month and day nodes, the write rule
// with its Overwrite switch, the paging bracket around an edit and the import's settings block.
#pragma once
#include <cstdint>
#include <string>

#include "datastore/TavrinDStore.h"
#include "halvex/store.h"
#include "platform/types.h"

// Level of the period node that receives a bar ("Data Period" radio buttons).
enum DayRecordLevel : int { DRL_YEARLY = 0, DRL_MONTHLY = 1, DRL_DAILY = 2 };

// The period node `name` under parent with a record dated `yyyymmdd` (every price missing); a new
// node is put among its period siblings in name order. Its descendant list gets permission bit 4.
QevmsgField DayRecords_DeclarePeriod(QevmsgField& parent, const wchar_t* name, std::int32_t yyyymmdd);

// Writes one bar (its date an OLE date) into the data set at the level: each present value
// (above 1e-7) replaces the stored one when overwrite is on or the stored one is absent. Returns
// true when at least one value was stored.
bool DayRecords_WriteBar(QevmsgField& dset, DATE date, const dstore::Bar& values, int level, bool overwrite);

// The same for a data set whose bars live only in its cache file, written into the set's own
// period nodes: values written with overwrite off are marked fill-only, so that the merge at the
// next page-in or save judges them against the stored bars (dstore::kFillOnlyAttr). Returns
// true when the set's nodes took a value.
bool DayRecords_WriteBarBehind(QevmsgField& dset, DATE date, const dstore::Bar& values, int level, bool overwrite);

// One bar into a data set of a store, as the bulk import writes it. A set whose bars are in
// memory, or any set of a store without paging callbacks, is written inside the paging bracket
// below. A set whose bars live only in its cache file, in a store whose callbacks merge the set's
// own nodes into that file (the data-store pane's), is written behind: it stays paged out, is
// marked modified, and nothing is read from disk until its next page-in or save.
bool DayRecords_WriteInto(ZypmsgMgr* store, QevmsgField& dset, DATE date, const dstore::Bar& values, int level,
                          bool overwrite);

// Keeps a data set paged in while an import edits it: asks its page state, pages it in and marks
// its descendants with permission bit 4; at the end marks it changed and pages it out again when
// it was paged out before. Without a store it does nothing.
class DayRecordsEditBracket {
 public:
  DayRecordsEditBracket(ZypmsgMgr* store, const QevmsgField& dset);
  ~DayRecordsEditBracket();
  DayRecordsEditBracket(const DayRecordsEditBracket&) = delete;
  DayRecordsEditBracket& operator=(const DayRecordsEditBracket&) = delete;

 private:
  ZypmsgMgr* m_store;
  QevmsgField m_dset;
  std::uint64_t m_pos = 0;
  std::uint32_t m_bits = 0;
};

// The import's settings block: "Filename", "Format" and "Overwrite" descendants (older trees kept
// them as attributes: those are moved in first).
void ImportSettings_Upgrade(QevmsgField& block);
void ImportSettings_Write(QevmsgField& block, const std::wstring& path, const std::wstring& tag, bool overwrite);
// A setting's value: the descendant, else an older attribute; empty when neither.
QevmsgData ImportSettings_Read(const QevmsgField& block, const wchar_t* name);
// What a dialog takes from its block when it opens: path and tag unless already given, and the
// Overwrite box.
void ImportSettings_Open(const QevmsgField& block, std::wstring& path, std::wstring& tag, bool& overwrite);

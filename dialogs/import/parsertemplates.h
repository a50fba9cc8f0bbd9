// Parser templates: the parser folders with their default entries, and the translation of a
// template ("[ ]<Code>[,][ ]<YY><MM><DD>...") into the ordered entries the line parse applies.
// Headless: the list view and the synthesis boxes are small models a view renders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/tree.h"

// One translated token: where the value goes (kind), the pattern-language fragment that reads it,
// a multiplier (0 none) and the list-view column that shows it.
struct SParseItem {
  std::int32_t kind = 0;
  std::wstring fragment;
  double multiplier = 0;
  std::int32_t column = 0;
};
using SParseItems = std::vector<SParseItem>;

// Token sets: the single data-set import, the bulk end-of-day import, the index import and the
// broker trade import (TranslateTradeTemplate).
enum class ParseTokenSet { Single, EndOfDay, Index, Trades };

// Kinds of the single data-set and index sets. The end-of-day set numbers Volume 9, Original Data
// 10 and Parsing Error 11 and has no AdjClose or Ignore; NormalisedKind maps it onto these.
enum ParseKind : std::int32_t {
  PK_NONE = 0,
  PK_DAY = 1,
  PK_MONTH = 2,
  PK_YEAR = 3,
  PK_CODE = 4,
  PK_OPEN = 5,
  PK_HIGH = 6,
  PK_LOW = 7,
  PK_CLOSE = 8,
  PK_ADJCLOSE = 9,
  PK_IGNORE = 10,
  PK_VOLUME = 11,
  PK_ORIGINAL = 12,
  PK_ERROR = 13,
};
std::int32_t NormalisedKind(ParseTokenSet set, std::int32_t kind);

// The maximum length of a code read by "<Code>" (its buffer, terminator included).
constexpr int kParseCodeChars = 128;

// Storage for long row lists: blocks from 2 MiB on are mapped with transparent huge pages
// requested, since first touching a million rows page by page costs more than parsing them.
void* ImportRows_Allocate(std::size_t bytes);
void ImportRows_Free(void* p, std::size_t bytes);

template <typename T>
struct ImportRowAllocator {
  using value_type = T;
  ImportRowAllocator() = default;
  template <typename U>
  ImportRowAllocator(const ImportRowAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(ImportRows_Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { ImportRows_Free(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const ImportRowAllocator<U>&) const { return true; }
};

// Storage for an import's many small texts: pieces carved from large blocks (from 2 MiB on
// mapped with transparent huge pages requested) and handed back all at once. A million rows
// allocated one by one from the heap put a fifth of the import in the allocator and page faults.
class ImportTextArena {
 public:
  ImportTextArena() = default;
  ~ImportTextArena() { Release(); }
  ImportTextArena(const ImportTextArena&) = delete;
  ImportTextArena& operator=(const ImportTextArena&) = delete;
  // bytes, unaligned (text); a piece freed is not reused before Release.
  char* Allocate(std::size_t bytes);
  // Resizes the piece p of `bytes` in place when it is the last one carved and the block has the
  // room; false otherwise (the piece is then as it was).
  bool ResizeLast(const char* p, std::size_t bytes, std::size_t newBytes);
  void Release();
  // Forgets every piece but keeps the block pieces are carved from, for a few more.
  void Rewind();

 private:
  struct Block {
    char* p;
    std::size_t size;
  };
  std::vector<Block> m_blocks;
  char* m_start = nullptr;  // of the block pieces are carved from
  char* m_next = nullptr;
  char* m_end = nullptr;
  std::size_t m_grow = std::size_t(64) << 10;  // the next block's size
};

// The columns and rows of an import's list view, without a window. A row keeps its cells as one
// UTF-8 text (each cell ended by a NUL): a file of a million lines stays a few hundred bytes a row.
struct ParseListColumn {
  std::wstring title;
  int width = 0;
};
class ParseListView;
// Makes the cells of a row again from its line, for rows the list keeps as their line alone.
class ParseListCells {
 public:
  virtual ~ParseListCells() = default;
  // Writes the row of line into row 0 of into (an empty list), as the parse wrote it.
  virtual void Cells(const std::wstring& line, ParseListView& into) const = 0;
};
class ParseListView {
 public:
  ParseListView() = default;
  ParseListView(const ParseListView& o);
  ParseListView& operator=(const ParseListView& o);
  ParseListView(ParseListView&& o) noexcept;
  ParseListView& operator=(ParseListView&& o) noexcept;

  void DeleteAllColumns() { m_columns.clear(); }
  void GridLines(bool on) { m_grid = on; }
  int InsertColumn(int at, const std::wstring& title, int width);
  void DeleteAllItems();
  // Inserts a row at index i (at the end when past it) whose first cell holds text; rowBytes: room
  // for the cells still to come, so a row filled cell by cell grows once.
  int InsertItem(int i, std::wstring_view text, std::size_t rowBytes = 0);
  void SetItemText(int row, int column, std::wstring_view text);
  void ClearText(int row, int column) { SetItemText(row, column, std::wstring_view()); }
  void ReserveRows(std::size_t rows) { m_rows.reserve(rows); }
  std::wstring GetItemText(int row, int column) const;
  // The source that makes rows kept by KeepLineOnly whole again; DeleteAllItems drops it.
  void SetLineCells(std::shared_ptr<const ParseListCells> cells);
  // Keeps row r as its last cell (the line it was parsed from) alone: its other cells are made
  // again by the SetLineCells source when read or changed (in the list's own scratch: such a row is
  // not read from two threads at once). The caller vouches that the source gives the row as it
  // stands from that cell's text. False (the row as it was) without a source.
  bool KeepLineOnly(int row);

  const std::vector<ParseListColumn>& Columns() const { return m_columns; }
  int GetItemCount() const { return int(m_rows.size()); }
  bool HasGridLines() const { return m_grid; }

 private:
  // A row's cells, each ended by a NUL, in a piece of the arena, and their count (cells are mostly
  // set left to right, at the end). The row filled last is the arena's last piece: it grows in
  // place, and gives back the room it did not use when the next row is inserted.
  struct Row {
    char* text = nullptr;
    std::uint32_t size = 0;  // bytes of text
    std::uint32_t room = 0;  // bytes of the piece
    std::int32_t cells = 0;
    bool lineOnly = false;  // text holds the last cell alone (KeepLineOnly)
    std::string_view View() const { return std::string_view(text, size); }
  };
  // The whole text of row r: its own, or for a row kept as its line the one its source makes (in
  // m_made, valid until the next call or change).
  std::string_view Whole(std::size_t r) const;
  // A row kept as its line made whole in its own text, before a cell of it changes.
  void MakeWhole(std::size_t r);
  // Makes room for `bytes` of text in row r, in place when it is the arena's last piece.
  void Reserve(Row& r, std::size_t bytes);
  // The last piece's unused room back to the arena.
  void TrimLast();
  std::vector<ParseListColumn> m_columns;
  ImportTextArena& Arena();
  // the rows' texts live in the arena, made with the first row, which outlives them
  std::unique_ptr<ImportTextArena> m_arena;
  std::vector<Row, ImportRowAllocator<Row>> m_rows;
  std::size_t m_last = SIZE_MAX;  // the row that owns the arena's last piece, if any
  bool m_grid = false;
  std::shared_ptr<const ParseListCells> m_lineCells;
  // the row last made whole from its line: rows are mostly read cell after cell
  mutable std::size_t m_madeRow = SIZE_MAX;
  mutable std::string m_made;
  mutable std::int32_t m_madeCells = 0;
  mutable std::unique_ptr<ParseListView> m_scratch;  // where the source writes a row
};

// The four "Synthesized fields" boxes (Open, High, Low, Close).
struct SynthesisBoxes {
  bool enabled[4] = {true, true, true, true};
  bool checked[4] = {false, false, false, false};
  bool On(int i) const { return enabled[i] && checked[i]; }
  std::int32_t Bits() const;  // 1 Open, 2 High, 4 Low, 8 Close (checked boxes)
  void SetBits(std::int32_t bits);
};

// Whether a fragment reads exactly what the line parse hands its kind (kind numbered as in the
// single data-set set): one int for day, month and year, one double for prices and volume, a
// width and a code buffer of kParseCodeChars for the code. Template text is written into the
// fragments, and the scanner takes its output arguments on trust: a fragment that asks for other
// arguments would write through the wrong ones. why (when given) says what does not fit.
bool ParseFragmentFits(const std::wstring& fragment, std::int32_t kind, std::wstring* why = nullptr);

// Appends the template's entries to items, rebuilds the view's columns (when given) and enables
// the synthesis boxes, then disables those whose field the template reads. Returns true, or false
// with a pending error event when a token's fragment does not fit what its kind reads (the
// entries are appended all the same; the line parse fails every line on such an entry).
bool TranslateParserTemplate(const wchar_t* text, ParseTokenSet set, ParseListView* view, SParseItems& items,
                             SynthesisBoxes* boxes);

struct ParserDefault;

// Kinds of the trade set: what a step reads into a trade record.
enum TradeKind : std::int32_t {
  TK_NONE = 0,
  TK_DAY = 1,
  TK_MONTH = 2,
  TK_YEAR = 3,
  TK_CODE = 4,
  TK_COMPANY = 5,
  TK_BOS = 6,
  TK_QUANTITY = 7,
  TK_UNITPRICE = 8,
  TK_TRADEVALUE = 9,
  TK_BROKERAGE = 10,
  TK_GST = 11,
  TK_CONTRACTNO = 12,
  TK_TOTALVALUE = 13,
  TK_ORIGINAL = 14,
};
// The text buffer of the trade set's text fields (terminator included).
constexpr int kTradeTextChars = 1024;

// Translates a trade template: one entry per token ("[" + the text before it + its conversion),
// an entry of kind TK_NONE for an unknown token (no column), and the "Original Data" entry last.
// The view's columns take the widths of the trade import or, with dividendWidths, those of the
// dividend import. False, with a pending error event, when template text around a token makes a
// fragment read other arguments than its field (that entry then fails every line).
bool TranslateTradeTemplate(const wchar_t* text, ParseListView* view, SParseItems& items, bool dividendWidths = false);
// The template of the trade set's pre-installed format "Commsec - CSV".
const ParserDefault& ParserDefaultTransactions();

// Parser folders. Each declares its folder under node (kept when it exists), marks its descendant
// list with permission bit 4, declares the default entries and returns the folder.
QevmsgField ParsingDefs4OHLCvEoD(QevmsgField& node, int force);
QevmsgField ParsingDefs4OHLCvPeriod(QevmsgField& node, int force);
QevmsgField ParsingDefs4OHLCvWeb(QevmsgField& node, int force);
QevmsgField ParsingDefs4Transactions(QevmsgField& node, int force);
// These declare their entries directly in the given node and return it.
QevmsgField ParsingDefs4IndexDSetWeb(QevmsgField& folder, int force);
QevmsgField ParsingDefs4PeriodFRED(QevmsgField& folder, const wchar_t* name, int force);
QevmsgField ParsingDefs4Shorts(QevmsgField& folder, int force);
// The web update's templates (its FRED entry aside) added to another price folder, an entry of the
// same name kept as it is; returns the folder.
QevmsgField ParsingDefs4WebTemplates(QevmsgField& folder);

// Default templates, for callers that show or compare them.
struct ParserDefault {
  const wchar_t* tag;
  const wchar_t* parse;
};
const std::vector<ParserDefault>& ParserDefaultsOHLCv();  // "OHLCvEoD" and "OHLCvPeriod"
const std::vector<ParserDefault>& ParserDefaultsWeb();    // "OHLCvWeb" with its FRED entry last
const ParserDefault& ParserDefaultIndexFRED();

// The parser tags a dialog offers: the folder's descendants that carry "Parse", in folder order,
// each with its store position.
struct ParserChoice {
  std::wstring tag;
  std::uint64_t position = 0;
};
std::vector<ParserChoice> ParserFolder_Choices(const QevmsgField& folder);
// The first choice whose tag begins with the text (case-blind), as a combo box finds it; -1 for
// none or an empty text.
int ParserFolder_FindChoice(const std::vector<ParserChoice>& choices, const std::wstring& text);
// The "Parse" text of the entry tagged `tag` (case-blind); false when there is none.
bool ParserFolder_Template(const QevmsgField& folder, const std::wstring& tag, std::wstring& text);
// Applies a chosen tag to a dialog: its list emptied and, when the folder holds the tag's
// template, the text kept and translated into the list's columns, the entries and the boxes.
void ParserFolder_ApplyTemplate(const QevmsgField& folder, const std::wstring& tag, ParseTokenSet set,
                                ParseListView& list, SParseItems& items, SynthesisBoxes* boxes,
                                std::wstring& templateText);
// The tag of the choice at index; empty when nothing is selected there.
std::wstring ParserFolder_TagAt(const std::vector<ParserChoice>& choices, int index);
// The index to select after the parser manager refilled the choices: the entry tagged `tag`
// (case-blind), else the index remembered before it ran when still in range, else -1.
int ParserFolder_Reselect(const std::vector<ParserChoice>& choices, const std::wstring& tag, int rememberedIndex);
// The pattern of a file chooser's filter ("text|*.txt|text|*.csv|...") that shows the files a
// template tagged `tag` reads: its kind after the last '-' ("Yahoo-CSV": "*.csv"), case-blind;
// 0, the filter's first, when no pattern names that kind.
int ParserFolder_FilterIndex(const std::wstring& filter, const std::wstring& tag);

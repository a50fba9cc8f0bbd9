/*
 * Keeps the rows of an import preview as packed UTF-8 text and turns parser templates, texts with
 * <...> tokens, into lists of scanner fragments with a list column for each field.
 * ParserFolder_ApplyTemplate joins the two halves: it empties the list, fetches the stored
 * template by its tag and has TranslateParserTemplate cut it into items and insert the columns.
 * Row texts live in an arena, so rows have to go before the arena is released or rewound. The rest
 * declares the default templates in their folders and finds a template again by tag, typed text or
 * file type.
 */
#include "dialogs/import/parsertemplates.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <limits>

#include "halvex/event.h"
#include "platform/text.h"

// ---- list view model ------------------------------------------------------------------------

char* ImportTextArena::Allocate(std::size_t bytes) {
  // Pieces are cut one after another from the current block and are not freed singly. With m_grow
  // at 64 KiB, a piece that no longer fits gets a block of its own when it is larger than 16 KiB;
  // a smaller one starts a new 64 KiB block, and the block after that will be 128 KiB. What was
  // left of the old block stays unused.
  constexpr std::size_t kLargest = std::size_t(32) << 20;  // a block never grows past this
  if (bytes > std::size_t(m_end - m_next)) {
    // a piece larger than a quarter of the next block gets a block of its own; the current
    // block keeps serving the small ones
    if (bytes > m_grow / 4) {
      // The slot in m_blocks is reserved before the memory is taken, so push_back cannot throw and
      // leave a block that nobody frees.
      m_blocks.reserve(m_blocks.size() + 1);
      m_blocks.push_back(Block{static_cast<char*>(ImportRows_Allocate(bytes)), bytes});
      return m_blocks.back().p;
    }
    m_blocks.reserve(m_blocks.size() + 1);
    char* p = static_cast<char*>(ImportRows_Allocate(m_grow));
    m_blocks.push_back(Block{p, m_grow});
    // m_start marks the block that serves small pieces; ResizeLast and Rewind tell it by this from
    // blocks made for one large piece.
    m_next = m_start = p;
    m_end = p + m_grow;
    m_grow = std::min(m_grow * 2, kLargest);
  }
  char* p = m_next;
  m_next += bytes;
  return p;
}

// Grows or shrinks a piece in place by moving m_next, which works just for the piece ending at
// m_next. On false nothing has changed and the caller has to allocate anew.
bool ImportTextArena::ResizeLast(const char* p, std::size_t bytes, std::size_t newBytes) {
  // a piece of a block of its own is never the last one, even where that block ends at the next piece
  if (!p || p < m_start || p + bytes != m_next || newBytes > std::size_t(m_end - p)) return false;
  m_next = const_cast<char*>(p) + newBytes;
  return true;
}

void ImportTextArena::Release() {
  // Pointers handed out before are dead after this, so callers drop their rows first. The block
  // size starts again at 64 KiB.
  for (const Block& b : m_blocks) ImportRows_Free(b.p, b.size);
  m_blocks.clear();
  m_start = m_next = m_end = nullptr;
  m_grow = std::size_t(64) << 10;
}

// Empties the arena for reuse but keeps the current block, so filling it again with little text
// needs no new memory. When there has been no current block yet, m_start is null, the large blocks
// are all freed and the next Allocate starts a block. m_grow keeps its value.
void ImportTextArena::Rewind() {
  for (const Block& b : m_blocks)
    if (b.p != m_start) ImportRows_Free(b.p, b.size);
  m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) { return b.p != m_start; }),
                 m_blocks.end());
  m_next = m_start;
}

// Made on first use, so a view that holds columns but no text has no arena.
ImportTextArena& ParseListView::Arena() {
  if (!m_arena) m_arena = std::make_unique<ImportTextArena>();
  return *m_arena;
}

// Texts are copied piece by piece into a new arena, since the rows of the source point into its
// own. The copy comes out compact: spare room and abandoned pieces of the source are not taken
// over. Rows kept as their line stay so and share the source of cells through m_lineCells.
ParseListView::ParseListView(const ParseListView& o)
    : m_columns(o.m_columns), m_grid(o.m_grid), m_lineCells(o.m_lineCells) {
  m_rows.reserve(o.m_rows.size());
  for (const Row& r : o.m_rows) {
    Row copy;
    copy.cells = r.cells;
    copy.lineOnly = r.lineOnly;
    if (r.size) {
      copy.text = Arena().Allocate(r.size);
      std::copy(r.text, r.text + r.size, copy.text);
      copy.size = copy.room = r.size;
    }
    m_rows.push_back(copy);
  }
}

ParseListView& ParseListView::operator=(const ParseListView& o) {
  // The copy is complete before the move replaces anything, so a failed allocation leaves this
  // view as it was.
  if (this != &o) *this = ParseListView(o);
  return *this;
}

// The arena changes hands as a pointer, so the text pointers inside the moved rows stay valid. The
// source gives up m_last and its made row, because both are row indexes that would mean nothing
// once it is filled again.
ParseListView::ParseListView(ParseListView&& o) noexcept
    : m_columns(std::move(o.m_columns)),
      m_arena(std::move(o.m_arena)),
      m_rows(std::move(o.m_rows)),
      m_last(std::exchange(o.m_last, SIZE_MAX)),
      m_grid(o.m_grid),
      m_lineCells(std::move(o.m_lineCells)) {
  o.m_rows.clear();
  o.m_madeRow = SIZE_MAX;
}

ParseListView& ParseListView::operator=(ParseListView&& o) noexcept {
  // the rows go before the arena their texts live in
  m_rows = std::move(o.m_rows);
  // A vector that was moved from may hold anything valid; clearing it makes sure the source keeps
  // no rows pointing into an arena it no longer owns.
  o.m_rows.clear();
  m_last = std::exchange(o.m_last, SIZE_MAX);
  m_arena = std::move(o.m_arena);
  m_columns = std::move(o.m_columns);
  m_grid = o.m_grid;
  m_lineCells = std::move(o.m_lineCells);
  // m_made and m_scratch are not moved; resetting the index on both sides is enough to have the
  // cells made afresh.
  m_madeRow = o.m_madeRow = SIZE_MAX;
  return *this;
}

// Columns and grid setting stay. The source of line cells goes too, so it has to be set again
// before KeepLineOnly can work on new rows.
void ParseListView::DeleteAllItems() {
  m_rows.clear();
  m_last = SIZE_MAX;
  if (m_arena) m_arena->Release();
  m_lineCells.reset();
  m_madeRow = SIZE_MAX;
}

// Setting the same source again costs nothing but the made row. A different one, or null, first
// turns rows kept as their line back into whole rows, because the new source might cut the line
// into other cells.
void ParseListView::SetLineCells(std::shared_ptr<const ParseListCells> cells) {
  // rows kept as their line are made by the source they were kept with
  if (m_lineCells && m_lineCells != cells)
    for (std::size_t r = 0; r < m_rows.size(); ++r) MakeWhole(r);
  m_lineCells = std::move(cells);
  m_madeRow = SIZE_MAX;
}

// Gives the row room for the given bytes while keeping its text. r must be an element of m_rows,
// as its index is worked out from its address. The last piece in the arena is grown in place;
// another row moves to a new piece.
void ParseListView::Reserve(Row& r, std::size_t bytes) {
  if (bytes <= r.room) return;
  const std::size_t index = std::size_t(&r - m_rows.data());
  if (index == m_last && Arena().ResizeLast(r.text, r.room, bytes)) {
    r.room = std::uint32_t(bytes);
    return;
  }
  // Has to come before Allocate: once a new piece follows, the spare room of the former last row
  // can no longer be handed back.
  TrimLast();
  char* p = Arena().Allocate(bytes);
  if (r.size) std::copy(r.text, r.text + r.size, p);
  r.text = p;  // the old piece stays unused until the arena is released
  r.room = std::uint32_t(bytes);
  m_last = index;
}

// Hands the unused room of the last row back to the arena: a row with room for 300 bytes that uses
// 40 returns 260. Where the piece has a block of its own, ResizeLast refuses and the row keeps its
// room. Either way no row counts as last afterwards.
void ParseListView::TrimLast() {
  if (m_last >= m_rows.size()) return;
  Row& r = m_rows[m_last];
  if (Arena().ResizeLast(r.text, r.room, r.size)) r.room = r.size;
  m_last = SIZE_MAX;
}

// A position outside the columns is moved to the nearest end, and the result tells where the
// column landed. Cells of rows already present are not shifted.
int ParseListView::InsertColumn(int at, const std::wstring& title, int width) {
  if (at < 0) at = 0;
  if (at > int(m_columns.size())) at = int(m_columns.size());
  m_columns.insert(m_columns.begin() + at, ParseListColumn{title, width});
  return at;
}

namespace {

// The bytes of text as UTF-8: at most four a character.
std::size_t Utf8Bound(std::wstring_view text) { return 4 * text.size(); }

// Writes text as UTF-8 at out (room for Utf8Bound), returns the end; a NUL (the cell end) is
// kept as U+2400. Runs of ASCII, most of an import's text, are copied in one go.
char* PutUtf8(char* out, std::wstring_view text) {
  const wchar_t* p = text.data();
  const wchar_t* const e = p + text.size();
  while (p < e) {
    // The run takes 1 to 0x7F with one comparison: subtracting 1 unsigned turns a NUL into
    // 0xFFFFFFFF, which ends the run just as a character from 0x80 up does.
    const wchar_t* a = p;
    while (a < e && std::uint32_t(*a) - 1u < 0x7Fu) ++a;
    for (; p < a; ++p) *out++ = char(*p);
    if (p == e) break;
    // Each wchar_t counts as a whole code point, so a surrogate or a value above 0x10FFFF becomes
    // U+FFFD. The replacement for NUL matters for the row layout: a raw NUL would read as the end
    // of a cell and shift the cells after it. As an example of the three byte form, U+20AC is
    // written as E2 82 AC.
    std::uint32_t c = std::uint32_t(*p++);
    if (c == 0) c = 0x2400;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      *out++ = char(c);
    } else if (c < 0x800) {
      *out++ = char(0xC0 | (c >> 6));
      *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = char(0xE0 | (c >> 12));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
      *out++ = char(0x80 | (c & 0x3F));
    } else {
      *out++ = char(0xF0 | (c >> 18));
      *out++ = char(0x80 | ((c >> 12) & 0x3F));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
      *out++ = char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8Of(std::wstring_view text) {
  // Sized for the worst case first, since PutUtf8 does not check for room, then cut to what was
  // written.
  std::string s(Utf8Bound(text), '\0');
  s.resize(std::size_t(PutUtf8(s.data(), text) - s.data()));
  return s;
}

// The byte range of a cell in a row's text; false when the row has fewer cells, cells then the
// count it has.
bool CellRange(std::string_view row, int column, std::size_t& begin, std::size_t& end, int& cells) {
  // A cell ends with its own NUL, the last one too. In the five bytes A B NUL C NUL, column 1 is
  // the range 3 to 4, while column 2 finds no further NUL and returns false with cells set to 2.
  // begin and end are set just on success, cells just on failure.
  std::size_t at = 0;
  for (int c = 0; c < column; ++c) {
    std::size_t nul = row.find('\0', at);
    if (nul == std::string::npos) {
      cells = c;
      return false;
    }
    at = nul + 1;
  }
  std::size_t nul = row.find('\0', at);
  if (nul == std::string::npos) {
    cells = column;
    return false;
  }
  begin = at;
  end = nul;
  return true;
}

}  // namespace

// Shrinks a row to its last cell, which must hold the source line, and leaves the other cells to
// be made from it on demand. Without a source of cells this is refused, as they could not be made
// again. The count in cells stays that of the whole row, and GetItemText relies on it.
bool ParseListView::KeepLineOnly(int row) {
  if (!m_lineCells || row < 0 || row >= int(m_rows.size())) return false;
  Row& rw = m_rows[std::size_t(row)];
  if (rw.lineOnly) return true;
  std::size_t begin = 0, end = 0;
  int cells = 0;
  if (rw.cells <= 0 || !CellRange(rw.View(), rw.cells - 1, begin, end, cells)) return false;
  // the line with its NUL to the front; the room after it goes back to the arena with the next row
  std::memmove(rw.text, rw.text + begin, end + 1 - begin);
  rw.size = std::uint32_t(end + 1 - begin);
  rw.lineOnly = true;
  // The row's text has changed its form, so cells made for this index earlier must not be used for
  // it.
  if (m_madeRow == std::size_t(row)) m_madeRow = SIZE_MAX;
  return true;
}

// Gives the text with all cells of a row. For a row kept as its line the cells are made in a
// scratch view and stored in m_made, one row at a time, so reading several columns of the same row
// parses the line once. The view returned for such a row holds until the next one is made or the
// row changes.
std::string_view ParseListView::Whole(std::size_t r) const {
  const Row& rw = m_rows[r];
  if (!rw.lineOnly) return rw.View();
  if (m_madeRow != r) {
    if (!m_scratch) m_scratch = std::make_unique<ParseListView>();
    ParseListView& s = *m_scratch;
    // The scratch rows go before Rewind, as their texts lie in that arena. Rewinding instead of
    // releasing lets row after row be made in the same block.
    s.m_rows.clear();
    s.m_last = SIZE_MAX;
    if (s.m_arena) s.m_arena->Rewind();
    // The stored size counts the closing NUL, which is not part of the line.
    m_lineCells->Cells(plat::from_utf8(std::string_view(rw.text, rw.size - 1)), s);
    // A source that adds no row leaves an empty text with 0 cells, and reading a cell of it gives
    // an empty string.
    m_made.assign(s.m_rows.empty() ? std::string_view() : s.m_rows[0].View());
    m_madeCells = s.m_rows.empty() ? 0 : s.m_rows[0].cells;
    m_madeRow = r;
  }
  return m_made;
}

// Turns a row kept as its line back into one with its cells in the arena, which has to happen
// before a cell is changed or the source is replaced.
void ParseListView::MakeWhole(std::size_t r) {
  if (!m_rows[r].lineOnly) return;
  const std::string whole(Whole(r));
  Row& rw = m_rows[r];
  rw.lineOnly = false;
  // With the size at 0, Reserve does not carry the old line along when the row moves to a new
  // piece.
  rw.size = 0;
  Reserve(rw, whole.size());
  std::copy(whole.begin(), whole.end(), rw.text);
  rw.size = std::uint32_t(whole.size());
  // The count comes from the cells just made, so that it matches the NULs in the text even if the
  // source gave a different number than before.
  rw.cells = m_madeCells;
  m_madeRow = SIZE_MAX;
}

// An index outside the rows appends. rowBytes is extra room for the cells set later, so that
// filling the row with SetItemText need not move it; what stays unused is handed back by the
// TrimLast of the next insertion.
int ParseListView::InsertItem(int i, std::wstring_view text, std::size_t rowBytes) {
  if (i < 0 || i > int(m_rows.size())) i = int(m_rows.size());
  // Done before the insertion, because m_last is an index and would point at the wrong row once
  // rows shift. The same goes for m_madeRow below.
  TrimLast();
  m_madeRow = SIZE_MAX;
  Row row;
  row.cells = 1;
  m_rows.insert(m_rows.begin() + i, row);
  Row& r = m_rows[std::size_t(i)];
  // Room for the worst case of four bytes a character plus the NUL, because PutUtf8 writes
  // unchecked.
  Reserve(r, Utf8Bound(text) + 1 + rowBytes);
  char* end = PutUtf8(r.text, text);
  *end++ = '\0';
  r.size = std::uint32_t(end - r.text);
  return i;
}

// Writes a cell in one of two ways: a column past the row's last cell is appended, an existing
// cell is replaced and the cells behind it are moved.
void ParseListView::SetItemText(int row, int column, std::wstring_view text) {
  if (row < 0 || row >= int(m_rows.size()) || column < 0) return;
  // A row kept as its line has no separate cells to change. This may also alter the cell count, so
  // rw.cells is read afterwards.
  MakeWhole(std::size_t(row));
  Row& rw = m_rows[std::size_t(row)];
  std::size_t begin = 0, end = 0;
  int cells = rw.cells;
  if (column >= cells || !CellRange(rw.View(), column, begin, end, cells)) {
    // A cell that does not exist already reads as empty, so there is nothing to store.
    if (text.empty()) return;
    // Columns skipped over become empty cells, each a single NUL. Setting column 4 of a row with 2
    // cells gives a gap of 2 for columns 2 and 3, then the text, and the row has 5 cells.
    const std::size_t gap = std::size_t(column - cells);
    std::size_t need = rw.size + gap + Utf8Bound(text) + 1;
    // a row given no room grows in few steps: each step leaves its old piece unused in the arena
    if (need > rw.room) Reserve(rw, std::max({need, 2 * std::size_t(rw.room), std::size_t(256)}));
    char* o = rw.text + rw.size;
    std::fill(o, o + gap, '\0');
    o = PutUtf8(o + gap, text);
    *o++ = '\0';
    rw.size = std::uint32_t(o - rw.text);
    rw.cells = column + 1;
    return;
  }
  // The exact length in UTF-8 is needed before the tail can be moved, hence the separate string.
  // Replacing the first cell of A B NUL C NUL by XYZ gives 5 - 2 + 3 = 6 bytes, and the three
  // bytes from offset 2 move to offset 3.
  const std::string cell = Utf8Of(text);
  const std::size_t size = rw.size - (end - begin) + cell.size();
  if (size > rw.room) Reserve(rw, size);
  // Read after Reserve, which may have moved the row to another piece.
  char* t = rw.text;
  std::memmove(t + begin + cell.size(), t + end, rw.size - end);  // the cells after, moved to their place
  std::copy(cell.begin(), cell.end(), t + begin);
  rw.size = std::uint32_t(size);
}

// A missing row or cell gives an empty string. For a row kept as its line, the last column is read
// straight from the line and a column past the count is answered at once; just the columns between
// need the line parsed.
std::wstring ParseListView::GetItemText(int row, int column) const {
  if (row < 0 || row >= int(m_rows.size()) || column < 0) return {};
  std::size_t begin = 0, end = 0;
  int cells = 0;
  const Row& rw = m_rows[std::size_t(row)];
  if (rw.lineOnly) {
    if (column >= rw.cells) return {};
    if (column == rw.cells - 1) return plat::from_utf8(std::string_view(rw.text, rw.size - 1));
  }
  const std::string_view r = Whole(std::size_t(row));
  if (!CellRange(r, column, begin, end, cells)) return {};
  return plat::from_utf8(r.substr(begin, end - begin));
}

// Box i is bit i, so boxes 0 and 3 checked give 1 + 8 = 9. The order is that of the box numbers in
// the token tables: open, high, low, close.
std::int32_t SynthesisBoxes::Bits() const {
  std::int32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (checked[i]) bits |= 1 << i;
  return bits;
}

// Bits above the fourth are ignored.
void SynthesisBoxes::SetBits(std::int32_t bits) {
  for (int i = 0; i < 4; ++i) checked[i] = (bits >> i) & 1;
}

// ---- translation ----------------------------------------------------------------------------

std::int32_t NormalisedKind(ParseTokenSet set, std::int32_t kind) {
  // The end-of-day set has its own numbers for three kinds. This maps them to the common ones and
  // is the counterpart of SetKind; code that switches on PK_ values needs the kind in this form.
  if (set != ParseTokenSet::EndOfDay) return kind;
  switch (kind) {
    case 9: return PK_VOLUME;
    case 10: return PK_ORIGINAL;
    case 11: return PK_ERROR;
    default: return kind;
  }
}

namespace {

// One token of a template and what it becomes. The conversion is null for value tokens, whose
// fragment depends on the modifiers written inside the token.
struct Token {
  const wchar_t* name;   // compared case-blind
  std::int32_t kind;     // kind of the single data-set set
  const wchar_t* conversion;
  const wchar_t* title;
  int box;               // synthesis box it disables, -1 none
};

// The $E{ counts as one whole number argument in ParseFragmentFits, so a month given by name fits
// its field just as %i does.
const wchar_t* const kMonths = L"$E{<>|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec}$C]";

// Date and code tokens match with their closing '>'; their order decides "<Month>" before "<Mon>"
// and "<YY>" before "<YYYY>".
const Token kDateTokens[] = {
    {L"<Day>", PK_DAY, L"%i$C]", L"Day", -1},       {L"<DD>", PK_DAY, L"%2i$C]", L"Day", -1},
    {L"<Month>", PK_MONTH, L"%i$C]", L"Month", -1}, {L"<Mon>", PK_MONTH, kMonths, L"Month", -1},
    {L"<MM>", PK_MONTH, L"%2i$C]", L"Month", -1},   {L"<Year>", PK_YEAR, L"%i$C]", L"Year", -1},
    {L"<YY>", PK_YEAR, L"%2i$C]", L"Year", -1},     {L"<YYYY>", PK_YEAR, L"%4i$C]", L"Year", -1},
    {L"<Code>", PK_CODE, L"%*s[,]$C]", L"Code", -1},
};

// Value tokens match without their closing character.
const Token kValueTokens[] = {
    {L"<Open", PK_OPEN, nullptr, L"Open", 0},        {L"<High", PK_HIGH, nullptr, L"High", 1},
    {L"<Low", PK_LOW, nullptr, L"Low", 2},           {L"<Close", PK_CLOSE, nullptr, L"Close", 3},
    {L"<AdjClose", PK_ADJCLOSE, nullptr, L"AdjClose", -1}, {L"<Ignore", PK_IGNORE, nullptr, L"Ignore", -1},
    {L"<Volume", PK_VOLUME, nullptr, L"Volume", -1},
};

// An index template has a single value: <Index fills the close field and its column. <Open or
// <Close are not known in this set and end up as unknown tokens.
const Token kIndexTokens[] = {
    {L"<Index", PK_CLOSE, nullptr, L"Close", 3},
    {L"<Ignore", PK_IGNORE, nullptr, L"Ignore", -1},
};

// In the end-of-day set <AdjClose and <Ignore do not match, so they are handled as unknown tokens
// there.
bool ValueTokenInSet(ParseTokenSet set, std::int32_t kind) {
  if (set == ParseTokenSet::EndOfDay) return kind != PK_ADJCLOSE && kind != PK_IGNORE;
  return true;
}

// Kind as the token set numbers it.
std::int32_t SetKind(ParseTokenSet set, std::int32_t kind) {
  // Applied when an item is stored. Column widths and the token tables keep using the common
  // numbers, so the result must not be passed to ColumnWidth.
  if (set != ParseTokenSet::EndOfDay) return kind;
  switch (kind) {
    case PK_VOLUME: return 9;
    case PK_ORIGINAL: return 10;
    case PK_ERROR: return 11;
    default: return kind;
  }
}

// Expects the common kind, not the number of the set: 9 from the end-of-day set would miss the
// case for the volume.
int ColumnWidth(ParseTokenSet set, std::int32_t kind) {
  bool eod = set == ParseTokenSet::EndOfDay;
  switch (kind) {
    case PK_DAY: return 40;
    case PK_MONTH: return eod ? 60 : 50;
    case PK_YEAR: return 50;
    case PK_CODE: return eod ? 70 : 40;
    case PK_VOLUME: return eod ? 100 : 80;
    case PK_ORIGINAL: return eod ? 200 : 500;
    case PK_ERROR: return 1000;
    default: return 60;
  }
}

// Tests for a prefix, so "<open*100>" matches "<Open". The comparison stops at the end of the text
// and does not read past its NUL.
bool MatchesAt(const wchar_t* at, const wchar_t* name) {
  for (; *name; ++name, ++at)
    if (*at == 0 || plat::fold_case(*at) != plat::fold_case(*name)) return false;
  return true;
}

// A plain decimal number (digits, fraction, exponent) at p; 0 when there is none.
double ReadDecimal(const wchar_t*& p) {
  // p moves just when a number was found; a lone sign or point leaves it in place and gives 0.
  // From "100>" it reads 100 and stops at the ">".
  std::string num;
  const wchar_t* q = p;
  if (*q == L'+' || *q == L'-') num += char(*q++);
  int digits = 0;
  while (*q >= L'0' && *q <= L'9') num += char(*q++), ++digits;
  if (*q == L'.') {
    num += '.';
    ++q;
    while (*q >= L'0' && *q <= L'9') num += char(*q++), ++digits;
  }
  if (digits == 0) return 0;
  if (*q == L'e' || *q == L'E') {
    // An exponent counts when a digit follows, so "1e>" reads as 1 and leaves p at the "e".
    const wchar_t* e = q + 1;
    if (*e == L'+' || *e == L'-') ++e;
    if (*e >= L'0' && *e <= L'9') {
      num += 'e';
      for (const wchar_t* c = q + 1; c < e; ++c) num += char(*c);
      while (*e >= L'0' && *e <= L'9') num += char(*e++);
      q = e;
    }
  }
  p = q;
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace

// Compares the arguments a fragment makes the scanner take with those its field supplies, both as
// strings of one letter for each argument, so that number, order and type are checked in one
// comparison. "[%f$C]" gives "d", which suits a price; "[%*s[,]$C]" gives "wt", the width and text
// of a code. A template can hold its own % and $ sequences as literal text, and these are what
// could upset the match. kind must have gone through NormalisedKind.
bool ParseFragmentFits(const std::wstring& fragment, std::int32_t kind, std::wstring* why) {
  // What the scanner takes from its argument list, in the order the fragment asks for it (a jump
  // reads its arguments again from the same place, in the same order).
  enum Arg : char { kInt = 'i', kDouble = 'd', kWidth = 'w', kText = 't' };
  auto refuse = [&](const std::wstring& text) {
    if (why) *why = text;
    return false;
  };
  std::string args;
  const wchar_t* f = fragment.c_str();
  while (*f) {
    // An escaped character is no field, which is how the "\%" made from "%%" gets through. A
    // backslash at the very end moves on by one, so the loop still sees the NUL.
    if (*f == L'\\') {
      f += f[1] ? 2 : 1;
      continue;
    }
    if (*f == L'$') {
      wchar_t k = f[1];
      if (k == L'C' || k == L'S' || k == L'N') {
        f += 2;
        continue;
      }
      // These two controls take a whole number. What stands between their braces is scanned on
      // like other text, so a field inside would be counted as well.
      if ((k == L'E' || k == L'J') && f[2] == L'{') {
        args += char(kInt);
        f += 3;
        continue;
      }
      return refuse(L"unknown control $" + std::wstring(1, k ? k : L' '));
    }
    if (*f != L'%') {
      ++f;
      continue;
    }
    const wchar_t* q = f + 1;
    // A "*" takes the width from the arguments, ahead of the field itself; digits are a fixed
    // width and take none.
    if (*q == L'*') {
      args += char(kWidth);
      ++q;
    } else {
      while (*q >= L'0' && *q <= L'9') ++q;
    }
    switch (*q) {
      case L'i': case L'x': case L'a': args += char(kInt); break;
      case L'f': case L'F': args += char(kDouble); break;
      case L's': case L'T': case L'c': args += char(kText); break;
      default: return refuse(L"unknown field %" + std::wstring(1, *q ? *q : L' '));
    }
    // a fixed width on a text field is a buffer size the code buffer may not have
    if ((*q == L's' || *q == L'T') && q[-1] != L'*')
      return refuse(L"a text field must take its width from the code buffer (%*s)");
    f = q + 1;
  }
  std::string want;
  switch (kind) {
    case PK_DAY: case PK_MONTH: case PK_YEAR: want = {char(kInt)}; break;
    case PK_CODE: want = {char(kWidth), char(kText)}; break;
    case PK_OPEN: case PK_HIGH: case PK_LOW: case PK_CLOSE: case PK_ADJCLOSE: case PK_IGNORE: case PK_VOLUME:
      want = {char(kDouble)};
      break;
    default: return true;  // not read with arguments
  }
  if (args == want) return true;
  // Puts the letters into words for the message: "wt" becomes "a width, a text", an empty list
  // "nothing".
  auto say = [](const std::string& a) {
    std::wstring out;
    for (char c : a) {
      if (!out.empty()) out += L", ";
      out += c == kInt ? L"a whole number" : c == kDouble ? L"a decimal number" : c == kWidth ? L"a width" : L"a text";
    }
    return out.empty() ? std::wstring(L"nothing") : out;
  };
  return refuse(L"it reads " + say(args) + L" where its field gives " + say(want));
}

// Collects literal text in a fragment that opens with "[" and closes it at each token, whose
// conversion brings the matching "]". "[ ]<Code>,<Close*100>" gives "[[ ]%*s[,]$C]" for the code
// in column 0 and "[,%f$C]" with 0.01 for the close in column 1, followed by the original data in
// column 2 and the parsing error in column 3. New items are appended to those already in the list.
// False means that a fragment does not fit its field.
bool TranslateParserTemplate(const wchar_t* text, ParseTokenSet set, ParseListView* view, SParseItems& items,
                             SynthesisBoxes* boxes) {
  if (set == ParseTokenSet::Trades) return TranslateTradeTemplate(text, view, items);
  if (view) {
    view->DeleteAllColumns();
    view->GridLines(true);
  }
  if (boxes)
    for (bool& e : boxes->enabled) e = true;
  std::wstring fragment = L"[";
  std::int32_t column = 0;
  bool ok = true;
  // Items the caller already had are not checked again below.
  const std::size_t first = items.size();
  // Counts columns without a view too, so the items get the same column numbers either way. The
  // width needs the common kind, not the one of the set.
  auto addColumn = [&](const wchar_t* title, std::int32_t kind) {
    if (view) view->InsertColumn(column, title, ColumnWidth(set, kind));
    return column++;
  };
  const wchar_t* p = text ? text : L"";
  while (*p) {
    if (*p == L'%' && p[1] == L'%') {
      fragment += L"\\%";  // "%%" is a literal per-cent sign: an escaped one for the scanner
      p += 2;
      continue;
    }
    if (*p != L'<') {
      fragment += *p++;
      continue;
    }
    const Token* hit = nullptr;
    for (const Token& t : kDateTokens)
      if (MatchesAt(p, t.name)) {
        hit = &t;
        break;
      }
    if (hit) {
      p += std::wcslen(hit->name);
      fragment += hit->conversion;
    } else {
      // Value tokens are tried after the date and code tokens, and the set decides which table
      // applies.
      const Token* begin = set == ParseTokenSet::Index ? std::begin(kIndexTokens) : std::begin(kValueTokens);
      const Token* end = set == ParseTokenSet::Index ? std::end(kIndexTokens) : std::end(kValueTokens);
      for (const Token* t = begin; t != end; ++t)
        if (ValueTokenInSet(set, t->kind) && MatchesAt(p, t->name)) {
          hit = t;
          break;
        }
      if (!hit) {
        // Unknown token: the text so far becomes an entry that fails every line; the rest of the
        // token is literal text of the next fragment.
        items.push_back(SParseItem{PK_NONE, fragment, 0, -1});
        fragment = L"[";
        ++p;
        continue;
      }
      p += std::wcslen(hit->name);
      // Inside the token the "$" has to stand directly after the name, before a "*" or "/", as in
      // "<Open$*100>".
      if (*p == L'$') {
        ++p;
        fragment += L"%F$C]";
      } else {
        fragment += L"%f$C]";
      }
      // Stays 0 when the token has no scale. "<Open*100>" stores 1 / 100 = 0.01 and "<Volume/100>"
      // stores 100.
      double multiplier = 0;
      if (*p == L'*') {
        ++p;
        multiplier = 1.0 / ReadDecimal(p);
      } else if (*p == L'/') {
        ++p;
        multiplier = ReadDecimal(p);
      }
      if (*p) ++p;  // the closing character, whatever it is
      SParseItem item{SetKind(set, hit->kind), fragment, multiplier, 0};
      item.column = addColumn(hit->title, hit->kind);
      // The template delivers this value itself, so its synthesis box is switched off; the boxes
      // were all enabled at the start.
      if (boxes && hit->box >= 0) boxes->enabled[hit->box] = false;
      items.push_back(std::move(item));
      fragment = L"[";
      continue;
    }
    SParseItem item{SetKind(set, hit->kind), fragment, 0, 0};
    item.column = addColumn(hit->title, hit->kind);
    items.push_back(std::move(item));
    fragment = L"[";
  }
  // Template text went into the fragments as it stands: each must read exactly its field.
  for (std::size_t i = first; i < items.size(); ++i) {
    const SParseItem& it = items[i];
    std::wstring why;
    // The stored kind is numbered by the set, while the check knows the common numbers. Entries of
    // unknown tokens pass, as PK_NONE asks for no arguments.
    if (ParseFragmentFits(it.fragment, NormalisedKind(set, it.kind), &why)) continue;
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"TranslateParserTemplate")
        ->Message(L"Parser template does not fit its fields: %s", why.c_str())
        ->Message(L"Fragment %s", it.fragment.c_str())
        ->Advice(L"Correct the template's text around its <...> tokens")
        ->SetLast();
    // The first misfit is reported and ends the check. The list is still completed with the two
    // closing entries, so callers have to go by the result, not by the length of the list.
    ok = false;
    break;
  }
  // Text after the last token is the fragment of both closing entries.
  SParseItem original{SetKind(set, PK_ORIGINAL), fragment, 0, 0};
  original.column = addColumn(L"Original Data", PK_ORIGINAL);
  items.push_back(original);
  SParseItem error{SetKind(set, PK_ERROR), fragment, 0, 0};
  error.column = addColumn(L"Parsing Error", PK_ERROR);
  items.push_back(error);
  return ok;
}

namespace {

// Trade and dividend lists share the tokens but not the widths, so each token carries both.
struct TradeToken {
  const wchar_t* name;  // compared case-blind; number tokens without their closing character
  std::int32_t kind;
  const wchar_t* conversion;  // null: a number ("%F$C]" with "$", else "%f$C]")
  const wchar_t* title;
  int tradeWidth, dividendWidth;
};

// In this order: "<Month>" before "<Mon>", "<YY>" before "<YYYY>".
const TradeToken kTradeTokens[] = {
    {L"<Day>", TK_DAY, L"%i$C]", L"Day", 40, 35},
    {L"<DD>", TK_DAY, L"%2i$C]", L"Day", 40, 35},
    {L"<Month>", TK_MONTH, L"%i$C]", L"Month", 60, 45},
    {L"<Mon>", TK_MONTH, kMonths, L"Month", 60, 45},
    {L"<MM>", TK_MONTH, L"%2i$C]", L"Month", 60, 45},
    {L"<Year>", TK_YEAR, L"%i$C]", L"Year", 45, 40},
    {L"<YY>", TK_YEAR, L"%2i$C]", L"Year", 45, 40},
    {L"<YYYY>", TK_YEAR, L"%4i$C]", L"Year", 45, 40},
    {L"<Code>", TK_CODE, L"%*s[,]$C]", L"Code", 50, 40},
    {L"<BoS>", TK_BOS, L"%*s[,]$C]", L"BoS", 40, 40},
    {L"<ContractNo>", TK_CONTRACTNO, L"%*s[,]$C]", L"ContractNo", 80, 40},
    {L"<Company>", TK_COMPANY, L"%*s[,]$C]", L"Company", 80, 40},
    {L"<UnitPrice", TK_UNITPRICE, nullptr, L"UnitPrice", 80, 45},
    {L"<GST", TK_GST, nullptr, L"GST", 45, 45},
    {L"<Brokerage", TK_BROKERAGE, nullptr, L"Brokerage", 85, 45},
    {L"<TradeValue", TK_TRADEVALUE, nullptr, L"TradeValue", 95, 45},
    {L"<TotalValue", TK_TOTALVALUE, nullptr, L"TotalValue", 95, 45},
    {L"<Quantity", TK_QUANTITY, nullptr, L"Quantity", 80, 60},
};

// The kind of the single data-set set that reads the same arguments.
std::int32_t TradeArgsKind(std::int32_t kind) {
  // Lets ParseFragmentFits check trade fields by mapping them to a kind with the same arguments:
  // texts count as a code, numbers as a close. Day, month and year are passed through, which
  // relies on their TK_ numbers being equal to the PK_ ones.
  switch (kind) {
    case TK_DAY: case TK_MONTH: case TK_YEAR: return kind;
    case TK_CODE: case TK_COMPANY: case TK_BOS: case TK_CONTRACTNO: return PK_CODE;
    case TK_QUANTITY: case TK_UNITPRICE: case TK_TRADEVALUE: case TK_BROKERAGE: case TK_GST: case TK_TOTALVALUE:
      return PK_CLOSE;
    default: return PK_NONE;
  }
}

}  // namespace

// Works like TranslateParserTemplate, with one token table, no synthesis boxes and a single
// closing entry for the original data. Unlike there, the rows of the view are deleted along with
// its columns.
bool TranslateTradeTemplate(const wchar_t* text, ParseListView* view, SParseItems& items, bool dividendWidths) {
  if (view) {
    view->DeleteAllItems();
    view->DeleteAllColumns();
    view->GridLines(true);
  }
  std::wstring fragment = L"[";
  std::int32_t column = 0;
  bool ok = true;
  const std::size_t first = items.size();
  const wchar_t* p = text ? text : L"";
  while (*p) {
    if (*p == L'%' && p[1] == L'%') {
      fragment += L"\\%";  // "%%" is a literal per-cent sign: an escaped one for the scanner
      p += 2;
      continue;
    }
    if (*p != L'<') {
      fragment += *p++;
      continue;
    }
    const TradeToken* hit = nullptr;
    for (const TradeToken& t : kTradeTokens)
      if (MatchesAt(p, t.name)) {
        hit = &t;
        break;
      }
    if (!hit) {
      // the rest of an unknown token is text of the next fragment
      items.push_back(SParseItem{TK_NONE, fragment, 0, -1});
      fragment = L"[";
      ++p;
      continue;
    }
    p += std::wcslen(hit->name);
    double scale = 0;
    if (hit->conversion) {
      fragment += hit->conversion;
    } else {
      if (*p == L'$') {
        ++p;
        fragment += L"%F$C]";
      } else {
        fragment += L"%f$C]";
      }
      if (*p == L'*') {
        ++p;
        const double n = ReadDecimal(p);
        // A missing number or 0 after the "*" gives 0, the same as no scale, and avoids the
        // division.
        scale = n != 0 ? 1.0 / n : 0;
      } else if (*p == L'/') {
        ++p;
        scale = ReadDecimal(p);
      }
      if (*p) ++p;  // the closing character, whatever it is
    }
    if (view) view->InsertColumn(column, hit->title, dividendWidths ? hit->dividendWidth : hit->tradeWidth);
    // The column number goes up here, after the view has used it, and also when there is no view.
    items.push_back(SParseItem{hit->kind, fragment, scale, column++});
    fragment = L"[";
  }
  for (std::size_t i = first; i < items.size(); ++i) {
    const SParseItem& it = items[i];
    std::wstring why;
    if (it.kind == TK_NONE || ParseFragmentFits(it.fragment, TradeArgsKind(it.kind), &why)) continue;
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"TranslateTradeTemplate")
        ->Message(L"Parser template does not fit its fields: %s", why.c_str())
        ->Message(L"Fragment %s", it.fragment.c_str())
        ->Advice(L"Correct the template's text around its <...> tokens")
        ->SetLast();
    ok = false;
    break;
  }
  if (view) view->InsertColumn(column, L"Original Data", dividendWidths ? 200 : 2000);
  items.push_back(SParseItem{TK_ORIGINAL, fragment, 0, column});
  return ok;
}

// ---- defaults -------------------------------------------------------------------------------

namespace {

const wchar_t* const kGoldCouncil = L"[ ][,][,][,][,][ ]<Day>[-][/]<Month>[-][/]<Year>[ ][,][ ]<Close$>";
const wchar_t* const kFredClose = L"[ ][,][,][,][,][ ]<Year>[-][/]<Month>[-][/]<Day>[ ][,][ ]<Close$>";
// Differs from kFredClose in its last token alone, because the index token set knows <Index and
// not <Close.
const wchar_t* const kFredIndex = L"[ ][,][,][,][,][ ]<Year>[-][/]<Month>[-][/]<Day>[ ][,][ ]<Index$>";

// The two texts for short positions show the layout of the data. They hold no <...> token, so
// translating one would give no field.
const wchar_t* const kShortsPre2022 =
    L"Trade Date\r\n"
    L"yyyy-mm-dd yyyy-mm-dd etc\r\n"
    L"Reported Short Positions\r\n"
    L"Product Product Code\r\n"
    L"NORTHERN ORE HOLDINGS ORDINARY\tNOH\t1250400\t0.84\t1198300\t0.80\tetc\r\n"
    L"COASTAL WATER UTILITIES FPO\tCWU\t86200\t0.05\t90150\t0.06\tetc\r\n"
    L"#repeated for each stock for each year todate day.";
const wchar_t* const kShortsPost2022 =
    L",Trade Date,4/07/2022,4/07/2022,1/07/2022,1/07/2022,30/06/2022,etc\r\n"
    L"Product,Product Code,Reported Short Positions,% of Total Product in Issue Reported as Short Positions,etc\r\n"
    L"NORTHERN ORE HOLDINGS ORDINARY,NOH,1250400,0.84,1198300,0.80,etc\r\n"
    L"COASTAL WATER UTILITIES FPO,CWU,86200,0.05,90150,0.06,etc\r\n"
    L"#repeated for each stock for each year todate day";

const wchar_t* const kFredOwnValue = L"FREDataParsers";
const wchar_t* const kShortsOwnValue = L"ShortsY2Date";

// Declares the folder under the node or throws, so callers can go on without testing the result.
QevmsgField DeclareFolder(QevmsgField& node, const wchar_t* name) {
  QevmsgField folder(node.DeclareItem(name));
  if (folder.IsVoid()) Zypevent::ThrowZypevent();
  folder.r_Desc().SetPermissions(4, 0);
  return folder;
}

// Declares one entry; entryOverwrite applies to the entry, parseOverwrite to its "Parse" text.
void DeclareEntry(QevmsgField& folder, const ParserDefault& d, int force, int entryOverwrite, int parseOverwrite,
                  const QevmsgData& ownValue = {}) {
  // Without force an existing entry is left alone together with its "Parse" text, so a template
  // changed in the folder survives. The overwrite values therefore matter for an existing entry
  // just when force is set.
  if (!force && folder.Exists(d.tag)) return;
  QevmsgField entry(folder.DeclareItem(d.tag, ownValue, entryOverwrite));
  if (entry.IsVoid()) Zypevent::ThrowZypevent();
  if (entry.r_Attr().DeclareItem(L"Parse", QevmsgData(d.parse), parseOverwrite).IsVoid())
    Zypevent::ThrowZypevent();
}

}  // namespace

// Built on the first call and shared afterwards. The part of a tag after its last dash names the
// file type, which ParserFolder_FilterIndex uses to pick the filter.
const std::vector<ParserDefault>& ParserDefaultsOHLCv() {
  static const std::vector<ParserDefault> kList = {
      {L"Gold Council-CSV", kGoldCouncil},
      {L"Metastock-TXT",
       L"[ ]<Code>[,][ ]<YY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]"},
      {L"EzyChart-TXT",
       L"[ ]<Code>[,][ ]<YY><MM><DD>[,][ ]<Open*100>[,][ ]<High*100>[,][ ]<Low*100>[,][ ]<Close*100>[,][ ]<Volume> "
       L"[ ]"},
      {L"InsightTrader-TXT",
       L"[ ]<Code> <Day>/<Month>/<Year> <Open*100> <High*100> <Low*100> <Close*100> <Volume/100> [ ]"},
      {L"StockEasy-TXT",
       L"[ ]<Code>[,][ ]<YYYY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> [ ]"},
      {L"MetastockVol(100)-TXT",
       L"[ ]<Code>[,][ ]<YY><MM><DD>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume/100> [ ]"},
      {L"Commsec-CSV",
       L"[ ]<Code>[,][ ]<DD>[ ][-]<Mon>[ ][-]<YYYY>[,][ ]<Open>[,][ ]<High>[,][ ]<Low>[,][ ]<Close>[,][ ]<Volume> "
       L"[ ]"},
  };
  return kList;
}

// The FRED entry has to stay last: ParsingDefs4OHLCvWeb and ParsingDefs4WebTemplates leave out the
// last entry, and ParsingDefs4PeriodFRED takes it with back(). A new template belongs before it.
const std::vector<ParserDefault>& ParserDefaultsWeb() {
  static const std::vector<ParserDefault> kList = {
      {L"Gold Council-CSV", kGoldCouncil},
      {L"Yahoo-CSV",
       L"[ ]<YYYY>[ ][-][ ]<MM>[ ][-][ ]<DD>[ ][,][ ]<Open>[ ][,][ ]<High>[ ][,][ ]<Low>[ ][,][ ]<Close>[ ][,][ "
       L"]<AdjClose>[ ][,][ ]<Volume> [ ]"},
      {L"MarketWatch-CSV",
       L"[ ]<MM>[ ][/][ ]<DD>[ ][/][ ]<YYYY>[ ][,][ ]\"<Open$>\"[ ][,][ ]\"<High$>\"[ ][,][ ]\"<Low$>\"[ ][,][ "
       L"]\"<Close$>\"[ ][,][ ]\"<Volume$>[ ]\"[ ]"},
      {L"MarketWatch[NoVolume]-CSV",
       L"[ ]<MM>[ ][/][ ]<DD>[ ][/][ ]<YYYY>[ ][,][ ]\"<Open$>\"[ ][,][ ]\"<High$>\"[ ][,][ ]\"<Low$>\"[ ][,][ "
       L"]\"<Close$>\"[ ][,][ ]"},
      {L"MarketWatch%[NoVolume]-CSV",
       L"[ ]<MM>[ ][/][ ]<DD>[ ][/][ ]<YYYY>[ ][,][ ]\"<Open$>\\%\"[ ][,][ ]\"<High$>\\%\"[ ][,][ ]\"<Low$>\\%\"[ "
       L"][,][ ]\"<Close$>\\%\"[ ][,][ ]"},
      {L"MMDDYYYY-CSV",
       L"[ ]<MM>[ ][/][ ]<DD>[ ][/][ ]<YYYY>[ ][,][ ]\"<Open$>\"[ ][, ][ ]\"<High$>\"[ ][, ][ ]\"<Low$>\"[ ][, ][ "
       L"]\"<Close$>\""},
      {L"FRED-Simple-CSV", kFredClose},
  };
  return kList;
}

// Has the same tag as the last web entry but reads its value with <Index$>, so the two belong in
// different folders.
const ParserDefault& ParserDefaultIndexFRED() {
  static const ParserDefault kEntry{L"FRED-Simple-CSV", kFredIndex};
  return kEntry;
}

// Removes "Trades" from the node before declaring the folder. With force both the entries and
// their texts are overwritten; without it just missing entries are added.
QevmsgField ParsingDefs4OHLCvEoD(QevmsgField& node, int force) {
  QevmsgRefactor_Delete(node, L"Trades");
  QevmsgField folder = DeclareFolder(node, L"OHLCvEoD");
  for (const ParserDefault& d : ParserDefaultsOHLCv()) DeclareEntry(folder, d, force, force, force ? 1 : 0);
  return folder;
}

QevmsgField ParsingDefs4OHLCvPeriod(QevmsgField& node, int force) {
  QevmsgField folder = DeclareFolder(node, L"OHLCvPeriod");
  // The entry itself is kept and its "Parse" text is rewritten, but DeclareEntry gets that far for
  // an existing entry just with force.
  for (const ParserDefault& d : ParserDefaultsOHLCv()) DeclareEntry(folder, d, force, 0, 1);
  return folder;
}

QevmsgField ParsingDefs4OHLCvWeb(QevmsgField& node, int force) {
  QevmsgField folder = DeclareFolder(node, L"OHLCvWeb");
  const auto& web = ParserDefaultsWeb();
  // Written as i + 1 < size so that the last entry, FRED, is left out and an empty list would not
  // make the bound wrap around.
  for (std::size_t i = 0; i + 1 < web.size(); ++i) DeclareEntry(folder, web[i], force, 0, 1);
  return folder;
}

// Adds missing web templates to a folder the caller already has and leaves those present
// unchanged, as it passes no force.
QevmsgField ParsingDefs4WebTemplates(QevmsgField& folder) {
  const auto& web = ParserDefaultsWeb();
  for (std::size_t i = 0; i + 1 < web.size(); ++i) DeclareEntry(folder, web[i], 0, 0, 0);
  return folder;
}

QevmsgField ParsingDefs4Transactions(QevmsgField& node, int force) {
  QevmsgRefactor_Delete(node, L"Trades");
  QevmsgField folder = DeclareFolder(node, L"Transactions");
  DeclareEntry(folder, ParserDefaultTransactions(), force, 0, 1);
  return folder;
}

// Uses tokens such as <BoS> and <Company> that just the trade table knows, so it has to be
// translated with the Trades set.
const ParserDefault& ParserDefaultTransactions() {
  static const ParserDefault kCommsec{
      L"Commsec - CSV",
      L"[ ]<Code>[ ][,][ ]<Company>[ ][,][ ]<DD>/<MM>/<YYYY>[ ][,][ ]<BoS>[ ][,][ ]<Quantity>[ ][,][ "
      L"]<UnitPrice$>[ ][,][ ]<TradeValue$>[ ][,][ ]<Brokerage$>[ ][,][ ]<GST$>[ ][,][ ]<ContractNo>[ ][,][ "
      L"]<TotalValue$>"};
  return kCommsec;
}

// Works on the folder it is given instead of declaring one below it. The entry gets a value of its
// own beside its "Parse" text.
QevmsgField ParsingDefs4IndexDSetWeb(QevmsgField& folder, int force) {
  folder.r_Desc().SetPermissions(4, 0);
  DeclareEntry(folder, ParserDefaultIndexFRED(), force, 0, 1, QevmsgData(kFredOwnValue, hvx::kText));
  return folder;
}

QevmsgField ParsingDefs4PeriodFRED(QevmsgField& folder, const wchar_t* /*name*/, int force) {
  folder.r_Desc().SetPermissions(4, 0);
  DeclareEntry(folder, ParserDefaultsWeb().back(), force, 0, 1, QevmsgData(kFredOwnValue, hvx::kText));
  return folder;
}

// Both entries are written anew on each call, whatever the caller passes for force.
QevmsgField ParsingDefs4Shorts(QevmsgField& folder, int /*force*/) {
  DeclareEntry(folder, {L"ASIC[Pre2022]-CSV", kShortsPre2022}, 1, 1, 1, QevmsgData(kShortsOwnValue));
  DeclareEntry(folder, {L"ASIC[Post2022]-CSV", kShortsPost2022}, 1, 1, 1, QevmsgData(kShortsOwnValue));
  return folder;
}

// Takes entries that are items with a "Parse" attribute, in folder order. Others are skipped, so
// an index into the result can differ from the position in the folder; the Zypos is kept along
// with the tag.
std::vector<ParserChoice> ParserFolder_Choices(const QevmsgField& folder) {
  std::vector<ParserChoice> out;
  const QevmsgDesc& desc = folder.r_Desc();
  for (std::uint32_t i = 0, n = desc.GetCount(); i < n; ++i) {
    QevmsgField entry = desc.GetAt(i);
    if (entry.IsItem() && entry.r_Attr().Exists(L"Parse")) out.push_back({entry.c_name(), entry.GetZypos()});
  }
  return out;
}

// On false the text is left untouched. A stored template that is empty still counts as found.
bool ParserFolder_Template(const QevmsgField& folder, const std::wstring& tag, std::wstring& text) {
  if (folder.IsVoid() || tag.empty()) return false;
  QevmsgObject found = folder.SelectObject(tag.c_str());
  if (found.IsVoid()) return false;
  QevmsgField entry(found);
  QevmsgObject parse = entry.r_Attr().SelectObject(L"Parse");
  if (parse.IsVoid()) return false;
  const QevmsgData& d = QevmsgField(parse).c_data();
  text.assign(d.c_wstr(), d.c_wlen());
  return true;
}

// Finds the first tag that begins with the text, ignoring case: "meta" gives "Metastock-TXT" and
// "metastockv" the entry with the scaled volume. Empty text is refused, since it would match the
// first entry.
int ParserFolder_FindChoice(const std::vector<ParserChoice>& choices, const std::wstring& text) {
  if (text.empty()) return -1;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const std::wstring& tag = choices[i].tag;
    if (tag.size() >= text.size() && plat::iequals(std::wstring_view(tag).substr(0, text.size()), text))
      return int(i);
  }
  return -1;
}

// An index outside the list, such as the -1 for no match, gives an empty tag, for which
// ParserFolder_Template returns false.
std::wstring ParserFolder_TagAt(const std::vector<ParserChoice>& choices, int index) {
  return index >= 0 && index < int(choices.size()) ? choices[std::size_t(index)].tag : std::wstring();
}

// The tag comes first because positions shift when entries are added or removed. The remembered
// index is the fallback while it is still in range, and -1 means nothing to select.
int ParserFolder_Reselect(const std::vector<ParserChoice>& choices, const std::wstring& tag, int rememberedIndex) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (plat::iequals(choices[i].tag, tag)) return int(i);
  return rememberedIndex >= 0 && rememberedIndex < int(choices.size()) ? rememberedIndex : -1;
}

// Gives the zero-based filter for the file type at the end of a tag, 0 when there is none. For
// "Gold Council-CSV" and the filter "Text|*.txt|Table|*.csv" the type is "CSV"; it matches part 3,
// and 3 / 2 gives 1. A part that lists several patterns does not match, as it is compared whole.
int ParserFolder_FilterIndex(const std::wstring& filter, const std::wstring& tag) {
  const std::size_t dash = tag.rfind(L'-');
  if (dash == std::wstring::npos) return 0;
  // Spaces around the type are dropped, so "Commsec - CSV" works like a tag without them.
  std::wstring kind = tag.substr(dash + 1);
  while (!kind.empty() && kind.front() == L' ') kind.erase(kind.begin());
  while (!kind.empty() && kind.back() == L' ') kind.pop_back();
  if (kind.empty()) return 0;
  // the filter's parts alternate between a text and its patterns
  std::vector<std::wstring> parts;
  // Running up to and including the size picks up the last part even when it is empty; after it at
  // is size + 1 and the loop ends.
  for (std::size_t at = 0; at <= filter.size();) {
    const std::size_t bar = std::min(filter.find(L'|', at), filter.size());
    parts.push_back(filter.substr(at, bar - at));
    at = bar + 1;
  }
  for (std::size_t i = 1; i < parts.size(); i += 2)
    if (plat::iequals(parts[i], L"*." + kind)) return static_cast<int>(i / 2);
  return 0;
}

// The list is emptied before the lookup, so a tag without a template leaves it blank while items
// and templateText keep what they held. On success the items are cleared first, because the
// translation appends to them. A misfit is reported as an event by the translation, and its result
// is not passed on.
void ParserFolder_ApplyTemplate(const QevmsgField& folder, const std::wstring& tag, ParseTokenSet set,
                                ParseListView& list, SParseItems& items, SynthesisBoxes* boxes,
                                std::wstring& templateText) {
  list.DeleteAllColumns();
  list.DeleteAllItems();
  std::wstring text;
  if (!ParserFolder_Template(folder, tag, text)) return;
  templateText = text;
  items.clear();
  TranslateParserTemplate(templateText.c_str(), set, &list, items, boxes);
}

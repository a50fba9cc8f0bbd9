/*
 * Reads a report of short positions, one line per stock with a shares and percent pair per day,
 * and writes the figures into the year, month or day records of the data sets matched by stock
 * code. A run goes in a fixed order: Serialise seats the format folder, OnInitDialog loads choices
 * and settings, Parse fills m_dates and m_rows, and Save walks the data sets with them. Both
 * report formats differ in their headers and pair rules but share ReadStocks. A date's column
 * number is the index that ties m_dates, a row's shares and percent, and the list view together.
 * Handlers run their steps through Report, so an event raised inside is reported under the
 * handler's name.
 */
#include "dialogs/bulk/bulkshorts.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "dialogs/bulk/bulkimport.h"
#include "dialogs/common/dlgcommon.h"
#include "dialogs/import/linereader.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Serves twice: as the prefix of the module name in events and as the name under which the
// constructor looks for the settings block.
const wchar_t* const kShortsDlgClass = L"CZURezavParseBulkShortsDlg";
const wchar_t* const kShortsCaption = L"Datastore Market - OHLCvs Bulk Shorts Update Dialog";
// Parse compares the chosen tag with these two, ignoring case, to pick the header and pair rules;
// a tag matching neither raises an event.
const wchar_t* const kFormat1 = L"ASIC[Pre2022]-CSV";
const wchar_t* const kFormat2 = L"ASIC[Post2022]-CSV";

std::wstring ShortsModule(const wchar_t* method) { return std::wstring(kShortsDlgClass) + L"::" + method; }

[[noreturn]] void Raise(const wchar_t* method, const std::wstring& message, const std::wstring& path) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", ShortsModule(method).c_str())
      ->Message(L"%s", message.c_str())
      ->Message(L"%s", path.c_str())
      ->Throw(true);
  // Keeps the [[noreturn]] promise should Throw come back; returning from such a function is
  // undefined behaviour.
  throw std::logic_error("event not thrown");
}

// A cursor over one line of the report.
struct Cursor {
  // Points into a string owned by the caller, which must outlive the cursor and stay unchanged.
  // Copying a Cursor is a cheap bookmark: the readers try on a copy and assign it back on success.
  const wchar_t* p;
  const wchar_t* e;
  // Looks past blanks and tabs without consuming them, so a line with just trailing blanks ends
  // the pair loops.
  bool AtEnd() const {
    const wchar_t* q = p;
    while (q < e && (*q == L' ' || *q == L'\t')) ++q;
    return q == e;
  }
  // Callers that ignore the result treat the character as optional; those that test it treat it as
  // required.
  bool Opt(wchar_t c) {
    if (p < e && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  // Reads an optionally signed whole number after spaces. On failure neither v nor the position
  // changes.
  bool Int(int& v) {
    const wchar_t* q = p;
    while (q < e && *q == L' ') ++q;
    bool neg = false;
    if (q < e && (*q == L'-' || *q == L'+')) neg = *q++ == L'-';
    if (q == e || *q < L'0' || *q > L'9') return false;
    // The bound is tested before a digit is added, so n stays at or below 999999999 and fits an
    // int. "1234567890" gives 123456789 and leaves the last "0" unread.
    long long n = 0;
    while (q < e && *q >= L'0' && *q <= L'9' && n < 100000000) n = n * 10 + (*q++ - L'0');
    v = int(neg ? -n : n);
    p = q;
    return true;
  }
  // A finite decimal number; nothing is consumed when there is none.
  bool Double(double& v) {
    const wchar_t* q = p;
    while (q < e && *q == L' ') ++q;
    const wchar_t* start = q;
    if (q < e && (*q == L'-' || *q == L'+')) ++q;
    // At least one digit is needed on either side of the point: "5." and ".5" are numbers, "-" and
    // "." are not. ParseFormat2 relies on the lone "-" being refused here.
    bool digits = false;
    while (q < e && *q >= L'0' && *q <= L'9') ++q, digits = true;
    if (q < e && *q == L'.') {
      ++q;
      while (q < e && *q >= L'0' && *q <= L'9') ++q, digits = true;
    }
    if (!digits) return false;
    // The exponent is taken only when a digit follows it; in "5e" the number is 5 and the "e"
    // stays unread.
    if (q < e && (*q == L'e' || *q == L'E')) {
      const wchar_t* x = q + 1;
      if (x < e && (*x == L'-' || *x == L'+')) ++x;
      if (x < e && *x >= L'0' && *x <= L'9') {
        while (x < e && *x >= L'0' && *x <= L'9') ++x;
        q = x;
      }
    }
    // The copy limits wcstod to the characters scanned above, so forms it would also accept, such
    // as hexadecimal or "inf", cannot get in.
    std::wstring text(start, q);
    double d = std::wcstod(text.c_str(), nullptr);
    // A number too large for a double, such as 1e999, comes back from wcstod as infinity and is
    // refused.
    if (!std::isfinite(d)) return false;
    v = d;
    p = q;
    return true;
  }
  // Tab-delimited text as the template parser reads "%T": up to the next comma or tab, except
  // inside double quotes, which are dropped (a closing quote ends the text); trailing blanks are
  // trimmed. False when the text does not fit `width` characters with its terminator (the
  // parser's buffer overrun); nothing is consumed then.
  bool Text(std::wstring& out, int width) {
    out.clear();
    const wchar_t* q = p;
    bool inQuote = false;
    while (q < e) {
      const wchar_t c = *q;
      // A quote may also open after some text, and an unclosed one runs to the end of the line,
      // commas included. After a closing quote the cursor stands right behind it, so the caller
      // still has to consume the separator.
      if (c == L'"') {
        ++q;
        if (inQuote) break;
        inQuote = true;
        continue;
      }
      if (!inQuote && (c == L',' || c == L'\t')) break;
      // One place is reserved for the terminator: a width of 128 admits 127 characters, counted
      // before trailing blanks are trimmed. On refusal, out holds the part read so far.
      if (int(out.size()) + 1 >= width) return false;
      out += c;
      ++q;
    }
    while (!out.empty() && out.back() == L' ') out.pop_back();
    p = q;
    return true;
  }
};

// "[ ]%i[/][-]%i[/][-]%i[ ][,]": day and year swap places when the third number is the smaller.
// Returns false when no date is there; `bad` says it was there but is no calendar date.
bool ReadDate(Cursor& c, DATE& out, int& year, bool& bad) {
  // Works on a copy, so c stays put when one of the three numbers is missing. A date that is there
  // but invalid is consumed all the same.
  Cursor at = c;
  at.Opt(L' ');
  int a = 0, m = 0, b = 0;
  if (!at.Int(a)) return false;
  at.Opt(L'/');
  at.Opt(L'-');
  if (!at.Int(m)) return false;
  at.Opt(L'/');
  at.Opt(L'-');
  if (!at.Int(b)) return false;
  at.Opt(L' ');
  at.Opt(L',');
  c = at;
  // "2021-03-15" reads as a=2021, m=3, b=15 and is swapped to day 15, year 2021; "15/03/2021" is
  // already in order.
  if (b < a) std::swap(a, b);
  year = b;
  // Years up to 100 count as bad, so "15/03/21" is reported instead of being taken for the year
  // 21.
  bad = !(a >= 1 && a <= 31 && m >= 1 && m <= 12 && b > 100 && plat::ole_from_parts(b, m, a, 0, 0, 0, out));
  return true;
}

// Tab-separated reports carry decimal commas: commas become points, then tabs commas.
void Untab(std::wstring& line) {
  // Commas must go first: in the other order the separators made from tabs would become points
  // too. "1,5", tab, "2" ends up as "1.5,2".
  for (wchar_t& ch : line)
    if (ch == L',') ch = L'.';
  for (wchar_t& ch : line)
    if (ch == L'\t') ch = L',';
}

bool Next(ImportLineReader& reader, std::wstring& line) {
  LineFault fault;
  if (!reader.Next(line, fault)) return false;
  // the reader gives lines without their ending; cut at a stray one inside as well
  std::size_t cut = line.find_first_of(L"\r\n");
  if (cut != std::wstring::npos) line.resize(cut);
  return true;
}

}  // namespace

CZURezavParseBulkShortsModel::CZURezavParseBulkShortsModel(const QevmsgField& startFolder) : m_caption(kShortsCaption) {
  m_start.Seat(startFolder);
  // With a void start folder the market and the block are not looked up; Serialise returns 0 when
  // either is void.
  if (m_start.IsVoid()) return;
  BulkImport_FindSettings(m_start, kShortsDlgClass, m_market, m_block);
}

// Has to run before OnInitDialog, which reads its choices from m_formatFolder. Returns 1 once the
// folder is seated, 0 without a market or settings block.
int CZURezavParseBulkShortsModel::Serialise() {
  if (m_market.IsVoid() || m_block.IsVoid()) return 0;
  QevmsgField holder(m_block.r_Attr().DeclareItem(L"Parsers"));
  if (holder.IsVoid()) Zypevent::ThrowZypevent();
  m_formatFolder.Seat(ParsingDefs4Shorts(holder, 1));
  return 1;
}

// An empty path or format means "not given" and leaves the present value alone.
void CZURezavParseBulkShortsModel::Prepare(ZypmsgMgr* store, const std::wstring& path, const std::wstring& format) {
  m_store = store;
  if (!path.empty()) m_path = path;
  if (!format.empty()) m_format = format;
}

void CZURezavParseBulkShortsModel::Report(const wchar_t* handler, const std::function<void()>& step) {
  Zypevent_Guard(ShortsModule(handler).c_str(), step);
}

int CZURezavParseBulkShortsModel::FindChoice(const std::wstring& text) const {
  return ParserFolder_FindChoice(m_choices, text);
}

void CZURezavParseBulkShortsModel::OnInitDialog() {
  Report(L"OnInitDialog", [&] {
    // The choices come first because FindChoice searches them, and the settings before the search
    // because they can supply the format. ApplyFormat then works from the resulting index.
    m_choices = ParserFolder_Choices(m_formatFolder);
    if (m_block.IsField()) {
      ImportSettings_Open(m_block, m_path, m_format, m_overwrite);
    }
    m_comboIndex = FindChoice(m_format);
    ApplyFormat();
    m_caption = std::wstring(kShortsCaption) + L" (" + (m_start.IsField() ? Qevmsg_GetPath(m_start) : std::wstring()) + L")";
  });
}

// Takes the format from the combo index, not the other way round, so m_comboIndex must be set
// beforehand. Parsed rows are dropped with the format they came from, which also disables saving
// until the next parse.
void CZURezavParseBulkShortsModel::ApplyFormat() {
  m_list.DeleteAllColumns();
  m_list.DeleteAllItems();
  m_rows.clear();
  m_format = ParserFolder_TagAt(m_choices, m_comboIndex);
  std::wstring text;
  m_description = ParserFolder_Template(m_formatFolder, m_format, text) ? text : std::wstring();
  DoStatusUpdate();
}

void CZURezavParseBulkShortsModel::OnCboSelChangeImportFormat(int index) {
  Report(L"OnCboSelChangeImportFormat", [&] {
    m_comboIndex = index;
    ApplyFormat();
  });
}

void CZURezavParseBulkShortsModel::OnFileChosen(const std::wstring& path) {
  m_path = path;
  DoStatusUpdate();
}

void CZURezavParseBulkShortsModel::OnBnClickedRadio(int level) {
  // A level outside the range from yearly to daily is ignored. Save compares levels with >=, so a
  // higher value means a finer bar.
  if (level >= DRL_YEARLY && level <= DRL_DAILY) m_level = level;
  DoStatusUpdate();
}

// The choices are read afresh because the folder may have been edited, and the selection is found
// again from the format and the remembered index. Rows already parsed are kept.
void CZURezavParseBulkShortsModel::OnManageOK(int rememberedIndex) {
  Report(L"OnBnClickedManage", [&] {
    m_choices = ParserFolder_Choices(m_formatFolder);
    m_comboIndex = ParserFolder_Reselect(m_choices, m_format, rememberedIndex);
    DoStatusUpdate();
  });
}

void CZURezavParseBulkShortsModel::OnOK() {
  // Stores just the overwrite flag; path and format are written by Save.
  Report(L"OnOK", [&] { BulkImport_WriteOverwrite(m_block, m_overwrite); });
}

void CZURezavParseBulkShortsModel::DoStatusUpdate() {
  m_saveEnabled = !m_rows.empty();
  m_parseEnabled = !m_path.empty() && !m_description.empty();
}

// ---- parse ----------------------------------------------------------------------------------

void CZURezavParseBulkShortsModel::OnBnClickedParse() {
  Report(L"OnBnClickedParse", [&] { Parse(); });
  // Stands outside the guarded step so that the buttons follow the rows also after a failed parse.
  DoStatusUpdate();
}

void CZURezavParseBulkShortsModel::Parse() {
  m_list.DeleteAllColumns();
  m_list.DeleteAllItems();
  m_list.GridLines(true);
  m_progress = L"Progress:";
  // The selected choice decides; m_format stands in when the index points at no choice.
  const std::wstring format = m_comboIndex >= 0 && m_comboIndex < int(m_choices.size())
                                  ? m_choices[std::size_t(m_comboIndex)].tag
                                  : m_format;
  const bool older = plat::iequals(format, kFormat1);
  // Checked before the file is opened and before m_rows is cleared, so an unknown format leaves
  // the earlier rows in place, though the list view is already empty.
  if (!older && !plat::iequals(format, kFormat2)) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", ShortsModule(L"OnBnClickedParse").c_str())
        ->Message(L"Unknown parsing format [%s]", format.c_str())
        ->Message(L"%s", m_path.c_str())
        ->Throw(true);
  }
  const wchar_t* method = older ? L"ParseFormat1" : L"ParseFormat2";
  ImportLineReader reader;
  ImportLineReader_Open(reader, m_path, ShortsModule(method));
  // The rows' columns index this report's dates: rows of an earlier report would land on
  // other days.
  m_dates.clear();
  m_rows.clear();
  if (older)
    ParseFormat1(reader);
  else
    ParseFormat2(reader);
  // The line loops stop in the same way at the end of the file and at a failed read, so the
  // difference is asked for here. Rows kept before the failure stay in m_rows.
  if (reader.ReadFailed()) Raise(method, L"Reading stopped early", m_path);
}

namespace {

// The dates of the header, checked and bounded before any row is read.
struct HeaderDates {
  // Two empty places stand for the description and code columns, so the first date has index 2, as
  // in the list view and in a row's shares and percent.
  std::vector<DATE> dates{0, 0};  // by list column
  // Stays 0 when the header holds no date; ReadStocks then keeps no row.
  int lastYear = 0;
};

void AddDate(HeaderDates& h, DATE d, int year, bool bad, const wchar_t* method, const std::wstring& path) {
  if (bad) Raise(method, plat::wformat(L"Report date in column %i is not a calendar date", int(h.dates.size())), path);
  // The two leading places are not dates and are taken off the count, so exactly kMaxDates dates
  // are accepted and the next one raises.
  if (int(h.dates.size()) - 2 >= CZURezavParseBulkShortsModel::kMaxDates)
    Raise(method,
          plat::wformat(L"Report holds more than %i dates", CZURezavParseBulkShortsModel::kMaxDates), path);
  h.dates.push_back(d);
  h.lastYear = year;
}

}  // namespace

// Reads the lines after the header for both formats. readPairs gets the cursor behind the code and
// calls keep(column, shares, percent) for each pair it accepts; returning false discards the whole
// line. The dates are taken into m_dates here, after the header was accepted, so a header that
// raises leaves m_dates empty.
template <typename ReadPairs>
void CZURezavParseBulkShortsModel::ReadStocks(ImportLineReader& reader, bool tabs, const std::vector<DATE>& dates,
                                              int lastYear, const wchar_t* method, ReadPairs readPairs) {
  m_dates = dates;
  m_list.InsertColumn(0, L"Description", 100);
  m_list.InsertColumn(1, L"Code", 50);
  for (std::size_t col = 2; col < m_dates.size(); ++col) {
    plat::DateParts p;
    plat::ole_to_parts(m_dates[col], p);
    m_list.InsertColumn(int(col), plat::wformat(L"%04i-%02i-%02i", p.year, p.month, p.day), 120);
  }

  // Without a view the column headings are still set, but no item is added per line.
  ParseListView* view = m_showRows ? &m_list : nullptr;
  std::wstring line;
  // Refused lines count too, so item i of the list stays in step with stock line i + 1 named in
  // events.
  for (int i = 0; Next(reader, line); ++i) {
    if (tabs) Untab(line);
    if (view) view->InsertItem(i, L"Item");
    Cursor lc{line.c_str(), line.c_str() + line.size()};
    BulkShortsRow row;
    constexpr int kTextWidth = 128;
    bool fits = true;
    // A leading separator means an empty description: one character is skipped and the code is
    // read next. Tabs have already become commas by now if the report is tabbed.
    if (lc.p < lc.e && (*lc.p == L'\t' || *lc.p == L',')) {
      ++lc.p;
    } else {
      lc.Opt(L' ');
      fits = lc.Text(row.description, kTextWidth);
    }
    if (fits) {
      lc.Opt(L',');
      lc.Opt(L' ');
      fits = lc.Text(row.code, kTextWidth);
    }
    if (!fits) {
      // the parser refuses the line rather than keep a cut code under which no set is found
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", ShortsModule(method).c_str())
          ->Message(L"Attempted buffer overrun (<%i chars)", kTextWidth)
          ->Advice(L"Stock line %i [%s]", i + 1, std::wstring(line, 0, std::min<std::size_t>(line.size(), 40)).c_str())
          ->Cancel(true);
      continue;
    }
    if (view) {
      view->SetItemText(i, 0, row.description);
      view->SetItemText(i, 1, row.code);
    }
    // Both arrays get one place per column, so they can be indexed by the same number as m_dates.
    // A day without a pair keeps 0.
    row.shares.assign(m_dates.size(), 0);
    row.percent.assign(m_dates.size(), 0);
    // a day's pair lands in its date's column; pairs past the header's dates are read and dropped
    auto keep = [&](std::size_t col, double shares, double percent) {
      if (col >= m_dates.size()) return;
      row.shares[col] = shares;
      row.percent[col] = percent;
      if (view) view->SetItemText(i, int(col), plat::wformat(L"%.0f-%.3f", shares, percent));
    };
    if (!readPairs(lc, row, keep)) {
      // The description and code were already shown, so they are blanked along with the pairs; the
      // empty item remains.
      if (view)
        for (int col = 0; col < int(m_list.Columns().size()); ++col) view->ClearText(i, col);
      continue;
    }
    // An accepted date has a year above 100, so the first test amounts to "the header gave a
    // date". try_emplace leaves an existing entry alone: the first accepted line of a code wins
    // and later ones are dropped.
    if (lastYear > 100 && !row.code.empty()) m_rows.try_emplace(row.code, std::move(row));
  }
}

// Expects four header lines with the dates on the second; stock lines start at the fifth.
void CZURezavParseBulkShortsModel::ParseFormat1(ImportLineReader& reader) {
  const wchar_t* method = L"ParseFormat1";
  std::wstring line;
  if (!Next(reader, line)) Raise(method, L"Header line 1 missing", m_path);
  bool tabs = line.empty() || line[0] != L',';
  if (!Next(reader, line)) Raise(method, L"Header line 2 missing", m_path);
  if (!line.empty() && line[0] == L',') tabs = false;
  if (tabs) Untab(line);
  HeaderDates h;
  Cursor c{line.c_str(), line.c_str() + line.size()};
  while (!c.AtEnd()) {
    // A date heads two columns, so several commas may lie between dates. In
    // ",,15/03/2021,,16/03/2021" ReadDate takes one comma behind the first date and the next round
    // takes the other.
    c.Opt(L' ');
    c.Opt(L',');
    c.Opt(L',');
    c.Opt(L' ');
    DATE d = 0;
    int year = 0;
    bool bad = false;
    // Text that is no date ends the header; the dates read up to there stand.
    if (!ReadDate(c, d, year, bad)) break;
    AddDate(h, d, year, bad, method, m_path);
  }
  if (!Next(reader, line)) Raise(method, L"Header line 3 missing", m_path);
  if (!line.empty() && line[0] == L',') tabs = false;
  // This line only has to exist; its text is not examined.
  if (!Next(reader, line)) Raise(method, L"Header line 4 missing", m_path);

  // ",shares,percent" pairs, either both or neither given; a pair with one value fails the line
  ReadStocks(reader, tabs, h.dates, h.lastYear, method, [](Cursor& lc, const BulkShortsRow&, auto& keep) {
    // col advances for empty pairs too, which keeps later values on their day: in ",,,100,0.5"
    // column 2 stays empty and column 3 gets 100 and 0.5.
    for (std::size_t col = 2; !lc.AtEnd(); ++col) {
      if (!lc.Opt(L',')) break;
      double a = 0, b = 0;
      const bool hasA = lc.Double(a);
      // Without a second comma the line ends inside a pair: a lone "," is accepted as empty, while
      // ",100" lacks its percentage and fails the line.
      if (!lc.Opt(L',')) return !hasA;
      const bool hasB = lc.Double(b);
      const int n = int(hasA) + int(hasB);
      if (n == 1) return false;
      if (n == 2) keep(col, a, b);
    }
    return true;
  });
}

// Expects two header lines with the dates on the first, behind ",Trade Date,". The second is used
// only to settle whether the stock lines are tabbed.
void CZURezavParseBulkShortsModel::ParseFormat2(ImportLineReader& reader) {
  const wchar_t* method = L"ParseFormat2";
  std::wstring line;
  if (!Next(reader, line)) Raise(method, L"Header line 1 missing", m_path);
  bool tabs = line.empty() || line[0] != L',';
  if (tabs) Untab(line);
  static const std::wstring kTradeDate = L",Trade Date,";
  if (line.size() < kTradeDate.size() || !plat::iequals(line.substr(0, kTradeDate.size()), kTradeDate))
    Raise(method, L"Header line 1 lacks \",Trade Date,\"", m_path);
  HeaderDates h;
  Cursor c{line.c_str() + kTradeDate.size(), line.c_str() + line.size()};
  while (!c.AtEnd()) {
    DATE first = 0, second = 0;
    int y1 = 0, y2 = 0;
    bool bad1 = false, bad2 = false;
    // Dates come in twos, one per column of a pair. The second becomes the day's date and the
    // first is only checked for validity; a single date left at the end adds no column.
    if (!ReadDate(c, first, y1, bad1) || !ReadDate(c, second, y2, bad2)) break;
    AddDate(h, second, y2, bad1 || bad2, method, m_path);
  }
  if (!Next(reader, line)) Raise(method, L"Header line 2 missing", m_path);
  if (!line.empty() && line[0] == L',') tabs = false;

  // ",shares,percent" pairs, "-,-" for a day without figures and "-" for no percentage; at
  // unexpected text the rest of the line is skipped and the pairs read stay
  ReadStocks(reader, tabs, h.dates, h.lastYear, method, [method](Cursor& lc, const BulkShortsRow& row, auto& keep) {
    for (std::size_t col = 2; !lc.AtEnd(); ++col) {
      Cursor at = lc;
      {
        Cursor t = at;
        t.Opt(L',');
        // Has to come before the number test, where the first "-" would count as unexpected text.
        // The day is passed over, col still advances and its values stay 0.
        if (t.Opt(L'-') && t.Opt(L',') && t.Opt(L'-')) {
          lc = t;
          continue;
        }
      }
      double shares = 0, pct = 0;
      Cursor t = at;
      bool ok = t.Opt(L',') && t.Double(shares) && t.Opt(L',');
      if (ok) {
        // The number is tried before the dash so that a negative percentage is not cut after its
        // sign. Double consumes nothing when it fails, so a lone "-" is still there for Opt.
        if (t.Double(pct)) {
        } else if (t.Opt(L'-')) {
          pct = 0;
        } else {
          ok = false;
        }
      }
      if (!ok) {
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", ShortsModule(method).c_str())
            ->Message(L"Unexpected text [%s]", std::wstring(at.p, std::min<std::ptrdiff_t>(at.e - at.p, 40)).c_str())
            ->Advice(L"Stock code=[%s] column=%i", row.code.c_str(), int(col))
            ->Cancel(true);
        break;
      }
      lc = t;
      keep(col, shares, pct);
    }
    return true;
  });
}

// ---- save -----------------------------------------------------------------------------------

void CZURezavParseBulkShortsModel::OnBnClickedSave() {
  Report(L"OnBnClickedSave", [&] { Save(); });
  DoStatusUpdate();
}

void CZURezavParseBulkShortsModel::Save() {
  m_dsets = 0;
  std::wstring lastName;
  // The store file's part of the import (each set's marker, the settings) is made before any set's
  // cache is written: a write that fails half way (a full disk) leaves it whole, never half done.
  auto mark = [&](QevmsgField& dset, const BulkShortsRow&) {
    // The marker is declared once; a set that already has it is left as it is.
    if (dset.r_Attr().SelectObject(L"$SHORTS").IsVoid()) dset.r_Attr().DeclareItem(L"$SHORTS", QevmsgData(std::int32_t(0)));
  };
  if (m_start.IsField()) BulkImport_ForEachNamed(m_start, m_rows, mark);
  if (m_block.IsField()) ImportSettings_Write(m_block, m_path, m_format, m_overwrite);
  // Sets whose cache could not be written (a full disk): each stays paged in and modified, so the
  // next save writes it; the import goes on with the others and names them all at the end.
  std::vector<std::wstring> notWritten;
  std::wstring cause;
  auto save = [&](QevmsgField& dset, const BulkShortsRow& row) {
    const std::wstring name = dset.c_name();
    std::uint32_t bits = 0;
    // Taken before paging: the position is what PageIn, the new seating below and PageOut work
    // with.
    std::uint64_t pos = dset.GetZypos();
    if (m_store) {
      // Remembers whether the set was loaded beforehand. Sets loaded here are paged out again at
      // the end, while those in memory already are left there.
      bits = m_store->PageState(dset, 0, 0);
      if (!(bits & kZypPageLoaded)) {
        m_store->PageIn(pos);
        if (!dset.IsField()) dset.Seat(m_store->Zypos2Object(pos));
      }
    }
    auto changed = [&] {
      if (m_store) m_store->PageState(dset, kZypPageModified, 0);
    };
    for (std::size_t col = 2; col < m_dates.size() && col < row.shares.size(); ++col) {
      plat::DateParts p;
      if (m_dates[col] == 0 || !plat::ole_to_parts(m_dates[col], p)) continue;
      wchar_t key[16];
      std::swprintf(key, 16, L"Y%04d", p.year);
      // Walks down by name, for example Y2021, M03, D15, and stops at the chosen level. A missing
      // step skips the date, so the import fills existing bars and creates none.
      QevmsgField target(dset.r_Desc().SelectObject(key));
      if (target.IsVoid()) continue;
      target.r_Desc().SetPermissions(4, 0);
      if (m_level >= DRL_MONTHLY) {
        std::swprintf(key, 16, L"M%02d", p.month);
        QevmsgField next(target.r_Desc().SelectObject(key));
        if (next.IsVoid()) continue;
        next.r_Desc().SetPermissions(4, 0);
        target.Seat(next);
      }
      // At a coarser level several dates reach the same record. With overwrite on, a later column
      // replaces an earlier one; with it off, the first non-zero figure stays.
      if (m_level >= DRL_DAILY) {
        std::swprintf(key, 16, L"D%02d", p.day);
        QevmsgField next(target.r_Desc().SelectObject(key));
        if (next.IsVoid()) continue;
        next.r_Desc().SetPermissions(4, 0);
        target.Seat(next);
      }
      QevmsgData value = target.c_data();
      if (!dstore::IsBarRecord(value)) continue;
      if (value.c_size() < dstore::kBarShortsBytes) {
        // A record without room for shorts is enlarged, its bar bytes copied and the rest zeroed,
        // so its shorts read as 0 below. This happens before the figures are tested, so a record
        // can grow without receiving one.
        unsigned char grown[dstore::kBarShortsBytes] = {};
        std::memcpy(grown, value.data(), dstore::kBarBytes);
        value = QevmsgData::Bytes(grown, sizeof grown);
        if (!target.SetData(value)) Zypevent::ThrowZypevent();
        changed();
      }
      const double shares = row.shares[col];
      // Written as a negation so that a value that is not a number would be skipped as well.
      if (!(shares > dstore::kWriteThreshold)) continue;
      dstore::BarShortsImage img;
      std::memcpy(&img, value.data(), sizeof img);
      if (!m_overwrite && img.shorts != 0) continue;
      // rounded: 4.57 % is 457, not the 456 a truncated product gives
      const double scaled = std::nearbyint(row.percent[col] * 100.0);
      // Converting a double outside the 32-bit range is undefined, so it is clamped first:
      // 30000000 percent scales to 3000000000 and is stored as 2147483647. The minimum is written
      // as a difference because 2147483648 does not fit an int.
      const std::int32_t share =
          scaled > 2147483647.0 ? 2147483647 : scaled < -2147483648.0 ? -2147483647 - 1 : std::int32_t(scaled);
      // Equal figures are not written again, so repeating an import does not mark the page
      // modified on their account.
      if (img.shorts == shares && img.share == share) continue;
      img.shorts = shares;
      img.share = share;
      std::memcpy(value.data(), &img, sizeof img);
      if (!target.SetData(value)) Zypevent::ThrowZypevent();
      changed();
    }
    if (m_store && !(bits & kZypPageLoaded)) {
      try {
        m_store->PageOut(pos, true);
      } catch (Zypevent* e) {
        // The first failure supplies the cause for the closing event; later ones add only their
        // set's name.
        if (cause.empty()) cause = e->GetMessageCount() ? e->GetMessage(0) : e->Format();
        e->Cancel(false);
        notWritten.push_back(name);
      }
    }
    // Counts the sets visited, including those where no figure changed and those that could not be
    // written.
    ++m_dsets;
    lastName = name;
    m_progress = plat::wformat(L"Progress:%s=%i", name.c_str(), m_dsets);
  };
  if (m_start.IsField()) BulkImport_ForEachNamed(m_start, m_rows, save);
  if (!notWritten.empty()) {
    std::wstring names;
    for (const std::wstring& n : notWritten) names += (names.empty() ? L"" : L", ") + n;
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", ShortsModule(L"OnBnClickedSave").c_str())
        ->Message(L"%u data set(s) not written: %s", unsigned(notWritten.size()), names.c_str())
        ->Message(L"%s", cause.c_str())
        ->Advice(L"They stay modified in memory: saving the store once there is room writes them")
        ->Cancel(true);
  }
  Zypevent::MakeEvent(Zypevent::kInfo)
      ->Module_(L"%s", ShortsModule(L"OnBnClickedSave").c_str())
      ->Message(L"Updated OHLCvs DSets: %i(Shorts)", m_dsets)
      ->Cancel(true);
  // The name is empty when no data set matched a code.
  m_progress = plat::wformat(L"Progress:%s=%i (Completed)", lastName.c_str(), m_dsets);
}

// Returns the number of data sets visited, or 0 when the parse left no rows. The handlers guard
// themselves; the outer guard covers the constructor, Serialise and Prepare. Rows are switched off
// before parsing, so no list items are built.
int CZURezavParseBulkShorts_Run(ZypmsgMgr* store, const QevmsgField& startFolder, const std::wstring& path,
                                const std::wstring& format) {
  int updated = 0;
  // No window catches for a monitor's thread: what the steps raise is reported here.
  Zypevent_Guard(ShortsModule(L"DoModal").c_str(), [&] {
    CZURezavParseBulkShortsModel m(startFolder);
    m.Serialise();
    m.Prepare(store, path, format);
    m.SetShowRows(false);
    m.OnInitDialog();
    m.OnBnClickedParse();
    if (m.Rows().empty()) return;
    m.OnBnClickedSave();
    updated = m.DataSetsUpdated();
  });
  return updated;
}

/*
 * Finds newly downloaded data files in a folder and hands one at a time to an import dialog, in an
 * OHLCv and an IndexDSet flavour that share one class. Opening loads the settings from the node's
 * block, scans the folder and starts a monitor thread; a scan proposes the oldest pending file,
 * Update imports it, and OK writes the settings back. The monitor rescans by itself but reaches
 * the controls through Post, which runs the command on the view's thread. m_scan guards the
 * folder, wildcard, last update and busy names shared by both threads; m_postLock guards the view
 * pointer and the command queue.
 */
#include "dialogs/webupdate/webupdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/filedlg.h>
#include <wx/timectrl.h>

#include "dialogs/common/dlgcommon.h"
#include "dialogs/frame/dlgview.h"
#include "dialogs/importui/importdlgs.h"
#include "dialogs/importui/parsersdlg.h"
#include "dialogs/import/parsertemplates.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/dirwatch.h"
#include "platform/oledate.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/texthelpers.h"

namespace {

// Written without a trailing comma so that it joins the literal before it in each flavour into a
// single question string.
#define WEBUPDATE_QUESTION_TAIL \
  L"Do you wish to parse and update this file now?\nNOTES\t: Alternatively, manually parse into QVStore later.\n"

// Filled by position, so the entries have to follow the member order of WebUpdateFlavour. Def()
// recognises this flavour by its address, not by its content.
const WebUpdateFlavour kOHLCv{
    2047,
    L"Datastore Web Sourced OHLCv Period Update",
    L"QVStoreOHLCvWebUpdateDlg",
    L"Wildcard4SDSets",
    L"<Wildcard4SDSets>",
    false,
    L"RunBulkOHLCvEoD",
    L"<stockcode>",
    L"<StockCode>=%s",
    true,
    L"WebUpdate",
    L"OHLCv Parsing - Period Formats Management Dialog",
    L"New OHLCv file found in download directory.\n" WEBUPDATE_QUESTION_TAIL,
    L"Automatic Single OHLCv data set update sequences abandoned until manually restarted",
};

// Same layout as kOHLCv, with both flags reversed: this one takes the index parsers and goes
// without the import guard.
const WebUpdateFlavour kIndexFlavour{
    2053,
    L"Datastore Web Sourced IndexDSet Update",
    L"QVStoreWebIndexUpdateDlg",
    L"Wildcard4IndexDSets",
    L"<Wildcard4IndexDSets>",
    true,
    L"RunIndexDSetPump",
    L"<IndexCode>",
    L"<IndexCode>=%s",
    false,
    L"WebUpdateIndex",
    L"IndexDSet Parsing - Period Formats Management Dialog",
    L"New IndexDSet file found in download directory.\n" WEBUPDATE_QUESTION_TAIL,
    L"Automatic Single IndexDSet update sequences abandoned until manually restarted",
};

// Offered when the block holds no Format yet; SelectFormat then looks it up among the styles by
// its tag.
const wchar_t* const kDefaultFormat = L"Yahoo-BTC";

// Rows with id 0 are captions that no code addresses later; kStatus is a label too, but has an id
// because DoStatusUpdate rewrites its text. kDownloadsTrigger has no row: it exists as a posted
// command.
DlgDef MakeDef(const WebUpdateFlavour& f) {
  using namespace webupdate;
  DlgDef d;
  d.idd = f.idd;
  d.caption = f.caption;
  d.controls = {
      {0, CtlKind::Label, L"Download folder"},
      {kFolder, CtlKind::Edit, L"", 127},
      {kBrowseFolder, CtlKind::Button, L"..."},
      {0, CtlKind::Label, L"File wildcard"},
      {webupdate::kWildcard, CtlKind::Edit, L"", 255, 0, true},
      {0, CtlKind::Label, L"Parsing style"},
      {webupdate::kStyle, CtlKind::Combo},
      {webupdate::kManage, CtlKind::Button, L"Manage..."},
      {0, CtlKind::Label, L"Last update"},
      {webupdate::kDate, CtlKind::Date, L"", 0, 0, false, true},
      {webupdate::kTime, CtlKind::Time},
      {0, CtlKind::Label, L"Data page"},
      {kPageURL, CtlKind::Edit, L"", 255},
      {kOpenURL, CtlKind::Button, L"A-URL Activation"},
      {kScan, CtlKind::Button, L"B-Scan 4 Download"},
      {kStatus, CtlKind::Label, L""},
      {kAutoScan, CtlKind::Check, L"B-Auto Scan 4 Download", 0, 0, true},
      {0, CtlKind::Label, L"File name"},
      {kFilename, CtlKind::Edit, L"", 127},
      {kBrowseFile, CtlKind::Button, L"..."},
      {kUpdate, CtlKind::Button, L"C-Update"},
      // GTK windows have no system menu: its two entries are buttons
      {kCopy, CtlKind::Button, L"Copy"},
      {kPaste, CtlKind::Button, L"Paste"},
      {kOK, CtlKind::Button, L"OK"},
      {kCancel, CtlKind::Button, L"Cancel"},
  };
  return d;
}

// Whole seconds, as the pickers show a time.
double WholeSeconds(double ole) {
  // The trip through the date parts drops what is finer than a second. A value that cannot be
  // converted comes back unchanged instead of as 0, which would read as "no date".
  plat::DateParts p;
  double out = 0;
  if (!plat::ole_to_parts(ole, p) || !plat::ole_from_parts(p.year, p.month, p.day, p.hour, p.minute, p.second, out))
    return ole;
  return out;
}

// Zero is the "no date" mark that LocalOle, LocalOleCache and ReadPickers return, so it is refused
// here. The finite test comes first and keeps NaN and infinities away from the conversion.
bool ValidDate(double ole) {
  plat::DateParts p;
  return std::isfinite(ole) && ole != 0 && plat::ole_to_parts(ole, p);
}

// The last-write time as a local OLE date; 0 when it cannot be converted.
double LocalOle(std::time_t t) {
  std::tm tm{};
  double out = 0;
  if (!localtime_r(&t, &tm)) return 0;
  // struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
  if (!plat::ole_from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, out))
    return 0;
  return out;
}

// LocalOle for many times in a row: the offset from UTC is asked once per hour of the times met
// (and per time in an hour where it changes).
class LocalOleCache {
 public:
  double operator()(std::time_t t) {
    // Rounds down to the start of the hour, for times before 1970 as well, where % gives a
    // negative rest. 7325 gives 7200; -1 gives -3600, as the rest -1 becomes 3599.
    const std::time_t hour = t - ((t % 3600) + 3600) % 3600;
    if (hour != m_hour) {
      m_hour = hour;
      // The offset counts as steady when the first and the last second of the hour agree. If they
      // differ, or one cannot be asked, each time in that hour goes through LocalOle instead.
      m_steady = Offset(hour, m_offset) && Offset(hour + 3599, m_end) && m_offset == m_end;
    }
    if (!m_steady) return LocalOle(t);
    const std::int64_t local = std::int64_t(t) + m_offset;
    // Division rounds toward zero, so negative values are shifted first to round down and keep
    // secs between 0 and 86399. Local -1 gives day -1 and second 86399; local 90000 gives day 1
    // and second 3600, thus OLE day 25570 plus 1/24.
    const std::int64_t days = (local >= 0 ? local : local - 86399) / 86400;
    const std::int64_t secs = local - days * 86400;
    const std::int64_t ole = days + 25569;  // 1970-01-01 as an OLE day
    if (ole < 1 || ole > 2958465) return 0;  // the range of the whole-date conversions
    return double(ole) + double(secs) / 86400.0;
  }

 private:
  static bool Offset(std::time_t t, long& out) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    // Seconds east of UTC, with daylight saving time included, so adding it to a UTC time gives
    // local time.
    out = tm.tm_gmtoff;
    return true;
  }
  // -1 is no multiple of 3600, so it equals no hour start and the first call has to work out the
  // offset.
  std::time_t m_hour = -1;
  long m_offset = 0, m_end = 0;
  bool m_steady = false;
};

// Returns the event unthrown so that callers can chain Message and Advice before they throw the
// pointer. The module set here stays in place in RunMonitor, which fills in an empty one.
Zypevent* Error(const std::wstring& module) {
  return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str());
}

// Case matters, and inserted text is not searched again, so a replacement that contains the
// pattern cannot loop. An empty pattern is returned at once because it would match at every
// position without moving on.
std::wstring Replace(const std::wstring& s, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return s;
  std::wstring out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = s.find(from, at)) != std::wstring::npos; at = hit + from.size())
    out += s.substr(at, hit - at) + to;
  return out + s.substr(at);
}

}  // namespace

const WebUpdateFlavour& WebUpdateFlavour_OHLCv() { return kOHLCv; }
const WebUpdateFlavour& WebUpdateFlavour_Index() { return kIndexFlavour; }

// ---- the scan's steps -------------------------------------------------------------------------

namespace webupdate {

// A variable that is set but empty counts as missing. With neither variable usable the result is
// "/Downloads". It serves both as the default setting and as the value AbsentDefaultFolder
// compares with.
std::wstring DefaultDownloadDir() {
  if (const char* x = std::getenv("XDG_DOWNLOAD_DIR"); x && *x) return plat::from_utf8(x);
  const char* home = std::getenv("HOME");
  return plat::from_utf8(std::string(home && *home ? home : "") + "/Downloads");
}

// Compares the text, so just the default path is excused for not existing; another missing folder
// goes on to ListFolder and is reported as an error. The error_code overload returns false instead
// of throwing, so a path that cannot be checked counts as absent too.
bool AbsentDefaultFolder(const std::wstring& folder) {
  std::error_code ec;
  return folder == DefaultDownloadDir() && !std::filesystem::exists(plat::to_utf8(folder), ec);
}

// m_folder keeps the "<name>" mark as entered; it is resolved anew at each use. For user u1,
// "/data/<name>/in" becomes "/data/u1/in".
std::wstring ResolveFolder(const std::wstring& folder, const std::wstring& user) {
  return Replace(folder, L"<name>", user);
}

// Fills the data set's code into either mark: with code ABC, "<stock>*.csv" becomes "ABC*.csv".
// The stored wildcard keeps its marks, so it can be copied to another data set.
std::wstring ResolveWildcard(const std::wstring& wildcard, const std::wstring& code) {
  return CString_ReplaceNC(CString_ReplaceNC(wildcard, L"<stockcode>", code.c_str()), L"<stock>", code.c_str());
}

// Works in two passes: first the names are read and filtered, then each remaining one is looked up
// for its time and kind. Returns false when the folder cannot be opened or read, and out is then
// left as it was. Without a wildcard, hidden names are listed as well but do not count.
bool ListFolder(const std::string& dir, const std::set<std::string>& busy, std::vector<ScanEntry>& out,
                const std::wstring* wildcard) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), &::closedir);
  if (!listing) return false;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and errno alone tells the two apart, so
  // it must be zero before the read.
  errno = 0;
  while (dirent* e = ::readdir(listing.get())) {
    const char* name = e->d_name;
    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
    // a download folder holds many files and few match: the others are not even looked at
    if (wildcard && (name[0] == '.' || !CString_Wildcard(plat::from_utf8(name), wildcard->c_str(), 1))) continue;
    names.emplace_back(name);
    errno = 0;
  }
  if (errno) return false;
  // readdir gives no useful order. Sorting makes the choice repeatable when files have the same
  // time: ScanEntries then takes the last of them by name.
  std::sort(names.begin(), names.end());
  // Names are looked up relative to the opened folder, so no paths need joining. The descriptor
  // belongs to the listing and must not be closed here.
  const int dfd = ::dirfd(listing.get());
  out.clear();
  out.reserve(names.size());
  for (std::string& name : names) {
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    // Directories, links, hidden names, files without owner write permission and files still being
    // written stay in the list with counts false. A link is not followed, so it does not pass as a
    // regular file even when it points to one.
    ScanEntry e;
    e.mtime = st.st_mtime;
    // a complete file of the user: what the other systems call "normal" or "archive"
    e.counts = S_ISREG(st.st_mode) && name[0] != '.' && (st.st_mode & S_IWUSR) && !busy.count(name);
    // Moved last because the test above still reads the name.
    e.name = std::move(name);
    out.push_back(std::move(e));
  }
  return true;
}

// Pending counts each matching file newer than the last update; the candidate is the oldest of
// those not later than now. With last update 45000, now 45003 and files at 45001 and 45002, it
// reports 2 pending and proposes the first. Once 45001 is the last update, the next scan proposes
// the second.
ScanResult ScanEntries(const std::vector<ScanEntry>& entries, const std::wstring& wildcard, double lastUpdate,
                       double now) {
  ScanResult r;
  // Without a usable last update nothing can be called newer, so the result is no candidate and 0
  // pending.
  if (!ValidDate(lastUpdate)) return r;
  // Starting at now keeps a file stamped in the future from becoming the candidate, though it
  // still adds to the pending count.
  double best = now;
  LocalOleCache localOle;
  for (const ScanEntry& e : entries) {
    // The wildcard is tested here too because ListFolder may be called without one and then
    // returns other names as well.
    if (!e.counts || !CString_Wildcard(plat::from_utf8(e.name), wildcard.c_str(), 1)) continue;
    // converted only here: a download folder holds many files and few match
    const double time = localOle(e.mtime);
    // A file with exactly the time of the last update counts as taken; a strict "<" would offer
    // the accepted file again at each scan.
    if (!ValidDate(time) || time <= lastUpdate) continue;
    ++r.pending;
    if (time <= best) {
      best = time;
      r.candidateTime = time;
      r.candidate = e.name;
    }
  }
  return r;
}

}  // namespace webupdate

// ---- construction and opening -----------------------------------------------------------------

using namespace webupdate;

// The settings block hangs in the node's attributes under the flavour's class name, so both
// flavours can keep settings on one node. The block is seated first, since the other methods read
// and write through it.
WebUpdateDlg::WebUpdateDlg(const WebUpdateFlavour& flavour, const QevmsgField& node, wxWindow* parent)
    : m_flavour(flavour), m_parent(parent), m_node(node) {
  SetTargetName(flavour.className);
  m_block.Seat(m_node.r_Attr().DeclareItem(flavour.className, QevmsgData(), 0));
  m_node.r_Desc().SetPermissions(4, 0);
  m_code = m_node.c_name();
}

// The monitor thread uses this object's members, so it has to be stopped and joined before they
// go.
WebUpdateDlg::~WebUpdateDlg() { ManagePump(0); }

QVStoreOHLCvWebUpdateDlg::QVStoreOHLCvWebUpdateDlg(const QevmsgField& node, wxWindow* parent)
    : WebUpdateDlg(kOHLCv, node, parent) {}
QVStoreWebIndexUpdateDlg::QVStoreWebIndexUpdateDlg(const QevmsgField& node, wxWindow* parent)
    : WebUpdateDlg(kIndexFlavour, node, parent) {}

// Both definitions are built once on first use and then shared by the dialogs. The flavour is told
// by address: a copy of kOHLCv would get the index definition.
const DlgDef& WebUpdateDlg::Def() const {
  static const DlgDef ohlcv = MakeDef(kOHLCv);
  static const DlgDef index = MakeDef(kIndexFlavour);
  return &m_flavour == &kOHLCv ? ohlcv : index;
}

// Seats the two blocks kept at the parent market: the one named after the flavour's class and the
// parser folder inside it. FillStyles lists nothing unless m_parserFolder is a field, so this has
// to run before the styles are wanted.
QevmsgField WebUpdateDlg::Serialise() {
  QevmsgField market(DIRerididad_GetParentMarket(m_node));
  m_marketBlock.Seat(market.r_Attr().DeclareItem(m_flavour.className));
  if (m_marketBlock.IsVoid()) Zypevent::ThrowZypevent();
  QevmsgRefactor_Delete(m_marketBlock, L"Parse");
  QevmsgField parsers(m_marketBlock.r_Attr().DeclareItem(L"Parsers"));
  if (parsers.IsVoid()) Zypevent::ThrowZypevent();
  if (m_flavour.indexParsers) {
    m_parserFolder.Seat(ParsingDefs4IndexDSetWeb(parsers, 1));
  } else {
    // OHLCv formats lie one level deeper than the index ones: first the web folder, then its
    // "OHLCvWeb" part.
    QevmsgField web = ParsingDefs4OHLCvWeb(parsers, 1);
    m_parserFolder.Seat(ParsingDefs4PeriodFRED(web, L"OHLCvWeb", 1));
  }
  return m_parserFolder;
}

// A clock that has been set replaces the system time, for the default last update as well as for
// the scan's upper limit.
double WebUpdateDlg::Now() const { return clock ? clock() : plat::ole_now(); }

// Rebuilds m_styles even without a view, since the import and the stored format look tags up
// there. Resetting the combo loses its selection, so a caller has to select again afterwards.
void WebUpdateDlg::FillStyles() {
  m_styles = m_parserFolder.IsField() ? ParserFolder_Choices(m_parserFolder) : std::vector<ParserChoice>{};
  if (!Attached()) return;
  Ctl().ComboReset(webupdate::kStyle);
  for (const ParserChoice& c : m_styles) Ctl().ComboAdd(webupdate::kStyle, c.tag, c.position);
}

// The result is negative when no style has this tag. m_format is not touched here, so a tag
// missing from the list is not lost by the lookup.
void WebUpdateDlg::SelectFormat(const std::wstring& format) {
  m_styleSel = ParserFolder_FindChoice(m_styles, format);
  if (Attached()) Ctl().ComboSetSel(webupdate::kStyle, m_styleSel);
}

// Copies the value under the lock and lets go before touching the controls. DoScan4Download calls
// this while holding m_scan, which works because the mutex is recursive.
void WebUpdateDlg::ShowLastUpdate() {
  if (!Attached()) return;
  double last;
  {
    std::lock_guard<std::recursive_mutex> hold(m_scan);
    last = m_lastUpdate;
  }
  // Setting a picker can raise a change event; m_quiet makes OnEdit ignore it, or showing a date
  // would start another save and scan.
  m_quiet = true;
  Ctl().SetDateTime(webupdate::kDate, last);
  Ctl().SetDateTime(webupdate::kTime, last);
  m_quiet = false;
}

// Joins the day of one picker with the time of the other. It returns 0 when there is no date or a
// part cannot be converted, and callers then keep the last update they have.
double WebUpdateDlg::ReadPickers() {
  plat::DateParts d, t;
  double out = 0;
  if (Ctl().GetDateTime(webupdate::kDate) == 0) return 0;  // no date
  if (!plat::ole_to_parts(Ctl().GetDateTime(webupdate::kDate), d) || !plat::ole_to_parts(Ctl().GetDateTime(webupdate::kTime), t) ||
      !plat::ole_from_parts(d.year, d.month, d.day, t.hour, t.minute, t.second, out))
    return 0;
  return out;
}

bool WebUpdateDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // 1. the caption and the parsing styles
    ReadCaption();
    FillStyles();
    // 2. the settings, older layouts moved in
    QevmsgField format(m_block.DeclareItem(L"Format", QevmsgData(kDefaultFormat), 0));
    if (format.IsVoid()) Zypevent::ThrowZypevent();
    m_format = format.c_wstr();
    // Must follow FillStyles, as the tag is looked up in m_styles.
    SelectFormat(m_format);
    {
      std::lock_guard<std::recursive_mutex> hold(m_scan);
      m_folder = dlgframe::DeclareText(m_block, L"DownloadDir", DefaultDownloadDir().c_str());
      m_wildcard = dlgframe::DeclareText(m_block, m_flavour.wildcardKey, m_flavour.wildcardDefault);
    }
    // The rename comes before AutoScan is declared, so that a setting stored under the old name is
    // found rather than passed over for the default.
    QevmsgRefactor_Rename(m_block, L"Monitor4Updates", L"AutoScan");
    QevmsgField autoScan(m_block.DeclareItem(L"AutoScan", QevmsgData(std::int32_t(m_autoScan ? 1 : 0)), 0));
    if (autoScan.IsVoid()) Zypevent::ThrowZypevent();
    m_autoScan = autoScan.c_int() != 0;
    // Moves an attribute from the node itself into the block: copy first, then delete. When the
    // node does not have it, the block stays as it is, so later openings change nothing.
    auto moveIn = [&](const wchar_t* name) {
      QevmsgObject old = m_node.r_Attr().SelectObject(name);
      if (old.IsVoid()) return;
      m_block.DeclareItem(name, QevmsgField(old).c_data(), 1);
      m_node.r_Attr().Delete(name);
    };
    // Moved before the address is read, so an address from the older layout is used at this
    // opening already.
    moveIn(L"StockDPageURL");
    m_url = dlgframe::DeclareText(m_block, L"StockDPageURL", (std::wstring(L"http://") + dsethosts::kSearch).c_str());
    // A file name given through DoModal is set by now and takes precedence over the stored one.
    if (m_filename.empty()) m_filename = QevmsgField(m_block.SelectObject(L"Filename")).c_wstr();
    moveIn(L"Filename");
    moveIn(L"Format");
    // 3. the last update
    QevmsgField last(m_block.DeclareItem(L"LastUpdate", QevmsgData(WholeSeconds(Now())), 0));
    if (last.IsVoid()) Zypevent::ThrowZypevent();
    {
      std::lock_guard<std::recursive_mutex> hold(m_scan);
      // A block without a LastUpdate starts at the current second, so files older than the first
      // opening are not pending.
      m_lastUpdate = last.c_double();
    }
    DoDataExchange(false);
    // 4. what is there already
    DoScan4Download(0);
    DoStatusUpdate();
    // 5. the monitor (no wait: its first change notices come whenever they come)
    ManagePump(1);
    // 6.
    if (m_autoScan && m_pending.load()) Post(kDownloadsTrigger);
    // 7.
    m_caption += L" (" + Qevmsg_GetPath(m_node) + L")";
    Ctl().SetTitle(m_caption);
  });
  DoStatusUpdate();
  return true;
}

// ---- exchange and status ----------------------------------------------------------------------

bool WebUpdateDlg::DoDataExchange(bool save) {
  // Without a view the members are the only copy of the settings and count as up to date.
  // Otherwise true moves controls to members and false moves members to controls.
  if (!Attached()) return true;
  if (save) {
    {
      std::lock_guard<std::recursive_mutex> hold(m_scan);
      m_folder = Ctl().GetText(kFolder);
      m_wildcard = Ctl().GetText(webupdate::kWildcard);
      const double picked = ReadPickers();
      // An empty or unreadable picker keeps the previous last update instead of wiping it.
      if (picked != 0) m_lastUpdate = picked;
    }
    m_styleSel = Ctl().ComboGetSel(webupdate::kStyle);
    m_url = Ctl().GetText(kPageURL);
    m_filename = Ctl().GetText(kFilename);
    m_autoScan = Ctl().GetCheck(kAutoScan);
    return true;
  }
  // Filling a control can raise an edit event, and OnEdit would then save controls not yet filled
  // over the members still to be shown.
  m_quiet = true;
  {
    std::lock_guard<std::recursive_mutex> hold(m_scan);
    Ctl().SetText(kFolder, m_folder);
    Ctl().SetText(webupdate::kWildcard, m_wildcard);
  }
  Ctl().ComboSetSel(webupdate::kStyle, m_styleSel);
  Ctl().SetText(kPageURL, m_url);
  Ctl().SetText(kFilename, m_filename);
  Ctl().SetCheck(kAutoScan, m_autoScan);
  m_quiet = false;
  // Called after m_quiet is cleared because ShowLastUpdate sets and clears the flag itself and
  // does not restore an earlier value.
  ShowLastUpdate();
  return true;
}

std::wstring WebUpdateDlg::StatusText() const {
  const int n = m_pending.load();
  return n ? plat::wformat(L"%i Updates Available", n) : std::wstring();
}

// Brings the controls in line with the file name, the pending count and the clipboard. Handlers
// call it last, after the members have changed.
void WebUpdateDlg::DoStatusUpdate() {
  if (!Attached()) return;
  Ctl().Enable(kUpdate, !m_filename.empty());
  Ctl().SetText(kStatus, StatusText());
  Ctl().SetText(kPaste, PasteText());
  Ctl().Enable(kPaste, MenuEnabled(kPaste));
}

// The wildcard and the pickers decide which files are pending, so they are saved and scanned at
// once. Other edits are just saved and take effect at the next scan or update.
void WebUpdateDlg::OnEdit(int id) {
  if (m_quiet) return;
  switch (id) {
    case kAutoScan: OnBnClickedAutoScan(); return;
    case webupdate::kWildcard:
    case webupdate::kDate:
    case webupdate::kTime:
      Guard(id == webupdate::kWildcard ? L"OnEdtChanged" : L"OnDtnLastDateUpdate", [&] {
        DoDataExchange(true);
        DoScan4Download(0);
      });
      DoStatusUpdate();
      return;
    default: DoDataExchange(true); return;
  }
}

// This and the next two readers return copies taken under the lock, so callers can go on using the
// value while the other thread works with the member.
double WebUpdateDlg::LastUpdate() {
  std::lock_guard<std::recursive_mutex> hold(m_scan);
  return m_lastUpdate;
}
std::wstring WebUpdateDlg::Folder() {
  std::lock_guard<std::recursive_mutex> hold(m_scan);
  return m_folder;
}
std::wstring WebUpdateDlg::Wildcard() {
  std::lock_guard<std::recursive_mutex> hold(m_scan);
  return m_wildcard;
}
// Both are set under one lock, so a scan cannot meet the new folder together with the old
// wildcard.
void WebUpdateDlg::SetTexts(const std::wstring& folder, const std::wstring& wildcard) {
  std::lock_guard<std::recursive_mutex> hold(m_scan);
  m_folder = folder;
  m_wildcard = wildcard;
}

// ---- the scan ---------------------------------------------------------------------------------

int WebUpdateDlg::DoScan4Download(int ask) {
  // Held to the end, the question included, so a scan by the monitor waits until the user has
  // answered. With ask 0 no control is touched, which lets the monitor thread call this directly;
  // asking belongs on the view's thread.
  std::lock_guard<std::recursive_mutex> hold(m_scan);
  const std::wstring user = username ? username() : CWndApp_GetUsername();
  const std::wstring folder = ResolveFolder(m_folder, user);
  const std::wstring wildcard = ResolveWildcard(m_wildcard, m_code);
  std::vector<ScanEntry> entries;
  // the desktop's download folder not made yet holds no download: nothing to report
  if (AbsentDefaultFolder(folder)) {
    m_pending.store(0);
    return 0;
  }
  // m_busy names the files still being written; they are listed but do not count, so a half
  // finished download is not offered.
  if (!ListFolder(plat::to_utf8(folder), m_busy, entries, &wildcard))
    throw Error(Module(L"DoScan4Download"))
        ->Message(L"[%s] directory access failure", folder.c_str())
        ->Advice(L"%s", m_flavour.listAdvice);
  const ScanResult r = ScanEntries(entries, wildcard, m_lastUpdate, Now());
  m_pending.store(r.pending);
  // A silent scan ends here: the count is updated, while the last update and the file name stay as
  // they are.
  if (!ask) return r.pending;
  if (r.candidate.empty()) {
    ShowLastUpdate();
    return r.pending;
  }
  // the folder as entered: the import resolves "<name>" itself
  std::wstring path = m_folder;
  // Adds the separator just when it is missing: "/data" and "/data/" both give "/data/x.csv".
  if (!path.empty() && path.back() != L'/') path += L'/';
  path += plat::from_utf8(r.candidate);
  const std::wstring text = std::wstring(m_flavour.question) + plat::wformat(L"\t: %i Pending File(s)", r.pending);
  const AskAnswer answer = Ask().Ask(path, text, AskButtons::YesNoCancel, AskIcon::Question);
  // Cancel leaves the last update alone, so the next scan proposes the same file again.
  if (answer == AskAnswer::Cancel) return m_pending.load();
  // Yes and No alike move the last update to the file's time, which takes the file out of later
  // scans and makes the next newer one the candidate.
  m_lastUpdate = r.candidateTime;
  ShowLastUpdate();
  m_filename = path;
  if (Attached()) {
    m_quiet = true;
    Ctl().SetText(kFilename, m_filename);
    m_quiet = false;
  }
  // The file just taken was part of the count, so 3 pending become 2 without reading the folder
  // again.
  m_pending.fetch_sub(1);
  // No takes the file but starts nothing
  if (m_autoScan && answer == AskAnswer::Yes) Post(kUpdate);
  return m_pending.load();
}

// ---- handlers ---------------------------------------------------------------------------------

void WebUpdateDlg::OnCommand(int id) {
  // Buttons, menu entries and posted commands share this entry, so a command posted by the monitor
  // runs the same code as a click.
  switch (id) {
    case kBrowseFolder: OnBtnClickedDownloadDirectory(); break;
    case webupdate::kManage: OnBnClickedManage(); break;
    case kOpenURL: OnBtnClickedHPageURL(); break;
    case kScan: OnBtnClickedScan4Downloads(); break;
    case kAutoScan: OnBnClickedAutoScan(); break;
    case kBrowseFile: OnBnClickedImportFilename(); break;
    case kUpdate: OnBnClickedUpdate(); break;
    case kDownloadsTrigger: OnDownloadsTrigger(); break;
    case kCopy: OnWebUpdateCopy(); break;
    case kPaste: OnWebUpdatePaste(); break;
    default: break;
  }
}

void WebUpdateDlg::OnBtnClickedDownloadDirectory() {
  if (!Attached()) return;
  std::wstring path = Ctl().GetText(kFolder);
  if (!Ctl().ChooseFolder(L"Select QVStore Download Directory", path)) return;
  Ctl().SetText(kFolder, path);
  DoDataExchange(true);
}

void WebUpdateDlg::OnBtnClickedScan4Downloads() {
  // The question is modal but still runs the event loop, so a posted kScan could open a second
  // question above the first. Being static, the flag is shared by the dialogs of this thread.
  static thread_local bool asking = false;
  if (asking) return;  // a command that arrived while the question is open
  asking = true;
  Guard(L"OnBtnClickedScan4Downloads", [&] {
    DoDataExchange(true);
    DoScan4Download(1);
  });
  asking = false;
  DoStatusUpdate();
}

// The scan is posted instead of called, so the check box event is finished before a question can
// open.
void WebUpdateDlg::OnBnClickedAutoScan() {
  DoDataExchange(true);
  if (m_autoScan) Post(kScan);
}

// The monitor posts this after its scan changed the count. The status is refreshed here because
// the monitor thread must not touch controls; with auto scan on, a scan that asks follows.
void WebUpdateDlg::OnDownloadsTrigger() {
  DoStatusUpdate();
  if (m_autoScan) Post(kScan);
}

void WebUpdateDlg::OnBnClickedImportFilename() {
  Guard(L"OnBnClickedImportFilename", [&] {
    std::wstring path = m_filename;
    bool chosen = false;
    // A chooser that has been set replaces the wx file dialog; it changes path in place and
    // returns whether a file was chosen.
    if (chooseFile) {
      chosen = chooseFile(path);
    } else {
      wxFileDialog dlg(m_view ? static_cast<wxWindow*>(m_view) : m_parent, L"Import File",
                       CWndApp_ChooserFolder(L"import"), path,
                       L"Text files (*.txt)|*.txt|Comma Separated Variable files (*.csv)|*.csv|Vantelo Dataset "
                       L"Import files (.Kelm#Dataset)|*.Kelm#Dataset|All files (*.*)|*.*",
                       wxFD_OPEN);
      if (dlg.ShowModal() == wxID_OK) {
        path = dlg.GetPath().ToStdWstring();
        CWndApp_RememberChooserFolder(L"import", path);
        chosen = true;
      }
    }
    if (!chosen) return;
    m_filename = path;
    // The control must have the new name before the exchange below, which reads it back: otherwise
    // the old text would overwrite m_filename.
    if (Attached()) Ctl().SetText(kFilename, m_filename);
    DoDataExchange(true);
    DoScan4Download(0);
  });
  DoStatusUpdate();
}

// The code is percent-encoded because it may hold characters with a meaning in an address. With
// code ABC, "q=<stockcode>" becomes "q=ABC".
std::wstring WebUpdateDlg::PageAddress() const {
  return CString_ReplaceNC(m_url, m_flavour.placeholder, PercentEncode(m_code).c_str());
}

void WebUpdateDlg::OnBtnClickedHPageURL() {
  DoDataExchange(true);
  Guard(L"OnBtnClickedHPageURL", [&] {
    const std::wstring address = PageAddress();
    // Looks for the code both plain and encoded, since the address may have been typed in without
    // the placeholder. If neither is found, the page probably belongs to another data set and the
    // user has to confirm.
    if (CString_FindNocase(address, m_code) < 0 && CString_FindNocase(address, PercentEncode(m_code)) < 0) {
      const std::wstring text =
          plat::wformat(L"\"%ls\" sequence does not exist in URL\nDo you wish to continue?", m_code.c_str());
      if (Ask().Ask(plat::wformat(m_flavour.codeCaption, m_code.c_str()), text, AskButtons::YesNo,
                    AskIcon::Question) != AskAnswer::Yes)
        return;
    }
    // a template comes with a data set from anywhere: only a web address reaches the browser
    if (ClassifyAddress(address) != AddressKind::Web)
      throw Error(Module(L"OnBtnClickedHPageURL"))
          ->Message(L"Address[%s] is not opened", address.c_str())
          ->Advice(L"Only http and https addresses are opened");
    if (!opener->OpenWeb(address))
      throw Error(Module(L"OnBtnClickedHPageURL"))->Message(L"The browser did not open[%s]", address.c_str());
  });
}

void WebUpdateDlg::OnBnClickedUpdate() {
  DoDataExchange(true);
  Guard(L"OnBnClickedUpdate", [&] {
    if (m_filename.empty()) return;
    // Searches the whole path and ignores case: with code ABC, "/data/abc_1.csv" passes without a
    // question.
    if (CString_FindNocase(m_filename, m_code) < 0) {
      const std::wstring text =
          plat::wformat(L"\"%ls\" sequence does not exist in filename\nDo you wish to continue?", m_code.c_str());
      if (Ask().Ask(plat::wformat(m_flavour.codeCaption, m_code.c_str()), text, AskButtons::YesNo,
                    AskIcon::Question) != AskAnswer::Yes)
        return;
    }
    // Has to be made before the import dialog runs, as its Valid() is asked afterwards, before the
    // node's permissions are used.
    std::unique_ptr<ZypmsgCheckPtrs> guard;
    if (m_flavour.guardImport) guard = std::make_unique<ZypmsgCheckPtrs>(m_node);
    const std::wstring format = ParserFolder_TagAt(m_styles, m_styleSel);
    m_node.r_Desc().SetPermissions(4, 0);
    // The two models differ in how they parse; from here on both are set up and run through the
    // same base class calls.
    std::unique_ptr<ImportDialogModel> import;
    if (m_flavour.indexParsers)
      import = std::make_unique<QVStoreParseIndexDSetModel>(m_store);
    else
      import = std::make_unique<QVStoreParseOHLCvDSetModel>(m_store);
    import->SubClass_AsOHLCvWebUpdate(m_block, m_node, m_parserFolder, format, m_filename);
    const int r = runImport ? runImport(*import)
                            : importdlg::RunModal(m_view ? static_cast<wxWindow*>(m_view) : m_parent, *import);
    // Without an OK the stored format and file name stay as they were.
    if (r != dlgframe::kIdOk) return;
    if (guard && guard->Valid()) m_node.r_Desc().GetPermissions(255);
    // The style may have been changed in the import dialog, so the tag it ended with becomes the
    // current format. Tag and file name go into the block right away instead of waiting for DoOK.
    m_format = import->Tag();
    SelectFormat(m_format);
    dlgframe::WriteText(m_block, L"Format", m_format);
    dlgframe::WriteText(m_block, L"Filename", m_filename);
  });
  DoStatusUpdate();
}

// Turns the chosen position into a tag. m_format holds the tag because positions shift when the
// list of styles changes.
void WebUpdateDlg::OnCboSelChangeImportFormat() {
  Guard(L"OnCboSelChangeImportFormat", [&] {
    if (Attached()) m_styleSel = Ctl().ComboGetSel(webupdate::kStyle);
    m_format = ParserFolder_TagAt(m_styles, m_styleSel);
    DoScan4Download(0);
  });
  DoStatusUpdate();
}

void WebUpdateDlg::OnBnClickedManage() {
  Guard(L"OnBnClickedManage", [&] {
    // Taken before the dialog opens, since FillStyles resets the combo and with it the selection.
    const int remembered = Attached() ? Ctl().ComboGetSel(webupdate::kStyle) : m_styleSel;
    int r;
    if (runManage) {
      r = runManage(m_parserFolder, m_flavour.manageTitle);
    } else {
      CManageParsersOHLCvDlg dlg(m_parserFolder, m_view ? static_cast<wxWindow*>(m_view) : m_parent);
      dlg.m_title = m_flavour.manageTitle;
      r = dlg.DoModal();
    }
    if (r != dlgframe::kIdOk) return;
    FillStyles();
    m_styleSel = ParserFolder_FindChoice(m_styles, m_format);
    // If the current format is gone, the old position is kept while it still exists, otherwise
    // nothing is selected. With 4 styles left, position 2 stays and position 4 becomes -1.
    if (m_styleSel < 0) m_styleSel = remembered >= 0 && remembered < int(m_styles.size()) ? remembered : -1;
    if (Attached()) Ctl().ComboSetSel(webupdate::kStyle, m_styleSel);
    // Setting the combo from code does not call the selection handler, so it is called here to
    // take over the tag now selected.
    OnCboSelChangeImportFormat();
    DoScan4Download(0);
  });
  DoStatusUpdate();
}

// ---- clipboard ---------------------------------------------------------------------------------

void WebUpdateDlg::OnWebUpdateCopy() {
  // Reads the controls first so that unsaved typing is copied too. The folder, file name and last
  // update are left out, so a paste does not change them in the other dialog.
  DoDataExchange(true);
  Guard(L"OnWebUpdateCopy", [&] {
    QevmsgField block(m_flavour.className);
    dlgframe::WriteText(block, m_flavour.wildcardKey, Wildcard());
    dlgframe::WriteText(block, L"StockDPageURL", m_url);
    block.DeclareItem(L"AutoScan", QevmsgData(std::int32_t(m_autoScan ? 1 : 0)), 1);
    dlgframe::WriteText(block, L"Format", ParserFolder_TagAt(m_styles, m_styleSel));
    clipboard->Copy(m_flavour.className, m_flavour.kind, block);
  });
  DoStatusUpdate();
}

void WebUpdateDlg::OnWebUpdatePaste() {
  Guard(L"OnWebUpdatePaste", [&] {
    QevmsgField block(L"");
    if (!clipboard->Read(block)) return;
    // Both the name and the value must match this flavour, so a block copied from the other
    // flavour changes nothing.
    if (!plat::iequals(block.c_name(), m_flavour.className) || !plat::iequals(block.c_wstr(), m_flavour.kind)) return;
    // Saves the current edits first: the exchange at the end writes the members to the controls
    // and would otherwise undo typing in fields the block does not have.
    DoDataExchange(true);
    QevmsgField f(block.SelectObject(m_flavour.wildcardKey));
    if (f.IsField()) {
      std::lock_guard<std::recursive_mutex> hold(m_scan);
      m_wildcard = f.c_wstr();
    }
    if (QevmsgField u(block.SelectObject(L"StockDPageURL")); u.IsField()) m_url = u.c_wstr();
    if (QevmsgField a(block.SelectObject(L"AutoScan")); a.IsField()) m_autoScan = a.c_int() != 0;
    if (QevmsgField fm(block.SelectObject(L"Format")); fm.IsField()) {
      m_format = fm.c_wstr();
      SelectFormat(m_format);
    }
    DoDataExchange(false);
  });
  DoStatusUpdate();
}

// Appends the value of the block on the clipboard even when this dialog cannot take it;
// MenuEnabled then shows the entry disabled.
std::wstring WebUpdateDlg::PasteText() {
  QevmsgField block(L"");
  std::wstring text = L"Paste";
  if (clipboard->Read(block)) text += std::wstring(L" - ") + block.c_wstr();
  return text;
}

std::vector<MenuEntry> WebUpdateDlg::OnContextMenu(int, bool) { return {{kCopy, L"Copy"}, {kPaste, PasteText()}}; }

// Uses the same test as OnWebUpdatePaste, and the two must stay alike, or an enabled entry would
// do nothing.
bool WebUpdateDlg::MenuEnabled(int id) {
  if (id != kPaste) return true;
  QevmsgField block(L"");
  return clipboard->Read(block) && plat::iequals(block.c_name(), m_flavour.className) &&
         plat::iequals(block.c_wstr(), m_flavour.kind);
}

// ---- OK ----------------------------------------------------------------------------------------

bool WebUpdateDlg::OnOK() {
  DoDataExchange(true);
  Guard(L"OnOK", [&] { DoOK(); });
  return true;
}

void WebUpdateDlg::DoOK() {
  // Comes before the lock below: stopping joins the monitor thread, which may itself be waiting
  // for m_scan inside a scan. Joining with the lock held would deadlock.
  ManagePump(0);
  double last;
  std::wstring folder, wildcard;
  {
    std::lock_guard<std::recursive_mutex> hold(m_scan);
    if (Attached()) {
      const double picked = ReadPickers();
      if (picked != 0) m_lastUpdate = picked;
    }
    // Works on copies from here on, so the block is written without holding the lock.
    last = m_lastUpdate;
    folder = m_folder;
    wildcard = m_wildcard;
  }
  dlgframe::WriteText(m_block, L"DownloadDir", folder);
  dlgframe::WriteText(m_block, m_flavour.wildcardKey, wildcard);
  m_block.DeclareItem(L"AutoScan", QevmsgData(std::int32_t(m_autoScan ? 1 : 0)), 1);
  dlgframe::WriteText(m_block, L"Format", ParserFolder_TagAt(m_styles, m_styleSel));
  m_block.DeclareItem(L"LastUpdate", QevmsgData(last), 1);
  dlgframe::WriteText(m_block, L"StockDPageURL", m_url);
  dlgframe::WriteText(m_block, L"Filename", m_filename);
  // These settings belong to the data set's own block, so entries of the same names at the market
  // are removed. The parsers kept there stay.
  if (m_marketBlock.IsField())
    for (const wchar_t* old : {L"DownloadDir", m_flavour.wildcardKey, L"Monitor4Updates", L"Format", L"LastUpdate",
                               L"StockDPageURL", L"Filename"})
      QevmsgRefactor_Delete(m_marketBlock, old);
}

// ---- posted commands --------------------------------------------------------------------------

void WebUpdateDlg::BindView(wxDialog* view) {
  // Uses the lock of Post, so the monitor cannot be using the old view pointer while it is
  // replaced. With a null view, commands go to the queue instead.
  std::lock_guard<std::mutex> hold(m_postLock);
  m_view = view;
}

// May be called from either thread. With a view, CallAfter runs the command later on the view's
// thread; without one it waits in m_queue for DispatchPosted. m_postLog records both kinds.
void WebUpdateDlg::Post(int command) {
  std::lock_guard<std::mutex> hold(m_postLock);
  m_postLog.push_back(command);
  if (m_view) {
    // the view's pending calls go with it
    m_view->CallAfter([this, command] { OnCommand(command); });
    return;
  }
  m_queue.push_back(command);
  m_posted.notify_all();
}

bool WebUpdateDlg::WaitPosted(int ms) {
  std::unique_lock<std::mutex> hold(m_postLock);
  // Checks the queue before and after each wake, so an early wake does not count and a command
  // already queued returns at once. Commands handed to a view do not show up here.
  return m_posted.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !m_queue.empty(); });
}

std::vector<int> WebUpdateDlg::DispatchPosted() {
  std::vector<int> ran;
  for (;;) {
    int command;
    {
      // The lock covers just the removal: the handler may call Post, which takes the same
      // non-recursive mutex. Commands posted by a handler are run in this same call, as the loop
      // goes on until the queue is empty.
      std::lock_guard<std::mutex> hold(m_postLock);
      if (m_queue.empty()) break;
      command = m_queue.front();
      m_queue.pop_front();
    }
    ran.push_back(command);
    OnCommand(command);
  }
  return ran;
}

std::vector<int> WebUpdateDlg::PostedLog() {
  std::lock_guard<std::mutex> hold(m_postLock);
  return m_postLog;
}

// ---- the monitor ------------------------------------------------------------------------------

int WebUpdateDlg::ManagePump(int start) {
  // Nonzero starts the monitor and 0 stops it and waits for its end. Starting does nothing while
  // one runs, after one has failed, or without a folder, so repeated calls do no harm.
  if (start) {
    if (m_pumpId.load() || m_monitorFailed.load() || Folder().empty()) return 1;
    // nothing to watch in a download folder not made yet (the next opening watches it)
    if (AbsentDefaultFolder(ResolveFolder(Folder(), username ? username() : CWndApp_GetUsername()))) return 1;
    if (m_pumpThread.joinable()) m_pumpThread.join();  // a body that ended by itself
    m_pumpThread = SpawnPump(&ZypeerTarget::ProcPump, static_cast<ZypeerPumpBody>(&WebUpdateDlg::RunMonitor),
                             m_flavour.className, &m_pumpId);
    return 1;
  }
  // A zero id means there is no pump to close, but the thread object may still be joinable, which
  // is why the join below is outside this block.
  if (const std::uint32_t id = m_pumpId.load()) {
    try {
      ClosePump(id);
    } catch (Zypevent* e) {
      e->Cancel(false);  // it ended by itself meanwhile
    }
    m_pumpId.store(0);
  }
  if (m_pumpThread.joinable()) m_pumpThread.join();
  return 1;
}

// Setting m_monitorFailed keeps ManagePump from starting another thread, so a folder that cannot
// be watched is not reported over and over.
void WebUpdateDlg::ReportMonitor(Zypevent* e) {
  m_watching.store(false);
  e->Cancel(true);
  m_monitorFailed.store(true);
}

// Body of the monitor thread. An exception leaving a thread would end the program, so each kind is
// caught and turned into a report; an event that names its module keeps it.
void WebUpdateDlg::RunMonitor() {
  const std::wstring module = Module(m_flavour.monitorRoutine);
  try {
    SetZypmsgPumpFunc(0, m_flavour.monitorRoutine);
    Watch();
    m_watching.store(false);
  } catch (Zypevent* e) {
    if (e->GetModule().empty()) e->Module_(L"%s", module.c_str());
    ReportMonitor(e);
  } catch (const std::exception& e) {
    ReportMonitor(Error(module)->Message(L"%hs", e.what()));
  } catch (...) {
    ReportMonitor(Error(module)->Message(L"Unknown exception"));
  }
}

void WebUpdateDlg::Watch() {
  const std::wstring module = Module(m_flavour.monitorRoutine);
  ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE();
  // The thread waits on the wake and the folder with one poll, so the wake must offer a
  // descriptor. Without it a close request would go unnoticed until the wait ran out.
  const int wakeFd = wake ? wake->Fd() : -1;
  if (wakeFd < 0) throw Error(module)->Message(L"The pump's wake cannot be waited on");
  const std::wstring folder = ResolveFolder(Folder(), username ? username() : CWndApp_GetUsername());
  plat::DirWatch watch;
  if (watch.fd() < 0 || watch.Add(plat::to_utf8(folder)) < 0)
    throw Error(module)
        ->Message(L"FindFirstChangeNotification() failed")
        ->Message(L"Download folder[%s]", folder.c_str());
  // Set once the watch is in place, since a file dropped in before that raises no notice.
  m_watching.store(true);
  std::vector<plat::DirWatch::Change> changes;
  // Takes in a batch of changes; true when one of them completed an entry.
  auto apply = [&]() {
    // Set by changes that can alter the pending count: an entry finished, deleted or moved away.
    // Creating or writing a file alone is not enough.
    bool finished = false;
    std::lock_guard<std::recursive_mutex> hold(m_scan);
    for (const auto& c : changes) {
      // The watched folder itself has gone, so no more notices can come; the throw ends the
      // monitor through RunMonitor.
      if (plat::DirWatch::Gone(c.mask))
        throw Error(Module(L"DoScan4Download"))
            ->Message(L"[%s] directory access failure", folder.c_str())
            ->Advice(L"%s", m_flavour.listAdvice);
      finished = finished || plat::DirWatch::Finished(c.mask) || (c.mask & (IN_DELETE | IN_MOVED_FROM));
      // After an overflow, a name could stay busy for good because its close was dropped, and its
      // file would not be offered again.
      if (c.mask & IN_Q_OVERFLOW) m_busy.clear();  // closes may be lost
      if (c.name.empty()) continue;
      // A file is busy from its first write until it is closed, moved or deleted. For a plain
      // download of x.csv, the create and modify notices insert the name and the close after
      // writing removes it.
      if ((c.mask & (IN_CREATE | IN_MODIFY)) && !(c.mask & IN_ISDIR)) m_busy.insert(c.name);
      if (c.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) m_busy.erase(c.name);
    }
    return finished;
  };
  for (;;) {
    // Emptied before the messages are handled: a wake that comes in between leaves the descriptor
    // readable and ends the poll at once. The other way round it would be swallowed and its
    // message could wait a full minute.
    wake->Drain();
    std::uint32_t sig = 0;
    const unsigned r = PumpZypmsg(0, sig);
    if (sig == 1 || sig == 2) return;
    if (r == 2) continue;  // handled work: pass again at once

    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    // Waits for a message or a folder change, at most 60 seconds; after a timeout the loop just
    // handles messages and waits again.
    const int ready = ::poll(fds, 2, 60000);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw Error(module)->Message(L"The wait for directory changes failed");
    }
    if (ready == 0 || !(fds[1].revents & (POLLIN | POLLERR | POLLHUP))) continue;

    // a burst of changes (a download renamed into place, a copy) settles, then is scanned once
    bool finished = false;
    // The deadline is fixed at the first change and later ones do not extend it, so a folder that
    // is written to without pause still gets scanned. With a settle time of 500, a change at tick
    // 10000 settles until 10500.
    const std::uint64_t until = plat::tick_ms() + m_settleMs.load();
    bool stop = false;
    for (;;) {
      changes.clear();
      // Reading takes the notices off the descriptor, which the poll below needs: with unread ones
      // left it would return at once instead of waiting.
      if (!watch.Read(changes)) throw Error(module)->Message(L"FindNextChangeNotification() failed");
      if (apply()) finished = true;
      const std::uint64_t now = plat::tick_ms();
      if (now >= until) break;
      pollfd more[2] = {{watch.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
      // The difference is positive here, as a passed deadline has left the loop above. A timeout
      // means the folder stayed quiet for the rest of the settle time.
      if (::poll(more, 2, static_cast<int>(until - now)) <= 0) break;
      if (more[1].revents & POLLIN) {
        stop = true;  // the pump has work (a close): it goes first
        break;
      }
    }
    if (!finished) continue;
    (void)stop;
    // The trigger goes out when the scan changed the count, so notices about files that do not
    // match the wildcard do not disturb the dialog.
    const int before = m_pending.load();
    const int now = DoScan4Download(0);
    if (now != before) Post(kDownloadsTrigger);
  }
}

// ---- the view ----------------------------------------------------------------------------------

std::unique_ptr<wxDialog> webupdate::MakeView(WebUpdateDlg& dlg, wxWindow* parent, Asker& asker) {
  auto view = std::make_unique<TavrinDlgView>(parent, dlg, asker);
  WxDlgControls& c = view->Controls();
  c.onEdit = [&dlg](int id) { dlg.OnEdit(id); };
  // The pickers report through events of their own, so they are bound here to the same OnEdit as
  // the other controls. The handlers hold a reference to dlg, which therefore has to outlive the
  // view.
  if (auto* d = c.Window(webupdate::kDate)) d->Bind(wxEVT_DATE_CHANGED, [&dlg](wxDateEvent&) { dlg.OnEdit(webupdate::kDate); });
  if (auto* t = c.Window(webupdate::kTime)) t->Bind(wxEVT_TIME_CHANGED, [&dlg](wxDateEvent&) { dlg.OnEdit(webupdate::kTime); });
  return view;
}

int WebUpdateDlg::DoModal(ZypmsgMgr* store) {
  // Kept for later, as the import models made in OnBnClickedUpdate are built on this store.
  m_store = store;
  std::unique_ptr<wxDialog> view;
  try {
    view = MakeView(*this, m_parent, asker ? *asker : MessageBoxAsker());
  } catch (...) {
    // -1 tells a view that could not be built apart from a dialog the user cancelled.
    return -1;
  }
  const int r = view->ShowModal();
  return r == wxID_OK ? dlgframe::kIdOk : dlgframe::kIdCancel;
}

int WebUpdateDlg::DoModal(const QevmsgField& node, const std::wstring& filename, ZypmsgMgr* store) {
  (void)node;  // the dialog works on the node it was made with
  // Set before the dialog opens, because OnInitDialog reads the stored file name just when this
  // one is empty.
  m_filename = filename;
  return DoModal(store);
}

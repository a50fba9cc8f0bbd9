// Rules the whole source tree keeps, read from the files themselves: a rule broken in one file
// fails here with the file and line, not later as a behaviour that differs by machine.
//
// Each rule is a row of kRules: which files it reads and what it catches in a statement. The
// cases of PatternsCatchWhatTheyName hold, per rule, the forms that must be caught and the
// legitimate forms that must pass. Where the tree still breaks a rule in known places, those
// places are listed by name (kKnownBreaks): the rule is live everywhere else, and a listed place
// that no longer breaks it fails too, so the list can only shrink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path SourceRoot() {
  const char* dir = std::getenv("VANTELO_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::current_path();
}

struct SourceFile {
  std::string rel;  // relative to the root, with '/'
  std::vector<std::string> lines;
  std::vector<std::string> code = {};  // each line's code (CodeOf)
};

std::string CodeOf(const std::string& line);

bool Skipped(const fs::path& rel) {
  const std::string first = rel.begin()->string();
  return first.rfind("build", 0) == 0 || first[0] == '.';
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file of the tree whose name passes `wanted`, read once per kind.
std::vector<SourceFile> ReadTree(bool (*wanted)(const fs::path&)) {
  std::vector<SourceFile> out;
  const fs::path root = SourceRoot();
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), root);
    if (it->is_directory()) {
      if (Skipped(rel)) it.disable_recursion_pending();
      continue;
    }
    if (!wanted(it->path())) continue;
    SourceFile f{rel.generic_string(), ReadLines(it->path()), {}};
    for (const std::string& line : f.lines) f.code.push_back(CodeOf(line));
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) { return a.rel < b.rel; });
  return out;
}

// C++ of every spelling the tree may use, included parts (.inl, .ipp) too: they are compiled where
// they are included.
bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  for (const char* e : {".cpp", ".h", ".cc", ".cxx", ".hpp", ".hh", ".hxx", ".inl", ".ipp", ".tpp"})
    if (ext == e) return true;
  return false;
}

const std::vector<SourceFile>& Sources() {
  static const std::vector<SourceFile> files = ReadTree(IsSource);
  return files;
}

const std::vector<SourceFile>& CMakeFiles() {
  static const std::vector<SourceFile> files = ReadTree([](const fs::path& p) {
    return p.filename() == "CMakeLists.txt" || p.extension() == ".cmake";
  });
  return files;
}

bool UnderTestCode(const std::string& rel) {
  for (const char* part : {"/tests/", "/bench/", "/fuzz/", "/testing/"})
    if (rel.find(part) != std::string::npos) return true;
  return rel.rfind("tests/", 0) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The code outside a line's comment and string literals, so a rule names only what is compiled.
std::string CodeOf(const std::string& line) {
  std::string out;
  bool inString = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == quote) inString = false;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"' || c == '\'') {
      inString = true;
      quote = c;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

// The code of the statement starting on line i (of a file's code lines): lines are joined while
// parentheses stay open, so a call written over several lines is read whole.
std::string Statement(const std::vector<std::string>& code, std::size_t i) {
  std::string out = code[i];
  int open = 0;
  for (char c : out) open += c == '(' ? 1 : c == ')' ? -1 : 0;
  for (std::size_t j = i + 1; open > 0 && j < code.size() && j < i + 6; ++j) {
    for (char c : code[j]) open += c == '(' ? 1 : c == ')' ? -1 : 0;
    out += ' ' + code[j];
  }
  return out;
}

bool Has(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// ----- the layers --------------------------------------------------------------------------------
// Every folder of the tree and its layer, lowest first. Code includes, and its library links, only
// its own folder or a strictly lower layer: folders of one layer stand side by side and never
// reach each other. The longest matching folder counts.
const std::vector<std::pair<std::string, int>>& Layers() {
  static const std::vector<std::pair<std::string, int>> layers = {
      {"platform/", 0},
      {"halvex/", 1},
      {"platform/ui/", 2},
      {"peer/", 2},
      {"uihelpers/", 3},
      {"uicontrols/", 4},      {"datastore/", 4},
      {"charts/model/", 5},    {"dialogs/", 5},
      {"charts/series/", 6},
      {"charts/tools/", 7},    {"charts/markups/", 7},
      {"charts/controls/", 8},
      {"charts/", 9},          {"wizard/", 9},
      {"python/", 10},
      {"app/shell/", 11},
      {"app/workspace/", 12},  {"app/datastore/", 12},
      {"app/charts/", 13},     {"app/portfolio/", 13},
      {"app/scripting/", 14},
      {"app/program/", 15},
      {"app/", 16},            {"wizard/samples/", 16},
  };
  return layers;
}

// The folder of the table a path belongs to ("" when none).
std::string LayerFolder(const std::string& rel) {
  std::string best;
  for (const auto& [folder, layer] : Layers())
    if (StartsWith(rel, folder) && folder.size() > best.size()) best = folder;
  return best;
}

int LayerOf(const std::string& rel) {
  const std::string folder = LayerFolder(rel);
  for (const auto& [f, layer] : Layers())
    if (f == folder) return layer;
  return -1;
}

// A path with "." and ".." parts folded; "" when it leaves the tree.
std::string Normal(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return "";
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The tree path an include names: relative forms resolved from the including file's folder, as
// the compiler does for quoted includes; angle and quoted forms of a tree path alike.
std::string IncludedPath(const std::string& rel, const std::string& line) {
  static const std::regex include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  std::smatch m;
  if (line.find('#') == std::string::npos || !std::regex_search(line, m, include)) return "";
  const std::string target = m[2].str();
  const std::string dir = rel.substr(0, rel.rfind('/') + 1);
  if (StartsWith(target, "./") || StartsWith(target, "../")) return Normal(dir + target);
  if (LayerOf(target) >= 0) return target;
  return m[1].str() == "\"" ? Normal(dir + target) : "";
}

bool IncludesUpward(const std::string& rel, const std::string& line) {
  const int own = LayerOf(rel);
  if (own < 0 || line.find("include") == std::string::npos) return false;
  const std::string target = IncludedPath(rel, line);
  if (target.empty() || LayerFolder(target) == LayerFolder(rel)) return false;
  const int to = LayerOf(target);
  return to >= own;
}

// ----- the rules ---------------------------------------------------------------------------------

// Locale-bound case changes and comparisons. Whatever the process locale says, names and codes
// must compare alike on every machine: they fold through plat::fold_case and its helpers. Caught
// as calls and as function names passed along (std::transform(..., ::towlower)).
const std::regex kLocaleCase(
    R"((^|[^\w])(towlower|towupper|tolower|toupper|wcscasecmp|wcsncasecmp|strcasecmp|strncasecmp|_wcsicmp|_stricmp|)"
    R"(_wcsnicmp|_strnicmp|wcsicmp|stricmp|wxStricmp|wxStrnicmp|wxStrcasecmp)\s*[(),])"
    R"(|(\.|->)\s*(CmpNoCase|MakeLower|MakeUpper|Lower|Upper)\s*\()");

// IsSameAs(x, false): the last argument read with nested parentheses, over any number of lines.
bool IsSameAsNoCase(const std::string& code) {
  for (std::size_t at = code.find("IsSameAs"); at != std::string::npos; at = code.find("IsSameAs", at + 1)) {
    std::size_t i = code.find_first_not_of(" \t", at + 8);
    if (i == std::string::npos || code[i] != '(') continue;
    int depth = 0;
    std::string last;
    for (++i; i < code.size(); ++i) {
      const char c = code[i];
      if (c == '(') ++depth;
      if (c == ')' && depth-- == 0) break;
      if (c == ',' && depth == 0) last.clear();
      else last += c;
    }
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    if (last == "false") return true;
  }
  return false;
}

bool LocaleCase(const std::string& code) {
  if (!Has(code, {"tolower", "toupper", "towlower", "towupper", "casecmp", "icmp", "NoCase", "Lower", "Upper", "IsSameAs"}))
    return false;
  return IsSameAsNoCase(code) || std::regex_search(code, kLocaleCase);
}

// A process-wide "last activated" pointer per kind of tab: the tab shown is one typed handle
// (app/shell/activetabs.h), set when the notebook's page changes.
const std::regex kActiveGlobal(R"(\b(g|s)_(p?[Aa]ctive|[Ll]ast[Aa]ctiv(e|ated))\w*)");

bool ActiveGlobal(const std::string& code) {
  return Has(code, {"_active", "_Active", "_pActive", "_last", "_Last"}) && std::regex_search(code, kActiveGlobal);
}

// An owner window passed untyped: the receiver casts it back to a window and, when the sender's
// object has another first base, gets a wrong address. Owners are wxWindow* (the compiler applies
// the base offset). Caught: a void* whose name says owner, parent, host, window, frame or view;
// a reinterpret_cast or C cast to a window class (the wx classes and our ...Wnd, ...Frame, ...View,
// ...Ctrl, ...Pane, ...Dlg, ...Dialog); a static_cast of an untyped handle to one. A property page
// sink's groups (dtool::PageSink) are opaque by design: void* Group(void* parent, ...) passes, and
// so do the property grid's items (wxPGProperty and the ...Property classes), which are no windows.
const std::string kWindowClass = R"((const\s+)?(wx(?!PG|\w*Property\b)\w+|\w*(Wnd|Frame|View|Ctrl|Pane|Dlg|Dialog))\s*\*)";
const std::regex kVoidOwner(
    R"(\bvoid\s*\*\s*(const\s+)?\w*(owner|Owner|OWNER|wnd|Wnd|WND|window|Window|frame|Frame|parent|Parent|host|Host|View)\w*\s*[,)=;(])"
    R"(|\breinterpret_cast\s*<\s*)" + kWindowClass + R"(\s*>)"
    R"(|\bstatic_cast\s*<\s*)" + kWindowClass +
    R"(\s*>\s*\(\s*(host|owner|parent|pv|p|ptr|handle|data|user|ctx|context|cookie|param|wParam|lParam|w|l)\s*\))"
    R"(|\(\s*)" + kWindowClass + R"(\s*\)\s*(?!override|const|noexcept|final|->|=)[A-Za-z_(])");
const std::regex kPageGroup(R"(PageSink|\bvoid\s*\*\s*\w+\s*\(\s*void\s*\*\s*parent\b)");

bool UntypedOwner(const std::string& code) {
  if (!Has(code, {"_cast", "*)"}) && !(Has(code, {"void"}) && Has(code, {"*"}))) return false;
  return std::regex_search(code, kVoidOwner) && !std::regex_search(code, kPageGroup);
}

// A store named in a message travels as its id (storeid::Of) and is looked up when the message is
// handled (storeid::Find), which finds nothing once the store closed; an address put into a
// message parameter would be followed after the store is gone. Caught on the receiving side: a
// store pointer cast (reinterpret or C) from a message parameter (wParam, lParam, w, l, param, wp,
// lp, alone, as a member, or GetWParam()/GetLParam()); on the sending side: a store's address cast
// to a message parameter.
const std::string kParam =
    R"((\w+\s*(\.|->)\s*)?(wParam|lParam|wparam|lparam|w|l|param|wp|lp|GetWParam\s*\(\s*\)|GetLParam\s*\(\s*\)))";
const std::string kStore =
    R"((\w+\s*(\(\s*\))?\s*(\.|->)\s*)*(\w*[sS]tore\w*|\w*Mgr\w*|ws|pWS|Workspace)(\s*\(\s*\))?)";
const std::regex kStoreFromMessage(
    R"(\breinterpret_cast\s*<\s*(const\s+)?ZypmsgMgr\s*\*\s*>\s*\(\s*)" + kParam + R"(\s*\))"
    R"(|\(\s*(const\s+)?ZypmsgMgr\s*\*\s*\)\s*)" + kParam + R"((?![\w(]))"
    R"(|\breinterpret_cast\s*<\s*(WPARAM|LPARAM)\s*>\s*\(\s*)" + kStore + R"(\s*\))"
    R"(|\(\s*(WPARAM|LPARAM)\s*\)\s*)" + kStore + R"((?![\w(]))");

bool StoreInMessage(const std::string& code) {
  if (!Has(code, {"ZypmsgMgr", "PARAM"})) return false;
  for (auto m = std::sregex_iterator(code.begin(), code.end(), kStoreFromMessage); m != std::sregex_iterator(); ++m) {
    // an address compared with a parameter (a trigger naming its store) is never followed
    std::string before = m->prefix().str();
    before.erase(before.find_last_not_of(" \t") + 1);
    if (before.size() >= 2 && (before.substr(before.size() - 2) == "==" || before.substr(before.size() - 2) == "!=")) continue;
    return true;
  }
  return false;
}

// Message numbers are written once, in platform/messages.h, each with one name. Caught elsewhere:
// WM_APP/WM_USER arithmetic, a literal given to a message constant or passed where a message
// number goes, and a second name made for a number (= appmsg::k...).
const std::string kNumber = R"((0x0*[1-9A-Fa-f][0-9A-Fa-f]*|[1-9]\d*)\b)";
const std::regex kMessageNumber(
    R"(\b(WM_APP|WM_USER|0x8000|0x0400)\s*\+)"
    R"(|\b(UINT|unsigned)\s+(WM_\w+|\w*(Msg|MSG)\w*)\s*=\s*)" + kNumber +
    R"(|(PostMessage|SendMessage|PostThreadMessage|PostWindowMessage|SendWindowMessage)\s*\([^,]*,\s*)" + kNumber + R"(\s*,)"
    R"(|BCastMessage\s*\(\s*)" + kNumber +
    R"(|\b(message|msg|uMsg|nMsg)\s*==\s*(0x[0-9A-Fa-f]{3,}|[1-9]\d{2,})\b)"
    R"(|\b(constexpr|const)\b[^=;]*\b\w+\s*=\s*appmsg::k\w+\s*[,;])");

bool WritesMessageNumber(const std::string& code) {
  return Has(code, {"WM_", "Msg", "MSG", "Message", "message", "msg", "appmsg", "0x8000", "0x0400"}) &&
         std::regex_search(code, kMessageNumber);
}

// The ribbon is built from the command registry in one place (CMainFrame::CreateRibbon): a button
// added anywhere else would be a command of no row, offered with no scope, needs or key.
const std::regex kRibbonButton(R"(\b(Add|Insert)(Button|ToggleButton|DropdownButton|HybridButton)\s*\()");

bool AddsRibbonButton(const std::string& code) {
  return Has(code, {"Button"}) && std::regex_search(code, kRibbonButton);
}

// The lines of CMainFrame::CreateRibbon in mainframe.cpp, where buttons are made.
bool InCreateRibbon(const SourceFile& f, std::size_t i) {
  if (f.rel != "app/shell/mainframe.cpp") return false;
  for (std::size_t j = i + 1; j-- > 0;) {
    if (f.lines[j].rfind("void CMainFrame::CreateRibbon(", 0) == 0) return true;
    if (j < i && f.lines[j].rfind("}", 0) == 0) return false;
  }
  return false;
}

bool HoldsWindows(const std::string& rel) {
  for (const char* top : {"app/", "dialogs/", "charts/", "wizard/"})
    if (StartsWith(rel, top)) return true;
  return false;
}

bool ProductionCode(const std::string& rel) { return !UnderTestCode(rel); }
bool WindowCode(const std::string& rel) { return HoldsWindows(rel) && !UnderTestCode(rel); }
bool AppCode(const std::string& rel) { return StartsWith(rel, "app/") && !UnderTestCode(rel); }
// The controls library makes windows for all of these, and takes their owners.
bool OwnerCode(const std::string& rel) { return WindowCode(rel) || (StartsWith(rel, "uicontrols/") && !UnderTestCode(rel)); }

struct Rule {
  const char* name;
  const char* advice;
  bool joined;  // reads a statement over its lines (calls written over several lines), not one line
  bool (*reads)(const std::string& rel);
  // The statement's code (comments and strings removed); `rel` and `line` for rules that need the
  // file or the raw line.
  bool (*breaks)(const std::string& rel, const std::string& line, const std::string& code);
};

const Rule kRules[] = {
    {"case", "case changes that follow the process locale; use plat::fold_case, plat::iequals, plat::ifind, "
             "plat::to_lower or plat::to_upper", true,
     [](const std::string& rel) {
       return rel != "platform/base/text.cpp" &&           // the folding helper itself
              rel != "peer/security/tests/lists_test.cpp";  // upper-case hex digits of a key, ASCII bytes
     },
     [](const std::string&, const std::string&, const std::string& code) { return LocaleCase(code); }},
    {"layers", "includes that run up or across the layer table (Layers()): move the code down or pass what "
               "is needed in from above", false,
     ProductionCode,
     [](const std::string& rel, const std::string& line, const std::string&) { return IncludesUpward(rel, line); }},
    {"active", "ask activetabs::ActiveOf<T>() for the tab shown", false,
     ProductionCode,
     [](const std::string&, const std::string&, const std::string& code) { return ActiveGlobal(code); }},
    {"owners", "owner windows travel as wxWindow*, not void*, a reinterpreted address or a C cast", false,
     OwnerCode,
     [](const std::string&, const std::string&, const std::string& code) { return UntypedOwner(code); }},
    {"stores", "send storeid::Of(store) and look it up with storeid::Find when handled", true,
     WindowCode,
     [](const std::string&, const std::string&, const std::string& code) { return StoreInMessage(code); }},
    {"messages", "name the message from platform/messages.h (a new one gets its number and one name there)", false,
     [](const std::string& rel) {
       return ProductionCode(rel) && rel != "platform/messages.h" && rel != "platform/types.h";
     },
     [](const std::string&, const std::string&, const std::string& code) { return WritesMessageNumber(code); }},
    {"ribbon", "add a row to the feature's command rows (cmdreg::AddRows) instead", false,
     AppCode,
     [](const std::string&, const std::string&, const std::string& code) { return AddsRibbonButton(code); }},
};

const Rule& RuleNamed(const std::string& name) {
  for (const Rule& r : kRules)
    if (name == r.name) return r;
  throw std::runtime_error("no rule " + name);
}

// Known breaks the restructuring of the chart layers and the tabs will remove: (rule, file, a text
// of the breaking line). Only ever shrinks: an entry that no longer breaks fails
// KnownBreaksStillExist.
struct KnownBreak {
  const char* rule;
  const char* file;
  const char* text;
};
const std::vector<KnownBreak> kKnownBreaks = {};

bool KnownBreakAt(const Rule& rule, const std::string& rel, const std::string& line,
                  const std::vector<KnownBreak>& known = kKnownBreaks) {
  for (const KnownBreak& k : known)
    if (rule.name == std::string(k.rule) && rel == k.file && line.find(k.text) != std::string::npos) return true;
  return false;
}

struct RuleResult {
  std::string found;  // "file:line: text" of each break
  bool sawFiles = false;
  std::set<const KnownBreak*> known;  // the known breaks seen
};

// The lines of the files (the tree's, or a planted one's) that break a rule.
RuleResult ReadBreaks(const Rule& rule, const std::vector<SourceFile>& sources) {
  RuleResult r;
  std::ostringstream found;
  int files = 0;
  for (const SourceFile& f : sources) {
    if (!rule.reads(f.rel)) continue;
    ++files;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
      const std::string& line = f.lines[i];
      if (!rule.breaks(f.rel, line, rule.joined ? Statement(f.code, i) : f.code[i])) continue;
      if (std::string(rule.name) == "ribbon" && InCreateRibbon(f, i)) continue;
      if (KnownBreakAt(rule, f.rel, line)) {
        for (const KnownBreak& k : kKnownBreaks)
          if (rule.name == std::string(k.rule) && f.rel == k.file && line.find(k.text) != std::string::npos)
            r.known.insert(&k);
        continue;
      }
      found << "  " << f.rel << ":" << i + 1 << ": " << line << "\n";
    }
  }
  r.sawFiles = files > 0;
  r.found = found.str();
  return r;
}

// Each rule over the tree, read once per process.
const RuleResult& Breaks(const Rule& rule) {
  static std::map<const Rule*, RuleResult> results;
  auto it = results.find(&rule);
  if (it == results.end()) it = results.emplace(&rule, ReadBreaks(rule, Sources())).first;
  return it->second;
}

TEST(SourceRules, TheTreeKeepsEveryRule) {
  ASSERT_GT(Sources().size(), 1000u) << "no sources under " << SourceRoot();
  for (const Rule& rule : kRules) {
    EXPECT_EQ("", Breaks(rule).found) << rule.name << ": " << rule.advice;
    EXPECT_TRUE(Breaks(rule).sawFiles) << rule.name << " read no file";
  }
}

TEST(SourceRules, KnownBreaksStillExist) {
  std::set<const KnownBreak*> seen;
  for (const Rule& rule : kRules) seen.insert(Breaks(rule).known.begin(), Breaks(rule).known.end());
  for (const KnownBreak& k : kKnownBreaks)
    EXPECT_TRUE(seen.count(&k)) << k.rule << " " << k.file << " (" << k.text
                                << ") no longer breaks the rule: remove it from kKnownBreaks";
}

TEST(SourceRules, EveryFolderHasALayer) {
  std::set<std::string> missing;
  for (const SourceFile& f : Sources())
    if (!UnderTestCode(f.rel) && LayerOf(f.rel) < 0) missing.insert(f.rel.substr(0, f.rel.find('/') + 1));
  std::ostringstream out;
  for (const std::string& m : missing) out << "  " << m << "\n";
  EXPECT_EQ("", out.str()) << "folders of code with no row in Layers()";
}

// ----- the libraries' links ----------------------------------------------------------------------

// A CMake line without its comment, quotes read as spaces (a quoted list still names its items).
std::string CMakeCodeOf(const std::string& line) {
  std::string out;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == '#' && !quoted) break;
    out += c == '"' ? ' ' : c;
  }
  return out;
}

// Libraries declared away from their code: their folder in the layer table.
const std::map<std::string, std::string> kTargetFolders = {{"platform_ui", "platform/ui/"}};

// Known link breaks (library, linked library), as kKnownBreaks.
const std::set<std::pair<std::string, std::string>> kKnownLinkBreaks = {};

struct Target {
  std::string folder;
  int layer = -1;
};

// add_library/add_executable of the tree: name -> folder and layer. Libraries made of test code
// (their first source under tests/) are left out: tests assemble whole stacks.
std::map<std::string, Target> Targets() {
  static const std::regex add(R"(^\s*add_(library|executable)\s*\(\s*([\w-]+)\s*([^)]*))", std::regex::icase);
  std::map<std::string, Target> out;
  for (const SourceFile& f : CMakeFiles()) {
    const std::string dir = f.rel.substr(0, f.rel.rfind('/') + 1);
    for (const std::string& line : f.lines) {
      std::smatch m;
      const std::string code = CMakeCodeOf(line);
      if (!std::regex_search(code, m, add) || UnderTestCode(dir)) continue;
      if (UnderTestCode(m[3].str())) continue;
      Target t;
      const auto over = kTargetFolders.find(m[2].str());
      t.folder = over != kTargetFolders.end() ? over->second : dir;
      t.layer = LayerOf(t.folder);
      out[m[2].str()] = t;
    }
  }
  return out;
}

// A statement that sets what a target links: its file and line, the target, and the rest of the
// statement (what it links, up to its closing parenthesis).
struct LinkStatement {
  std::string file;
  std::size_t line = 0;
  std::string from;
  std::string args;
};

// Every such statement of the files, over its lines; CMake's commands in any case: target_link_libraries,
// set_property(TARGET ... PROPERTY [INTERFACE_]LINK_LIBRARIES ...), set_target_properties(... LINK_LIBRARIES
// ...), and the project's vantelo_add_*(<target> ... LIBS ...).
std::vector<LinkStatement> LinkStatements(const std::vector<SourceFile>& files) {
  static const std::regex link(R"(^\s*(target_link_libraries|vantelo_add_\w+)\s*\(\s*([\w-]+)([^)]*))", std::regex::icase);
  static const std::regex property(
      R"(^\s*set_property\s*\(\s*TARGET\s+([\w-]+)[^)]*?\bPROPERTY\s+(INTERFACE_)?LINK_LIBRARIES\b([^)]*))", std::regex::icase);
  static const std::regex properties(
      R"(^\s*set_target_properties\s*\(\s*([\w-]+)[^)]*?\b(INTERFACE_)?LINK_LIBRARIES\b([^)]*))", std::regex::icase);
  std::vector<LinkStatement> out;
  for (const SourceFile& f : files) {
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
      std::string text = CMakeCodeOf(f.lines[i]);
      if (text.find('(') == std::string::npos) continue;
      for (std::size_t j = i + 1; text.find(')') == std::string::npos && j < f.lines.size(); ++j) text += " " + CMakeCodeOf(f.lines[j]);
      std::smatch m;
      if (std::regex_search(text, m, link)) out.push_back({f.rel, i, m[2].str(), m[3].str()});
      else if (std::regex_search(text, m, property) || std::regex_search(text, m, properties))
        out.push_back({f.rel, i, m[1].str(), m[3].str()});
    }
  }
  return out;
}

// (library, linked library) pairs of every link between two targets of the tree that runs up or
// across the layers.
std::vector<std::pair<std::string, std::string>> UpwardLinks(const std::vector<SourceFile>& files,
                                                             const std::map<std::string, Target>& targets) {
  static const std::regex word(R"([\w-]+)");
  std::vector<std::pair<std::string, std::string>> out;
  for (const LinkStatement& s : LinkStatements(files)) {
    const auto from = targets.find(s.from);
    if (from == targets.end()) continue;
    for (auto w = std::sregex_iterator(s.args.begin(), s.args.end(), word); w != std::sregex_iterator(); ++w) {
      const auto to = targets.find(w->str());
      if (to == targets.end() || to->first == from->first) continue;
      if (LayerFolder(to->second.folder) == LayerFolder(from->second.folder)) continue;
      if (to->second.layer >= from->second.layer) out.emplace_back(from->first, to->first);
    }
  }
  return out;
}

TEST(SourceRules, LibrariesLinkOnlyDownward) {
  const auto targets = Targets();
  ASSERT_GT(targets.size(), 20u) << "the tree's libraries were not found";
  std::ostringstream found, unplaced;
  for (const auto& [name, t] : targets)
    if (t.layer < 0) unplaced << "  " << name << " (" << t.folder << ")\n";
  EXPECT_EQ("", unplaced.str()) << "targets in folders with no row in Layers()";
  std::set<std::pair<std::string, std::string>> known;
  for (const auto& [from, to] : UpwardLinks(CMakeFiles(), targets)) {
    if (kKnownLinkBreaks.count({from, to})) known.insert({from, to});
    else found << "  " << from << " -> " << to << "\n";
  }
  EXPECT_EQ("", found.str()) << "links that run up or across the layer table";
  for (const auto& k : kKnownLinkBreaks)
    EXPECT_TRUE(known.count(k)) << k.first << " -> " << k.second << " no longer breaks: remove it from kKnownLinkBreaks";
}

// The platform's static libraries live whole in one shared library each (platform in halvex,
// platform_ui in HalvexMFC). A target that links one directly and loads that shared library too
// holds a second copy of every object it uses: two of each function-local static, and an
// odr-violation report at start under clang's sanitizer. Only the platform's own tests, which load
// no second copy, may link them. Returns "file: line" of each other link.
std::string StaticPlatformLinks(const std::vector<SourceFile>& files) {
  static const std::regex lib(R"((^|[\s(,<;])(platform|platform_ui)([\s)>;]|$))");
  std::ostringstream out;
  for (const LinkStatement& s : LinkStatements(files)) {
    if (StartsWith(s.file, "platform/")) continue;
    // a generator expression's closing '>' stands before the statement's ')'
    std::smatch l;
    if (!std::regex_search(s.args, l, lib)) continue;
    const bool whole = s.args.find("WHOLE_ARCHIVE," + l[2].str()) != std::string::npos;
    if (whole && ((s.from == "halvex" && l[2] == "platform") || (s.from == "HalvexMFC" && l[2] == "platform_ui"))) continue;
    for (const SourceFile& f : files)
      if (f.rel == s.file) out << "  " << f.rel << ": " << f.lines[s.line] << "\n";
  }
  return out.str();
}

TEST(SourceRules, ThePlatformsStaticLibrariesLiveInOneSharedLibraryEach) {
  EXPECT_EQ("", StaticPlatformLinks(CMakeFiles())) << "link halvex or HalvexMFC instead";
  const std::vector<SourceFile> planted = {
      {"app/x/CMakeLists.txt", {"target_link_libraries(vantelo_x PUBLIC vantelo_shell HalvexMFC platform_ui)"}},
      {"app/y/CMakeLists.txt", {"target_link_libraries(vantelo_y PUBLIC halvex", "  platform)"}},
      {"cmake/Opts.cmake", {"      target_link_libraries(assert_obj PRIVATE platform_ui GTest::gtest)"}},
      {"app/z/CMakeLists.txt", {"vantelo_add_test(z_tests SOURCES z.cpp LIBS platform)"}},
      {"uihelpers/CMakeLists.txt", {"target_link_libraries(Other PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,platform_ui>)"}},
  };
  const std::vector<SourceFile> fine = {
      {"halvex/CMakeLists.txt", {"target_link_libraries(halvex PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,platform> PUBLIC Threads::Threads)"}},
      {"uihelpers/CMakeLists.txt", {"target_link_libraries(HalvexMFC", "  PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,platform_ui>", "  PUBLIC halvex)"}},
      {"app/x/CMakeLists.txt", {"target_link_libraries(vantelo_x PUBLIC vantelo_platformish platform_tools HalvexMFC)"}},
      {"platform/canvas/CMakeLists.txt", {"vantelo_add_test(platform_canvas_tests SOURCES a.cpp LIBS platform_ui)"}},
  };
  for (const SourceFile& f : planted) EXPECT_NE("", StaticPlatformLinks({f})) << f.rel << ": " << f.lines[0];
  EXPECT_EQ("", StaticPlatformLinks(fine));
}

// ----- the message numbers -----------------------------------------------------------------------

// The message number a line of platform/messages.h defines ("" when none), however its constant is
// declared (inline, static, const or constexpr, before or after the type).
std::string DefinedMessage(const std::string& line) {
  static const std::regex def(
      R"(^\s*((inline|static|constexpr|const)\s+)+(UINT|unsigned(\s+int)?|std::uint32_t)\s+((inline|constexpr|const)\s+)*(\w+)\s*[={])");
  const std::string code = CodeOf(line);
  std::smatch m;
  return std::regex_search(code, m, def) ? m[7].str() : "";
}

// Every number platform/messages.h defines is in its checked list (appmsg::kAll), so the check
// that no number has two names sees it.
TEST(SourceRules, EveryMessageNumberIsChecked) {
  const std::vector<std::string> lines = ReadLines(SourceRoot() / "platform/messages.h");
  ASSERT_FALSE(lines.empty());
  std::string all;
  bool inList = false;
  std::vector<std::string> defined;
  for (const std::string& line : lines) {
    if (const std::string name = DefinedMessage(line); !name.empty() && line.find("kAll[]") == std::string::npos)
      defined.push_back(name);
    if (line.find("kAll[]") != std::string::npos) inList = true;
    if (inList) all += CodeOf(line) + " ";
    if (inList && line.find("};") != std::string::npos) inList = false;
  }
  EXPECT_GT(defined.size(), 30u);
  for (const std::string& name : defined)
    EXPECT_TRUE(std::regex_search(all, std::regex("\\b" + name + "\\b"))) << name << " is missing from appmsg::kAll";
}

// ----- the file choosers -------------------------------------------------------------------------

// A file chooser opened with no start folder opens in the process's working folder: wherever the
// program was started from (the source tree, under scripts/run.sh). Each starts where the user's
// files are (CWndApp_ChooserFolder).
const std::regex kChooser(R"(\bwx(File|Dir)Dialog\s+\w+\s*\()");

TEST(SourceRules, FileChoosersStartInTheUsersFolder) {
  std::ostringstream found;
  int choosers = 0;
  for (const SourceFile& f : Sources()) {
    if (UnderTestCode(f.rel)) continue;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
      if (f.lines[i].find("Dialog") == std::string::npos || !std::regex_search(CodeOf(f.lines[i]), kChooser)) continue;
      ++choosers;
      std::string statement;
      for (std::size_t j = i; j < f.lines.size() && j < i + 4; ++j) {
        statement += f.lines[j];
        if (f.lines[j].find(';') != std::string::npos) break;
      }
      if (statement.find("ChooserFolder(") == std::string::npos)
        found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
    }
  }
  EXPECT_GT(choosers, 5) << "no file chooser found: the pattern no longer matches how they are written";
  EXPECT_EQ("", found.str()) << "start the chooser in CWndApp_ChooserFolder(kind)";
}

// ----- the rules' own patterns -------------------------------------------------------------------

// Each rule catches the forms it names and passes the legitimate ones. A case is a file and its
// text, '\n' between lines, read as the tree's files are (the rule's files, the known breaks, the
// ribbon's one place): caught means the file would fail TheTreeKeepsEveryRule.
TEST(SourceRules, PatternsCatchWhatTheyName) {
  struct Case {
    const char* rule;
    const char* file;
    const char* text;
    bool caught;
  };
  const Case cases[] = {
      {"case", "a.cpp", "  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));", true},
      {"case", "a.cpp", "if (::wcscasecmp(a, b) == 0)", true},
      {"case", "a.cpp", "ch = char(toupper(ch));", true},
      {"case", "a.cpp", "std::transform(s.begin(), s.end(), s.begin(), ::towlower);", true},
      {"case", "a.cpp", "std::transform(s.begin(), s.end(), s.begin(), towupper);", true},
      {"case", "a.cpp", "return face.CmpNoCase(\"Courier\") == 0;", true},
      {"case", "a.cpp", "return a->CmpNoCase(b) == 0;", true},
      {"case", "a.cpp", "const wxString low = p->Lower();", true},
      {"case", "a.cpp", "if (wxStricmp(a, b) == 0) return;", true},
      {"case", "a.cpp", "if (!label.IsSameAs(\"Scan\", false)) continue;", true},
      {"case", "a.cpp", "if (!label.IsSameAs(wxString(L\"Scan\"), false)) continue;", true},
      {"case", "a.cpp", "if (!label.IsSameAs(other,\n                    false)) continue;", true},
      {"case", "a.cpp", "const std::wstring low = plat::to_lower(s);", false},
      {"case", "a.cpp", "int QevmsgData::c_wcsicmp(const wchar_t* text) const {", false},
      {"case", "a.cpp", "// std::towlower would follow the locale", false},
      {"case", "a.cpp", "Message(L\"tolower( is not used\");", false},
      {"case", "a.cpp", "if (label.IsSameAs(other)) return;", false},
      {"case", "a.cpp", "if (label.IsSameAs(wxString(L\"a\"), true)) return;", false},
      {"case", "a.cpp", "const wxString s = Lower(x);", false},

      {"layers", "charts/model/axis.cpp", "#include \"app/shell/mainframe.h\"", true},
      {"layers", "charts/model/axis.cpp", "#include \"dialogs/frame/dlgview.h\"", true},
      {"layers", "charts/model/axis.cpp", "#include <charts/series/base/graphdseries.h>", true},
      {"layers", "charts/model/axis.cpp", "#include \"../controls/chartctrl.h\"", true},
      {"layers", "charts/controls/chartctrl.cpp", "#include \"charts/model/axis.h\"", false},
      {"layers", "charts/controls/chartctrl.cpp", "#include \"chartctrl.h\"", false},
      {"layers", "charts/controls/chartctrl.cpp", "#include \"charts/tools/graphdtool.h\"", false},
      {"layers", "charts/tools/graphdtool.cpp", "#include \"charts/controls/chartctrl.h\"", true},
      {"layers", "charts/tools/graphdtool.cpp", "#include \"../markups/graphmarkup.h\"", true},
      {"layers", "charts/markups/graphmarkup.cpp", "#include \"charts/tools/graphdtool.h\"", true},
      {"layers", "charts/markups/graphmarkup.cpp", "#include \"charts/controls/chartctrl.h\"", true},
      {"layers", "charts/markups/graphmarkup.cpp", "#include \"../controls/chartcommands.h\"", true},
      {"layers", "charts/controls/chartctrl.cpp", "#include \"charts/markups/graphmarkup.h\"", false},
      {"layers", "charts/controls/chartctrl.cpp", "#include \"../markups/graphmarkup.h\"", false},
      {"layers", "app/shell/mainframe.cpp", "#include \"app/program/framepanes.h\"", true},
      {"layers", "app/shell/mainframe.cpp", "#include \"../workspace/wschartsview.h\"", true},
      {"layers", "app/shell/mainframe.cpp", "  #  include <app/datastore/qvstoreview.h>", true},
      {"layers", "app/shell/mainframe.cpp", "#include \"charts/controls/chartctrl.h\"", false},
      {"layers", "app/shell/mainframe.cpp", "#include \"app/shell/workspacepane.h\"", false},
      {"layers", "app/shell/mainframe.cpp", "// #include \"app/charts/tabohlcvs.h\" is gone", false},
      {"layers", "halvex/src/store.cpp", "#include \"peer/core/zypeermsg.h\"", true},
      {"layers", "halvex/src/store.cpp", "#include <wx/window.h>", false},
      {"layers", "app/workspace/wschartscore.cpp", "#include \"app/datastore/qvstore.h\"", true},
      {"layers", "platform/base/paths.cpp", "#include \"halvex/tree.h\"", true},
      {"layers", "peer/core/zypeermsg.cpp", "#include \"platform/ui/canvasview.h\"", true},
      {"layers", "uihelpers/gui/apphelpers.cpp", "#include \"dialogs/frame/dlgview.h\"", true},
      {"layers", "dialogs/frame/dlgview.cpp", "#include \"app/shell/mainframe.h\"", true},
      {"layers", "dialogs/frame/dlgview.cpp", "#include \"../../charts/model/axis.h\"", true},
      {"layers", "app/scripting/zymodules.cpp", "#include \"app/program/framepanes.h\"", true},
      {"layers", "dialogs/import/lineparse.cpp", "#include \"uihelpers/zypclipboard.h\"", false},
      {"layers", "app/program/framepanes.cpp", "#include <app/scripting/zymodules.h>", false},
      {"layers", "wizard/samples/samplegen.cpp", "#include \"app/datastore/generator.h\"", false},
      // included parts of every spelling are code too
      {"layers", "charts/series/oscillators/frame/a.inl", "#include \"charts/controls/chartctrl.h\"", true},
      {"layers", "charts/model/a.hpp", "#include \"app/shell/mainframe.h\"", true},
      {"layers", "halvex/src/a.ipp", "#include \"peer/core/zypeermsg.h\"", true},
      {"layers", "charts/series/oscillators/frame/a.inl", "#include \"charts/model/axis.h\"", false},

      {"active", "a.cpp", "if (g_pActiveTabView == this) g_pActiveTabView = nullptr;", true},
      {"active", "a.cpp", "CStackView* g_lastActivatedChart = nullptr;", true},
      {"active", "a.cpp", "static CTabView* s_activeTab = nullptr;", true},
      {"active", "a.cpp", "CTabViewChartOHLCvs* g_activePriceTab = nullptr;", true},
      {"active", "a.cpp", "CTabViewChartOHLCvs* g_lastActivated = nullptr;", true},
      {"active", "a.cpp", "static CStackView* s_pActiveStack;", true},
      {"active", "a.cpp", "// g_pActiveTabView is gone", false},
      {"active", "a.cpp", "wxView* g_pRestartActiveView = nullptr;", false},
      {"active", "a.cpp", "bool m_activeTab = false;", false},

      {"owners", "app/a.cpp", "  virtual void* OwnerWindow() { return nullptr; }", true},
      {"owners", "app/a.cpp", "wxMenu* DoContextMenu(void* window, const CPoint& pt) override;", true},
      {"owners", "app/a.cpp", "  void* pOwnerWnd = this;", true},
      {"owners", "app/a.cpp", "void Run(const void *parentFrame, int mode);", true},
      {"owners", "app/a.cpp", "explicit CPopup(void* parent);", true},
      {"owners", "app/a.cpp", "  void* pfChartView = nullptr;", true},
      {"owners", "app/a.h", "  void* m_pView = nullptr;", true},
      {"owners", "dialogs/a.h", "  void* m_parent;", true},
      {"owners", "app/a.cpp", "auto* main = reinterpret_cast<CMainFrame*>(lParam);", true},
      {"owners", "app/a.cpp", "wxWindow* w = reinterpret_cast<wxWindow *>(p);", true},
      {"owners", "app/a.cpp", "if (reinterpret_cast<const ChartCtrl*>(l) != this) return;", true},
      {"owners", "app/a.cpp", "auto* w = static_cast<wxWindow*>(host);", true},
      {"owners", "app/a.cpp", "Show((wxWindow*)p);", true},
      {"owners", "app/a.cpp", "CMainFrame* f = (CMainFrame *) owner;", true},
      {"owners", "app/a.cpp", "wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;", false},
      {"owners", "app/a.cpp", "virtual void* Group(void* parent, const wchar_t* label) = 0;", false},
      {"owners", "app/a.cpp", "void RenderPage(PageSink& sink, void* parent, const Page& page);", false},
      {"owners", "app/a.cpp", "auto* store = reinterpret_cast<ZypmsgMgr*>(lParam);", false},
      {"owners", "app/a.cpp", "// a void* owner was cast back here", false},
      {"owners", "app/a.cpp", "bool IsOpenStore(const void* store);", false},
      {"owners", "app/a.cpp", "  void OnDraw(wxDC*) override {}", false},
      {"owners", "app/a.cpp", "wxFileDialog dlg(m_view ? static_cast<wxWindow*>(m_view) : m_parent, L\"x\");", false},
      {"owners", "app/a.cpp", "std::function<void(wxWindow*)> shown;", false},
      {"owners", "uicontrols/tree/a.cpp", "auto* w = static_cast<wxWindow*>(host);", true},
      {"owners", "uicontrols/a.h", "  explicit CZypTree(void* parentWnd);", true},
      {"owners", "uicontrols/props/a.cpp", "auto* up = static_cast<wxPGProperty*>(parent);", false},
      {"owners", "uicontrols/props/a.cpp", "e.word = ZypColourFromWx(static_cast<wxColourProperty*>(p)->GetVal().m_colour);", false},

      {"stores", "app/a.cpp", "m_core.OnActiveTab(reinterpret_cast<ZypmsgMgr*>(wParam), pos);", true},
      {"stores", "app/a.cpp", "if (reinterpret_cast<ZypmsgMgr*>(lParam) != Doc()->Store()) return;", true},
      {"stores", "app/a.cpp", "ZypmsgMgr* store = reinterpret_cast<ZypmsgMgr*>(m.lParam);", true},
      {"stores", "app/a.cpp", "auto* s = reinterpret_cast< const ZypmsgMgr * >( msg->wParam );", true},
      {"stores", "app/a.cpp", "Open(reinterpret_cast<ZypmsgMgr*>(l), 0);", true},
      {"stores", "app/a.cpp", "Open((ZypmsgMgr*)lParam, 0);", true},
      {"stores", "app/a.cpp", "Open(reinterpret_cast<ZypmsgMgr*>(e.GetLParam()), 0);", true},
      {"stores", "app/a.cpp", "PostMessage(h, appmsg::kItemActive, reinterpret_cast<WPARAM>(m_store), pos);", true},
      {"stores", "app/a.cpp", "Post(to, msg, (WPARAM)Doc()->Store(), pos);", true},
      {"stores", "app/a.cpp", "Post(to, msg, reinterpret_cast<LPARAM>(ws), 0);", true},
      {"stores", "app/a.cpp", "m_core.OnActiveTab(storeid::Find(wParam), pos);", false},
      {"stores", "app/a.cpp", "Post(to, msg, static_cast<WPARAM>(storeid::Of(m_core.Store())), pos);", false},
      {"stores", "app/a.cpp", "auto* ws = reinterpret_cast<ZypmsgMgr*>(std::uintptr_t{0x1000});", false},
      {"stores", "app/a.cpp", "// reinterpret_cast<ZypmsgMgr*>(lParam) was followed after the store closed", false},
      {"stores", "app/a.cpp", "auto* w = reinterpret_cast<ZypmsgMgr*>(lParamOfOld);", false},
      {"stores", "app/a.cpp", "Post(to, msg, reinterpret_cast<WPARAM>(new std::wstring(url)), 0);", false},
      {"stores", "app/a.cpp", "return store && param == reinterpret_cast<LPARAM>(store);", false},

      {"messages", "app/a.h", "constexpr UINT WM_DROPFOLIO = WM_APP + 272;", true},
      {"messages", "app/a.h", "constexpr unsigned WM_CHARTVIEWSCANRESULT = 0x8000 + 285;", true},
      {"messages", "app/a.h", "constexpr UINT WM_ADVISORSCANVIEW = 0x811B;", true},
      {"messages", "app/a.h", "constexpr UINT kMsgRefresh = WM_USER + 5;", true},
      {"messages", "uihelpers/a.h", "constexpr UINT WM_APP_POSTHTMLURL = WM_APP + 271;", true},
      {"messages", "app/a.h", "constexpr UINT WM_DROPFOLIO = appmsg::kDropFolioPane;", true},
      {"messages", "app/a.cpp", "constexpr UINT kActiveItemBroadcast = appmsg::kItemActive;", true},
      {"messages", "app/a.cpp", "PostMessage(h, 0x0111, 32991, 0);", true},
      {"messages", "app/a.cpp", "CWnd_BCastMessage(0x80A4, store, pos);", true},
      {"messages", "app/a.cpp", "if (m.message == 0x811B) OnScan(m.wParam);", true},
      {"messages", "dialogs/a.h", "#define WM_SCANDONE (WM_APP + 300)", true},
      {"messages", "charts/a.h", "enum { kMsgRedraw = WM_USER + 1 };", true},
      {"messages", "app/a.cpp", "m_list->m_nEndEditMessage = appmsg::kEndCellEdit;", false},
      {"messages", "app/a.cpp", "int nMessages = 0;", false},
      {"messages", "app/a.cpp", "unsigned m_windowMsg = 0;", false},
      {"messages", "app/a.cpp", "PostMessage(h, appmsg::kStackRelayout, 1, 0);", false},
      {"messages", "app/a.cpp", "series->RecalcLayout(0x8100, 0);", false},
      {"messages", "app/a.cpp", "// WM_APP + 272 releases the pane", false},
      {"messages", "app/a.cpp", "if (m.message == appmsg::kItemActive) OnActive(m.wParam);", false},
      {"messages", "app/a.cpp", "constexpr std::uint32_t kBitPush = 0x800000;", false},

      {"ribbon", "app/a.cpp", "      bar->AddButton(id, label, bmp, wxString(help));", true},
      {"ribbon", "app/a.cpp", "bar.AddDropdownButton (41, \"More\", bmp);", true},
      {"ribbon", "app/a.cpp", "bar->InsertButton(0, id, label, bmp);", true},
      {"ribbon", "app/a.cpp", "bar->InsertHybridButton(2, id, label, bmp);", true},
      {"ribbon", "app/shell/mainframe.cpp", "void CMainFrame::OnSize() {\n  bar->InsertButton(0, id, l, b);\n}", true},
      {"ribbon", "app/shell/mainframe.cpp", "void CMainFrame::CreateRibbon() {\n  bar->AddButton(id, l, b);\n}", false},
      {"ribbon", "app/a.cpp", "// bar->AddButton( is done by the frame", false},
      {"ribbon", "app/a.cpp", "sizer->Add(okButton, 0);", false},
  };
  for (const Case& c : cases) {
    const Rule& rule = RuleNamed(c.rule);
    SourceFile planted{c.file, {}};
    std::stringstream in(c.text);
    for (std::string line; std::getline(in, line);) planted.lines.push_back(line), planted.code.push_back(CodeOf(line));
    // a form that passes only because the rule does not read its file shows nothing
    EXPECT_TRUE(IsSource(c.file) && rule.reads(c.file)) << c.rule << " does not read " << c.file;
    const bool caught = !ReadBreaks(rule, {planted}).found.empty();
    EXPECT_EQ(c.caught, caught) << c.rule << " in " << c.file << ": " << c.text;
  }
  // the build files' checks: what a target links, in any spelling of CMake's commands; which
  // message numbers platform/messages.h defines (each must be in its checked list)
  const struct {
    const char* check;
    const char* file;
    const char* text;
    bool caught;
  } built[] = {
      {"links", "halvex/CMakeLists.txt", "target_link_libraries(halvex PUBLIC Quorvan)", true},
      {"links", "halvex/CMakeLists.txt", "TARGET_LINK_LIBRARIES(halvex PUBLIC Quorvan)", true},
      {"links", "halvex/CMakeLists.txt", "set_property(TARGET halvex APPEND PROPERTY LINK_LIBRARIES Quorvan)", true},
      {"links", "halvex/CMakeLists.txt", "Set_Property(TARGET halvex\n  PROPERTY INTERFACE_LINK_LIBRARIES \"Threads::Threads;Quorvan\")", true},
      {"links", "halvex/CMakeLists.txt", "set_target_properties(halvex PROPERTIES LINK_LIBRARIES Quorvan)", true},
      {"links", "halvex/CMakeLists.txt", "# target_link_libraries(halvex PUBLIC Quorvan)", false},
      {"links", "halvex/CMakeLists.txt", "set_property(TARGET halvex PROPERTY LINK_OPTIONS Quorvan)", false},
      {"links", "peer/CMakeLists.txt", "Target_Link_Libraries(Quorvan PUBLIC halvex)", false},
      {"platform", "app/x/CMakeLists.txt", "TARGET_LINK_LIBRARIES(vantelo_x PUBLIC platform_ui)", true},
      {"platform", "app/x/CMakeLists.txt", "set_property(TARGET vantelo_x APPEND PROPERTY LINK_LIBRARIES platform)", true},
      {"platform", "app/x/CMakeLists.txt", "VANTELO_ADD_TEST(x_tests SOURCES x.cpp LIBS platform_ui)", true},
      {"platform", "app/x/CMakeLists.txt", "set_property(TARGET vantelo_x APPEND PROPERTY LINK_LIBRARIES platform_tools)", false},
      {"defines", "platform/messages.h", "constexpr UINT kItemActive = WM_APP + 290;", true},
      {"defines", "platform/messages.h", "inline constexpr UINT kItemActive = WM_APP + 290;", true},
      {"defines", "platform/messages.h", "static constexpr UINT kItemActive{WM_APP + 290};", true},
      {"defines", "platform/messages.h", "constexpr inline unsigned kItemActive = 0x8122;", true},
      {"defines", "platform/messages.h", "// constexpr UINT kItemActive = WM_APP + 290;", false},
      {"defines", "platform/messages.h", "inline constexpr UINT kAll[] = {", false},
  };
  const std::map<std::string, Target> tree = {{"halvex", {"halvex/", LayerOf("halvex/")}},
                                              {"Quorvan", {"peer/", LayerOf("peer/")}}};
  for (const auto& c : built) {
    SourceFile planted{c.file, {}};
    std::stringstream in(c.text);
    for (std::string line; std::getline(in, line);) planted.lines.push_back(line);
    bool caught = false;
    if (c.check == std::string("links")) caught = !UpwardLinks({planted}, tree).empty();
    else if (c.check == std::string("platform")) caught = !StaticPlatformLinks({planted}).empty();
    else caught = !DefinedMessage(planted.lines[0]).empty();
    EXPECT_EQ(c.caught, caught) << c.check << " in " << c.file << ": " << c.text;
  }
  // the rules read the files they name
  EXPECT_TRUE(RuleNamed("messages").reads("uihelpers/apphelpers.h"));
  EXPECT_FALSE(RuleNamed("messages").reads("platform/messages.h"));
  EXPECT_TRUE(RuleNamed("owners").reads("charts/tools/graphdtool.cpp"));
  EXPECT_FALSE(RuleNamed("owners").reads("app/shell/tests/fixture.h"));
  EXPECT_TRUE(UnderTestCode("charts/series/patterns/bench/harmonics_bench.cpp"));
  EXPECT_FALSE(UnderTestCode("charts/series/patterns/harmonickernel.h"));
  // the ribbon's one place: the body of CMainFrame::CreateRibbon, not the rest of its file
  const SourceFile frame{"app/shell/mainframe.cpp",
                         {"void CMainFrame::CreateRibbon() {", "  bar->AddButton(id, l, b);", "}",
                          "void CMainFrame::Other() {", "  bar->AddButton(id, l, b);", "}"}};
  EXPECT_TRUE(InCreateRibbon(frame, 1));
  EXPECT_FALSE(InCreateRibbon(frame, 4));
  // a known break names one place, not its whole file
  const std::vector<KnownBreak> one = {{"layers", "charts/tools/graphhtool.cpp", "charts/controls/chartctrl.h"}};
  EXPECT_TRUE(KnownBreakAt(RuleNamed("layers"), "charts/tools/graphhtool.cpp", "#include \"charts/controls/chartctrl.h\"", one));
  EXPECT_FALSE(KnownBreakAt(RuleNamed("layers"), "charts/tools/graphhtool.cpp", "#include \"charts/model/axis.h\"", one));
}

// The link check on a small tree of its own: an upward link and a sideways one are caught.
TEST(SourceRules, LinkCheckCatchesUpwardLinks) {
  const std::vector<SourceFile> files = {
      {"halvex/CMakeLists.txt", {"add_library(halvex SHARED a.cpp)", "target_link_libraries(halvex PUBLIC Quorvan)"}},
      {"peer/CMakeLists.txt", {"add_library(Quorvan SHARED b.cpp)", "target_link_libraries(Quorvan PUBLIC halvex)"}},
      {"app/charts/CMakeLists.txt",
       {"add_library(vantelo_charts STATIC c.cpp)", "target_link_libraries(vantelo_charts PUBLIC", "  vantelo_portfolio halvex)"}},
      {"app/portfolio/CMakeLists.txt", {"add_library(vantelo_portfolio STATIC d.cpp)"}},
  };
  std::map<std::string, Target> targets;
  for (const auto& [name, folder] : std::vector<std::pair<std::string, std::string>>{
           {"halvex", "halvex/"}, {"Quorvan", "peer/"}, {"vantelo_charts", "app/charts/"}, {"vantelo_portfolio", "app/portfolio/"}})
    targets[name] = Target{folder, LayerOf(folder)};
  const auto links = UpwardLinks(files, targets);
  const std::vector<std::pair<std::string, std::string>> expected = {{"halvex", "Quorvan"}, {"vantelo_charts", "vantelo_portfolio"}};
  EXPECT_EQ(expected, links);
}

}  // namespace

// Rules the whole source tree keeps, read from the files themselves: a rule broken in one file
// fails here with the file and line, not later as a behaviour that differs by machine.
#include <gtest/gtest.h>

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
};

bool Skipped(const fs::path& rel) {
  const std::string first = rel.begin()->string();
  return first.rfind("build", 0) == 0 || first[0] == '.';
}

// Every C++ source and header of the tree, read once per program.
const std::vector<SourceFile>& Sources() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> out;
    const fs::path root = SourceRoot();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path rel = fs::relative(it->path(), root);
      if (it->is_directory()) {
        if (Skipped(rel)) it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".cxx") continue;
      SourceFile f{rel.generic_string(), {}};
      std::ifstream in(it->path());
      for (std::string line; std::getline(in, line);) f.lines.push_back(line);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return files;
}

bool UnderTestCode(const std::string& rel) {
  for (const char* part : {"/tests/", "/bench/", "/fuzz/", "/testing/"})
    if (rel.find(part) != std::string::npos) return true;
  return rel.rfind("tests/", 0) == 0;
}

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

// Locale-bound case changes and comparisons. Whatever the process locale says, names and codes
// must compare alike on every machine: they fold through plat::fold_case and its helpers.
const std::regex kLocaleCase(
    R"((^|[^\w])(towlower|towupper|tolower|toupper|wcscasecmp|wcsncasecmp|strcasecmp|strncasecmp|_wcsicmp|_stricmp)\s*\()"
    R"(|\.(CmpNoCase|MakeLower|MakeUpper|Lower|Upper)\s*\(|IsSameAs\s*\([^)]*,\s*false\s*\))");

// Byte-level uses where the locale cannot change the answer, each with its reason.
const std::map<std::string, std::string> kCaseAllowed = {
    {"platform/base/text.cpp", "the folding helper itself"},
    {"peer/security/tests/lists_test.cpp", "upper-case hex digits of a key, ASCII bytes"},
};

// A cheap screen before the pattern: std::regex is slow in the sanitizer build.
bool MayChangeCase(const std::string& line) {
  for (const char* word : {"lower", "upper", "Lower", "Upper", "case", "icmp", "NoCase", "IsSameAs"})
    if (line.find(word) != std::string::npos) return true;
  return false;
}

bool LocaleCase(const std::string& line) { return MayChangeCase(line) && std::regex_search(CodeOf(line), kLocaleCase); }

TEST(SourceRules, CaseFoldingGoesThroughTheHelper) {
  ASSERT_FALSE(Sources().empty()) << "no sources under " << SourceRoot();
  std::ostringstream found;
  for (const SourceFile& f : Sources()) {
    if (kCaseAllowed.count(f.rel)) continue;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (LocaleCase(f.lines[i]))
        found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_EQ("", found.str()) << "case changes that follow the process locale; use plat::fold_case, "
                                "plat::iequals, plat::ifind, plat::to_lower or plat::to_upper";
}

// The chart library's layers, lowest first. Library code includes its own layer or lower; tests
// and benches assemble whole stacks and may include any.
int ChartLayer(const std::string& rel) {
  static const std::vector<std::pair<std::string, int>> layers = {
      {"charts/model/", 0},    {"charts/series/", 1}, {"charts/controls/", 2},
      {"charts/tools/", 2},    {"charts/markups/", 2},
  };
  for (const auto& [prefix, layer] : layers)
    if (rel.rfind(prefix, 0) == 0) return layer;
  return -1;
}

TEST(SourceRules, ChartLayersIncludeOnlyDownward) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ostringstream found;
  int checked = 0;
  for (const SourceFile& f : Sources()) {
    const int own = ChartLayer(f.rel);
    if (own < 0 || UnderTestCode(f.rel)) continue;
    ++checked;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
      std::smatch m;
      if (f.lines[i].find("#") == std::string::npos || !std::regex_search(f.lines[i], m, include)) continue;
      const int target = ChartLayer(m[1].str());
      if (target > own) found << "  " << f.rel << ":" << i + 1 << ": " << m[1].str() << "\n";
    }
  }
  EXPECT_GT(checked, 100) << "the chart library's files were not found";
  EXPECT_EQ("", found.str()) << "includes that run up a layer (model < series < controls, tools, markups)";
}

// The tab shown is one typed handle (app/shell/activetabs.h), set when the notebook's page changes:
// no process-wide "last activated" pointer per kind comes back beside it.
const std::regex kActiveGlobal(R"(\bg_pActive\w*)");

bool NamesActiveGlobal(const std::string& line) {
  return line.find("g_pActive") != std::string::npos && std::regex_search(CodeOf(line), kActiveGlobal);
}

TEST(SourceRules, NoLastActivatedTabGlobals) {
  std::ostringstream found;
  for (const SourceFile& f : Sources())
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (NamesActiveGlobal(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  EXPECT_EQ("", found.str()) << "ask activetabs::ActiveOf<T>() for the tab shown";
}

// An owner window passed untyped: the receiver casts it back to a window and, when the sender's
// object has another first base, gets a wrong address. Owners are wxWindow* (the compiler applies
// the base offset). Caught: a void* parameter, variable or function whose name says window, owner
// or frame, and a reinterpret_cast to a window class (the wx classes and our ...Wnd, ...Frame,
// ...View, ...Ctrl, ...Pane, ...Dlg, ...Dialog).
const std::regex kVoidOwner(
    R"(\bvoid\s*\*\s*(const\s+)?\w*(owner|Owner|OWNER|wnd|Wnd|WND|window|Window|frame|Frame)\w*\s*[,)=;(])"
    R"(|\breinterpret_cast\s*<\s*(const\s+)?(wx\w+|\w*(Wnd|Frame|View|Ctrl|Pane|Dlg|Dialog))\s*\*\s*>)");

bool UntypedOwner(const std::string& line) {
  if (line.find("void") == std::string::npos && line.find("reinterpret_cast") == std::string::npos) return false;
  return std::regex_search(CodeOf(line), kVoidOwner);
}

bool HoldsWindows(const std::string& rel) {
  for (const char* top : {"app/", "dialogs/", "charts/", "wizard/"})
    if (rel.rfind(top, 0) == 0) return true;
  return false;
}

TEST(SourceRules, OwnerWindowsAreTyped) {
  std::ostringstream found;
  int checked = 0;
  for (const SourceFile& f : Sources()) {
    if (!HoldsWindows(f.rel) || UnderTestCode(f.rel)) continue;  // tests make up addresses on purpose
    ++checked;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (UntypedOwner(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_GT(checked, 500) << "the window folders were not found";
  EXPECT_EQ("", found.str()) << "owner windows travel as wxWindow*, not void* or a reinterpreted address";
}

// A store named in a message travels as its id (storeid::Of) and is looked up when the message is
// handled (storeid::Find), which finds nothing once the store closed; an address cast back from a
// message parameter would be followed after the store is gone. Caught: a reinterpret_cast to a
// store pointer of a message parameter (wParam, lParam, w, l, param, alone or as a member).
const std::regex kStoreFromMessage(
    R"(\breinterpret_cast\s*<\s*(const\s+)?ZypmsgMgr\s*\*\s*>\s*\(\s*(\w+\s*(\.|->)\s*)?)"
    R"((wParam|lParam|wparam|lparam|w|l|param|wp|lp)\s*\))");

bool StoreFromMessage(const std::string& line) {
  return line.find("ZypmsgMgr") != std::string::npos && std::regex_search(CodeOf(line), kStoreFromMessage);
}

TEST(SourceRules, StoresInMessagesTravelAsIds) {
  std::ostringstream found;
  for (const SourceFile& f : Sources()) {
    if (!HoldsWindows(f.rel) || UnderTestCode(f.rel)) continue;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (StoreFromMessage(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_EQ("", found.str()) << "send storeid::Of(store) and look it up with storeid::Find when handled";
}

// The program's window message numbers are written once, in app/shell/messages.h; elsewhere a
// message is named, so no two files can disagree on a number.
const std::regex kMessageNumber(R"(\b(WM_APP|0x8000)\s*\+\s*\d+)");

bool WritesMessageNumber(const std::string& line) {
  return line.find('+') != std::string::npos && std::regex_search(CodeOf(line), kMessageNumber);
}

TEST(SourceRules, MessageNumbersAreWrittenOnce) {
  std::ostringstream found;
  for (const SourceFile& f : Sources()) {
    if (f.rel.rfind("app/", 0) != 0 || UnderTestCode(f.rel) || f.rel == "app/shell/messages.h") continue;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (WritesMessageNumber(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_EQ("", found.str()) << "name the message from app/shell/messages.h";
}

// The shell knows the feature panes only through the factories the program installs: no shell
// source includes a feature folder, so the layers above it change without touching it.
const std::regex kFeatureInclude(R"(^\s*#\s*include\s*["<]app/(workspace|datastore|charts|scripting|portfolio)/)");

bool IncludesFeature(const std::string& line) {
  return line.find("include") != std::string::npos && std::regex_search(line, kFeatureInclude);
}

TEST(SourceRules, ShellIncludesNoFeatureFolder) {
  std::ostringstream found;
  int checked = 0;
  for (const SourceFile& f : Sources()) {
    if (f.rel.rfind("app/shell/", 0) != 0 || UnderTestCode(f.rel)) continue;  // tests assemble what they test
    ++checked;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (IncludesFeature(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_GT(checked, 30) << "the shell's files were not found";
  EXPECT_EQ("", found.str()) << "the shell reaches a feature through a factory app/program installs";
}

// The ribbon is built from the command registry in one place (CMainFrame::CreateRibbon): a button
// added anywhere else would be a command of no row, offered with no scope, needs or key.
const std::regex kRibbonButton(R"(\b(AddButton|AddToggleButton|AddDropdownButton|AddHybridButton)\s*\()");

bool AddsRibbonButton(const std::string& line) {
  return line.find("Add") != std::string::npos && line.find("Button") != std::string::npos &&
         std::regex_search(CodeOf(line), kRibbonButton);
}

TEST(SourceRules, RibbonButtonsComeFromTheRegistry) {
  std::ostringstream found;
  for (const SourceFile& f : Sources()) {
    if (f.rel.rfind("app/", 0) != 0 || UnderTestCode(f.rel) || f.rel == "app/shell/mainframe.cpp") continue;
    for (std::size_t i = 0; i < f.lines.size(); ++i)
      if (AddsRibbonButton(f.lines[i])) found << "  " << f.rel << ":" << i + 1 << ": " << f.lines[i] << "\n";
  }
  EXPECT_EQ("", found.str()) << "add a row to app/shell/commandregistry.cpp instead";
}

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

// The rules' own patterns: each rule must catch what it names and pass what it allows.
TEST(SourceRules, PatternsCatchWhatTheyName) {
  struct Case {
    const char* line;
    bool caught;
  };
  const Case cases[] = {
      {"  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));", true},
      {"if (::wcscasecmp(a, b) == 0)", true},
      {"ch = char(toupper(ch));", true},
      {"return face.CmpNoCase(\"Courier\") == 0;", true},
      {"if (!label.IsSameAs(\"Scan\", false)) continue;", true},
      {"const std::wstring low = plat::to_lower(s);", false},
      {"int QevmsgData::c_wcsicmp(const wchar_t* text) const {", false},
      {"// std::towlower would follow the locale", false},
      {"Message(L\"tolower( is not used\");", false},
      {"if (label.IsSameAs(other)) return;", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.caught, LocaleCase(c.line)) << c.line;
  const Case owners[] = {
      {"  virtual void* OwnerWindow() { return nullptr; }", true},
      {"wxMenu* DoContextMenu(void* window, const CPoint& pt) override;", true},
      {"  void* pOwnerWnd = this;", true},
      {"void Run(const void *parentFrame, int mode);", true},
      {"auto* main = reinterpret_cast<CMainFrame*>(lParam);", true},
      {"wxWindow* w = reinterpret_cast<wxWindow *>(p);", true},
      {"if (reinterpret_cast<const ChartCtrl*>(l) != this) return;", true},
      {"wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;", false},
      {"virtual void* Group(void* parent, const wchar_t* label) = 0;", false},
      {"auto* store = reinterpret_cast<ZypmsgMgr*>(lParam);", false},
      {"// a void* owner was cast back here", false},
      {"bool IsOpenStore(const void* store);", false},
  };
  for (const Case& c : owners) EXPECT_EQ(c.caught, UntypedOwner(c.line)) << c.line;
  const Case stores[] = {
      {"m_core.OnActiveTab(reinterpret_cast<ZypmsgMgr*>(wParam), pos);", true},
      {"if (reinterpret_cast<ZypmsgMgr*>(lParam) != Doc()->Store()) return;", true},
      {"ZypmsgMgr* store = reinterpret_cast<ZypmsgMgr*>(m.lParam);", true},
      {"auto* s = reinterpret_cast< const ZypmsgMgr * >( msg->wParam );", true},
      {"Open(reinterpret_cast<ZypmsgMgr*>(l), 0);", true},
      {"m_core.OnActiveTab(storeid::Find(wParam), pos);", false},
      {"auto* ws = reinterpret_cast<ZypmsgMgr*>(std::uintptr_t{0x1000});", false},
      {"m_store = reinterpret_cast<ZypmsgMgr*>(static_cast<std::uintptr_t>(Ctl().ComboData(k, sel)));", false},
      {"// reinterpret_cast<ZypmsgMgr*>(lParam) was followed after the store closed", false},
      {"auto* w = reinterpret_cast<ZypmsgMgr*>(lParamOfOld);", false},
  };
  for (const Case& c : stores) EXPECT_EQ(c.caught, StoreFromMessage(c.line)) << c.line;
  EXPECT_TRUE(NamesActiveGlobal("if (g_pActiveTabView == this) g_pActiveTabView = nullptr;"));
  EXPECT_FALSE(NamesActiveGlobal("// g_pActiveTabView is gone"));
  EXPECT_FALSE(NamesActiveGlobal("wxView* g_pRestartActiveView = nullptr;"));
  EXPECT_TRUE(AddsRibbonButton("      bar->AddButton(id, label, bmp, wxString(help));"));
  EXPECT_TRUE(AddsRibbonButton("bar.AddDropdownButton (41, \"More\", bmp);"));
  EXPECT_FALSE(AddsRibbonButton("// bar->AddButton( is done by the frame"));
  EXPECT_FALSE(AddsRibbonButton("sizer->Add(okButton, 0);"));
  EXPECT_TRUE(WritesMessageNumber("constexpr UINT WM_DROPFOLIO = WM_APP + 272;"));
  EXPECT_TRUE(WritesMessageNumber("constexpr unsigned WM_CHARTVIEWSCANRESULT = 0x8000 + 285;"));
  EXPECT_FALSE(WritesMessageNumber("constexpr UINT WM_DROPFOLIO = appmsg::kDropFolioPane;  // WM_APP + 272"));
  EXPECT_FALSE(WritesMessageNumber("series->RecalcLayout(0x8100, 0);"));
  EXPECT_TRUE(IncludesFeature("#include \"app/workspace/wschartsview.h\""));
  EXPECT_TRUE(IncludesFeature("  #  include <app/datastore/qvstoreview.h>"));
  EXPECT_FALSE(IncludesFeature("#include \"charts/controls/chartctrl.h\""));
  EXPECT_FALSE(IncludesFeature("// #include \"app/charts/tabohlcvs.h\" is gone"));
  EXPECT_FALSE(IncludesFeature("#include \"app/shell/workspacepane.h\""));
  EXPECT_EQ(1, ChartLayer("charts/series/patterns/graphdseriesharmonics.cpp"));
  EXPECT_GT(ChartLayer("charts/controls/graphcstack.h"), ChartLayer("charts/series/price/x.h"));
  EXPECT_EQ(-1, ChartLayer("app/charts/stackview.cpp"));
  EXPECT_TRUE(UnderTestCode("charts/series/patterns/bench/harmonics_bench.cpp"));
  EXPECT_FALSE(UnderTestCode("charts/series/patterns/harmonickernel.h"));
}

}  // namespace

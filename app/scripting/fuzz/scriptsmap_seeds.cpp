// Writes the seed inputs of scriptsmap_fuzz: scripts-map files made by the pane itself. Map
// entries as the map dialog declares them, mirrored from the disk by the pane (folders and
// scripts), a folder made by the pane, the sort settings, and entries naming a folder the target
// lays out, one inside it, a missing one and a script file. The target maps the folder "inside"
// (a.pya and sub/b.pys) beside the map file; the seeds name it relatively where they can.
// Usage: scriptsmap_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scripting/scriptsmap.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/testing/fuzzseeds.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

void Quiet(int, const wchar_t*, void*) {}

struct Entry {
  const wchar_t* name;
  std::wstring directory;
};

// A map of the entries, saved as `name` in the work folder; then copied into the seed folder.
bool MakeMap(const fs::path& work, const fs::path& out, const char* name, const std::vector<Entry>& entries,
             bool newFolder, UINT sort) {
  ScriptedAsker asker;  // no question is expected: one fails the program
  const fs::path file = work / name;
  {
    CWSEAdvisorView pane(asker, CTavrinApp::m_workspace);
    try {
      pane.NewMgr(plat::from_utf8(file.string()));
      QevmsgField root(*pane.Store());
      for (const Entry& e : entries) {
        QevmsgField m = root.r_Desc().PushBack(e.name, QevmsgData(e.directory));
        m.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}));
        m.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}));
        m.r_Attr().DeclareItem(L"Description", QevmsgData(std::wstring(L"<Description>")));
        m.r_Attr().DeclareItem(L"MappeDirectory", QevmsgData(e.directory));
        pane.RefreshFolder(m.GetZypos(), true);
        if (newFolder) pane.NewScriptFolder(m.GetZypos(), false);
        std::vector<std::wstring> groups;
        if (sort) pane.Sort4Folder(sort, m.GetZypos(), false, groups);
      }
      if (!pane.Store()->Save()) return false;
      pane.SetDoNotSave();
    } catch (Zypevent* e) {
      std::fprintf(stderr, "%s: %s\n", name, plat::to_utf8(e->Format()).c_str());
      e->Cancel(false);
      return false;
    }
  }
  std::error_code ec;
  return fs::copy_file(file, out / name, fs::copy_options::overwrite_existing, ec);
}

bool WriteSeeds(const fs::path& out) {
  const fuzzseeds::Scratch scratch("scripts-seeds");
  const fs::path& work = scratch.path();
  fs::create_directories(work / "inside" / "sub");
  std::ofstream(work / "inside" / "a.pya") << "a\n";
  std::ofstream(work / "inside" / "sub" / "b.pys") << "b\n";
  Zypevent::SetTextSink(&Quiet);
  bool ok = MakeMap(work, out, "empty.Kelmpsm", {}, false, 0);
  ok &= MakeMap(work, out, "one.Kelmpsm", {{L"Experts", L"inside"}}, false, 0);
  // a folder is made in the mapped directory itself: the entry names it in full
  ok &= MakeMap(work, out, "folder-sorted.Kelmpsm", {{L"Experts", plat::from_utf8((work / "inside").string())}}, true,
                wsadv::ID_SORT_ACCESS);
  ok &= MakeMap(work, out, "several.Kelmpsm",
                {{L"Experts", L"inside"}, {L"Sub", L"inside/sub"}, {L"Missing", L"gone"}, {L"File", L"inside/a.pya"}},
                false, wsadv::ID_SORT_FOLDERS);
  Zypevent::ClearZypevent();
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }

// A scripts map from outside: the fuzz bytes as a map file, opened, rebuilt from the disk, every
// node refreshed as the page-in does, its properties read and each script renamed. Either refused
// with an error event or shown; nothing outside the mapped folder changes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scripting/scriptsmap.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class YesAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Yes; }
};

void Quiet(int, const wchar_t*, void*) {}

// Every file under the folder with its size, in walk order.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out.push_back(it->path().string() + ":" + std::to_string(it->is_regular_file(ec) ? it->file_size(ec) : 0));
  std::sort(out.begin(), out.end());
  return out;
}

void Walk(CWSEAdvisorView& pane, const QevmsgField& node, int depth, std::size_t& budget) {
  if (depth > 6 || budget == 0) return;
  QevmsgField n(node);
  for (std::uint32_t i = 0; i < n.r_Desc().GetCount() && budget; ++i, --budget) {
    QevmsgField c = n.r_Desc().GetAt(i);
    const std::uint64_t pos = c.GetZypos();
    pane.RefreshFolder(pos, true);
    (void)pane.MapProperties(pos);
    (void)pane.FolderProperties(pos);
    (void)pane.ScriptProperties(pos);
    Walk(pane, c, depth + 1, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    auto p = fs::temp_directory_path() / ("scripts79-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p / "inside");
    fs::create_directories(p / "outside");
    std::ofstream(p / "outside" / "keep.pys") << "keep\n";
    Zypevent::SetTextSink(&Quiet);
    return p;
  }();
  // the mapped folder starts each run with the same two scripts
  std::error_code ec;
  fs::remove_all(dir / "inside", ec);
  fs::create_directories(dir / "inside" / "sub");
  std::ofstream(dir / "inside" / "a.pya") << "a\n";
  std::ofstream(dir / "inside" / "sub" / "b.pys") << "b\n";
  const std::vector<std::string> outside = Listing(dir / "outside");
  const fs::path file = dir / "In.Kelmpsm";
  plat::atomic_write(file, data, size);
  {
    YesAsker asker;
    CWSEAdvisorView pane(asker, CTavrinApp::m_workspace);
    try {
      pane.OpenMgr(plat::from_utf8(file.string()));
      std::size_t budget = 2000;
      Walk(pane, QevmsgField(*pane.Store()), 0, budget);
      pane.SetDoNotSave();
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    Zypevent::ClearZypevent();
  }
  if (Listing(dir / "outside") != outside) std::abort();
  return 0;
}

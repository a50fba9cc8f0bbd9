// Workspace items from outside: the fuzz bytes as an items file imported into a workspace, and as
// a clipboard block pasted into a folder. Either refused whole with an error event or merged; the
// workspace stays valid.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/workspace/wschartscore.h"
#include "platform/paths.h"
#include "uihelpers/zypclipboard.h"

namespace {

// Every question answered in turn Yes, No, Cancel (by the input's first byte).
class CyclingAsker : public Asker {
 public:
  unsigned next = 0;
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override {
    static const AskAnswer answers[] = {AskAnswer::Yes, AskAnswer::No, AskAnswer::Cancel};
    return answers[next++ % 3];
  }
};

void Quiet(int, const wchar_t*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("ws45-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    Zypevent::SetTextSink(&Quiet);
    return p;
  }();
  const std::filesystem::path file = dir / "In.Kelmws#Items";
  plat::atomic_write(file, data, size);

  ZypmsgMgr ws(L"$Kelmws");
  QevmsgField root(static_cast<const QevmsgObject&>(ws));
  QevmsgField folder = root.r_Desc().PushBack(L"Target");
  folder.r_Attr().DeclareItem(wsch::kFolder);
  QevmsgField clash = folder.r_Desc().PushBack(L"Alpha");
  clash.r_Attr().DeclareItem(wsch::kCharts);
  CyclingAsker asker;
  asker.next = size ? data[0] : 0;
  ScriptedChooser chooser;
  CWSChartsCore core(asker, chooser);
  core.SetStore(&ws);
  try {
    core.ImportFrom(folder.GetZypos(), file.wstring());
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  Zypevent::ClearZypevent();

  QevmsgField block(L"WSCharts");
  try {
    if (Zypmsg_ClipboardBlock2Tree(data, size, block)) core.Paste(folder.GetZypos(), block);
  } catch (Zypevent* e) {  // a refused paste (a block nesting too deep for the folder)
    e->Cancel(false);
  }
  Zypevent::ClearZypevent();
  if (!ws.AssertValid()) __builtin_trap();
  return 0;
}

// A dataset file from outside: the fuzz bytes as a ".Kelm#Dataset" file imported below a folder of
// a portfolio. Either refused with an error event or imported; the portfolio stays a sound tree
// and nothing but the target folder gains items.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/portfolio/foliopane.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class NoAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
};

void Quiet(int, const wchar_t*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    auto p = fs::temp_directory_path() / ("folio77-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  void* prevUser = nullptr;
  ZypeventTextSink prev = Zypevent::SetTextSink(&Quiet, nullptr, &prevUser);
  const fs::path input = dir / "in.Kelm#Dataset";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::remove(dir / "target.Kelmpfo");
  NoAsker asker;
  {
    CWSFolioView pane(asker, CTavrinApp::m_workspace);
    pane.NewMgr(plat::from_utf8((dir / "target.Kelmpfo").string()));
    QevmsgField root(*pane.Store());
    QevmsgField into = root.r_Desc().PushBack(L"Into");
    into.r_Attr().DeclareItem(L"$Folder");
    QevmsgField other = root.r_Desc().PushBack(L"Other");
    other.r_Attr().DeclareItem(L"$Folder");
    const std::uint32_t before = into.r_Desc().GetCount();
    std::size_t taken = 0;
    try {
      taken = pane.ImportFile(into.GetZypos(), plat::from_utf8(input.string())).size();
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    if (into.r_Desc().GetCount() != before + taken) std::abort();
    if (other.r_Desc().GetCount() != 0 || root.r_Desc().GetCount() != 2) std::abort();
    if (!root.AssertValid()) std::abort();
    pane.SetDoNotSave();
  }
  Zypevent::ClearZypevent();
  Zypevent::SetTextSink(prev, prevUser);
  return 0;
}

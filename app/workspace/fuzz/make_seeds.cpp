// Writes the seeds of the workspace items fuzz target into the folder given: export files of a
// folder, a clashing chart and a scanner with a script path, and a clipboard block.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/workspace/wschartscore.h"
#include "uihelpers/zypclipboard.h"

namespace fs = std::filesystem;

namespace {
QevmsgField Add(QevmsgField parent, const wchar_t* name, const wchar_t* marker) {
  QevmsgField n = parent.r_Desc().PushBack(name);
  if (marker) n.r_Attr().DeclareItem(marker);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  ZypmsgMgr ws(L"$Kelmws");
  QevmsgField root(static_cast<const QevmsgObject&>(ws));
  QevmsgField folder = Add(root, L"Target", wsch::kFolder);
  QevmsgField alpha = Add(folder, L"Alpha", wsch::kCharts);
  alpha.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".QVStore.ASX.BHP"));
  alpha.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv")).r_Attr().DeclareItem(L"EA1", QevmsgData(L"/tmp/a.pya"));
  Add(Add(folder, L"Inner", wsch::kFolder), L"Summer", wsch::kSeasonal);
  QevmsgField scan = Add(folder, L"Scan", wsch::kEAscan);
  scan.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(L"/tmp/s.pys"));
  Add(folder, L"PF", wsch::kPFigure);
  ScriptedAsker asker;
  ScriptedChooser chooser;
  CWSChartsCore core(asker, chooser);
  core.SetStore(&ws);
  int n = 0;
  for (const QevmsgField& item : {folder, alpha, scan}) {
    const fs::path file = dir / ("seed" + std::to_string(n++));
    core.ExportTo(item.GetZypos(), file.wstring());
  }
  const std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(core.CopyBlock(folder.GetZypos()));
  std::ofstream(dir / ("seed" + std::to_string(n++)), std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  return 0;
}

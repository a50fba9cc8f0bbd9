// The seeds of the workspace items fuzz target: export files of a folder, a chart carrying an
// advisor script and a scanner with a script path, and the clipboard block of the folder.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/workspace/wschartscore.h"
#include "uihelpers/zypclipboard.h"

namespace itemsfuzz {

// Exports three items to files, reads the bytes back and adds the clipboard block last, giving
// four seeds. The fuzz target feeds one input to both import and paste, so both formats are
// wanted.
inline std::vector<std::string> Seeds() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ws45-seeds-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Fields refer to nodes of the tree, so passing the parent by value still adds to ws.
  auto add = [](QevmsgField parent, const wchar_t* name, const wchar_t* marker) {
    QevmsgField n = parent.r_Desc().PushBack(name);
    if (marker) n.r_Attr().DeclareItem(marker);
    return n;
  };
  ZypmsgMgr ws(L"$Kelmws");
  QevmsgField root(static_cast<const QevmsgObject&>(ws));
  QevmsgField folder = add(root, L"Target", wsch::kFolder);
  QevmsgField alpha = add(folder, L"Alpha", wsch::kCharts);
  alpha.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".QVStore.ASX.BHP"));
  // The script path sits on the chart's stack, one level below the chart, while the scanner
  // carries its own as a direct attribute.
  alpha.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv")).r_Attr().DeclareItem(L"EA1", QevmsgData(L"/tmp/a.pya"));
  add(add(folder, L"Inner", wsch::kFolder), L"Summer", wsch::kSeasonal);
  QevmsgField scan = add(folder, L"Scan", wsch::kEAscan);
  scan.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(L"/tmp/s.pys"));
  add(folder, L"PF", wsch::kPFigure);
  ScriptedAsker asker;
  ScriptedChooser chooser;
  CWSChartsCore core(asker, chooser);
  core.SetStore(&ws);
  std::vector<std::string> seeds;
  int n = 0;
  // The folder's export already contains the other two; exporting them alone gives small files
  // with a single item at the top.
  for (const QevmsgField& item : {folder, alpha, scan}) {
    const fs::path file = dir / ("seed" + std::to_string(n++));
    core.ExportTo(item.GetZypos(), file.wstring());
    // Binary mode keeps the bytes exact, and the stream closes at the end of each pass, before the
    // folder is removed.
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(core.CopyBlock(folder.GetZypos()));
  seeds.emplace_back(block.begin(), block.end());
  std::error_code ec;
  // A failed removal is ignored, since the seeds are already in memory.
  fs::remove_all(dir, ec);
  return seeds;
}

}  // namespace itemsfuzz

// Writes the seed inputs of one app_datastore_<kind>_fuzz target (FUZZ_KIND as in
// exchange_fuzz.cpp): the trees the store pane's own exporters write from a generated store, as
// the target reads them (a flags byte, then the tree's clipboard block). Market files and data-set
// files of a market with nested folders, the single-item files of the markups folder's index,
// event, time and shade sets, the clipboard trees of a set, a folder and a market, and for the
// merge the market and data-set files it takes as its source.
// Usage: app_datastore_<kind>_fuzz_seeds <folder>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/datastore/exchange.h"
#include "app/datastore/generator.h"
#include "app/datastore/storepane.h"
#include "app/shell/tavrinapp.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"
#include "uihelpers/zypclipboard.h"

#ifndef FUZZ_KIND
#define FUZZ_KIND 0
#endif

namespace fs = std::filesystem;

namespace {

bool WriteTree(const fs::path& to, const QevmsgField& tree) {
  std::vector<std::uint8_t> input{0};  // flags: the tree as it is, root and all
  const std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(tree);
  if (block.empty()) return false;
  input.insert(input.end(), block.begin(), block.end());
  return plat::atomic_write(to, input.data(), input.size());
}

// The nearest node above (or at) pos that carries the marker.
QevmsgField Up(ZypmsgMgr& store, std::uint64_t pos, const wchar_t* marker) {
  QevmsgField n;
  n.Connectx(&store, pos);
  while (n.IsField() && !n.r_Attr().Exists(marker)) n.Seat(n.GetParent());
  return n;
}

bool WriteSeeds(const fs::path& out) {
  const fuzzseeds::Scratch scratch("qvs-seeds");
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "files");
  std::unique_ptr<ZypmsgMgr> workspace(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
  CTavrinApp::m_workspace.store = workspace.get();
  ScriptedAsker asker;  // no question is expected: one fails the program
  bool ok = true;
  {
    QVStoreCore core(asker, CTavrinApp::m_workspace);
    core.NewQVStoreMgr(dir / "S.Kelmqvs");
    qvs::GeneratorOptions options;
    options.countries = 1;
    options.sets = 6;
    options.months = 2;
    options.years = 0;
    const qvs::GeneratedStore made = qvs::GenerateQVStore(core, options);
    ZypmsgMgr& store = *core.Store();
    qvsview::QVStorePane pane(core, asker);
    std::wstring next;
    pane.hooks.chooseFile = [&](const qvsview::FileAsk&) { return next; };
    auto item = [](const QevmsgObject& n) { return QVStoreItem{n.GetZypos(), false}; };
    // an exporter's file, opened as the importers open it, its root tree as the seed
    auto exported = [&](const char* name, const std::function<bool()>& run, qvs::Incoming kind) {
      const fs::path file = dir / "files" / name;
      next = file.wstring();
      try {
        if (!run()) return false;
        std::unique_ptr<ZypmsgMgr> in = qvs::OpenExchangeFile(file, kind, L"seeds");
        return WriteTree(out / name, QevmsgField(*in));
      } catch (Zypevent* e) {
        e->Cancel(false);
        return false;
      }
    };
    const QevmsgField set = Up(store, made.sets.front(), L"$DataSet");
    const QevmsgField folder = set.GetParent();
    const QevmsgField market = Up(store, made.sets.front(), L"$Market");
    const bool marketFiles = FUZZ_KIND == 0 || FUZZ_KIND == 4, setFiles = FUZZ_KIND == 1 || FUZZ_KIND == 4;
    if (marketFiles) ok &= exported("market", [&] { return pane.MarketExport(item(market)); }, qvs::Incoming::MarketFile);
    if (setFiles) {
      ok &= exported("market-sets", [&] { return pane.OHLCvsExport(item(market)); }, qvs::Incoming::OHLCvsFile);
      ok &= exported("folder-sets", [&] { return pane.OHLCvsExport(item(folder)); }, qvs::Incoming::OHLCvsFile);
    }
    if (FUZZ_KIND == 2) {
      int n = 0;
      for (std::uint64_t pos : made.others) {
        QevmsgField other;
        other.Connectx(&store, pos);
        const bool shades = other.r_Attr().Exists(L"$ShadeSet");
        const std::string name = "item" + std::to_string(n++);
        ok &= exported(name.c_str(), [&] { return pane.ItemExport(item(other), shades); }, qvs::Incoming::DatasetFile);
      }
      ok &= exported("dataset", [&] { return pane.ItemExport(item(set), false); }, qvs::Incoming::DatasetFile);
    }
    if (FUZZ_KIND == 3) {
      const struct {
        const char* name;
        QevmsgField from;
      } copies[] = {{"copy-set", set}, {"copy-folder", folder}, {"copy-market", market}};
      for (const auto& c : copies) {
        const QevmsgField clip = pane.Copy(item(c.from));
        ok &= clip.IsField() && WriteTree(out / c.name, clip);
      }
    }
    core.CloseStore(false);
  }
  CTavrinApp::m_workspace.store = nullptr;
  workspace.reset();
  Zypevent::ClearZypevent();
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }

// For the chart benchmarks: a workspace and a generated store of 30-year daily data sets (one
// unless told) in a temporary folder, removed again at the end.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/shell/tavrinapp.h"

struct ThirtyYearStore {
  struct Quiet : Asker {
    AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
  };
  // withSplits: a split and the flushed (paged-out) form, as a stored set usually is; otherSets:
  // the store's other kinds of set (shade sets among them) as well.
  ThirtyYearStore(const char* name, bool withSplits, int sets = 1, bool otherSets = false) {
    dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    workspace.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_workspace.store = workspace.get();
    pane->NewQVStoreMgr(dir / "P.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;
    o.countries = 1;
    o.marketsPerCountry = 1;
    o.sets = sets;
    o.years = 30;
    o.splitShare = withSplits ? 1 : 0;
    o.flushedShare = withSplits ? 1 : 0;
    o.otherSets = otherSets;
    gen = qvs::GenerateQVStore(*pane, o);
  }
  ~ThirtyYearStore() {
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    std::filesystem::remove_all(dir);
  }
  std::wstring SetPath(int i = 0) const { return pane->Store()->Zypos2Path(gen.sets[i]); }

  Quiet quiet;
  std::filesystem::path dir;
  std::unique_ptr<ZypmsgMgr> workspace;
  std::unique_ptr<QVStoreCore> pane = std::make_unique<QVStoreCore>(quiet, CTavrinApp::m_workspace);
  qvs::GeneratedStore gen;
};

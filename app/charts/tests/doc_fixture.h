// A workspace with chart items over a generated data store, a recording shell and a pane model
// that counts page-ins.
#pragma once
#include <gtest/gtest.h>

#include "app/charts/chartsshell.h"
#include "app/charts/wschartsdoc.h"
#include "app/datastore/generator.h"
#include "app/datastore/tests/fixture.h"
#include "charts/controls/graphlegend.h"
#include "charts/model/ohlcvsdset.h"

namespace chartstest {

// Counts calls to PageDatasetIn before forwarding them, so a test can tell an answer kept in
// memory from a fresh read. A read that fails is counted too.
class CountingCore : public QVStoreCore {
 public:
  using QVStoreCore::QVStoreCore;
  int PageDatasetIn(std::uint64_t pos) override {
    ++pageIns;
    return QVStoreCore::PageDatasetIn(pos);
  }
  int pageIns = 0;
};

class RecordingShell : public ChartsShell {
 public:
  // Null until a test sets main, so code asking for the main target has to cope with none.
  ZypeerTarget* MainTarget() override { return main; }
  TabKind ActiveChartTabKind() const override { return tabKind; }
  ZypeerTarget* main = nullptr;
  TabKind tabKind = TabKind::None;
};

class DocTest : public qvstest::StoreTest {
 protected:
  // The base set-up runs first because the core is built on the workspace it provides.
  void SetUp() override {
    qvstest::StoreTest::SetUp();
    SetChartsShell(&shell);
    core = std::make_unique<CountingCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Prices.Kelmqvs");
    qvs::GeneratorOptions o;
    o.folderDepth = 0;  // folder names carry dots, which store paths cannot
    o.sets = 6;
    o.years = 2;
    o.splitShare = 1.0;
    o.flushedShare = 1.0;
    o.otherSets = false;
    generated = qvs::GenerateQVStore(*core, o);
    store = core->Store();
    ASSERT_NE(nullptr, store);
    // Generating may page sets in as well; zeroing here makes the count cover only what the test
    // itself causes.
    core->pageIns = 0;
  }
  // The shell is a member of this fixture, so the registered pointer is withdrawn before it dies.
  // The core goes before the base tear-down; the raw store pointer came from it and must not be
  // used afterwards.
  void TearDown() override {
    SetChartsShell(nullptr);
    core.reset();
    qvstest::StoreTest::TearDown();
  }
  std::wstring PathOf(std::uint64_t pos) { return store->Zypos2Path(pos); }
  // A chart item in the workspace root.
  QevmsgField Item(const wchar_t* name, const std::wstring& dsetPath) {
    QevmsgField root(*workspace);
    QevmsgField item = root.r_Desc().PushBack(name);
    item.r_Attr().DeclareItem(L"$Charts");
    // An empty path leaves the attribute out altogether instead of storing an empty one.
    if (!dsetPath.empty()) item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(dsetPath));
    return item;
  }
  // Opens by "number|position", with the item's position in decimal. The 7 is arbitrary, as
  // OpenPathsAndTitle shows. A failed open is reported but the document is still returned.
  std::unique_ptr<CWSChartsDoc> Open(const QevmsgField& item) {
    auto doc = std::make_unique<CWSChartsDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);
    EXPECT_TRUE(doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str()));
    return doc;
  }

  RecordingShell shell;
  std::unique_ptr<CountingCore> core;
  qvs::GeneratedStore generated;
  ZypmsgMgr* store = nullptr;
};

}  // namespace chartstest

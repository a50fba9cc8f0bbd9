// Workspace items leaving and entering: export files, imports with their questions, the clipboard
// block, items that carry script paths arriving unconfirmed, and items that would nest deeper than
// a workspace may.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/workspace/tests/wsfixture.h"
#include "halvex/nesting.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/handmade.h"
#include "platform/paths.h"
#include "uihelpers/zypclipboard.h"

using namespace wstest;
using namespace wsch;

namespace {

class Exchange : public WsTest {
 protected:
  // Portfolio/{Banks/{CBA, NAB(P&F)}, Miners(scan), Summer(seasonal)}
  QevmsgField MakeFolder() {
    QevmsgField top = Add(Root(), L"Portfolio", {kFolder});
    top.r_Attr().DeclareItem(L"Description", QevmsgData(L"mine"));
    QevmsgField banks = Add(top, L"Banks", {kFolder});
    QevmsgField cba = Add(banks, L"CBA", {kCharts});
    cba.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L".QVStore.ASX.CBA"));
    cba.r_Desc().PushBack(L"OHLCv", QevmsgData(L"OHLCv")).r_Desc().PushBack(L"Pane", QevmsgData(7u));
    Add(banks, L"NAB", {kPFigure});
    Add(top, L"Miners", {kEAscan});
    Add(top, L"Summer", {kSeasonal});
    return top;
  }
  std::wstring Path(const char* name) { return W(dir / name); }
};

TEST_F(Exchange, ExportedFolderImportsIntoAnEmptyFolderAsTheSameSubtree) {
  QevmsgField top = MakeFolder();
  core->ExportTo(top.GetZypos(), Path("Portfolio.Kelmws#Items"));
  EXPECT_TRUE(events.Has(L"Exported Workspace Chart folder - "));
  EXPECT_TRUE(events.Has(L"File=" + Path("Portfolio.Kelmws#Items")));

  QevmsgField target = Add(Root(), L"Target", {kFolder});
  core->ImportFrom(target.GetZypos(), Path("Portfolio.Kelmws#Items"));
  ASSERT_EQ(1u, target.r_Desc().GetCount());
  EXPECT_EQ(top.ToText(), target.r_Desc().GetAt(0).ToText());  // seasonal item inside included
  EXPECT_GT(Qevmsg_GetTStamp(target), 0.0);
  ASSERT_FALSE(sorts.empty());
  EXPECT_EQ(target.GetZypos(), sorts.back().pos);
  EXPECT_TRUE(asker.Asked().empty());

  // the file's own layout: root "Kelmws" with the wide text "Charts" and one child
  std::unique_ptr<ZypmsgMgr> file(ZypmsgMgr::Factory(Path("Portfolio.Kelmws#Items").c_str(), 0));
  ASSERT_TRUE(file);
  EXPECT_STREQ(L"Kelmws", file->c_name());
  EXPECT_EQ(hvx::kWText2, file->c_data().c_type());
  EXPECT_STREQ(L"Charts", file->c_data().c_wstr());
  EXPECT_EQ(1u, file->r_Desc().GetCount());
}

// An import file with one damaged section imports nothing: not into the chart it would replace
// after "update? Yes" (no question is even asked), not as new items; the message names the file
// and the item whose contents cannot be read, and the workspace stays as it was.
TEST_F(Exchange, AnImportFileWithADamagedSectionImportsNothingAndNamesIt) {
  QevmsgField top = MakeFolder();
  // CBA's bars in a section of their own, as a chart's stack lies in a workspace file
  QevmsgField bars = top.SelectItem(L"Banks").SelectItem(L"CBA").SelectItem(L"OHLCv");
  bars.r_Desc().SetPermissions(4, 0);
  for (int i = 0; i < 50; ++i) bars.r_Desc().PushBack((L"Bar" + std::to_wstring(i)).c_str(), QevmsgData(i));
  const std::uint32_t barCount = bars.r_Desc().GetCount();
  core->ExportTo(top.GetZypos(), Path("P.Kelmws#Items"));
  ASSERT_TRUE(hvxtest::DamageSection(dir / "P.Kelmws#Items"));
  const struct Row {
    const char* into;
    std::function<QevmsgField()> target;
  } rows[] = {
      {"the workspace holding the same items", [&] { return Root(); }},
      {"an empty folder", [&] { return Add(Root(), L"Empty", {kFolder}); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.into);
    QevmsgField target = row.target();
    const std::wstring was = Root().ToText();
    const std::size_t asked = asker.Asked().size();
    std::wstring text;
    try {
      core->ImportFrom(target.GetZypos(), Path("P.Kelmws#Items"));
    } catch (Zypevent* e) {
      text = e->Format();
      e->Cancel(false);
    }
    EXPECT_NE(text.find(L"Nothing was imported: part of the file is damaged"), std::wstring::npos) << plat::to_utf8(text);
    EXPECT_NE(text.find(L"The contents of .Kelmws.Portfolio.Banks.CBA.OHLCv cannot be read"), std::wstring::npos)
        << plat::to_utf8(text);
    EXPECT_NE(text.find(Path("P.Kelmws#Items")), std::wstring::npos);
    EXPECT_EQ(asked, asker.Asked().size()) << "asked about an item of a damaged file";
    EXPECT_EQ(was, Root().ToText());
    EXPECT_EQ(barCount, bars.r_Desc().GetCount());
  }
}

TEST_F(Exchange, ClashesAskYesNoCancelAndCancelEndsWithoutTimeStamp) {
  QevmsgField top = MakeFolder();
  core->ExportTo(top.GetZypos(), Path("P.Kelmws#Items"));
  // the workspace already holds a changed copy
  top.r_Attr().DeclareItem(L"Description", QevmsgData(L"changed"), 1);
  QevmsgField cba = top.SelectItem(L"Banks").SelectItem(L"CBA");
  cba.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(L"changed"), 1);
  top.SelectItem(L"Banks").r_Desc().Delete(L"NAB");

  // folder No: its children still merge one by one (Banks: No; CBA: Yes; NAB new; Miners: No)
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::Yes);
  asker.Push(AskAnswer::No);
  core->ImportFrom(Root().GetZypos(), Path("P.Kelmws#Items"));
  ASSERT_EQ(4u, asker.Asked().size());
  EXPECT_EQ(L"Portfolio", asker.Asked()[0].caption);
  EXPECT_EQ(L"Workspace folder already exists\nDo you wish to update attributes?", asker.Asked()[0].text);
  EXPECT_EQ(L"CBA", asker.Asked()[2].caption);
  EXPECT_EQ(L"Workspace item already exists\nDo you wish to update?", asker.Asked()[2].text);
  EXPECT_EQ(AskButtons::YesNoCancel, asker.Asked()[2].buttons);
  EXPECT_STREQ(L"changed", top.r_Attr().SelectItem(L"Description").c_wstr());  // No kept the attributes
  EXPECT_STREQ(L".QVStore.ASX.CBA", cba.r_Attr().SelectItem(L"DataSetPath").c_wstr());  // Yes replaced
  EXPECT_TRUE(cba.IsField());  // replaced in place
  EXPECT_TRUE(top.SelectItem(L"Banks").Exists(L"NAB"));
  EXPECT_EQ(1u, top.r_Desc().Find(L"Summer") >= 0 ? 1u : 0u);  // a seasonal child of a merged folder is skipped, kept

  // Yes on the folder takes the file's attributes
  asker.Push(AskAnswer::Yes);
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::No);
  asker.Push(AskAnswer::No);
  core->ImportFrom(Root().GetZypos(), Path("P.Kelmws#Items"));
  EXPECT_STREQ(L"mine", top.r_Attr().SelectItem(L"Description").c_wstr());

  // Cancel ends the import: reported, no time stamp on the target, no re-sort
  QevmsgField target = Add(Root(), L"Target", {kFolder});
  Add(target, L"Portfolio", {kFolder});
  asker.Push(AskAnswer::Cancel);
  const std::size_t sortCount = sorts.size();
  EXPECT_THROW(
      {
        try {
          core->ImportFrom(target.GetZypos(), Path("P.Kelmws#Items"));
        } catch (Zypevent* e) {
          EXPECT_EQ(L"CWSChartsView_ImportFolder", e->GetModule());
          EXPECT_EQ(L"Workspace folder import sequence abandoned", e->GetMessage(0));
          EXPECT_EQ(L"Portfolio", e->GetMessage(1));
          e->Cancel(false);
          throw;
        }
      },
      Zypevent*);
  EXPECT_EQ(0.0, Qevmsg_GetTStamp(target));
  EXPECT_EQ(sortCount, sorts.size());
}

TEST_F(Exchange, RootNameAndValueDecideWhetherAFileIsTaken) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* error;  // null: accepted
  } cases[] = {{L"Kelmws", L"charts", nullptr},
               {L"KELMWS", L"CHARTS", nullptr},
               {L"$Kelmws", L"Charts", L"Import file not Kelmws compatible"},
               {L"Kelmws", L"Chart", L"Import file not .Kelmws#Items compatible chunk"}};
  int i = 0;
  for (const Case& c : cases) {
    const std::wstring path = Path(("f" + std::to_string(i++) + ".Kelmws#Items").c_str());
    {
      std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(path.c_str(), 2, 2024, 0));
      ASSERT_TRUE(f);
      f->c_name(c.name, 0);
      f->SetData(QevmsgData(c.value));
      Add(QevmsgField(static_cast<const QevmsgObject&>(*f)), (L"C" + std::to_wstring(i)).c_str(), {kCharts});
      ASSERT_TRUE(f->Save());
    }
    QevmsgField target = Add(Root(), (L"T" + std::to_wstring(i)).c_str(), {kFolder});
    std::wstring error;
    try {
      core->ImportFrom(target.GetZypos(), path);
    } catch (Zypevent* e) {
      error = e->GetMessage(0);
      EXPECT_EQ(L"CWSChartsView::OnItemImport", e->GetModule());
      e->Cancel(false);
    }
    EXPECT_EQ(c.error ? c.error : L"", error);
    EXPECT_EQ(c.error ? 0u : 1u, target.r_Desc().GetCount());
  }
  // not a tree file at all
  { std::ofstream(dir / "junk.Kelmws#Items") << "not a store"; }
  EXPECT_THROW(
      {
        try {
          core->ImportFrom(Root().GetZypos(), Path("junk.Kelmws#Items"));
        } catch (Zypevent* e) {
          e->Cancel(false);
          throw;
        }
      },
      Zypevent*);
}

TEST_F(Exchange, ASingleSeasonalItemImportsNothingButStampsAndResorts) {
  QevmsgField season = Add(Root(), L"Summer", {kSeasonal});
  core->ExportTo(season.GetZypos(), Path("S.Kelmws#Items"));
  EXPECT_TRUE(events.Has(L"Exported Workspace Chart - .$Kelmws.Summer"));
  QevmsgField target = Add(Root(), L"Target", {kFolder});
  core->ImportFrom(target.GetZypos(), Path("S.Kelmws#Items"));
  EXPECT_EQ(0u, target.r_Desc().GetCount());
  EXPECT_GT(Qevmsg_GetTStamp(target), 0.0);
  ASSERT_FALSE(sorts.empty());
  EXPECT_EQ(target.GetZypos(), sorts.back().pos);
}

TEST_F(Exchange, AFailingSaveReportsAndLeavesNoFileAndKeepsAnOldOne) {
  QevmsgField top = MakeFolder();
  { std::ofstream(dir / "Old.Kelmws#Items") << "earlier export"; }
  // writes of an empty store go through; the items' bytes fail
  plat::set_write_hook([](int fd, const void* data, std::size_t size) -> long {
    if (size < 512) return ::write(fd, data, size);
    errno = ENOSPC;
    return -1;
  });
  std::vector<std::wstring> modules, firsts;
  for (const char* name : {"Full.Kelmws#Items", "Old.Kelmws#Items"}) {
    try {
      core->ExportTo(top.GetZypos(), Path(name));
    } catch (Zypevent* e) {
      modules.push_back(e->GetModule());
      firsts.push_back(e->GetMessage(0));
      e->Cancel(false);
    }
  }
  plat::set_write_hook(nullptr);
  EXPECT_EQ((std::vector<std::wstring>{L"CWSChartsView::OnItemExport", L"CWSChartsView::OnItemExport"}), modules);
  EXPECT_EQ((std::vector<std::wstring>{L"Export file not written", L"Export file not written"}), firsts);
  EXPECT_FALSE(events.Has(L"Exported Workspace"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"Investing.Kelmws", "Old.Kelmws#Items"}), left);
  std::ifstream old(dir / "Old.Kelmws#Items");
  std::string text;
  std::getline(old, text);
  EXPECT_EQ("earlier export", text);
}

TEST_F(Exchange, PasteNamesCopiesAndTakesOnlyKnownKinds) {
  QevmsgField folder = Add(Root(), L"F", {kFolder});
  QevmsgField alpha = Add(folder, L"Alpha", {kCharts});
  QevmsgField block = core->CopyBlock(alpha.GetZypos());
  ASSERT_TRUE(block.IsField());
  EXPECT_STREQ(L"WSCharts", block.c_name());
  // through the clipboard's byte block, as a paste reads it
  std::vector<std::uint8_t> bytes = Zypmsg_Tree2ClipboardBlock(block);
  QevmsgField read(L"X");
  ASSERT_TRUE(Zypmsg_ClipboardBlock2Tree(bytes.data(), bytes.size(), read));
  EXPECT_EQ(1, core->Paste(folder.GetZypos(), read));
  EXPECT_EQ(1, core->Paste(folder.GetZypos(), read));
  EXPECT_TRUE(folder.Exists(L"Alpha - Copy"));
  EXPECT_TRUE(folder.Exists(L"Alpha - Copy(1)"));
  EXPECT_EQ(0.0, Qevmsg_GetTStamp(folder));  // no time stamp, no sort
  EXPECT_TRUE(sorts.empty());
  // under a chart item too; never on the root; seasonal and unmarked children are skipped
  EXPECT_EQ(1, core->Paste(alpha.GetZypos(), read));
  EXPECT_TRUE(alpha.Exists(L"Alpha"));
  EXPECT_EQ(0, core->Paste(Root().GetZypos(), read));
  QevmsgField mixed(L"Anything");
  Add(mixed, L"S", {kSeasonal});
  Add(mixed, L"N", {});
  Add(mixed, L"G", {kFolder});
  EXPECT_EQ(1, core->Paste(folder.GetZypos(), mixed));
  EXPECT_FALSE(core->CopyBlock(Root().GetZypos()).IsField());
}

// A folder holding four levels below it, pasted or imported into a folder so deep that its
// deepest items would pass the limit: refused whole with a message, before anything goes in; one
// level higher up it goes in whole. Files and clipboard blocks nesting 50,000 levels are refused.
TEST_F(Exchange, PastesAndImportsThatWouldNestTooDeepAreRefusedWhole) {
  QevmsgField top = MakeFolder();  // CBA's "Pane" lies four levels below it
  ASSERT_EQ(4, Qevmsg_GetHeight(top));
  core->ExportTo(top.GetZypos(), Path("P.Kelmws#Items"));
  const std::vector<std::uint8_t> bytes = Zypmsg_Tree2ClipboardBlock(core->CopyBlock(top.GetZypos()));
  QevmsgField block(L"X");
  ASSERT_TRUE(Zypmsg_ClipboardBlock2Tree(bytes.data(), bytes.size(), block));
  // folders down to where a copy of top reaches exactly the limit, and one below that
  QevmsgField parent = Root();
  while (Qevmsg_GetDepth(parent) < kZypmsgMaxDepth - 6) parent.Seat(Add(parent, L"Deep", {kFolder}));
  QevmsgField pasteHere = Add(parent, L"PasteHere", {kFolder}), importHere = Add(parent, L"ImportHere", {kFolder});
  QevmsgField tooDeep = Add(pasteHere, L"Deeper", {kFolder});
  const struct Case {
    const char* what;
    const wchar_t* module;
    std::function<void(const QevmsgField& target)> run;
  } cases[] = {
      {"paste", L"CWSChartsView::OnEditPaste", [&](const QevmsgField& t) { core->Paste(t.GetZypos(), block); }},
      {"import", L"CWSChartsView::OnItemImport", [&](const QevmsgField& t) { core->ImportFrom(t.GetZypos(), Path("P.Kelmws#Items")); }},
  };
  for (const Case& c : cases) {
    store->SetModified(false);
    const std::uint64_t nodes = store->GetNodeCount();
    try {
      c.run(tooDeep);
      ADD_FAILURE() << c.what << " went in";
    } catch (Zypevent* e) {
      EXPECT_EQ(c.module, e->GetModule()) << c.what;
      EXPECT_NE(std::wstring::npos, e->Format().find(L"Cannot put \"Portfolio\" in \"Deeper\": \"Deeper\" lies 1020 levels deep"))
          << plat::to_utf8(e->Format());
      EXPECT_NE(std::wstring::npos, e->Format().find(L"Nothing was added")) << plat::to_utf8(e->Format());
      e->Cancel(false);
    }
    EXPECT_EQ(0u, tooDeep.r_Desc().GetCount()) << c.what;
    EXPECT_EQ(nodes, store->GetNodeCount()) << c.what;
    EXPECT_FALSE(store->IsModified()) << c.what;
    Zypevent::ClearZypevent();
  }
  tooDeep.Drop();
  EXPECT_EQ(1, core->Paste(pasteHere.GetZypos(), block));
  core->ImportFrom(importHere.GetZypos(), Path("P.Kelmws#Items"));
  for (const QevmsgField& here : {pasteHere, importHere}) {
    ASSERT_EQ(1u, here.r_Desc().GetCount());
    EXPECT_EQ(top.ToText(), here.r_Desc().GetAt(0).ToText());
    EXPECT_EQ(kZypmsgMaxDepth, Qevmsg_GetDepth(here) + 1 + Qevmsg_GetHeight(here.r_Desc().GetAt(0)));
  }
  EXPECT_TRUE(store->Save());
  EXPECT_TRUE(ZypmsgMgr_IsValid(W(dir / "Investing.Kelmws").c_str()));

  // from outside, nesting 50,000 levels: a clipboard block and an exchange file
  const std::string image = hvxtest::ChainImage(50000);
  QevmsgField none(L"None");
  EXPECT_FALSE(Zypmsg_ClipboardBlock2Tree(image.data(), image.size(), none));
  const Zypevent* why = Zypevent::PeekZypevent();
  ASSERT_NE(nullptr, why);
  EXPECT_NE(std::wstring::npos, why->Format().find(L"nesting deeper than the 1024 levels allowed"));
  Zypevent::ClearZypevent();
  std::ofstream(dir / "deep.Kelmws#Items", std::ios::binary)
      << hvxtest::StoreFile({{1, 0, 0, hvxtest::ChainRecords(true, 1, 50000)}}, 60000);
  try {
    core->ImportFrom(Root().GetZypos(), Path("deep.Kelmws#Items"));
    ADD_FAILURE() << "a file nesting 50,000 levels was taken";
  } catch (Zypevent* e) {
    EXPECT_NE(std::wstring::npos, e->Format().find(L"nesting deeper than the 1024 levels allowed"))
        << plat::to_utf8(e->Format());
    e->Cancel(false);
  }
}

TEST_F(Exchange, ItemsWithScriptPathsArriveUnconfirmedUntilTheUserTrustsThem) {
  QevmsgField folder = Add(Root(), L"F", {kFolder});
  QevmsgField chart = Add(folder, L"Adv", {kCharts});
  chart.r_Desc().PushBack(L"OHLCv").r_Attr().DeclareItem(L"EA1", QevmsgData(L"/home/me/adv.pya"));
  QevmsgField scan = Add(folder, L"Scan", {kEAscan});
  scan.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(L"/home/me/scan.pys"));
  Add(folder, L"Plain", {kCharts});
  core->ExportTo(folder.GetZypos(), Path("F.Kelmws#Items"));

  QevmsgField target = Add(Root(), L"T", {kFolder});
  core->ImportFrom(target.GetZypos(), Path("F.Kelmws#Items"));
  QevmsgField in = target.SelectItem(L"F");
  ASSERT_TRUE(HasMarker(in.SelectItem(L"Adv"), kUnconfirmed));
  EXPECT_TRUE(HasMarker(in.SelectItem(L"Scan"), kUnconfirmed));
  EXPECT_FALSE(HasMarker(in.SelectItem(L"Plain"), kUnconfirmed));
  EXPECT_FALSE(HasMarker(in, kUnconfirmed));
  EXPECT_FALSE(HasMarker(chart, kUnconfirmed));  // the workspace's own items stay trusted

  // pasted ones too
  ASSERT_EQ(1, core->Paste(folder.GetZypos(), core->CopyBlock(chart.GetZypos())));
  EXPECT_TRUE(HasMarker(folder.SelectItem(L"Adv - Copy"), kUnconfirmed));

  // the first run asks with the full path; No keeps the mark, Yes removes it
  QevmsgField adv = in.SelectItem(L"Adv");
  asker.Push(AskAnswer::No);
  EXPECT_FALSE(ConfirmItemScript(adv, L"/home/me/adv.pya", asker));
  EXPECT_TRUE(HasMarker(adv, kUnconfirmed));
  asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(ConfirmItemScript(adv, L"/home/me/adv.pya", asker));
  EXPECT_FALSE(HasMarker(adv, kUnconfirmed));
  EXPECT_NE(std::wstring::npos, asker.Asked().back().text.find(L"/home/me/adv.pya"));
  EXPECT_TRUE(ConfirmItemScript(adv, L"/home/me/adv.pya", asker));  // no second question
  EXPECT_EQ(2u, asker.Asked().size());
}

TEST_F(Exchange, ExportAndImportAskForTheirFiles) {
  QevmsgField chart = Add(Root(), L"Alpha", {kCharts});
  chooser.PushCancel();
  EXPECT_FALSE(core->Export(chart.GetZypos()));
  ASSERT_EQ(1u, chooser.Shown().size());
  EXPECT_TRUE(chooser.Shown()[0].save);
  EXPECT_TRUE(chooser.Shown()[0].overwritePrompt);
  EXPECT_EQ(L"Export Workspace Chart & Scan Items - Alpha", chooser.Shown()[0].title);
  EXPECT_EQ(L"Kelmws#Items", chooser.Shown()[0].defaultExt);
  chooser.Push(Path("A.Kelmws#Items"));
  EXPECT_TRUE(core->Export(chart.GetZypos()));
  EXPECT_TRUE(fs::exists(dir / "A.Kelmws#Items"));
  EXPECT_FALSE(core->Export(Root().GetZypos()));  // the root is not exported
  chooser.Push(Path("A.Kelmws#Items"));
  asker.Push(AskAnswer::Yes);
  EXPECT_TRUE(core->Import(Root().GetZypos()));
  EXPECT_EQ(L"Workspace Item(s) Import", chooser.Shown().back().title);
  EXPECT_FALSE(core->Import(chart.GetZypos()));  // only into the root or a folder
}

}  // namespace

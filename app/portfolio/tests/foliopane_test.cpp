// The portfolio and model panes without windows: what each item enables, the sort flags, the
// attachment refusals, paste and import names, renames, the property lists, the dialogs each
// command opens, removals that never leave a booking naming a removed contract, and folders,
// pastes and imports that would nest deeper than a portfolio may.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/portfolio/tests/fixture.h"
#include "app/shell/commandregistry.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "halvex/nesting.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/eventlog.h"

namespace foliopanetest {
namespace {

using wsfolio::Cmd;
using wsfolio::ItemKind;

class FolioPane : public PaneTest {};

// The enabled commands of the pane for each kind of item, by command.
std::set<Cmd> Enabled(CWSFolioView& p, std::uint64_t pos, bool isRoot, bool any, wsfolio::Env env = {}) {
  // The result holds commands, not menu ids, so ids that share a command count once.
  std::set<Cmd> on;
  for (const wsfolio::CommandRow& r : wsfolio::Commands(p.IsModel()))
    if (p.IsCommandEnabled(r.id, pos, isRoot, any, env)) on.insert(r.cmd);
  return on;
}

TEST_F(FolioPane, EachKindOfItemEnablesItsOwnCommands) {
  for (bool model : {false, true}) {
    SCOPED_TRACE(model ? "model" : "portfolio");
    CWSFolioView& p = Pane(model, model ? "M.Kelmpmo" : "F.Kelmpfo");
    QevmsgField acc = Account(p, L"Acc1");
    // FileKind gives the pane's own letter, F or M, so the contract is named as that kind of file
    // names it.
    QevmsgField c = Contract(Tx(acc), p.FileKind(), L"XYZ", L'B', Ole(2024, 3, 15), 100);
    QevmsgField pay = Divns(acc).r_Desc().PushBack(L"0315-XYZ", QevmsgData(1.0));
    pay.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
    QevmsgField folder = Root(p).r_Desc().PushBack(L"Folder");
    folder.r_Attr().DeclareItem(L"$Folder");
    QevmsgField plain = Root(p).r_Desc().PushBack(L"Note");
    // Clears the changed flag, so Save is absent from the expected sets below; it is tested by
    // itself after the loop over the rows.
    p.Store()->SetModified(false);
    // Enabled even with nothing selected, as the row "nothing" shows, so each expected set starts
    // from this one.
    const std::set<Cmd> always = {Cmd::Release, Cmd::Properties, Cmd::AccountProperties, Cmd::TransactionsProperties,
                                  Cmd::ContractProperties, Cmd::FolderProperties, Cmd::Configure, Cmd::AssertValid,
                                  Cmd::Defrag};
    const std::set<Cmd> sorts = {Cmd::SortTypes, Cmd::SortAlpha, Cmd::SortFolders, Cmd::SortAccess, Cmd::NewFolder};
    // The first set is taken by value: the additions go into a copy and `always` stays as it is
    // for the next row.
    auto with = [&](std::set<Cmd> s, std::initializer_list<std::set<Cmd>> more) {
      for (const auto& m : more) s.insert(m.begin(), m.end());
      return s;
    };
    const std::set<Cmd> copy = model ? std::set<Cmd>{} : std::set<Cmd>{Cmd::Copy, Cmd::Import, Cmd::Export};
    // Contracts, payments and plain items can be imported to and exported from but not copied,
    // since copying takes folders; a model offers none of the three.
    const std::set<Cmd> importExport = model ? std::set<Cmd>{} : std::set<Cmd>{Cmd::Import, Cmd::Export};
    struct Row {
      const char* what;
      std::uint64_t pos;
      bool isRoot, any;
      ItemKind kind;
      std::set<Cmd> on;
    };
    // Positions are the nodes' places in the store; 0 is used both for the root and for no
    // selection, and the isRoot flag tells the two apart.
    const std::uint64_t txPos = Tx(acc).GetZypos(), dvPos = Divns(acc).GetZypos();
    std::vector<Row> rows = {
        {"root", 0, true, true, ItemKind::Root, with(always, {sorts, {Cmd::NewAccount}})},
        {"account", acc.GetZypos(), false, true, ItemKind::Account,
         with(always, {sorts, copy, {Cmd::EditAccount, Cmd::Rename, Cmd::Remove}})},
        {"transactions", txPos, false, true, ItemKind::Transactions,
         with(always, {sorts, copy,
                       model ? std::set<Cmd>{Cmd::EditTransactions, Cmd::ViewTransactions}
                             : std::set<Cmd>{Cmd::EditTransactions, Cmd::ViewTransactions, Cmd::ParseTrans, Cmd::Buy,
                                             Cmd::Sell}})},
        {"position", acc.SelectItem(L"Positions").GetZypos(), false, true, ItemKind::Position,
         with(always, {sorts, copy})},
        {"contract", c.GetZypos(), false, true, ItemKind::Contract,
         with(always, {importExport,
                       model ? std::set<Cmd>{Cmd::ContractEdit, Cmd::ContractRemove, Cmd::Remove}
                             : std::set<Cmd>{Cmd::ContractEdit, Cmd::ContractRemove}})},
        {"folder", folder.GetZypos(), false, true, ItemKind::Folder, with(always, {sorts, copy, {Cmd::Remove}})},
        {"plain item", plain.GetZypos(), false, true, ItemKind::Other, with(always, {importExport})},
        {"nothing", 0, false, false, ItemKind::None, always},
    };
    // Dividends and payments are checked in the portfolio alone; a model has no pop-ups of its own
    // for these kinds and gives them the folder's.
    if (!model) {
      rows.push_back({"dividends", dvPos, false, true, ItemKind::Dividends,
                      with(always, {sorts, copy,
                                    {Cmd::EditDividends, Cmd::ViewDividends, Cmd::ParseDivns, Cmd::PaymentNew}})});
      rows.push_back({"payment", pay.GetZypos(), false, true, ItemKind::Payment,
                      with(always, {importExport, {Cmd::PaymentEdit, Cmd::PaymentRemove}})});
    }
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(r.kind, p.KindOf(r.pos, r.isRoot));
      // The whole set is compared, so a command enabled by mistake fails the test just as a
      // missing one does.
      EXPECT_EQ(r.on, Enabled(p, r.pos, r.isRoot, r.any));
    }
    // Save follows the modified flag, Defrag the bold item; Paste needs the clipboard's data
    p.Store()->SetModified();
    EXPECT_TRUE(Enabled(p, 0, true, true).count(Cmd::Save));
    p.SetBoldItem(c.GetZypos());
    // The contract was made the bold item on the line before, and while there is one Defrag is off
    // even at the root, where it was on.
    EXPECT_FALSE(Enabled(p, 0, true, true).count(Cmd::Defrag));
    wsfolio::Env clip;
    clip.clipboardData = true;
    // With data on the clipboard a portfolio's folder offers Paste and a model's does not: the
    // comparison expects a count of one exactly when the pane is not a model.
    EXPECT_EQ(!model, Enabled(p, folder.GetZypos(), false, true, clip).count(Cmd::Paste) == 1);
    EXPECT_EQ(std::wstring(model ? L"Transaction" : L"Dividend"),
              p.GetItemTypeName(model ? txPos : dvPos, false));
  }
}

TEST_F(FolioPane, ContextMenusClicksAndDoubleClicksByKind) {
  CWSFolioView& p = Pane();
  QevmsgField acc = Account(p, L"Acc1");
  QevmsgField c = Contract(Tx(acc), L'F', L"XYZ", L'B', Ole(2024, 3, 15), 100);
  // Pop-up numbers by kind for both panes. They agree up to 6; dividends and payments have 7 and 8
  // in a portfolio and fall back to the folder's 5 in a model.
  const struct {
    ItemKind kind;
    int folio, model;
  } popups[] = {{ItemKind::Root, 0, 0},    {ItemKind::Account, 1, 1},  {ItemKind::Transactions, 2, 2},
                {ItemKind::Position, 3, 3}, {ItemKind::Contract, 4, 4}, {ItemKind::Folder, 5, 5},
                {ItemKind::None, 6, 6},     {ItemKind::Dividends, 7, 5}, {ItemKind::Payment, 8, 5}};
  for (const auto& r : popups) {
    EXPECT_EQ(r.folio, wsfolio::PopupFor(r.kind, false));
    EXPECT_EQ(r.model, wsfolio::PopupFor(r.kind, true));
  }
  // every id a menu shows is a command of that pane
  for (bool model : {false, true})
    for (const wsfolio::MenuEntry& e : wsfolio::ContextMenu(model))
      if (e.id) { EXPECT_NE(Cmd::None, wsfolio::CommandOf(e.id, model)) << e.id; }

  // A double click can end in four ways, all met below: a message to open a list, a command,
  // handled with neither, or not handled, which leaves the click to the tree.
  const auto dTx = p.DoubleClickAction(Tx(acc).GetZypos(), false);
  EXPECT_TRUE(dTx.handled);
  EXPECT_EQ(appmsg::kReqFolioTrans, dTx.message);
  EXPECT_EQ(40362u, p.DoubleClickAction(c.GetZypos(), false).command);
  EXPECT_EQ(appmsg::kReqFolioDivns, p.DoubleClickAction(Divns(acc).GetZypos(), false).message);
  const auto dAcc = p.DoubleClickAction(acc.GetZypos(), false);
  EXPECT_TRUE(dAcc.handled);
  // The account's double click is taken by the pane but sends no message and runs no command.
  EXPECT_EQ(0u, dAcc.message + dAcc.command);
  EXPECT_FALSE(p.DoubleClickAction(acc.SelectItem(L"Positions").GetZypos(), false).handled);
  EXPECT_EQ(40369u, p.ClickCommand(Tx(acc).GetZypos(), false));
  EXPECT_EQ(40363u, p.ClickCommand(c.GetZypos(), false));
  EXPECT_EQ(40356u, p.ClickCommand(0, true));

  CWSFolioView& m = Pane(true);
  QevmsgField macc = Account(m, L"Acc1");
  // The model sends its own message and has its own command ids, so the portfolio's numbers must
  // not be reused for it.
  EXPECT_EQ(appmsg::kReqModelTrans, m.DoubleClickAction(Tx(macc).GetZypos(), false).message);
  EXPECT_EQ(40327u, m.ClickCommand(Tx(macc).GetZypos(), false));
}

TEST_F(FolioPane, SortFlagsAndTheirGroups) {
  for (bool model : {false, true}) {
    CWSFolioView& p = Pane(model, model ? "M.Kelmpmo" : "F.Kelmpfo");
    QevmsgField acc = Account(p, L"Acc1");
    // Each pane keeps its flags under its own attribute name on the item that was sorted.
    const wchar_t* attr = model ? L"MSort" : L"FSort";
    // absent: 17; "Sort Alphabetically" stores it and groups folders first
    EXPECT_EQ(17u, p.SortFlags(0, true));
    // Asking for the flags yields the default of 17 without storing it; the attribute comes with
    // the first sort command.
    EXPECT_FALSE(Root(p).r_Attr().Exists(attr));
    EXPECT_EQ(17u, p.SortCommand(wsfolio::ID_SORT_ALPHA, 0, true));
    EXPECT_EQ(17u, Root(p).r_Attr().SelectItem(attr).c_uint());
    EXPECT_EQ(std::vector<std::wstring>{L"$Folder"}, wsfolio::SortGroups(17, model));
    // Group Types: 49, folders then the kinds of the pane in order
    EXPECT_EQ(49u, p.SortCommand(wsfolio::ID_SORT_TYPES, 0, true));
    EXPECT_EQ((model ? std::vector<std::wstring>{L"$Folder", L"$Account", L"$Transaction"}
                     : std::vector<std::wstring>{L"$Folder", L"$Transaction", L"$Dividends"}),
              wsfolio::SortGroups(49, model));
    // As sums of bits 49 is 32 + 16 + 1, 52 is 32 + 16 + 4 and 36 is 32 + 4: sorting by access
    // puts 4 in place of 1, and the folders command then takes out 16. The commands build on one
    // another, so their order here matters.
    EXPECT_EQ(52u, p.SortCommand(wsfolio::ID_SORT_ACCESS, 0, true));
    EXPECT_EQ(36u, p.SortCommand(wsfolio::ID_SORT_FOLDERS, 0, true));
    EXPECT_TRUE(p.IsSortChecked(wsfolio::ID_SORT_ACCESS, 0, true));
    EXPECT_FALSE(p.IsSortChecked(wsfolio::ID_SORT_ALPHA, 0, true));
    EXPECT_FALSE(p.IsSortChecked(wsfolio::ID_SORT_FOLDERS, 0, true));
    // 5 is 4 + 1, with neither the 16 nor the 32 that ask for grouping, and the answer is then one
    // placeholder name instead of an empty list.
    EXPECT_EQ(std::vector<std::wstring>{L"$N0th1ng$"}, wsfolio::SortGroups(5, model));
    // a folder keeps its own flags; a contract has none to set
    EXPECT_EQ(17u, p.SortCommand(wsfolio::ID_SORT_ALPHA, acc.GetZypos(), false));
    QevmsgField c = Contract(Tx(acc), p.FileKind(), L"XYZ", L'B', Ole(2024, 3, 15), 1);
    EXPECT_EQ(0u, p.SortCommand(wsfolio::ID_SORT_TYPES, c.GetZypos(), false));
    EXPECT_FALSE(c.r_Attr().Exists(attr));
    // The root still holds 36 after the account was set to 17: setting a folder's flags does not
    // touch those of its parent.
    EXPECT_EQ(36u, Root(p).r_Attr().SelectItem(attr).c_uint());
  }
}

TEST_F(FolioPane, AttachmentRefusalsAndTheRootMarker) {
  CWSFolioView& p = Pane();
  p.SaveCustomState();
  const std::wstring first = P("Folio.Kelmpfo");
  // the same file again, in a second pane
  CWSFolioView second(asker, CTavrinApp::m_workspace);
  // The refusal comes as a raised event and leaves the second pane without a store, so the pane
  // can be destroyed like an unused one.
  EXPECT_EQ(L"Portfolio previously opened", Raised([&] { second.OpenMgr(first); }));
  EXPECT_EQ(nullptr, second.Store());
  EXPECT_EQ(L"Personnel Data Store previously opened", Raised([&] { second.NewMgr(first); }));
  // Here the pane is the obstacle, not the file: it already has a portfolio, and the refusal comes
  // although other.Kelmpfo does not exist.
  EXPECT_EQ(L"Previously opened Portfolio already exists", Raised([&] { p.OpenMgr(P("other.Kelmpfo")); }));
  EXPECT_EQ(L"Portfolio Attachment - Folio", p.Caption());

  // a tree file without the marker is neither opened nor restored
  {
    // The store lives in a block of its own so that the file is saved and closed before it is
    // copied and opened below.
    std::unique_ptr<ZypmsgMgr> bare(ZypmsgMgr::Factory(tmp / "bare.Kelmpfo", 2, 2024, 0));
    ASSERT_TRUE(bare);
    bare->c_name(L"bare", 0);
    ASSERT_TRUE(bare->Save());
  }
  // A copy under a second name gives the restore a file of its own, so the open tried before it
  // cannot influence the result.
  fs::copy_file(tmp / "bare.Kelmpfo", tmp / "listed.Kelmpfo");
  CWSFolioView opened(asker, CTavrinApp::m_workspace);
  EXPECT_EQ(P("bare.Kelmpfo") + L"|Invalid or corrupted Portfolio file", Raised([&] { opened.OpenMgr(P("bare.Kelmpfo")); }));
  EXPECT_EQ(nullptr, opened.Store());

  // Puts the file in the workspace's list of attached portfolios, where a restored pane finds its
  // entry.
  CTavrinApp::m_workspace.AttachList(L"WSFolio", true).r_Desc().PushBack(L"PDS", QevmsgData(P("listed.Kelmpfo")));
  CWSFolioView restored(asker, CTavrinApp::m_workspace);
  EXPECT_EQ(P("listed.Kelmpfo") + L"|Invalid or corrupted Portfolio file",
            Raised([&] { restored.RestoreMgr(P("listed.Kelmpfo")); }));
  EXPECT_EQ(nullptr, restored.Store());
  // a model file is not taken as a portfolio
  Pane(true, "m.Kelmpmo");
  CWSFolioView wrong(asker, CTavrinApp::m_workspace);
  EXPECT_EQ(P("m.Kelmpmo") + L"|Invalid or corrupted Portfolio file",
            Raised([&] { wrong.OpenMgr(P("m.Kelmpmo")); }));
}

std::string ReadBytes(const fs::path& p) {
  // Binary mode, because the contents are compared byte for byte.
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What an open or a restore raised: message lines, then advice lines, joined by "|"; empty when
// nothing was raised.
template <typename F>
std::wstring RaisedWithAdvice(F&& f) {
  // Unlike Raised(), this gives an empty text when nothing was raised and ends every line with
  // "|", the last one too; the callers therefore search the text for a part of it.
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text;
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) text += e->GetMessage(i) + L"|";
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) text += e->GetAdvice(i) + L"|";
    e->Cancel(false);
    return text;
  }
  return L"";
}

// Open and restore take only a file of their own kind: another kind's file is refused with both
// kinds named, and left byte for byte as it was.
TEST_F(FolioPane, OpenAndRestoreRefuseAnotherKindsFileNamingBothKinds) {
  struct Case {
    const wchar_t* marker;
    const wchar_t* word;
  };
  // The marks that tell the kinds of file apart, with the word a message uses for each. A pane's
  // own mark is skipped below, which leaves five foreign kinds for each of the four combinations.
  const Case cases[] = {{L"$Kelmws", L"workspace"},
                        {L"$QVStore", L"data store"},
                        {L"$WSAdvisors", L"Python scripts map"},
                        {L"$WSFolio", L"portfolio"},
                        {L"$WSModel", L"modelling"},
                        {L"$OHLCvs", L"data set"}};
  // Numbers the files, 20 in all, so that no case meets a file an earlier one has listed in the
  // workspace.
  int n = 0;
  for (bool model : {false, true})
    for (bool restore : {false, true})
      for (const Case& c : cases) {
        const wchar_t* own = model ? L"$WSModel" : L"$WSFolio";
        if (std::wstring(c.marker) == own) continue;
        SCOPED_TRACE(plat::to_utf8(std::wstring(model ? L"model " : L"portfolio ") + (restore ? L"restore " : L"open ") + c.marker));
        // The ending is neutral on purpose: the refusal has to come from the mark inside the file,
        // not from its name.
        const std::string name = "other" + std::to_string(n++) + ".tree";
        {
          std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(tmp / name, 2, 2024, 0));
          ASSERT_TRUE(f);
          // The mark on the root is what decides the kind; the item declared next gives the file
          // some contents.
          f->r_Attr().DeclareItem(c.marker);
          f->DeclareItem(L"Item");
          ASSERT_TRUE(f->Save());
        }
        const std::string before = ReadBytes(tmp / name);
        std::unique_ptr<CWSFolioView> pane = model ? std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace) : std::make_unique<CWSFolioView>(asker, CTavrinApp::m_workspace);
        if (restore) CTavrinApp::m_workspace.AttachList(model ? L"WSModel" : L"WSFolio", true).r_Desc().PushBack(L"PDS", QevmsgData(P(name)));
        const std::wstring text = RaisedWithAdvice([&] { restore ? pane->RestoreMgr(P(name)) : pane->OpenMgr(P(name)); });
        // For a workspace file in a portfolio pane the expected part reads "is a workspace file,
        // not a portfolio file".
        EXPECT_NE(text.find(L"is a " + std::wstring(c.word) + L" file, not a " + (model ? L"modelling" : L"portfolio") +
                            L" file"),
                  std::wstring::npos)
            << plat::to_utf8(text);
        EXPECT_EQ(nullptr, pane->Store());
        // The pane is destroyed before the bytes are compared, so a write made while closing would
        // be noticed as well.
        pane.reset();
        EXPECT_EQ(before, ReadBytes(tmp / name)) << "never rewritten";
      }
}

// A portfolio or model file with a damaged section is shown with what is lost and opened or
// restored only when the user agrees: then with what could be read, and it saves; No leaves it
// closed and byte for byte as it was.
TEST_F(FolioPane, ADamagedSectionIsShownAndOpensOnlyWithConsent) {
  int n = 0;
  for (bool model : {false, true})
    for (bool restore : {false, true})
      for (AskAnswer answer : {AskAnswer::No, AskAnswer::Yes}) {
        SCOPED_TRACE(std::string(model ? "model " : "portfolio ") + (restore ? "restore " : "open ") +
                     (answer == AskAnswer::Yes ? "Yes" : "No"));
        const std::string name = "damaged" + std::to_string(n++) + (model ? ".Kelmpmo" : ".Kelmpfo");
        // The place of the folder to be damaged, noted while the file is still open because the
        // damage is done from outside by position.
        std::uint64_t lost = 0;
        {
          std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(tmp / name, 2, 2024, 0));
          ASSERT_TRUE(f);
          f->c_name(L"Damaged", 0);
          f->r_Attr().DeclareItem(model ? L"$WSModel" : L"$WSFolio");
          for (const wchar_t* item : {L"Kept", L"Lost"}) {
            QevmsgField folder = f->DeclareItem(item);
            folder.r_Attr().DeclareItem(L"$Folder");
            // Gives the folder's contents a section of their own, so that damage to "Lost" leaves
            // "Kept" readable.
            folder.r_Desc().SetPermissions(4, 0);
            for (int i = 0; i < 3; ++i) folder.DeclareItem((L"N" + std::to_wstring(i)).c_str());
            if (std::wstring(item) == L"Lost") lost = folder.GetZypos();
          }
          ASSERT_TRUE(f->Save());
        }
        // Done after the block above has closed the file; the bytes read next are therefore those
        // of the damaged file.
        ASSERT_TRUE(hvxtest::DamageSection(tmp / name, lost));
        const std::string before = ReadBytes(tmp / name);
        // An asker of its own, with the one answer of this case: the count of questions below then
        // belongs to this open alone.
        ScriptedAsker ask{answer};
        std::unique_ptr<CWSFolioView> pane = model ? std::make_unique<CWSModelView>(ask, CTavrinApp::m_workspace) : std::make_unique<CWSFolioView>(ask, CTavrinApp::m_workspace);
        if (restore) CTavrinApp::m_workspace.AttachList(model ? L"WSModel" : L"WSFolio", true).r_Desc().PushBack(L"PDS", QevmsgData(P(name)));
        const std::wstring text = RaisedWithAdvice([&] { restore ? pane->RestoreMgr(P(name)) : pane->OpenMgr(P(name)); });
        // Exactly one question, whatever the answer: a second one would find no scripted reply,
        // and none at all would mean that the loss went unmentioned.
        ASSERT_EQ(1u, ask.Asked().size()) << plat::to_utf8(text);
        EXPECT_EQ(P(name), ask.Asked()[0].caption);
        // The question has to name the lost part by its path, the root's name followed by the
        // folder's.
        EXPECT_NE(ask.Asked()[0].text.find(L"Damaged.Lost"), std::wstring::npos) << plat::to_utf8(ask.Asked()[0].text);
        if (answer == AskAnswer::No) {
          EXPECT_NE(text.find(L"Not opened"), std::wstring::npos) << plat::to_utf8(text);
          EXPECT_EQ(nullptr, pane->Store());
          pane.reset();
          EXPECT_EQ(before, ReadBytes(tmp / name));
          // The rest of the body is about the file that was opened after a Yes.
          continue;
        }
        EXPECT_EQ(L"", text);
        ASSERT_NE(nullptr, pane->Store());
        EXPECT_EQ(3u, QevmsgField(pane->Store()->SelectObject(L"Kept")).r_Desc().GetCount());
        // The damaged folder itself is still there, since it is stored with its parent, but its
        // three items are gone.
        EXPECT_EQ(0u, QevmsgField(pane->Store()->SelectObject(L"Lost")).r_Desc().GetCount());
        ASSERT_TRUE(pane->Store()->Save()) << "never left unsaveable";
        // Reads the saved file back through a store of its own. That everything loads shows that
        // the save wrote a whole file and did not carry the damage along.
        std::unique_ptr<ZypmsgMgr> back(ZypmsgMgr::Factory(tmp / name, 0));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->LoadAll());
        EXPECT_EQ(3u, QevmsgField(back->SelectObject(L"Kept")).r_Desc().GetCount());
        // Clears what this turn may have left in the event state before the next case starts.
        Zypevent::ClearZypevent();
      }
}

// Every file below the test's folder with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& top) {
  // Keyed by the file's name without its folder, so files in different sub-folders must not share
  // a name.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadBytes(e.path());
  return out;
}

// The files that came, went or changed between two takes.
std::vector<std::string> Changed(const std::map<std::string, std::string>& was, const std::map<std::string, std::string>& now) {
  std::vector<std::string> out;
  // The first loop finds files that are new or have other bytes, the second those that are gone; a
  // file that was renamed shows up under both names.
  for (const auto& [name, bytes] : now)
    if (!was.count(name) || was.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : was)
    if (!now.count(name)) out.push_back(name);
  return out;
}

// Faults a portfolio's files meet, each refused with a message saying what happened, and leaving
// the open portfolio and every file on disk byte for byte as they were: files of no portfolio's
// kind opened or restored as one (the settings, exports, a time-set cache), an import file with a
// damaged section, an export over an earlier file on a full disk.
TEST_F(FolioPane, FaultsAreRefusedAndLeaveThePortfolioAndItsFilesAsTheyWere) {
  CWSFolioView& p = Pane();
  QevmsgField shares = Root(p).r_Desc().PushBack(L"Shares");
  shares.r_Attr().DeclareItem(L"$Folder");
  QevmsgField bhp = shares.r_Desc().PushBack(L"BHP");
  bhp.r_Attr().DeclareItem(L"$DataSet");
  bhp.r_Desc().SetPermissions(4, 0);  // its days in a section of their own
  // Fifty items make the section worth damaging and the export large enough to reach the writes
  // that fail in the last case.
  for (int i = 0; i < 50; ++i) bhp.r_Desc().PushBack((L"Day" + std::to_wstring(i)).c_str(), QevmsgData(i));
  // This export serves three times: copied and damaged for the import, opened as if it were a
  // portfolio, and as the earlier file in the case of the full disk.
  p.ExportFile(shares.GetZypos(), P("Shares.Kelm#Dataset"));
  fs::copy_file(tmp / "Shares.Kelm#Dataset", tmp / "Damaged.Kelm#Dataset");
  ASSERT_TRUE(hvxtest::DamageSection(tmp / "Damaged.Kelm#Dataset"));
  // Makes a small store file; a null value or mark is left out, and without a mark the file
  // belongs to no kind that a pane could name.
  auto make = [&](const char* file, const wchar_t* rootName, const wchar_t* value, const wchar_t* marker) {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(tmp / file, 2, 2024, 0));
    ASSERT_TRUE(s);
    s->c_name(rootName, 0);
    if (value) s->SetData(QevmsgData(value));
    if (marker) s->r_Attr().DeclareItem(marker);
    s->DeclareItem(L"Item");
    ASSERT_TRUE(s->Save());
  };
  make("Settings.Zypconfig", L"Settings", nullptr, nullptr);
  make("Charts.Kelmws#Items", L"Kelmws", L"Charts", nullptr);
  make("Times.Kelmcache", L"Times", nullptr, L"$TimeSet");
  CTavrinApp::m_workspace.AttachList(L"WSFolio", true).r_Desc().PushBack(L"PDS", QevmsgData(P("Times.Kelmcache")));

  // The pane is local, so it is gone by the time the event reaches the caller, and a refused open
  // leaves nothing attached.
  const auto open = [&](const char* file, bool model = false) {
    std::unique_ptr<CWSFolioView> other = model ? std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace) : std::make_unique<CWSFolioView>(asker, CTavrinApp::m_workspace);
    other->OpenMgr(P(file));
  };
  const struct Row {
    const char* fault;
    std::function<void()> act;
    const wchar_t* says;
  } rows[] = {
      {"the settings opened as a portfolio", [&] { open("Settings.Zypconfig"); },
       L"is not a portfolio file: it carries no mark of one"},
      {"a portfolio export opened as a portfolio", [&] { open("Shares.Kelm#Dataset"); },
       L"is not a portfolio file: it carries no mark of one"},
      {"a workspace-items export opened as a model", [&] { open("Charts.Kelmws#Items", true); },
       L"is not a modelling file: it carries no mark of one"},
      {"a time-set cache restored as a portfolio",
       [&] { CWSFolioView(asker, CTavrinApp::m_workspace).RestoreMgr(P("Times.Kelmcache")); },
       L"is a time set file, not a portfolio file"},
      {"an import file with a damaged section", [&] { p.ImportFile(shares.GetZypos(), P("Damaged.Kelm#Dataset")); },
       L"Nothing was imported: part of the file is damaged|The contents of .Kelmws.Shares.BHP cannot be read|"
       L"Nothing in the portfolio was changed"},
      {"an export over an earlier file on a full disk",
       [&] {
         // writes of an empty store go through; the items' bytes fail
         plat::set_write_hook([](int fd, const void* data, std::size_t size) -> long {
           if (size < 512) return ::write(fd, data, size);
           errno = ENOSPC;
           return -1;
         });
         // ExportFile is expected to raise, so the hook is taken out by a destructor; left in
         // place it would break the writes of later tests.
         struct Unhook {
           ~Unhook() { plat::set_write_hook(nullptr); }
         } unhook;
         p.ExportFile(shares.GetZypos(), P("Shares.Kelm#Dataset"));
       },
       L"Export file not written|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    // Both the files and the tree are taken anew for each fault, so a change is blamed on the case
    // that made it.
    const auto files = FilesBelow(tmp);
    const std::wstring was = Root(p).ToText();
    const std::wstring text = RaisedWithAdvice(row.act);
    EXPECT_NE(text.find(row.says), std::wstring::npos) << plat::to_utf8(text);
    EXPECT_EQ(std::vector<std::string>{}, Changed(files, FilesBelow(tmp)));
    EXPECT_EQ(was, Root(p).ToText()) << "the open portfolio changed";
  }
  // the full disk's message tells what became of the earlier file, and it is true
  const std::wstring full = RaisedWithAdvice(rows[5].act);
  EXPECT_NE(full.find(L"No space left on device (the previous file is kept)"), std::wstring::npos) << plat::to_utf8(full);
}

// Binding a file's tree binds each pane's view configuration to its item in the per-user
// configuration, kept across panes and bindings.
TEST_F(FolioPane, BindingATreeAttachesTheViewConfiguration) {
  // Creates the configuration the panes bind to. It is held in a static pointer and has to be
  // undone at the end of the test.
  ASSERT_NE(CTavrinApp::GetZypconfig(tmp / "Vantelo.Zypconfig", tmp / "Tavrin.Zypconfig"), nullptr);
  QevmsgField config(*CTavrinApp::m_pZypconfig);
  const std::size_t before = config.r_Desc().GetCount();
  for (bool model : {false, true}) {
    CWSFolioView& p = Pane(model);
    // The portfolio's item is spelled without the first S of its class name; it is a stored key
    // and has to match letter for letter.
    const wchar_t* item = model ? L"CWSModelView" : L"CWFolioView";
    ASSERT_TRUE(p.ViewConfig().IsField()) << model;
    // The pane must hold the configuration's own item, not a copy of it; the width written next
    // through one pane is then visible to another.
    EXPECT_TRUE(p.ViewConfig().IsSame(config.r_Desc().SelectItem(item)));
    QevmsgField(p.ViewConfig()).DeclareItem(L"Width", QevmsgData(std::int32_t{7}));
    // a second pane of the kind binds the same item, which keeps what was stored
    CWSFolioView& again = Pane(model, model ? "second.Kelmpmo" : "second.Kelmpfo");
    EXPECT_EQ(7, QevmsgField(again.ViewConfig()).SelectItem(L"Width").c_int());
  }
  // Four panes were made but only two items added, one for each kind.
  EXPECT_EQ(before + 2, config.r_Desc().GetCount());
  // The order matters: the panes and `config` refer to the configuration and have to let go before
  // it is deleted, and the static pointer is cleared so that later tests do not find a dead one.
  panes.clear();
  config.Release();
  delete CTavrinApp::m_pZypconfig;
  CTavrinApp::m_pZypconfig = nullptr;
}

TEST_F(FolioPane, PasteNamesACopyAfterTheCopiesThere) {
  CWSFolioView& p = Pane();
  QevmsgField root = Root(p);
  for (const wchar_t* n : {L"X", L"X - Copy"}) root.r_Desc().PushBack(n).r_Attr().DeclareItem(L"$Folder");
  QevmsgField x = root.SelectItem(L"X");
  x.r_Desc().PushBack(L"inner").r_Attr().DeclareItem(L"$Folder");
  // The copy is a tree of its own with the folder below a root named after the kind of pane; it is
  // not used up by a paste and serves three times here.
  QevmsgField clip = p.CopyField(x.GetZypos(), false);
  ASSERT_TRUE(clip.IsField());
  EXPECT_EQ(std::wstring(L"WSFolio"), clip.c_name());
  // "X" and "X - Copy" are taken, so the count starts at 1, and the next paste finds that taken
  // too and gets 2.
  EXPECT_EQ(std::vector<std::wstring>{L"X - Copy(1)"}, p.PasteField(0, true, clip));
  EXPECT_EQ(std::vector<std::wstring>{L"X - Copy(2)"}, p.PasteField(0, true, clip));
  EXPECT_TRUE(root.SelectItem(L"X - Copy(1)").r_Desc().Exists(L"inner"));
  // into a folder without X: the name as it is
  QevmsgField other = root.r_Desc().PushBack(L"Other");
  other.r_Attr().DeclareItem(L"$Folder");
  EXPECT_EQ(std::vector<std::wstring>{L"X"}, p.PasteField(other.GetZypos(), false, clip));
  // a copied account carries no bookings: its contracts' entries would name contracts of the
  // original, which a removal there would then undo against the copy
  QevmsgField booked = Account(p, L"Booked");
  QevmsgField b = Contract(Tx(booked), L'F', L"XYZ", L'B', Ole(2024, 3, 1), 10);
  QevmsgField s = Contract(Tx(booked), L'F', L"XYZ", L'S', Ole(2024, 4, 1), 10);
  // One booking leaves an entry on both sides, hence the two entries counted in the original
  // below.
  Book(s, b, 10);
  EXPECT_EQ(std::vector<std::wstring>{L"Booked"}, p.PasteField(other.GetZypos(), false, p.CopyField(booked.GetZypos(), false)));
  EXPECT_TRUE(Entries(other.SelectItem(L"Booked")).empty());
  // The first contract of the first year folder in the copy: its booked quantity has to be back at
  // zero, since a quantity without entries could not be undone by a later removal.
  EXPECT_DOUBLE_EQ(0, foliotest::Booked(other.SelectItem(L"Booked").SelectItem(L"Transactions").r_Desc().GetAt(0).r_Desc().GetAt(0)));
  EXPECT_EQ(2u, Entries(booked).size()) << "the original keeps its own";
  // only folders are copied
  QevmsgField acc = Account(p, L"Acc1");
  QevmsgField c = Contract(Tx(acc), L'F', L"XYZ", L'B', Ole(2024, 3, 15), 1);
  // An item that cannot be copied gives an empty field and raises nothing, so a caller has to test
  // the result before using it.
  EXPECT_FALSE(p.CopyField(c.GetZypos(), false).IsField());
  EXPECT_FALSE(Pane(true).CopyField(x.GetZypos(), false).IsField());
}

TEST_F(FolioPane, ImportTakesOnlyDatasetFilesAndExportWritesOne) {
  CWSFolioView& p = Pane();
  QevmsgField root = Root(p);
  QevmsgField src = root.r_Desc().PushBack(L"Shares");
  src.r_Attr().DeclareItem(L"$Folder");
  src.r_Desc().PushBack(L"child").r_Attr().DeclareItem(L"$Folder");
  const std::wstring out = P("Shares.Kelm#Dataset");
  p.ExportFile(src.GetZypos(), out);
  // imported below a folder that holds the name: a free name
  QevmsgField into = root.r_Desc().PushBack(L"Into");
  into.r_Attr().DeclareItem(L"$Folder");
  // Takes the name in advance. An import then numbers from "(0)", unlike a paste, which adds "-
  // Copy".
  into.r_Desc().PushBack(L"Shares");
  EXPECT_EQ(std::vector<std::wstring>{L"Shares(0)"}, p.ImportFile(into.GetZypos(), out));
  EXPECT_TRUE(into.SelectItem(L"Shares(0)").r_Desc().Exists(L"child"));

  // Writes a file whose root name and value are chosen by the test. The store is closed when the
  // function returns, before the import reads the path.
  auto make = [&](const char* file, const wchar_t* rootName, const wchar_t* value) {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(tmp / file, 2, 2024, 0));
    s->c_name(rootName, 0);
    if (value) QevmsgField(*s).SetData(QevmsgData(value));
    QevmsgField(*s).r_Desc().PushBack(L"F").r_Attr().DeclareItem(L"$Folder");
    s->Save();
    return P(file);
  };
  EXPECT_EQ(L"Dataset import file not Personnel Data Store compatible",
            Raised([&] { p.ImportFile(src.GetZypos(), make("a.Kelm#Dataset", L"Other", L"WSFolio")); }));
  // The root's name passes here and the value fails, which shows that the two are checked one
  // after the other with different messages.
  EXPECT_EQ(L"Dataset import file not .Kelm#Dataset compatible chunk",
            Raised([&] { p.ImportFile(src.GetZypos(), make("b.Kelm#Dataset", L"KELMWS", L"WSModel")); }));
  // Lower case is accepted for both the name and the value, and what arrives is the folder "F",
  // not the root around it.
  EXPECT_EQ(std::vector<std::wstring>{L"F"}, p.ImportFile(src.GetZypos(), make("c.Kelm#Dataset", L"kelmws", L"wsfolio")));
  std::ofstream(tmp / "junk.Kelm#Dataset", std::ios::binary) << "not a store at all";
  // The text is left open for a file that is no store; what counts is that the import refuses it.
  EXPECT_NE(L"(nothing raised)", Raised([&] { p.ImportFile(src.GetZypos(), P("junk.Kelm#Dataset")); }));
}

// Below a folder so deep that a pasted or imported folder's child would pass the nesting limit,
// both are refused whole with a message before anything goes in; so is a new folder whose mark
// would pass it.
TEST_F(FolioPane, FoldersPastesAndImportsPastTheLimitAreRefusedWhole) {
  CWSFolioView& p = Pane();
  QevmsgField root = Root(p);
  QevmsgField src = root.r_Desc().PushBack(L"Shares");
  src.r_Attr().DeclareItem(L"$Folder");
  src.r_Desc().PushBack(L"child").r_Attr().DeclareItem(L"$Folder");  // the mark lies two below Shares
  const std::wstring out = P("Shares.Kelm#Dataset");
  p.ExportFile(src.GetZypos(), out);
  const QevmsgField clip = p.CopyField(src.GetZypos(), false);
  QevmsgField deep = root;
  // Stops at depth 1022 with a limit of 1024. There "Shares" would lie at 1023, its child at 1024
  // and the child's mark at 1025, one too many.
  while (Qevmsg_GetDepth(deep) < kZypmsgMaxDepth - 2) {
    // Seat moves the handle on to the new child, so each turn goes one level deeper.
    deep.Seat(deep.r_Desc().PushBack(L"D"));
    deep.r_Attr().DeclareItem(L"$Folder");
  }
  // Counted before the attempts: an unchanged number proves that the refusal came before the first
  // node was added, not after a partial copy.
  const std::uint64_t nodes = p.Store()->GetNodeCount();
  const std::wstring why = L"Cannot put \"Shares\" in \"D\": \"D\" lies 1022 levels deep, and a tree nests at most 1024 levels";
  EXPECT_EQ(why, Raised([&] { p.PasteField(deep.GetZypos(), false, clip); }));
  EXPECT_EQ(why, Raised([&] { p.ImportFile(deep.GetZypos(), out); }));
  EXPECT_EQ(nodes, p.Store()->GetNodeCount());
  // one level up both go in
  EXPECT_EQ(std::vector<std::wstring>{L"Shares"}, p.PasteField(deep.GetParent().GetZypos(), false, clip));
  // With the parent at 1021 the mark ends at 1024, exactly the limit. The paste has taken the
  // plain name, so the import gets "(0)".
  EXPECT_EQ(std::vector<std::wstring>{L"Shares(0)"}, p.ImportFile(deep.GetParent().GetZypos(), out));
  // a new folder as deep as the limit allows, then none
  while (Qevmsg_GetDepth(deep) < kZypmsgMaxDepth - 1) deep.Seat(p.Store()->Zypos2Field(p.NewFolder(deep.GetZypos(), false)));
  EXPECT_EQ(L"Cannot put \"Folder\" in \"Folder\": \"Folder\" lies 1023 levels deep, and a tree nests at most 1024 levels",
            Raised([&] { p.NewFolder(deep.GetZypos(), false); }));
  EXPECT_EQ(0u, deep.r_Desc().GetCount());
}

TEST_F(FolioPane, AnAccountCannotTakeASiblingAccountsName) {
  // Has to exist before the rename, because a refused rename reports through an event that is
  // logged and returns false instead of raising.
  hvxtest::EventLog log;
  CWSFolioView& p = Pane();
  QevmsgField a = Account(p, L"Acc1");
  Account(p, L"Acc2");
  // Names are compared without regard to case, so "acc2" collides with "Acc2".
  EXPECT_FALSE(p.RenameItem(a.GetZypos(), L"acc2"));
  EXPECT_TRUE(log.Has(L"Portfolio account name already exists"));
  EXPECT_EQ(std::wstring(L"Acc1"), a.c_name());
  // A name that is not allowed is refused in the same way, also for an account without a namesake.
  EXPECT_FALSE(p.RenameItem(a.GetZypos(), L"bad:name"));
  EXPECT_TRUE(p.RenameItem(a.GetZypos(), L"Acc3"));
  EXPECT_EQ(std::wstring(L"Acc3"), a.c_name());
  // a plain folder may share a name with an account elsewhere in the rule's sense: only accounts
  QevmsgField f = Root(p).r_Desc().PushBack(L"F");
  f.r_Attr().DeclareItem(L"$Folder");
  EXPECT_TRUE(p.RenameItem(f.GetZypos(), L"G"));
}

TEST_F(FolioPane, PropertyListsAsPrinted) {
  CWSFolioView& p = Pane();
  QevmsgField acc = Account(p, L"Acc1");
  QevmsgField c = Contract(Tx(acc), L'F', L"XYZ", L'S', Ole(2024, 3, 15), 100, 2.5);
  // The helper does not declare this field; with it the list has its eleventh row.
  c.DeclareItem(L"WebRef", QevmsgData(L"https://example.org/c"));
  auto rows = [](const wsfolio::PropList& l) {
    std::vector<std::wstring> out;
    for (const auto& r : l.rows) out.push_back(r.name + L"=" + r.value + L" (" + r.help + L")");
    return out;
  };
  const wsfolio::PropList cp = p.ContractProperties(c.GetZypos());
  EXPECT_EQ(L"Account Contract", cp.combo);
  EXPECT_EQ(L"Account Contract - F20240315-S-XYZ[S-XYZ]", cp.heading);
  EXPECT_EQ(L"Portfolio Account Contract Details", cp.headingHelp);
  const auto crows = rows(cp);
  ASSERT_EQ(11u, crows.size());
  EXPECT_EQ(L"Code=XYZ (Stock Code)", crows[0]);
  EXPECT_EQ(L"Trade Type=S (Type of Trade B=Buy, S=Sell, etc)", crows[2]);
  EXPECT_EQ(L"Trade Date=2024-03-15 (Date on which trade occurred)", crows[3]);
  EXPECT_EQ(L"Brokerage =9.95 (Brokerage, including taxes)", crows[7]);
  EXPECT_EQ(L"Web reference=https://example.org/c (Contract note web reference)", crows[10]);

  const auto trows = rows(p.TransactionsProperties(Tx(acc).GetZypos()));
  // The path starts at the root, which is named after the file, Folio.
  EXPECT_EQ((std::vector<std::wstring>{L"Path=.Folio.Acc1.Transactions (Full Vantelo Account Transactions path)",
                                       L"Type=Transaction (Dataset type)", L"Account Id=ACC-1 (Account identification)",
                                       L"HIN=H123 (Account HIN number)", L"Account Name=J Citizen (Account Name)"}),
            trows);
  const wsfolio::PropList ap = p.AccountProperties(acc.GetZypos());
  EXPECT_EQ(L"Portfolio Account - Acc1", ap.heading);
  EXPECT_EQ(L"Description=Broker account (Portfolio Account description)", rows(ap).back());
  const wsfolio::PropList root = p.AttachmentProperties();
  EXPECT_EQ(L"Portfolio Attachment", root.combo);
  ASSERT_EQ(2u, root.rows.size());
  EXPECT_EQ(L"Filename", root.rows[0].name);
  EXPECT_EQ(P("Folio.Kelmpfo"), root.rows[0].value);
  EXPECT_NE(std::wstring::npos, root.rows[1].value.find(L" bytes"));
  // The description lies two attributes deep, below "Config" on the root. Until it exists the list
  // has two rows, and afterwards it comes last.
  p.Store()->r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})).r_Attr().DeclareItem(
      L"Description", QevmsgData(L"Real money"));
  EXPECT_EQ(L"Real money", p.AttachmentProperties().rows.back().value);
  // A contract is not a folder, so the list comes back empty and nothing is raised.
  EXPECT_TRUE(p.FolderProperties(c.GetZypos(), false).rows.empty());
  EXPECT_EQ(L"Name", p.FolderProperties(acc.GetZypos(), false).rows.at(0).name);

  // the model's contract list: its own heading, no trade type
  CWSFolioView& m = Pane(true);
  QevmsgField mc = Contract(Tx(Account(m, L"Acc1")), L'M', L"XYZ", L'B', Ole(2024, 3, 15), 100);
  const wsfolio::PropList mp = m.ContractProperties(mc.GetZypos());
  EXPECT_EQ(L"Modelling Contract - M20240315-B-XYZ", mp.heading);
  EXPECT_EQ(9u, mp.rows.size());
  // Without the trade type the date moves up from place 3 in the portfolio's list to place 2.
  EXPECT_EQ(L"Date on which modelled trade occurred", mp.rows[2].help);

  // Units are decimal: 1500000 bytes are 1.500 Mbytes, and below 1000 the plain count is shown.
  EXPECT_EQ(L"999 bytes", wsfolio::SizeText(999));
  EXPECT_EQ(L"1.500 Mbytes", wsfolio::SizeText(1500000));
  EXPECT_EQ(L"2.000 Gbytes", wsfolio::SizeText(2000000000ull));
}

TEST_F(FolioPane, CommandsOpenTheirDialogsWithTheirModes) {
  using wsfolio::Dlg;
  for (bool model : {false, true}) {
    // The calls are checked by their number below, so those of the previous pane have to go first.
    dialogs.calls.clear();
    CWSFolioView& p = Pane(model, model ? "M.Kelmpmo" : "F.Kelmpfo");
    QevmsgField acc = Account(p, L"Acc1");
    QevmsgField buy = Contract(Tx(acc), p.FileKind(), L"XYZ", L'B', Ole(2024, 3, 15), 100);
    QevmsgField sell = Contract(Tx(acc), p.FileKind(), L"XYZ", L'S', Ole(2024, 4, 15), 100);
    EXPECT_EQ(wsfolio::kIdOk, p.ContractEdit(buy.GetZypos()));
    EXPECT_EQ(wsfolio::kIdOk, p.ContractEdit(sell.GetZypos()));
    EXPECT_EQ(wsfolio::kIdOk, p.ContractNew(Tx(acc).GetZypos(), false));
    EXPECT_EQ(wsfolio::kIdOk, p.ContractNew(Tx(acc).GetZypos(), true));
    EXPECT_EQ(wsfolio::kIdOk, p.NewAccount());
    EXPECT_EQ(wsfolio::kIdOk, p.EditTransactions(Tx(acc).GetZypos()));
    ASSERT_EQ(6u, dialogs.calls.size());
    EXPECT_EQ(model ? Dlg::ModelTrade : Dlg::Contract, dialogs.calls[0].kind);
    EXPECT_EQ(1, dialogs.calls[0].mode);
    EXPECT_EQ(Qevmsg_GetPath(buy), dialogs.calls[0].item);
    // The same edit command chooses its dialog by the contract's type: a sell opens the Sell
    // dialog in both panes, a buy the contract dialog or the model's own.
    EXPECT_EQ(Dlg::Sell, dialogs.calls[1].kind);
    EXPECT_EQ(p.FileKind(), dialogs.calls[1].fileKind);
    // A new buy opens the contract dialog in the model too, although editing one there opens
    // another. The request has no item yet and gives the transactions folder as its first field.
    EXPECT_EQ(Dlg::Contract, dialogs.calls[2].kind);
    EXPECT_EQ(2, dialogs.calls[2].mode);
    EXPECT_EQ(L"", dialogs.calls[2].item);
    EXPECT_EQ(Qevmsg_GetPath(Tx(acc)), dialogs.calls[2].first);
    EXPECT_EQ(Dlg::Sell, dialogs.calls[3].kind);
    EXPECT_EQ(model ? Dlg::ModelAccount : Dlg::FolioAccount, dialogs.calls[4].kind);
    EXPECT_EQ(Qevmsg_GetPath(Root(p)), dialogs.calls[4].first);
    EXPECT_EQ(model ? Dlg::ModelTransaction : Dlg::FolioTransaction, dialogs.calls[5].kind);
  }
  // the program's own opener now opens every kind, Configure included: a window test's matter
}

// Cancel leaves the file as it was, in its nodes and its changed flag: what the dialog wrote as it
// opened and what its launcher prepared (the configuration item, the import's cleared settings)
// goes; what the dialog's own Save wrote before the Cancel stays, and so does what OK ends.
TEST_F(FolioPane, CancelPutsBackWhatTheDialogAndItsLauncherWroteButNotItsOwnSaves) {
  for (bool model : {false, true}) {
    SCOPED_TRACE(model ? "model" : "portfolio");
    CWSFolioView& p = Pane(model, model ? "M.Kelmpmo" : "F.Kelmpfo");
    QevmsgField acc = Account(p, L"Acc1");
    QevmsgField c = Contract(Tx(acc), p.FileKind(), L"XYZ", L'B', Ole(2024, 3, 15), 100);
    // Saving clears the changed flag and fixes the bytes that later saves are compared with.
    ASSERT_TRUE(p.Store()->Save());
    const std::wstring was = Root(p).ToText(1);
    const fs::path file = tmp / (model ? "M.Kelmpmo" : "F.Kelmpfo");
    auto bytes = [&] {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = bytes();
    // a dialog that fills in defaults, renames, adds and removes as it opens
    auto scribble = [&](wsfolio::DlgRequest& r) {
      // Requests for something new carry no item, so the scribbling then goes to the field they
      // start from.
      QevmsgField n = r.item.IsField() ? r.item : r.first;
      n.DeclareItem(L"Description", QevmsgData(L"<Description>"), 0);
      n.r_Attr().DeclareItem(L"AccId", QevmsgData(L"changed"), 1);
      // The account is renamed whatever the dialog was opened for: Cancel has to put back the
      // whole file, not just the item the request names.
      acc.c_name(L"Renamed", 0);
    };
    struct Row {
      const char* what;
      std::function<int()> run;
    };
    const std::vector<Row> rows = {
        {"contract edit", [&] { return p.ContractEdit(c.GetZypos()); }},
        {"new contract", [&] { return p.ContractNew(Tx(acc).GetZypos(), false); }},
        {"account", [&] { return p.EditAccount(acc.GetZypos()); }},
        {"configure", [&] { return p.Configure(); }},
        {"transactions", [&] { return p.EditTransactions(Tx(acc).GetZypos()); }},
        {"bulk trades", [&] { return model ? wsfolio::kIdCancel : p.ParseTrans(Tx(acc).GetZypos()); }},
        {"bulk dividends", [&] { return model ? wsfolio::kIdCancel : p.ParseDivns(Divns(acc).GetZypos()); }},
    };
    dialogs.onOpen = scribble;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      // Set anew for each row, so an answer that was not used in a model does not pile up for the
      // next.
      dialogs.answers = {wsfolio::kIdCancel};
      EXPECT_EQ(wsfolio::kIdCancel, row.run());
      EXPECT_EQ(plat::to_utf8(was), plat::to_utf8(Root(p).ToText(1)));
      EXPECT_FALSE(p.Store()->IsModified());
      // the nodes the pane holds are the same nodes still
      EXPECT_EQ(L"Acc1", std::wstring(acc.c_name()));
      // `c` was taken before the dialog opened. If Cancel rebuilt the tree instead of undoing the
      // changes, this handle would no longer belong to it.
      EXPECT_TRUE(c.HasParent());
      // and a save writes the same bytes
      ASSERT_TRUE(p.Store()->Save());
      // The sizes are compared first and the contents as a plain true or false, so a failure does
      // not print the whole binary file.
      EXPECT_EQ(saved.size(), bytes().size());
      EXPECT_TRUE(saved == bytes());
    }
    // items the dialog or its launcher removed are made again (as nodes of their own: the bytes may
    // differ)
    QevmsgField utils = Root(p).r_Desc().PushBack(L"Utils");
    utils.r_Attr().DeclareItem(L"Kept", QevmsgData(L"parser state"));
    Root(p).r_Attr().DeclareItem(L"ParseFormats").r_Attr().DeclareItem(L"Format", QevmsgData(L"CSV"));
    const std::wstring withUtils = Root(p).ToText(1);
    // This time something is removed instead of added, and the trade import's launcher clears its
    // own settings on top of that.
    dialogs.onOpen = [&](wsfolio::DlgRequest&) { Tx(acc).r_Attr().Delete(L"HIN"); };
    dialogs.answers = {wsfolio::kIdCancel, wsfolio::kIdCancel};
    EXPECT_EQ(wsfolio::kIdCancel, p.EditTransactions(Tx(acc).GetZypos()));
    if (!model) {
      EXPECT_EQ(wsfolio::kIdCancel, p.ParseTrans(Tx(acc).GetZypos()));
    }
    EXPECT_EQ(plat::to_utf8(withUtils), plat::to_utf8(Root(p).ToText(1)));
    // The model has used one of the two answers; the other must not reach the dialogs that follow.
    dialogs.answers.clear();
    // Save, then more written, then Cancel: the saved part stays
    dialogs.onOpen = [&](wsfolio::DlgRequest& r) {
      r.item.DeclareItem(L"Comments", QevmsgData(L"saved"), 1);
      ASSERT_TRUE(r.wrote);
      // Tells the launcher that the dialog has stored its state: Cancel then goes back to this
      // point and no longer to the opening.
      r.wrote();
      r.item.DeclareItem(L"WebRef", QevmsgData(L"after the save"), 1);
    };
    dialogs.answers = {wsfolio::kIdCancel};
    EXPECT_EQ(wsfolio::kIdCancel, p.ContractEdit(c.GetZypos()));
    EXPECT_EQ(L"saved", folio::ReadText(c, L"Comments"));
    EXPECT_FALSE(c.Exists(L"WebRef"));
    // The comment kept by the save is not in the file on disk yet, so the flag has to stay set.
    EXPECT_TRUE(p.Store()->IsModified());
    // OK keeps what the dialog wrote
    dialogs.onOpen = scribble;
    dialogs.answers = {wsfolio::kIdOk};
    EXPECT_EQ(wsfolio::kIdOk, p.EditAccount(acc.GetZypos()));
    EXPECT_EQ(L"Renamed", std::wstring(acc.c_name()));
    EXPECT_EQ(L"changed", std::wstring(QevmsgField(acc.r_Attr().SelectItem(L"AccId")).c_wstr()));
    // `scribble` refers to the account of this turn and must not be called once the turn is over.
    dialogs.onOpen = nullptr;
  }
}

// Removal of a sell, a buy, a folder and an account, in both panes and through the delete request:
// no booking entry is left naming a removed contract, and the counter-contracts' booked values go
// down by what the removed side held.
TEST_F(FolioPane, RemovalsUndoEveryBookingOnBothSides) {
  // The underscore keeps the name apart from the helper Account(), which is called in the loop
  // below.
  enum How { Sell, Buy, Folder, Account_, Request };
  for (bool model : {false, true}) {
    for (How how : {Sell, Buy, Folder, Account_, Request}) {
      SCOPED_TRACE(std::string(model ? "model " : "portfolio ") + std::to_string(how));
      panes.clear();
      CTavrinApp::m_workspace.attachments.Clear();
      // Without clearing the attachments, the stored list and the file, the next case could not
      // create R.Kelmpfo again. The model uses the same name, as the ending does not decide the
      // kind.
      CTavrinApp::m_workspace.AttachList(model ? L"WSModel" : L"WSFolio", true).r_Desc().Truncate(0);
      fs::remove(tmp / "R.Kelmpfo");
      CWSFolioView& p = Pane(model, "R.Kelmpfo");
      const wchar_t k = p.FileKind();
      QevmsgField acc = Account(p, L"Acc1");
      QevmsgField tx = Tx(acc);
      QevmsgField b1 = Contract(tx, k, L"XYZ", L'B', Ole(2023, 3, 1), 100);
      QevmsgField b2 = Contract(tx, k, L"XYZ", L'B', Ole(2024, 3, 1), 50);
      QevmsgField s1 = Contract(tx, k, L"XYZ", L'S', Ole(2024, 6, 1), 120);
      Book(s1, b1, 100);
      // The sell of 120 takes 100 from the first buy, which is thereby used up, and 20 from the
      // second, so one contract has bookings in two year folders.
      Book(s1, b2, 20);
      // a second account with its own pair: removing Acc1 leaves them alone
      QevmsgField other = Account(p, L"Acc2");
      QevmsgField ob = Contract(Tx(other), k, L"ABC", L'B', Ole(2024, 1, 1), 10);
      QevmsgField os = Contract(Tx(other), k, L"ABC", L'S', Ole(2024, 2, 1), 10);
      Book(os, ob, 10);
      // Copied as text, because the contract that is removed can no longer be asked for its name.
      const std::wstring s1Name = s1.c_name(), b1Name = b1.c_name();
      // The delete request asks nobody; an answer pushed for it would be left over for a later
      // question.
      if (how != Request) asker.Push(AskAnswer::Yes);
      switch (how) {
        case Sell: ASSERT_TRUE(p.ContractRemove(s1.GetZypos())); break;
        case Buy: ASSERT_TRUE(p.ContractRemove(b1.GetZypos())); break;
        case Folder: ASSERT_TRUE(p.ItemRemove(b2.GetParent().GetZypos(), false)); break;  // Y2024: b2 and s1
        case Account_: ASSERT_TRUE(p.ItemRemove(acc.GetZypos(), false)); break;
        case Request: {
          QevmsgField req(L"data");
          // The request names the folder by its path and the contract by its name, as text, and
          // answers 1 for the one contract deleted.
          req.r_Desc().PushBack(L"TradesPath", QevmsgData(Qevmsg_GetPath(tx)));
          req.r_Desc().PushBack(L"PortfolioTrdID", QevmsgData(s1Name));
          ASSERT_EQ(1, p.On_WSFolioTradeDelete(req));
          break;
        }
      }
      const std::vector<std::wstring> left = Entries(Root(p));
      // Counts the entries in which the name stands on either side of ">". A whole pair gives two,
      // the entry below the one contract and that below the other.
      auto names = [&](const std::wstring& n) {
        return std::count_if(left.begin(), left.end(), [&](const std::wstring& e) {
          return e.substr(e.find(L'>') + 1) == n || e.substr(0, e.find(L'>')) == n;
        });
      };
      EXPECT_EQ(2, names(ob.c_name())) << "the other account keeps its pair";
      EXPECT_DOUBLE_EQ(10, foliotest::Booked(ob));
      EXPECT_TRUE(foliotest::BookingsHold(Tx(other)));
      switch (how) {
        case Sell:
        case Request:
          // With the sell gone both buys are free again: 100 and 20 booked go back to zero.
          EXPECT_EQ(0, names(s1Name));
          EXPECT_DOUBLE_EQ(0, foliotest::Booked(b1));
          EXPECT_DOUBLE_EQ(0, foliotest::Booked(b2));
          EXPECT_TRUE(foliotest::BookingsHold(tx));
          break;
        case Buy:
          EXPECT_EQ(0, names(b1Name));
          // Of the sell's 120 the 100 from the removed buy are given back, and the 20 from the
          // other buy stay booked.
          EXPECT_DOUBLE_EQ(20, foliotest::Booked(s1));
          EXPECT_TRUE(foliotest::BookingsHold(tx));
          break;
        case Folder:
          EXPECT_EQ(0, names(s1Name));
          // The first buy is filed under 2023 and survives, but its counterpart went with the
          // folder, so its 100 have to be released.
          EXPECT_DOUBLE_EQ(0, foliotest::Booked(b1));
          EXPECT_TRUE(foliotest::BookingsHold(tx));
          break;
        case Account_: EXPECT_FALSE(Root(p).r_Desc().Exists(L"Acc1")); break;
      }
    }
  }
  // No keeps everything
  CWSFolioView& p = Pane(false, "N.Kelmpfo");
  QevmsgField c = Contract(Tx(Account(p, L"Acc1")), L'F', L"XYZ", L'B', Ole(2024, 3, 1), 1);
  asker.Push(AskAnswer::No);
  EXPECT_FALSE(p.ContractRemove(c.GetZypos()));
  EXPECT_TRUE(c.IsField());
}

}  // namespace

// The portfolio and model explorers' pop-ups as rows of the registry: one meaning per id in a
// pop-up, every entry run by the pane's handler or named here with the reason it is not, and every
// command the pane runs offered on a pop-up or its Sort sub-menu. An entry without a handler is
// greyed on its pop-up, whatever the item and the clipboard hold.
class Reach : public PaneTest {};

TEST_F(Reach, FolioAndModelPopupsOfferWhatThePanesRun) {
  using cmdreg::Scope;
  // Entries without a handler, by pane, id and pop-up, with the reason for each. The number in
  // brackets is the one PopupFor() gives and is read out of the text below.
  const struct {
    Scope scope;
    UINT id;
    const wchar_t* popup;
    const char* reason;
  } unhandled[] = {
      {Scope::FolioExplorer, 33162, L"Position(3)", "the design leaves it without a handler (greyed)"},
      {Scope::FolioExplorer, 40375, L"Dividends(7)", "the design leaves it without a handler (greyed)"},
      {Scope::FolioExplorer, 40379, L"Payment(8)", "the design leaves it without a handler (greyed)"},
      {Scope::ModelExplorer, 57634, L"Position(3)", "the design leaves it without a handler (greyed)"},
      {Scope::ModelExplorer, 57637, L"Position(3)", "the design leaves it without a handler (greyed)"},
      {Scope::ModelExplorer, 32807, L"Position(3)", "the design leaves it without a handler (greyed)"},
      {Scope::ModelExplorer, 57635, L"Position(3)",
       "Cut is disabled in every explorer: a pasted copy carries no bookings, so a cut would lose them (shown disabled)"},
      {Scope::ModelExplorer, 40361, L"Position(3)",
       "the trade import files a portfolio's contracts in its transactions folder; the portfolio's own entry on a "
       "Positions folder is disabled too (shown disabled)"},
  };
  for (bool model : {false, true}) {
    SCOPED_TRACE(model ? "model" : "portfolio");
    const Scope scope = model ? Scope::ModelExplorer : Scope::FolioExplorer;
    cmdreg::AddExplorer(wsfolio::CommandTable(model));
    std::vector<cmdreg::Row> rows;
    // The registry returns the rows of the explorers added so far, so after the first turn the
    // other pane's rows have to be left out.
    for (const cmdreg::Row& r : cmdreg::ExplorerRows())
      if (r.scope == scope) rows.push_back(r);
    ASSERT_FALSE(rows.empty());
    // Worked off as a checklist: each unhandled row strikes out its entry. A row not listed fails
    // at once, and an entry left over means that the command has a handler now.
    std::set<std::pair<UINT, std::wstring>> named;
    for (const auto& u : unhandled)
      if (u.scope == scope) named.insert({u.id, u.popup});
    for (const cmdreg::Row& r : rows)
      if (r.act == cmdreg::Act::ExplorerUnhandled) {
        // still without a handler: the list says why, and shrinks when one comes
        EXPECT_EQ(1u, named.erase({r.id, r.panePopups[0]}))
            << r.id << " on " << plat::to_utf8(r.panePopups[0]) << " is offered and runs nothing";
      }
    for (const auto& [id, popup] : named) ADD_FAILURE() << id << " on " << plat::to_utf8(popup) << " has a handler now";
    // each listed entry greyed on an item whose pop-up carries it, with a folder on the clipboard
    CWSFolioView& p = Pane(model);
    QevmsgField acc = Account(p, L"Acc1");
    QevmsgField pay = Divns(acc).r_Desc().PushBack(L"0315-XYZ", QevmsgData(1.0));
    pay.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
    // Between them these items open every pop-up named in the table, so that each entry can be
    // tried where it is shown.
    const std::uint64_t items[] = {acc.GetZypos(), Tx(acc).GetZypos(), acc.SelectItem(L"Positions").GetZypos(),
                                   Divns(acc).GetZypos(), pay.GetZypos(),
                                   Contract(Tx(acc), p.FileKind(), L"XYZ", L'B', Ole(2024, 3, 15), 100).GetZypos()};
    // Both flags are set, so an entry that stays grey is not grey merely for want of something to
    // paste.
    const wsfolio::Env clip{true, true};
    for (const auto& u : unhandled) {
      if (u.scope != scope) continue;
      const std::wstring name(u.popup);
      // "Position(3)" gives 3.
      const int popup = std::stoi(name.substr(name.find(L'(') + 1));
      int seen = 0;
      for (std::uint64_t at : items)
        if (wsfolio::PopupFor(p.KindOf(at, false), model) == popup) {
          ++seen;
          EXPECT_FALSE(p.IsCommandEnabled(u.id, at, false, true, clip)) << u.id << " is offered enabled on " << plat::to_utf8(name);
        }
      // Guards against an empty check: if no item opened this pop-up, the test for a greyed entry
      // would pass without having looked at one.
      EXPECT_LT(0, seen) << u.id << ": no item of pop-up " << popup;
    }
    // Complaints about entries without a handler are passed over because the list above has
    // already settled them; any other complaint of the registry fails the test.
    for (const std::wstring& p : cmdreg::Check(rows))
      if (p.find(L"an entry no handler runs") == std::wstring::npos) ADD_FAILURE() << plat::to_utf8(p);
    std::set<UINT> offered;
    for (const cmdreg::Row& r : rows) offered.insert(r.id);
    for (const wsfolio::CommandRow& c : wsfolio::Commands(model)) {
      // The opposite direction: a command that the pane can run but no menu shows would be out of
      // the user's reach. Rows marked as having no handler are left out.
      if (c.cmd != wsfolio::Cmd::NoHandler) {
        EXPECT_TRUE(offered.count(c.id)) << c.id << " is run by the pane and offered nowhere";
      }
    }
  }
}

}  // namespace foliopanetest

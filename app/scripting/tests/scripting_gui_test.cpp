// The scripts-map pane and the script editor under a display: the pane over a temporary map,
// "View Script" opening an editor tab through the application's request, typing and Ctrl+S
// saving, a failed save keeping the edits, a second request bringing the same tab forward, and the
// run and scan commands handing the script on.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <wx/aui/auibook.h>
#include <wx/docview.h>
#include <wx/log.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include "app/scripting/scriptsmapwx.h"
#include "app/scripting/scripttab.h"
#include "app/scripting/tests/scriptsfixture.h"
#include "app/shell/commands.h"
#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tests/templatehost.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/workspace/wschartscore.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"
#include "platform/wxids.h"

namespace {

using namespace scripttest;

struct Host : TemplateTabHost {
  Host() : TemplateTabHost(&RegisterScriptTemplate, {7}) {}
};

// The screen as the user sees it, when pictures are asked for.
void Shot(const char* name) {
  const char* dir = std::getenv("VANTELO_SHOT_DIR");
  if (!dir) return;
  for (int i = 0; i < 20; ++i) PumpOnce();
  const std::string cmd = std::string("import -window root '") + dir + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

struct Posted {
  UINT message;
  WPARAM w;
  LPARAM l;
};

class ScriptingGui : public ::testing::Test {
 protected:
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    CTavrinApp::RegisterClipboardFormats();
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0);
    ASSERT_NE(CTavrinApp::GetZypconfig(dir / "Vantelo.Zypconfig", dir / "Tavrin.Zypconfig"), nullptr);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetSize(1200, 800);
    frame->Show();
    PumpOnce();
    fs::create_directories(dir / "scripts");
    WriteFile(dir / "scripts" / "trend.pya", "print('trend')\n");
    WriteFile(dir / "scripts" / "scan.pys", "print('scan')\n");
    core = std::make_unique<CWSEAdvisorView>(asker, CTavrinApp::m_workspace);
    core->NewMgr(W(dir / "Experts.Kelmpsm"));
    QevmsgField root(*core->Store());
    QevmsgField e = root.r_Desc().PushBack(L"Experts", QevmsgData(W(dir / "scripts")));
    e.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}));
    e.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}));
    e.r_Attr().DeclareItem(L"MappeDirectory", QevmsgData(W(dir / "scripts")));
    core->RebuildFromDisk();
    entry = e.GetZypos();
    pane = new CWSEAdvisorPane(*core);
    ASSERT_TRUE(pane->Create(frame, wxID_ANY));
    pane->postApp = [this](UINT m, WPARAM w, LPARAM l) { app.push_back({m, w, l}); };
    pane->postChartTabs = [this](UINT m, WPARAM w, LPARAM l) { tabs.push_back({m, w, l}); };
    pane->postScanner = [this](UINT m, WPARAM w, LPARAM l) { tabs.push_back({m, w, l}); };
    pane->environment = [] {
      wsadv::Env env;
      env.chartTabActive = true;
      env.clipboardFormat = true;
      return env;
    };
    frame->GetAuiManager().AddPane(pane, wxAuiPaneInfo().Left().Caption("Scripts").BestSize(320, 700).MinSize(320, 400));
    frame->GetAuiManager().Update();
    pane->RefreshView();
    PumpOnce();
  }
  void TearDown() override {
    host.reset();
    if (frame) {
      frame->GetAuiManager().DetachPane(pane);
      pane->Destroy();
      frame->Destroy();
    }
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    core.reset();
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
  }
  wxTreeItemId ItemOf(const wchar_t* name) {
    CZypmsgTreeCtrl* tree = pane->GetTree();
    const wxTreeItemId map = tree->MappedItem(entry);
    if (!map.IsOk()) return {};
    tree->Expand(map);
    return tree->MappedItem(Child(QevmsgField(core->Store()->Zypos2Object(entry)), name).GetZypos());
  }
  TabViewScriptPython* OnlyView() {
    std::vector<ITabView*> v = AllTabViews();
    return v.size() == 1 ? dynamic_cast<TabViewScriptPython*>(v[0]) : nullptr;
  }

  TempDir dir;
  ScriptedAsker asker;
  CMainFrame* frame = nullptr;
  std::unique_ptr<CWSEAdvisorView> core;
  CWSEAdvisorPane* pane = nullptr;
  std::uint64_t entry = 0;
  std::vector<Posted> app, tabs;
  std::unique_ptr<Host> host = std::make_unique<Host>();
};

TEST_F(ScriptingGui, ViewScriptOpensOneEditorTabThatSavesWithCtrlS) {
  const wxTreeItemId script = ItemOf(L"trend.pya");
  ASSERT_TRUE(script.IsOk());
  pane->GetTree()->SelectItem(script);
  EXPECT_EQ(pane->ShownProperties().heading, L"Python Expert - trend.pya");
  pane->RunCommand(wsadv::ID_VIEW_SCRIPT);
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].message, appmsg::kReqScriptPython);
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqScriptPython, app[0].w, app[0].l));
  ASSERT_EQ(frame->GetTabs()->GetPageCount(), 1u);
  TabViewScriptPython* view = OnlyView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "trend.pya");
  ASSERT_NE(view->Editor(), nullptr);
  EXPECT_EQ(view->Editor()->GetText(), "print('trend')\n");
  // asked again: the same tab
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqScriptPython, app[0].w, app[0].l));
  EXPECT_EQ(frame->GetTabs()->GetPageCount(), 1u);

  // typing marks the tab, Ctrl+S writes the file and clears the mark
  wxStyledTextCtrl* editor = view->Editor();
  PumpUntil([&] { return editor->IsShownOnScreen(); });
  editor->SetFocus();
  editor->DocumentEnd();
  PumpOnce();
  wxUIActionSimulator sim;
  sim.Text("x = 42");
  EXPECT_TRUE(PumpUntil([&] { return editor->GetText().Contains("x = 42"); }));
  EXPECT_TRUE(view->Doc()->IsModified());
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "trend.pya*");
  int line = 0, column = 0;
  ASSERT_TRUE(view->CaretPosition(line, column));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 7);
  sim.Char('s', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return !view->Doc()->IsModified(); }));
  EXPECT_EQ(ReadFile(dir / "scripts" / "trend.pya"), "print('trend')\nx = 42");
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "trend.pya");
  Shot("script-editor");

  // a save that fails keeps the edits marked, so closing still asks
  editor->AppendText("\ny = 1");
  EXPECT_TRUE(view->Doc()->IsModified());
  fs::remove(dir / "scripts" / "trend.pya");
  fs::create_directory(dir / "scripts" / "trend.pya");
  EventLog log;
  EXPECT_FALSE(view->Doc()->Save());
  EXPECT_TRUE(view->Doc()->IsModified());
  EXPECT_TRUE(log.Has(L"CreateFile("));
  fs::remove(dir / "scripts" / "trend.pya");
  // the file removed meanwhile is written anew
  EXPECT_TRUE(view->Doc()->Save());
  EXPECT_EQ(ReadFile(dir / "scripts" / "trend.pya"), "print('trend')\nx = 42\ny = 1");

  // the item leaving the map leaves the tab as it is
  QevmsgField(core->Store()->Zypos2Object(view->Doc()->ItemPos())).Drop();
  editor->AppendText("\n");
  EXPECT_EQ(frame->GetTabs()->GetPageText(0), "trend.pya*");
  EXPECT_TRUE(view->Doc()->Save());
  EXPECT_EQ(ReadFile(dir / "scripts" / "trend.pya"), "print('trend')\nx = 42\ny = 1\n");
}

// The frame's File commands reach the active script's document: Save is enabled and named after
// the title only while there are edits, Save As writes the script file too, Close takes the tab.
TEST_F(ScriptingGui, TheFramesDocumentCommandsSaveAndCloseTheActiveScript) {
  const wxTreeItemId script = ItemOf(L"trend.pya");
  ASSERT_TRUE(script.IsOk());
  pane->GetTree()->SelectItem(script);
  pane->RunCommand(wsadv::ID_VIEW_SCRIPT);
  ASSERT_EQ(app.size(), 1u);
  ASSERT_TRUE(HandleTabRequest(*host, appmsg::kReqScriptPython, app[0].w, app[0].l));
  TabViewScriptPython* view = OnlyView();
  ASSERT_NE(view, nullptr);
  // the first tab is active as soon as it opens: the frame's commands reach it
  ASSERT_EQ(activetabs::ActiveOf<TabViewScriptPython>(), view);
  frame->GetRibbon()->SetActivePage(static_cast<size_t>(0));
  auto state = [&](UINT id) {
    wxUpdateUIEvent u(CommandWxId(id));
    u.SetEventObject(frame);
    frame->ProcessWindowEvent(u);
    frame->GetRibbon()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return std::pair<bool, wxString>(u.GetEnabled(), u.GetSetText() ? u.GetText() : wxString());
  };
  EXPECT_EQ(state(shellcmd::ID_FILE_SAVE), std::make_pair(false, wxString("&Save trend.pya")));
  EXPECT_EQ(frame->RibbonText(shellcmd::ID_FILE_SAVE), "Save trend.pya");

  view->Editor()->AppendText("x = 1\n");
  ASSERT_TRUE(view->Doc()->IsModified());
  EXPECT_EQ(state(shellcmd::ID_FILE_SAVE), std::make_pair(true, wxString("&Save trend.pya*")));
  EXPECT_EQ(frame->RibbonText(shellcmd::ID_FILE_SAVE), "Save trend.pya*");
  frame->PostCommand(shellcmd::ID_FILE_SAVE);
  EXPECT_TRUE(PumpUntil([&] { return !view->Doc()->IsModified(); }));
  EXPECT_EQ(ReadFile(dir / "scripts" / "trend.pya"), "print('trend')\nx = 1\n");
  EXPECT_FALSE(state(shellcmd::ID_FILE_SAVE).first);

  view->Editor()->AppendText("y = 2\n");
  EXPECT_TRUE(state(shellcmd::ID_FILE_SAVE_AS).first);
  frame->PostCommand(shellcmd::ID_FILE_SAVE_AS);
  EXPECT_TRUE(PumpUntil([&] { return !view->Doc()->IsModified(); }));
  EXPECT_EQ(ReadFile(dir / "scripts" / "trend.pya"), "print('trend')\nx = 1\ny = 2\n");

  frame->PostCommand(shellcmd::ID_FILE_CLOSE);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetTabs()->GetPageCount() == 0; }));
  EXPECT_TRUE(AllTabViews().empty());
  // with no document the commands are off and the ribbon reads as the table
  EXPECT_FALSE(state(shellcmd::ID_FILE_SAVE).first);
  EXPECT_FALSE(state(shellcmd::ID_FILE_CLOSE).first);
  EXPECT_EQ(frame->RibbonText(shellcmd::ID_FILE_SAVE), "Save");
}

// The tree's images follow the item's kind and a folder's expansion.
TEST_F(ScriptingGui, TreeItemsShowTheImageOfTheirKind) {
  CZypmsgTreeCtrl* tree = pane->GetTree();
  const wxTreeItemId script = ItemOf(L"trend.pya");
  ASSERT_TRUE(script.IsOk());
  EXPECT_EQ(tree->GetItemImage(script), 7);
  EXPECT_EQ(tree->GetItemImage(script, wxTreeItemIcon_Selected), 7);
  fs::create_directories(dir / "scripts" / "more");
  WriteFile(dir / "scripts" / "more" / "x.pya", "pass\n");
  pane->RefreshItem(tree->MappedItem(entry));
  const wxTreeItemId folder = tree->MappedItem(Child(QevmsgField(core->Store()->Zypos2Object(entry)), L"more").GetZypos());
  ASSERT_TRUE(folder.IsOk());
  EXPECT_EQ(tree->GetItemImage(folder), 1);
  pane->RefreshItem(folder);  // lists the folder and opens it
  ASSERT_TRUE(tree->IsExpanded(folder));
  EXPECT_EQ(tree->GetItemImage(folder), 2);
  tree->Collapse(folder);
  EXPECT_EQ(tree->GetItemImage(folder), 1);
}

// Every pop-up as wx builds it: wx reads what follows a tab in a label as an accelerator and, for
// a mouse hint such as "Dble Left Click", logs that it knows no such key. The hints stay as help.
TEST_F(ScriptingGui, PopupLabelsCarryTheirHintsWithoutAnAcceleratorTab) {
  struct Heard : wxLog {
    wxString text;
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg + "\n"; }
  } heard;
  wxLog* const was = wxLog::SetActiveTarget(&heard);
  const wxLogLevel level = wxLog::GetLogLevel();
  wxLog::SetLogLevel(wxLOG_Max);
  int hints = 0;
  for (int popup : {0, 1, 2, 3, 4, 6}) {
    SCOPED_TRACE(testing::Message() << "pop-up " << popup);
    wxMenu menu;
    FillScriptsMapMenu(menu, popup);
    std::vector<wxMenu*> menus{&menu};
    for (std::size_t m = 0; m < menus.size(); ++m)
      for (wxMenuItem* item : menus[m]->GetMenuItems()) {
        if (item->IsSubMenu()) menus.push_back(item->GetSubMenu());
        if (item->IsSeparator()) continue;
        EXPECT_EQ(nullptr, std::unique_ptr<wxAcceleratorEntry>(item->GetAccel()).get())
            << item->GetItemLabel().utf8_string();
      }
    for (const wsadv::MenuEntry& e : wsadv::ScriptsMapMenu()) {
      if (e.popup != popup || !e.id) continue;
      const wxString text(e.text);
      hints += text.Contains('\t');
      wxMenuItem* item = menu.FindItem(CommandWxId(e.id));
      ASSERT_NE(nullptr, item) << text.utf8_string();
      EXPECT_EQ(text.BeforeFirst('\t').utf8_string(), item->GetItemLabel().utf8_string());
      if (text.Contains('\t')) { EXPECT_EQ(text.AfterFirst('\t').utf8_string(), item->GetHelp().utf8_string()); }
    }
  }
  wxLog::SetLogLevel(level);
  wxLog::SetActiveTarget(was);
  EXPECT_EQ("", heard.text.utf8_string()) << "wx complained while the menus were built";
  EXPECT_EQ(3, hints) << "the table's entries with a mouse hint";
}

TEST_F(ScriptingGui, RunAndScanCommandsHandTheScriptOnByKind) {
  const wxTreeItemId advisor = ItemOf(L"trend.pya"), scan = ItemOf(L"scan.pys");
  ASSERT_TRUE(advisor.IsOk());
  ASSERT_TRUE(scan.IsOk());
  pane->GetTree()->SelectItem(scan);
  pane->RunCommand(wsadv::ID_RUN_LOCAL);  // a scanner script is not an advisor
  pane->RunCommand(wsadv::ID_SET_SCAN);
  pane->GetTree()->SelectItem(advisor);
  pane->RunCommand(wsadv::ID_RUN_GLOBAL);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].message, appmsg::kAdvisorScan);
  EXPECT_EQ(tabs[0].l, static_cast<LPARAM>(pane->GetTree()->GetItemZypos(scan)));
  EXPECT_EQ(tabs[1].message, appmsg::kRunGlobalAdvisor);
  EXPECT_EQ(tabs[1].w, static_cast<WPARAM>(storeid::Of(core->Store())));
  // a double click on a script runs it as the local advisor
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, pane->GetTree(), advisor);
  pane->GetTree()->GetEventHandler()->ProcessEvent(activated);
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[2].message, appmsg::kRunLocalAdvisor);
  EXPECT_TRUE(pane->GetTree()->IsBold(advisor));

  // a script added on disk shows after a Refresh of its map
  WriteFile(dir / "scripts" / "fresh.pyw", "z = 3\n");
  pane->GetTree()->SelectItem(pane->GetTree()->MappedItem(entry));
  pane->RunCommand(wsadv::ID_REFRESH);
  EXPECT_TRUE(ItemOf(L"fresh.pyw").IsOk());
  Shot("scripts-map");
}

}  // namespace

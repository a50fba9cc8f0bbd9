// Chart objects with a display: settings trees through the real clipboard, and the reference
// addresses shown in a properties pane.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "charts/model/graphobject.h"
#include "charts/model/tests/chartwnd_fake.h"
#include "platform/testing/wxtest.h"

namespace {

// Each test gets its own visible top-level frame, so the panes and clipboard work of one test
// start from a fresh window.
class ChartGui : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "charts", wxDefaultPosition, wxSize(400, 600));
    frame->Show();
  }
  void TearDown() override {
    // wxWidgets defers the deletion of a top-level window until events are processed. Pumping
    // until the list of top-level windows is empty completes it here, so the frame cannot linger
    // into the next test.
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  }
  wxFrame* frame = nullptr;
};

// A menu that tells when it goes.
class WatchedMenu : public wxMenu {
 public:
  // The flag is held by reference and written in the destructor, so the caller's bool must outlive
  // the menu.
  explicit WatchedMenu(bool& gone) : m_gone(gone) {}
  ~WatchedMenu() override { m_gone = true; }

 private:
  bool& m_gone;
};

class MenuObject : public GraphObject {
 public:
  // Puts the menu straight into the inherited member, which lets a test load one without going
  // through a user action.
  CMenu* Load(CMenu* menu) { return m_pMenu = menu; }
};

// Builds one tree with the three places a setting can sit: an attribute, a direct item and a
// nested item.
QevmsgField Settings() {
  QevmsgField node(L"MACD", QevmsgData(L"label"));
  node.r_Attr().DeclareItem(L"$LabelSignal", QevmsgData(std::int32_t(1)));
  node.DeclareItem(L"EoD", QevmsgData(std::int32_t(0x201)));
  node.DeclareItem(L"Periods").DeclareItem(L"Fast", QevmsgData(std::int32_t(12)));
  return node;
}

TEST_F(ChartGui, SettingsTreeRoundTripsThroughTheClipboard) {
  FakeChartWnd wnd;
  // Only chart is given a window; label has just a parent, so its copy and paste depend on finding
  // the window above it.
  GraphObject chart(&wnd, nullptr, 0), label(&chart);
  QevmsgField node = Settings();

  GraphObject detached;
  EXPECT_EQ(0, detached.Copy2Clipboard(L"GraphLabel", L"MACD", node));  // no window: nothing copied

  ASSERT_EQ(1, label.Copy2Clipboard(L"GraphLabel", L"MACD", node));
  EXPECT_EQ(L"GraphLabel", GraphObject::LastCopiedKind());
  EXPECT_EQ(L"MACD", GraphObject::LastCopiedType());

  QevmsgField pasted;
  ASSERT_EQ(1, label.Clipboard2Paste(L"GraphLabel", pasted));
  // The copied root is relabelled: the kind becomes its name and the type its value. The node went
  // in as MACD with the value "label" and comes back as GraphLabel with the value MACD.
  EXPECT_STREQ(L"GraphLabel", pasted.c_name());
  EXPECT_STREQ(L"MACD", pasted.c_wstr());
  EXPECT_EQ(hvx::kWText2, pasted.c_type());
  EXPECT_EQ(1, pasted.r_Attr().SelectItem(L"$LabelSignal").c_int());
  EXPECT_EQ(0x201, pasted.SelectItem(L"EoD").c_int());
  EXPECT_EQ(12, pasted.SelectItem(L"Periods").SelectItem(L"Fast").c_int());

  // Another kind on the clipboard is not pasted, and the target is left alone.
  QevmsgField keep(L"Keep", QevmsgData(L"as is"));
  EXPECT_EQ(0, label.Clipboard2Paste(L"GraphAxis", keep));
  EXPECT_STREQ(L"Keep", keep.c_name());
  EXPECT_STREQ(L"as is", keep.c_wstr());
}

class LinkPane : public CZypropertiesWnd {
 public:
  LinkPane() : CZypropertiesWnd(L"ChartTestPane") {}
  // Records the address passed for each key, so the test can read what the object handed to the
  // pane.
  int SetToolbarURLmap(const wchar_t* key, const wchar_t* url) override {
    links[key] = url;
    return 1;
  }
  std::map<std::wstring, std::wstring> links;
};

TEST_F(ChartGui, ReferenceAddressesAreShownAndLinkedInThePane) {
  auto* pane = new LinkPane;
  ASSERT_TRUE(pane->Create(frame));
  frame->Layout();

  QevmsgField stackNode(L"Stack"), seriesNode(L"ADX");
  GraphObject stack, series;
  stack.CreateGridProps(nullptr, stackNode);
  // The series is bound beneath the stack, so an address stored through the stack on the next line
  // must be found through the series.
  series.CreateGridProps(&stack, seriesNode);
  stack.CreateGridProps_OHLCvRefURLs(nullptr, L"ADX").SelectItem(L"Wiki").SetData(QevmsgData(L"https://example.org/adx"));

  auto* group = pane->AddGroup_HEADING(nullptr, L"References", L"Reference pages");
  EXPECT_EQ(group, series.LatchWithZypropsWnd_OHLCvRefURLs(pane, group, L"ADX"));
  ASSERT_EQ(2u, group->GetChildCount());
  EXPECT_EQ(wxString(L"Wiki Button URL"), group->Item(0)->GetLabel());
  EXPECT_EQ(wxString(L"Youtube Button URL"), group->Item(1)->GetLabel());
  EXPECT_EQ(L"https://example.org/adx", pane->links[L"Wiki"]);
  EXPECT_EQ(L"", pane->links[L"Youtube1"]);

  auto* tools = pane->AddGroup_HEADING(nullptr, L"Tool references", L"");
  series.LatchWithZypropsWnd_DToolRefURLs(pane, tools, L"Line");
  ASSERT_EQ(2u, tools->GetChildCount());
  // The second row is labelled Youtube1 in this group but plain Youtube in the group above.
  EXPECT_EQ(wxString(L"Youtube1 Button URL"), tools->Item(1)->GetLabel());
}

}  // namespace

TEST_F(ChartGui, LoadedContextMenuGoesWithTheObject) {
  // The false pass covers an object that never had a menu: its final release must work with none
  // to delete, and gone stays false.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded);
    bool gone = false;
    auto* o = new MenuObject;
    if (loaded) o->Load(new WatchedMenu(gone));
    // The count goes from 1 to 2, so the first Release leaves one reference and only the second
    // destroys the object.
    o->AddRef();
    o->Release();
    EXPECT_FALSE(gone);  // still held
    o->Release();
    EXPECT_EQ(loaded, gone);
  }
}

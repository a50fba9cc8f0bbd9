// The properties pane on screen with a chart column: the legend's page, its edits, copy and
// paste and background; a pane's edits going to the object whose list is shown; the window form
// 0x80A5 handed to the pane's parent.
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>

#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/axis.h"
#include "charts/series/price/graphdseriesqva.h"
#include "platform/msgsink.h"
#include "platform/testing/wxtest.h"

namespace {

// Drives the properties pane in a real wx frame and checks that each edit reaches only the object
// whose list the pane is showing. The fixture puts a chart column with its own message queue
// beside the pane. Each test then binds a list by target and identity, sends edits as named fields
// or posted messages, and reads back both the object and the pane. The receiver records layout
// requests sent through the stack's sink, which arrive only once messages are pumped. The last two
// tests use the same fixture for replay keys and for advisor tags hit by a click.
class RequestReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(RequestReceiver, ZypeerTarget)
 public:
  int On_Request(QevmsgField* tree, std::uint64_t w, std::int64_t) {
    // A request without a tree is stored as empty text, so it still counts towards the number
    // received.
    got.emplace_back(tree ? tree->ToText() : L"", w);
    return 1;
  }
  std::vector<std::pair<std::wstring, std::uint64_t>> got;
};

// Only the sink map has an entry, so the receiver records nothing but CSTK_REQUEST.
BEGIN_ZYPEER_MSGMAP(RequestReceiver)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(RequestReceiver)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(RequestReceiver)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(RequestReceiver)
    ZYP_ON_SNC_FIELD(CSTK_REQUEST, On_Request)
END_ZYPEER_SNKMAP()

// A parent window with a message queue of its own, as a chart tab has.
class QueuePanel : public wxPanel, public CWnd {
 public:
  explicit QueuePanel(wxWindow* parent) : wxPanel(parent) {}
  // Returning the queue's handle makes whatever is posted to this panel as a parent wait in
  // `queue`, where a test can count or fetch it.
  HWND GetSafeHwnd() const override { return queue.handle(); }
  plat::MessageSink queue;
};

class PropsPaneTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(900, 600));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    panel = new QueuePanel(frame);
    props = new CZypropertiesWnd(L"");
    ASSERT_TRUE(props->Create(frame));
    sizer->Add(panel, 2, wxEXPAND);
    sizer->Add(props, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    // The pane needs real windows and a layout before the tests look up its grid items, so the
    // frame is shown and events are run first.
    PumpOnce();
    // Charts are not handed the pane by these tests, so it has to be the default one for their
    // property pages to appear in it.
    ASSERT_EQ(props, CZypropertiesWnd::GetDefaultWnd());
  }
  void TearDown() override {
    // wx deletes a destroyed frame later, from the event loop; pumping until no top-level window
    // is left keeps this test's pane from living on into the next.
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    PaneTest::TearDown();
  }
  wxPGProperty* Item(const char* label) { return props->GetGridCtrl()->GetPropertyByLabel(label); }
  wxFrame* frame = nullptr;
  QueuePanel* panel = nullptr;
  CZypropertiesWnd* props = nullptr;
};

LOGFONTcrx Sized(LOGFONTcrx f, int points) {
  f.pointSize = points;
  // Point size to pixels at 96 dpi, where adding 36 (half of 72) rounds to nearest: 20 points give
  // -(1920 + 36) / 72 = -27. The negative sign asks for character height rather than cell height.
  f.lf.lfHeight = -(points * 96 + 36) / 72;
  return f;
}

}  // namespace

TEST_F(PropsPaneTest, LegendPageEditsCopyAndBackground) {
  RequestReceiver receiver;
  hub.RegisterTarget(&receiver, 5);
  ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &receiver, CSTK_REQUEST));
  QevmsgField chart(L"Chart");
  {
    GraphLegend legend(1);
    tab.RegisterTarget(&legend, 3);
    ASSERT_EQ(1, legend.Create(0, RECT{0, 0, 500, 40}, panel, 12));
    legend.CreateGridProps(nullptr, chart);
    Pump();
    // Drops requests made while the legend was created, so the count below covers the font edits
    // alone.
    receiver.got.clear();

    legend.OnLegendProperties();
    EXPECT_TRUE(zprops::SameGuid(props->GetGuid(), legend.PropsGuid()));
    EXPECT_EQ(&legend, props->GetTarget());
    for (const char* label : {"Label Font", "Details Font", "Inner Background Brush", "Outer Background Brush",
                              "Form boundary pen"})
      EXPECT_NE(nullptr, Item(label)) << label;

    // A larger title font asks the tab once for a new strip height, naming no control.
    const LOGFONTcrx big = Sized(legend.TitleFont(), 20);
    // A record field carries the raw bytes of the struct, so its size has to be that of the whole
    // LOGFONTcrx.
    QevmsgField edit(L"TitleFont", QevmsgData(&big, sizeof big, hvx::kRecord));
    const int before = legend.ReferenceHeight();
    EXPECT_EQ(1, legend.On_ZypmsgProperties(&edit, 0, 0));
    EXPECT_EQ(20, legend.TitleFont().pointSize);
    EXPECT_GT(legend.ReferenceHeight(), before);
    // The same edit again is still accepted, but the size stays at 20 and the single request
    // counted after the pump shows that it asks for no second layout.
    EXPECT_EQ(1, legend.On_ZypmsgProperties(&edit, 0, 0));
    Pump();
    ASSERT_EQ(1u, receiver.got.size());
    EXPECT_EQ(0u, receiver.got[0].second);
    EXPECT_NE(std::wstring::npos, receiver.got[0].first.find(L"RecalcLayout"));
    // An unknown item is refused.
    QevmsgField odd(L"Mystery", QevmsgData(std::int32_t(1)));
    EXPECT_EQ(0, legend.On_ZypmsgProperties(&odd, 0, 0));

    // Copy, change, paste: the copied fonts come back; the paste item names the copy.
    legend.OnObjectCopy();
    std::wstring text;
    EXPECT_TRUE(legend.OnUpdateObjectPaste(&text));
    EXPECT_EQ(L"Paste (Chart Legend)", text);
    {
      std::unique_ptr<wxMenu> menu(GraphLegend::MakeLegendMenu());
      ASSERT_EQ(4u, menu->GetMenuItemCount());
      EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());
      EXPECT_EQ("Properties", menu->FindItem(CommandWxId(LEGEND_CMD_PROPERTIES))->GetItemLabelText());
      // Runs the legend's update handlers over the menu, which is what enables the paste item and
      // gives it the copied kind's name.
      menu->UpdateUI(&legend);
      EXPECT_TRUE(menu->IsEnabled(CommandWxId(LEGEND_CMD_PASTE)));
      EXPECT_EQ("Paste (Chart Legend)", menu->FindItem(CommandWxId(LEGEND_CMD_PASTE))->GetItemLabelText());
    }
    // Moves the font away from the copied 20 points, so that finding 20 after the paste can only
    // come from the copy.
    legend.TitleFont() = Sized(legend.TitleFont(), 9);
    legend.OnObjectPaste();
    EXPECT_EQ(20, legend.TitleFont().pointSize);

    // The stack's outer brush, once switched on, is the strip's background.
    LOGBRUSHcrx outer{};
    outer.lb.lbColor = RGB(10, 120, 200);
    outer.opacity = 255;
    outer.enabled = 1;
    QevmsgField brush(L"OBGBrush", QevmsgData(&outer, sizeof outer, hvx::kRecord));
    EXPECT_EQ(1, legend.On_ZypmsgProperties(&brush, 0, 0));
    plat::ImageCanvas strip(500, 40);
    legend.SetObjectRect(CRect(0, 0, 500, 40));
    {
      plat::Graphics gr(strip);
      legend.DoDraw(&strip, gr);
    }
    // Samples the middle of the 500 by 40 strip, away from its edges.
    EXPECT_EQ(RGB(10, 120, 200), strip.pixel(250, 20));

    // Edits for another object's list change nothing.
    GUID other = zprops::NewGuid();
    props->CreatePropList(&tab, other, CSTK_PROPERTIES);
    const LOGFONTcrx small = Sized(legend.TitleFont(), 8);
    QevmsgField late(L"TitleFont", QevmsgData(&small, sizeof small, hvx::kRecord));
    // The legend returns 1 even though it ignores this edit, so the unchanged font size is the
    // real check; a chart pane returns 0 in the same situation.
    EXPECT_EQ(1, legend.On_ZypmsgProperties(&late, 0, 0));
    EXPECT_EQ(20, legend.TitleFont().pointSize);
    // The legend is a local of this block, so the tab has to let go of it before the block ends.
    tab.RemoveTarget(&legend);
  }
  // The receiver is on the stack too: its sink registration is cancelled and the hub forgets it
  // before it goes out of scope.
  ZypmsgSinkCancel(stackSink, &receiver, 0);
  hub.RemoveTarget(&receiver);
}

TEST_F(PropsPaneTest, PaneEditsReachTheObjectWhoseListIsShown) {
  PricePane p(400, 240, 200, 100);
  ChartCtrl& c = p.ctrl;
  GraphAxis* axis = p.period;
  // The axis whose list is shown is also the pane's context axis, so the edit below is meant for
  // it and not for the pane as a whole.
  c.contextAxis = axis;
  axis->DoAxisProperties_(&c, CSTK_PROPERTIES, true);
  ASSERT_TRUE(zprops::SameGuid(props->GetGuid(), axis->PropsIdentity()));
  QevmsgField anno(L"AnnoBMask", QevmsgData(DWORD(0x3)));
  EXPECT_EQ(1, c.On_ZypmsgProperties(&anno, 0, 0));
  EXPECT_EQ(0x3u, axis->GetAnnotations());
  EXPECT_TRUE(zprops::SameGuid(props->GetGuid(), axis->PropsIdentity()));  // shown again
  EXPECT_EQ(&c, props->GetTarget());

  // The pane's own list: the period axis takes the edit and is shown under the pane's identity.
  c.contextAxis = nullptr;
  props->CreatePropList(&c, c.PropsGuid(), CSTK_PROPERTIES);
  QevmsgField anno5(L"AnnoBMask", QevmsgData(DWORD(0x5)));
  EXPECT_EQ(1, c.On_ZypmsgProperties(&anno5, 0, 0));
  EXPECT_EQ(0x5u, axis->GetAnnotations());
  EXPECT_TRUE(zprops::SameGuid(props->GetGuid(), c.PropsGuid()));
  EXPECT_GT(props->GetGridCtrl()->GetRoot()->GetChildCount(), 0u);

  // Another target's list: refused, nothing changes.
  props->CreatePropList(&tab, zprops::NewGuid(), CSTK_PROPERTIES);
  // Each step uses a new mask (0x3, 0x5, 0x9), so a value left over from an earlier step cannot
  // pass for the result of this one.
  QevmsgField anno9(L"AnnoBMask", QevmsgData(DWORD(0x9)));
  EXPECT_EQ(0, c.On_ZypmsgProperties(&anno9, 0, 0));
  EXPECT_EQ(0x5u, axis->GetAnnotations());
}

TEST_F(PropsPaneTest, WindowFormOfTheEditGoesToTheParent) {
  auto* pane = new RecordingCtrl;
  tab.RegisterTarget(pane, 2);
  ASSERT_EQ(1, pane->Create(L"Test", L"Pane", 0, RECT{0, 40, 500, 300}, panel, 11, nullptr));
  ASSERT_NE(nullptr, pane->GetSafeHwnd());
  // Not the pane's own list: kept.
  EXPECT_EQ(0, pane->OnZypmsgProperties(1, 2));
  // Returning 0 is not enough: the parent's queue must also be empty, since nothing may be
  // forwarded for a list that isn't the pane's.
  EXPECT_EQ(0u, panel->queue.Pending());
  props->CreatePropList(pane, pane->PropsGuid(), CSTK_PROPERTIES);
  ASSERT_TRUE(PostMessage(pane->GetSafeHwnd(), CHART_WM_PROPERTIES, 5, 6));
  MSG m;
  bool got = false;
  // `got` latches: once a message has been fetched, the short circuit stops further calls to Get,
  // so `m` keeps the one checked below.
  ASSERT_TRUE(PumpUntil([&] { return got = got || panel->queue.Get(m); }));
  EXPECT_EQ(CHART_WM_PROPERTIES, m.message);
  EXPECT_EQ(5u, m.wParam);
  EXPECT_EQ(6, m.lParam);
  tab.RemoveTarget(pane);
  pane->live = false;
  pane->Destroy();
}

TEST_F(PropsPaneTest, ReplayKeysArePreFilteredIntoCommands) {
  auto* pane = new RecordingCtrl;
  tab.RegisterTarget(pane, 2);
  ASSERT_EQ(1, pane->Create(L"Test", L"Pane", 0, RECT{0, 40, 500, 300}, panel, 11, nullptr));
  std::vector<UINT> commands;
  int keysSeen = 0;
  // Catches the whole id range from 33221 to 33226 and maps each id back to its command number, so
  // an unexpected command in that range would show up in the list as well.
  pane->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.push_back(CommandFromWxId(e.GetId())); },
             CommandWxId(33221), CommandWxId(33226));
  pane->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& e) {
    ++keysSeen;
    e.Skip();
  });
  auto release = [&](int key) {
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = key;
    up.SetEventObject(pane);
    pane->GetEventHandler()->ProcessEvent(up);
  };
  release(WXK_RIGHT);  // no replay: an ordinary key
  EXPECT_EQ(1, keysSeen);
  pane->On_CtrlChart(2, stackSink);
  // Right, left, home and end must become 33221, 33225, 33223 and 33226 in that order. Up has no
  // replay command, so it raises `keysSeen` from 1 to 2.
  for (int key : {WXK_RIGHT, WXK_LEFT, WXK_HOME, WXK_END, WXK_UP}) release(key);
  EXPECT_TRUE(PumpUntil([&] { return commands.size() >= 4; }));
  EXPECT_EQ((std::vector<UINT>{33221, 33225, 33223, 33226}), commands);
  EXPECT_EQ(2, keysSeen);  // only the up arrow went on to the window's own handlers
  pane->On_CtrlChart(2, 0);
  tab.RemoveTarget(pane);
  pane->live = false;
  pane->Destroy();
}

// A click on a second advisor tag shows that tag's page, not the first one's: each hit gives the
// series a new identity, so the pane builds the page again.
TEST_F(PropsPaneTest, EachAdvisorTagClickedShowsItsOwnPage) {
  constexpr double kMon = 45292;  // Monday 1 January 2024
  GraphObject root;
  QevmsgField globals(L"Globals"), chart(L"Chart");
  root.CreateGridProps(nullptr, globals);
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 270));
  form->CreateGridProps(&root, chart);
  auto* s = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
  // The period range is 100 days over a width of 1000, about 10 pixels a day, so tags dated eight
  // days apart get separate places to click.
  LinearSeriesAxes axes{kMon - 1, kMon + 99, 0, 2, 0, 0, 1000, 270};
  s->SetAxisMap(&axes);
  s->CreateGridProps(form, chart);
  form->AttachDSeries(s, L"Period", L"QVA");
  for (int w = 0; w < 2; ++w) {
    s->AppendOHLCv(kMon + 7 * w, L'W', 1, 1, 1, 10 + w, 1);
    // Each week gets one weekly bar and five daily ones from the same Monday: 1 January for `w` =
    // 0 and 8 January for `w` = 1.
    for (int d = 0; d < 5; ++d) s->AppendOHLCv(kMon + 7 * w + d, L'D', 1, 1, 1, 10 + d, 1);
  }
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(5);
  s->ObjectEoD(1);
  s->SetLimitEA(kMon, kMon + 100);
  s->PYCB_SetCursorPos(kMon + 1, static_cast<EPUnits>(5));
  s->PYCB_TagAttach(5, L"First", L"the first tag's message");
  s->PYCB_SetCursorPos(kMon + 9, static_cast<EPUnits>(5));
  s->PYCB_TagAttach(5, L"Second", L"the second tag's message");
  plat::RecordingCanvas rc(1000, 270);
  plat::Graphics gr(rc);
  s->DoDraw(&rc, gr);
  ChartCtrl c(L"OHLCv", L"Price");
  c.AttachForm(form);  // the control keeps the form
  // The first tag comes round again at the end, so a page that merely stayed on the latest tag, or
  // was never rebuilt, would fail.
  struct {
    const char* heading;
    const char* message;
  } want[] = {{"Python Advisor Tag - First", "the first tag's message"},
              {"Python Advisor Tag - Second", "the second tag's message"},
              {"Python Advisor Tag - First", "the first tag's message"}};
  std::vector<RECT> rects;
  // The rectangles are copied before any click, so the loop does not depend on what a hit changes
  // in the series.
  for (const auto& t : s->Tags()) rects.push_back(t.rect);
  ASSERT_EQ(2u, rects.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    // Two tags serve three clicks: `i` = 0, 1, 2 picks rectangles 0, 1, 0, matching the order of
    // `want`.
    const RECT r = rects[i % 2];
    const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // As a left click does: the series under the point, then its page.
    c.inspectSeries = dynamic_cast<GraphDSeries*>(form->SelectDSeries(centre, 4));
    ASSERT_EQ(s, c.inspectSeries) << i;
    c.OnDSeriesItemProperties();
    EXPECT_NE(nullptr, Item(want[i].heading)) << i;
    wxPGProperty* message = Item("Message");
    ASSERT_NE(nullptr, message) << i;
    EXPECT_EQ(want[i].message, message->GetValueAsString().ToStdString()) << i;
    // The identity is read after the hit, because each hit gives the series a new one and the pane
    // must be bound to the latest.
    EXPECT_TRUE(zprops::SameGuid(props->GetGuid(), s->GetIdentity())) << i;
  }
  // Clears the control's plain pointer before the test gives up its own reference to the series.
  c.inspectSeries = nullptr;
  s->Release();
}

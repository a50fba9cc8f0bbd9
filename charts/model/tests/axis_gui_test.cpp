// The axes under a display: the context menus as wx menus, updated through their handlers, and a
// properties-pane edit that arrives on another thread, applied on the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "charts/model/axislinear.h"
#include "charts/model/axismenus.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

// The item list is checked before any update runs, so it shows the pop-up as built. Afterwards one
// state is pushed through the handlers and the check marks, enabling and texts are read back from
// the wx items.
TEST(AxisMenuGui, LinearPopupInOrderCheckedAsItsHandlerSays) {
  std::unique_ptr<wxMenu> menu(MakeAxisMenu(2));
  ASSERT_TRUE(menu);
  std::vector<std::wstring> texts;
  for (wxMenuItem* it : menu->GetMenuItems()) texts.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  const std::vector<std::wstring> want = {L"Flip Axis", L"-", L"Dynamic Scaling", L"DSeries Scaling", L"Manual Scaling",
                                          L"-", L"Copy", L"Paste", L"-", L"Adjacent-1", L"Adjacent-2", L"Adjacent-3",
                                          L"Enable Adjacent Axis", L"-", L"Opposing-1", L"Opposing-2", L"Opposing-3",
                                          L"Enable Opposing Axis", L"-", L"Properties"};
  EXPECT_EQ(texts, want);

  // Fields not set here keep their defaults, which is why the opposing entries come out disabled.
  // Of the adjacent axes the pane reports only Adjacent-2, so 33590 is checked, while 33589 stays
  // unchecked but can still be chosen because adjacentAxes is on.
  AxisMenuState s;
  s.style = 0x80540;
  s.type = 1;
  s.position = 2;
  s.flipped = true;
  s.adjacentAxes = true;
  s.paneHasAxis = [](const wchar_t* tag) { return std::wstring(tag) == L"Adjacent-2"; };
  // Paste and Copy return before AxisUpdateCommand. The paste text depends on the tag and class
  // name passed in, not on the axis state: "GraphAxis" and "Price" give "Paste (Axis Price)".
  UpdateAxisMenu(*menu, [&](AxisCmdUI& ui) {
    if (ui.Id() == axiscmd::kPaste) {
      ui.Enable(false);
      ui.SetText(AxisPasteText(L"GraphAxis", L"Price"));
      return;
    }
    if (ui.Id() == axiscmd::kCopy) return;
    AxisUpdateCommand(s, ui);
  });
  // The wx items are found by wx id, so a command id has to go through CommandWxId first.
  auto item = [&](UINT id) { return menu->FindItem(CommandWxId(id)); };
  EXPECT_TRUE(item(axiscmd::kFlipAxis)->IsChecked());
  EXPECT_TRUE(item(axiscmd::kFlipAxis)->IsEnabled());
  EXPECT_FALSE(item(axiscmd::kDynamicScaling)->IsChecked());
  EXPECT_TRUE(item(axiscmd::kDSeriesScaling)->IsChecked());
  EXPECT_TRUE(item(33590)->IsChecked());
  EXPECT_FALSE(item(33589)->IsChecked());
  EXPECT_TRUE(item(33589)->IsEnabled());
  EXPECT_FALSE(item(33593)->IsEnabled());  // opposing axes off
  EXPECT_TRUE(item(axiscmd::kEnableAdjacent)->IsChecked());
  EXPECT_FALSE(item(axiscmd::kEnableOpposing)->IsChecked());
  EXPECT_FALSE(item(axiscmd::kPaste)->IsEnabled());
  EXPECT_EQ(item(axiscmd::kPaste)->GetItemLabelText().ToStdWstring(), L"Paste (Axis Price)");
}

TEST(AxisMenuGui, EveryPopupBuildsAndIndexZeroHasNone) {
  EXPECT_EQ(MakeAxisMenu(0), nullptr);
  EXPECT_EQ(MakeAxisMenu(9), nullptr);
  for (int i = 1; i < kAxisMenuCount; ++i) {
    std::unique_ptr<wxMenu> m(MakeAxisMenu(i));
    ASSERT_TRUE(m) << i;
    // Separators count on both sides; the linear pop-up, for example, has 20 entries with them.
    EXPECT_EQ(m->GetMenuItemCount(), AxisMenuAt(i)->items.size()) << i;
  }
  // The log-linear pop-up keeps "Linear" and "Logarithmic" as one radio pair.
  std::unique_ptr<wxMenu> m(MakeAxisMenu(4));
  AxisMenuState s;
  s.type = 2;
  UpdateAxisMenu(*m, [&](AxisCmdUI& ui) { AxisUpdateCommand(s, ui); });
  EXPECT_TRUE(m->FindItem(CommandWxId(axiscmd::kLogarithmic))->IsChecked());
  EXPECT_FALSE(m->FindItem(CommandWxId(axiscmd::kLinear))->IsChecked());
  EXPECT_FALSE(m->FindItem(CommandWxId(axiscmd::kLinear))->IsEnabled());
}

namespace {
// Records the thread each edit is applied on.
class RecordingAxis : public GraphAxisLinear {
 public:
  RecordingAxis() : GraphAxisLinear(L"Price", 1) {}
  // Notes the thread before the base class applies anything, so a call made directly on the hub's
  // thread would leave an entry of its own.
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override {
    threads.push_back(plat::thread_id());
    return GraphAxisLinear::UpdateGridProps(item, flags);
  }
  std::vector<std::uint32_t> threads;  // written on the user-interface thread only
};
}  // namespace

TEST(AxisPaneGui, AnEditFromAnotherThreadIsAppliedOnTheUserInterfaceThread) {
  CleanupZypmsg();
  StartupZypmsg(64);
  peertest::PlainHub hub{L"Host"};
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  // This thread is the user-interface thread: it has a pump and the default pane.
  const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
  // Must come before the edit is posted: it names this thread's pump as the place where edits are
  // handed over.
  SetZypmsgUiThread(ui);
  const std::uint32_t sink = hub.CreateTargetSink(L"ZypropertiesWnd");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 600));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));

  QevmsgField chart(L"Chart");
  GraphObject root;
  root.CreateGridProps(nullptr, chart);
  auto* axis = new RecordingAxis;
  axis->CreateGridProps(&root, chart);
  axis->OnDAxisProperties();  // the pane shows this axis
  // Precondition for the rest: the pane identifies the object it shows by GUID, compared here byte
  // by byte.
  ASSERT_EQ(0, std::memcmp(&pane->GetGuid(), &axis->PropsIdentity(), sizeof(GUID)));
  hub.RegisterTarget(axis, 0);
  ZypmsgSinkRegister(sink, axis, GOBJ_PROPSCODE);

  // The hub's thread delivers the edit; the axis hands it over before touching anything.
  QevmsgField item = axis->AxisNode().SelectItem(L"AnnoBMask");
  item.SetData(QevmsgData(std::uint32_t(0x100)));
  EXPECT_EQ(1, PostZypmsgSink(sink, GOBJ_PROPSCODE, nullptr, item, 0, 0));
  // The edit waits until this thread takes it, so the condition itself pumps messages before
  // looking at the list.
  EXPECT_TRUE(PumpUntil([&] {
    std::uint32_t sig = 0;
    PumpZypmsg(5, sig);
    return !axis->threads.empty();
  }));
  // Exactly one entry means the handover took place before UpdateGridProps was entered; an extra
  // one would come from a second call.
  ASSERT_EQ(axis->threads.size(), 1u);
  EXPECT_EQ(axis->threads[0], plat::thread_id());
  EXPECT_EQ(axis->GetAnnotations(), 0x100u);
  EXPECT_EQ(0, std::memcmp(&pane->GetGuid(), &axis->PropsIdentity(), sizeof(GUID)));  // page rebuilt

  // The sink and the hub let go of the axis before its reference is released, so neither can
  // deliver to a deleted object.
  ZypmsgSinkCancel(sink, axis, 0);
  hub.RemoveTarget(axis);
  axis->Release();
  frame->Destroy();
  // Destroy only schedules the frame's deletion; events must run until wx has dropped it from its
  // top-level list.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  CloseZypmsgPump();
  // The hub has to close before the join, or the join would wait on a running thread. The runtime
  // is cleaned up only once that thread has ended.
  hub.CloseHub();
  th.join();
  CleanupZypmsg();
  Zypevent::ClearZypevent();
}

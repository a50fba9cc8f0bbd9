// The drop target on a real window: what a desktop drop of a uri-list delivers reaches the
// callbacks or the window as a wide file list.
#include <gtest/gtest.h>

#include <wx/dnd.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "platform/testing/wxtest.h"
#include "uicontrols/files/dragdrop.h"

namespace {

std::vector<std::wstring> g_dropped;
DROPEFFECT g_effect = 0;
CPoint g_point;
int g_overs = 0;

BOOL TakeScripts(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  g_effect = effect;
  g_point = point;
  COleDataObjectEx ex(data);
  for (POSITION pos = ex.EnumerateFiles(L"*.pys"); pos;) g_dropped.push_back(ex.GetNextFile(pos));
  return g_dropped.empty() ? FALSE : TRUE;
}

DWORD OverOnly(std::uint64_t, COleDataObject*, DWORD, CPoint) {
  ++g_overs;
  return DROPEFFECT_COPY;
}

// As the chart views do: offer a copy only while a script file is dragged.
DWORD OverScripts(std::uint64_t, COleDataObject* data, DWORD, CPoint) {
  ++g_overs;
  return COleDropTarget_Wildcard(data, L"*.pys") ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

class SiteFrame : public wxFrame, public COleDropSite {
 public:
  SiteFrame() : wxFrame(nullptr, wxID_ANY, "drop site") {}
  BOOL OnDrop(COleDataObject* data, DROPEFFECT, CPoint) override {
    ++drops;
    files = COleDropTarget_Wildcard(data, L"*.PYS");
    return TRUE;
  }
  int drops = 0;
  int files = 0;
};

const std::string kList = "# dragged from the file manager\r\nfile:///home/ann/Scan%20One.pys\r\n"
                          "file:///home/ann/readme.txt\r\nfile://localhost/home/ann/B.PYS\r\n";

TEST(DropTargetGui, DesktopDropIsJudgedWithItsNamesThenTaken) {
  g_dropped.clear();
  g_overs = 0;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "drops");
  COleDropTargetEx target;
  target.RegisterCallbacks(1, nullptr, &OverScripts, &TakeScripts);
  ASSERT_TRUE(target.Register(frame));
  EXPECT_FALSE(target.Register(frame));
  ASSERT_NE(frame->GetDropTarget(), nullptr);
  EXPECT_EQ(ZypDropTarget_DeliverForTest(&target, kList.data(), kList.size(), 12, 34), int(DROPEFFECT_COPY));
  EXPECT_EQ(g_overs, 1);
  EXPECT_EQ(g_dropped, (std::vector<std::wstring>{L"/home/ann/Scan One.pys", L"/home/ann/B.PYS"}));
  EXPECT_EQ(g_effect, DROPEFFECT_COPY);
  EXPECT_EQ(g_point.x, 12);
  EXPECT_EQ(g_point.y, 34);
  // No script among the names: the drag-over answer refuses the drop before the drop callback.
  const std::string noScripts = "file:///home/ann/readme.txt\r\n";
  g_dropped.clear();
  g_effect = 0;
  EXPECT_EQ(ZypDropTarget_DeliverForTest(&target, noScripts.data(), noScripts.size(), 0, 0), int(DROPEFFECT_NONE));
  EXPECT_EQ(g_overs, 2);
  EXPECT_EQ(g_effect, 0u);
  // Without a drag-over answer a plain window takes no drop.
  target.RegisterCallbacks(1, nullptr, nullptr, &TakeScripts);
  EXPECT_EQ(ZypDropTarget_DeliverForTest(&target, kList.data(), kList.size(), 0, 0), int(DROPEFFECT_NONE));
  EXPECT_TRUE(g_dropped.empty());
  target.Revoke();
  EXPECT_EQ(frame->GetDropTarget(), nullptr);
  EXPECT_EQ(target.GetWindow(), nullptr);
  frame->Destroy();
  PumpOnce();
}

TEST(DropTargetGui, WithoutADropCallbackTheWindowTakesTheDrop) {
  auto* frame = new SiteFrame;
  COleDropTargetEx target;
  target.RegisterCallbacks(2, nullptr, &OverOnly, nullptr);
  ASSERT_TRUE(target.Register(frame));
  EXPECT_EQ(ZypDropTarget_DeliverForTest(&target, kList.data(), kList.size(), 1, 1), int(DROPEFFECT_COPY));
  EXPECT_EQ(frame->drops, 1);
  EXPECT_EQ(frame->files, 1);
  frame->Destroy();
  PumpOnce();
}

TEST(DropTargetGui, TargetOutlivesItsWindow) {
  COleDropTargetEx target;
  {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "short-lived");
    ASSERT_TRUE(target.Register(frame));
    frame->Destroy();
    PumpOnce();
  }
  EXPECT_EQ(target.GetWindow(), nullptr);
  EXPECT_EQ(ZypDropTarget_DeliverForTest(&target, kList.data(), kList.size(), 0, 0), -1);
  // It may be registered again on another window.
  auto* other = new wxFrame(nullptr, wxID_ANY, "other");
  EXPECT_TRUE(target.Register(other));
  target.Revoke();
  other->Destroy();
  PumpOnce();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

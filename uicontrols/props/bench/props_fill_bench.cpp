// Filling the properties pane with 300 items (target: under 100 ms). Needs a display: run under
// xvfb-run.
#include <benchmark/benchmark.h>

#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include "halvex/halvex.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

// Window, data tree and nodes are made once outside the timed loop; each round times building the
// list, expanding and painting it.
static void BM_FillPane300(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(500, 900));
  auto* pane = new CZypropertiesWnd(L"bench");
  pane->Create(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pane, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  plat::MessageSink owner;

  QevmsgField tree(L"Big");
  std::vector<QevmsgField> nodes;
  LOGPENcrx pen{};
  pen.lp.lopnWidth.x = 1;
  for (int i = 0; i < 300; ++i) {
    nodes.push_back(tree.r_Desc().PushBack(plat::wformat(L"Item%i", i).c_str(), QevmsgData(std::int32_t(i))));
    // Every third node holds a pen record, matching the indices that get a pen item below.
    if (i % 3 == 0) nodes.back().SetData(QevmsgData::Bytes(&pen, sizeof pen));
  }
  GUID guid{};
  for (auto _ : state) {
    pane->CreatePropList(guid, owner.handle(), 0x80A5);
    CMFCPropertyGridProperty* head = nullptr;
    for (int i = 0; i < 300; ++i) {
      // Index 0 makes the first heading before any item needs it; 300 items at 25 each give 12
      // groups.
      if (i % 25 == 0) head = pane->AddGroup_HEADING(nullptr, L"Group", L"");
      if (i % 3 == 0)
        pane->AddItem_PENcrx(head, nodes[i], L"Pen", L"");
      else if (i % 3 == 1)
        pane->AddItem_SPIN(head, nodes[i], 0, 1000, L"Spin", L"");
      else
        pane->AddItem(head, nodes[i], L"Value", L"");
    }
    pane->GetGridCtrl()->ExpandAll();
    // Update paints the invalidated area at once, so drawing counts in the measured time instead
    // of waiting for an event loop.
    pane->GetGridCtrl()->Update();
  }
  frame->Destroy();
}
BENCHMARK(BM_FillPane300)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The app object has to be set before wxEntryStart, and wxEntryCleanup may run only after the
  // benchmarks have finished with their windows.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 1;
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}

// The output pane's events list under many events at once: it shows exactly the lines kept, and a
// selected line stays selected while older lines leave the top.
#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include <vector>

#include "app/shell/outputwnd.h"
#include "app/shell/tests/fixture.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"

using namespace shelltest;

namespace {

class OutputGui : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    frame = new wxFrame(nullptr, wxID_ANY, "output", wxDefaultPosition, wxSize(600, 300));
    out = new COutputWnd(frame, asker);
    frame->Show();
    PumpOnce();
  }
  void TearDown() override {
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CleanupZypmsg();
  }
  void Report(int from, int count) {
    for (int i = from; i < from + count; ++i)
      Zypevent::MakeEvent(Zypevent::kInfo)->Module_(L"Flood")->Message(L"event %i", i)->Cancel();
  }
  // Every row of the list against the line it shows.
  void ExpectListMirrorsLines() {
    const COutputLines& lines = out->Lines();
    ASSERT_EQ(lines.size(), out->EventsList()->GetCount());
    for (std::size_t i = 0; i < lines.size(); ++i)
      ASSERT_EQ(wxString(lines[i]), out->EventsList()->GetString(static_cast<unsigned>(i))) << "row " << i;
  }
  ScriptedAsker asker;
  wxFrame* frame = nullptr;
  COutputWnd* out = nullptr;
};

TEST_F(OutputGui, ListShowsTheKeptLinesAfterABatchAndKeepsTheSelectedLine) {
  Report(0, 40);
  out->DrainEvents();
  ExpectListMirrorsLines();
  const std::size_t perEvent = out->Lines().size() / 40;
  const int picked = 35;
  out->EventsList()->SetSelection(picked);
  const wxString pickedText = out->EventsList()->GetString(picked);

  Report(40, 20);  // appended only
  out->DrainEvents();
  ExpectListMirrorsLines();

  Report(60, COutputLines::kMaxLines);  // older lines leave the top, many in one batch
  out->DrainEvents();
  ExpectListMirrorsLines();
  EXPECT_LE(out->EventsList()->GetCount(), COutputLines::kMaxLines + perEvent);  // 500 and the newest event

  Report(1000, 3);  // a few lines in, as many out
  out->DrainEvents();
  ExpectListMirrorsLines();
  wxArrayInt selected;
  out->EventsList()->GetSelections(selected);
  const int found = out->EventsList()->FindString(pickedText, true);
  if (found == wxNOT_FOUND) {
    EXPECT_TRUE(selected.empty());
  } else {
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(found, selected[0]);
  }
}

TEST_F(OutputGui, ClearEmptiesListAndLinesAndDropsWhatWasPending) {
  Report(0, 10);
  out->DrainEvents();
  Report(10, 5);
  while (out->DrainEvents() == 0 && out->Lines().size() < 15) PumpOnce();
  out->ClearEvents();
  PumpOnce();  // a queued update finds nothing to do
  EXPECT_EQ(0u, out->EventsList()->GetCount());
  EXPECT_EQ(0u, out->Lines().size());
  Report(15, 1);
  out->DrainEvents();
  ExpectListMirrorsLines();
}

// Copy puts the selected lines on the clipboard as text, every line when none is selected.
TEST_F(OutputGui, CopyPutsTheSelectedLinesOrAllOnTheClipboard) {
  Report(0, 3);
  out->DrainEvents();
  auto* list = dynamic_cast<COutputList*>(out->EventsList());
  ASSERT_NE(nullptr, list);
  ASSERT_GE(list->GetCount(), 3u);
  auto clipboard = [] {
    wxClipboardLocker lock;
    wxTextDataObject text;
    return !!lock && wxTheClipboard->GetData(text) ? text.GetText() : wxString();
  };
  list->SetSelection(1);
  list->OnEditCopy();
  EXPECT_EQ(list->GetString(1) + "\n", clipboard());
  list->DeselectAll();
  list->OnEditCopy();
  wxString all;
  for (unsigned i = 0; i < list->GetCount(); ++i) all << list->GetString(i) << "\n";
  EXPECT_EQ(all, clipboard());
  EXPECT_TRUE(asker.Asked().empty()) << "Copy asked something";
}

// An error asks the frame, once a batch, to show the pane; shown for it, the pane opens on its
// events list, and one the user has on show stays as it is. Notes and warnings ask nothing.
TEST_F(OutputGui, AnErrorAsksOnceABatchToShowAHiddenPaneOnItsEvents) {
  auto* tabs = dynamic_cast<wxAuiNotebook*>(out->GetChildren().GetFirst()->GetData());
  ASSERT_NE(nullptr, tabs);
  int asked = 0;
  bool paneShown = false;
  out->onError = [&] {
    ++asked;
    return !paneShown;
  };
  const struct {
    const char* name;
    std::vector<int> classes;
    bool shown;
    int want;
  } batches[] = {
      {"notes and warnings", {Zypevent::kInfo, Zypevent::kWarning}, false, 0},
      {"two errors in one batch", {Zypevent::kError, Zypevent::kWarning, Zypevent::kError}, false, 1},
      {"an error on a shown pane", {Zypevent::kError}, true, 1},
      {"an error again, hidden", {Zypevent::kError}, false, 1},
  };
  for (const auto& b : batches) {
    SCOPED_TRACE(b.name);
    asked = 0;
    paneShown = b.shown;
    tabs->SetSelection(1);  // the Debug list
    for (int c : b.classes) Zypevent::MakeEvent(c)->Module_(L"Batch")->Message(L"line")->Cancel();
    out->DrainEvents();
    PumpOnce();
    EXPECT_EQ(b.want, asked);
    EXPECT_EQ(b.want && !b.shown ? 0 : 1, tabs->GetSelection());
  }
}

}  // namespace

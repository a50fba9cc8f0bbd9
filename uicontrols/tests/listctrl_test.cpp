// The editable list: the edit box over a cell, Enter and Escape, hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

#include "uicontrols/ZypmsgMFC.h"
#include "platform/testing/wxtest.h"

namespace {

// The tests open the in-place edit box of a report list, send it keys and check what reaches the
// host panel and the cell. On Enter the list sends the host a window message with a pointer to an
// end-edit record; the host stores a copy and passes the record back to OnEndLabelEdit, which
// writes the cell. The message number therefore has to be set on the list before an edit that
// should take effect. The box disappears only after events are pumped, so its end is awaited.
constexpr UINT kHostMessage = WM_APP + 290;

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(600, 400));
    host = new wxPanel(frame);
    // The id 4711 returns as the wParam of the end-edit message, which tells the host which list
    // was edited.
    list = new CEditableListCtrl(host, 4711, wxPoint(0, 0), wxSize(500, 300), wxLC_REPORT);
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(1, "Value", wxLIST_FORMAT_RIGHT, 100);
    // At 4 pixels this column is just below the 5 pixel minimum for editing.
    list->InsertColumn(2, "Tiny", wxLIST_FORMAT_LEFT, 4);
    for (int i = 0; i < 5; ++i) {
      list->InsertItem(i, wxString::Format("row%d", i));
      list->SetItem(i, 1, wxString::Format("%d", i * 10));
    }
    // The host applies the text it receives under its own message number, as the data views do.
    host->Bind(ZYP_EVT_WINDOW_MESSAGE, [this](ZypWindowMessageEvent& e) {
      // Filters by number, so a message sent under any other one, 0 included, is neither recorded
      // nor applied.
      if (e.message != kHostMessage) return;
      auto* info = reinterpret_cast<const ZypNMLVDISPINFO*>(e.lParam);
      // The text is copied into a string, so the checks do not rely on the record outliving the
      // message. A null text is stored as a visible marker.
      received.push_back({static_cast<int>(e.wParam), info->hdr.code, info->hdr.idFrom, info->item.iItem,
                          info->item.iSubItem, info->item.pszText ? info->item.pszText : L"<null>",
                          info->item.cchTextMax});
      LRESULT r = 1;
      // The list does not change the cell on its own; without this call the old text would stay.
      list->OnEndLabelEdit(info, &r);
    });
    frame->Show();
    PumpOnce();
  }
  void TearDown() override {
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  }
  // Gives null when no child has the edit box's id, which the tests read as no edit in progress.
  CInPlaceEdit* OpenEdit() { return dynamic_cast<CInPlaceEdit*>(list->FindWindow(kInPlaceEditId)); }
  // Hands the key directly to the window's handler, so it is processed before the call returns and
  // needs no keyboard focus.
  static void Press(wxWindow* w, int key) {
    wxKeyEvent ev(wxEVT_CHAR_HOOK);
    ev.m_keyCode = key;
    ev.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(ev);
  }
  bool EditGone() {
    return PumpUntil([&] { return OpenEdit() == nullptr; });
  }

  struct Got {
    int wParam, code;
    std::uintptr_t id;
    int row, col;
    std::wstring text;
    int len;
  };
  std::vector<Got> received;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  CEditableListCtrl* list = nullptr;
};

TEST_F(ListTest, EnterSendsTheEndEditRecordAndTheHostAppliesIt) {
  list->m_nEndEditMessage = kHostMessage;
  wxTextCtrl* edit = list->EditSubLabel(2, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetValue(), "20");
  // The box lies over the cell: from the column's left edge + 4 for the column's width - 3.
  wxRect cell;
  ASSERT_TRUE(list->GetSubItemRect(2, 1, cell));
  const wxRect box = edit->GetRect();
  EXPECT_EQ(box.x, cell.x + 4);
  // The Value column is 100 wide, which makes the box 97.
  EXPECT_EQ(box.width, 100 - 3);
  EXPECT_EQ(box.y, cell.y);
  // The box takes over the right alignment of its column.
  EXPECT_TRUE(edit->HasFlag(wxTE_RIGHT));

  edit->SetValue("abc");
  Press(edit, WXK_RETURN);
  // Checked without pumping: the message is delivered while Enter is being handled.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, 4711);
  EXPECT_EQ(received[0].code, LVN_ENDLABELEDITW);
  EXPECT_EQ(received[0].id, static_cast<std::uintptr_t>(kInPlaceEditId));
  EXPECT_EQ(received[0].row, 2);
  EXPECT_EQ(received[0].col, 1);
  EXPECT_EQ(received[0].text, L"abc");
  // The length field holds the number of characters in the text, here 3 for "abc".
  EXPECT_EQ(received[0].len, 3);
  EXPECT_EQ(list->GetItemText(2, 1), "abc");
  EXPECT_TRUE(EditGone());
}

TEST_F(ListTest, EscapeOrAnUnsetMessageNumberLeavesTheCell) {
  list->m_nEndEditMessage = kHostMessage;
  wxTextCtrl* edit = list->EditSubLabel(1, 0);
  ASSERT_NE(edit, nullptr);
  edit->SetValue("changed");
  Press(edit, WXK_ESCAPE);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(list->GetItemText(1, 0), "row1");
  EXPECT_TRUE(EditGone());

  list->m_nEndEditMessage = 0;  // the host ignores message 0
  edit = list->EditSubLabel(1, 0);
  ASSERT_NE(edit, nullptr);
  edit->SetValue("changed");
  Press(edit, WXK_RETURN);
  // Enter still closes the box, but the edit is lost because nothing applied it.
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(list->GetItemText(1, 0), "row1");
  EXPECT_TRUE(EditGone());
}

TEST_F(ListTest, RefusedCellsAndWideningUpToTheRightEdge) {
  EXPECT_EQ(list->EditSubLabel(0, 2), nullptr);   // narrower than 5 pixels
  EXPECT_EQ(list->EditSubLabel(0, 3), nullptr);   // no such column
  EXPECT_EQ(list->EditSubLabel(9, 0), nullptr);   // no such row
  EXPECT_EQ(list->EditSubLabel(-1, 0), nullptr);
  wxTextCtrl* edit = list->EditSubLabel(0, 1);
  ASSERT_NE(edit, nullptr);
  const int before = edit->GetSize().x;
  // Two hundred wide letters need far more room than the list has, so the box both grows and runs
  // into its limit.
  edit->SetValue(wxString('W', 200));
  const wxRect r = edit->GetRect();
  EXPECT_GT(r.width, before);
  EXPECT_LE(r.GetRight(), list->GetClientSize().x);
  Press(edit, WXK_ESCAPE);
  EXPECT_TRUE(EditGone());
}

TEST_F(ListTest, RowsAndColumnsFromPoints) {
  wxRect r0, r3;
  ASSERT_TRUE(list->GetItemRect(0, r0));
  ASSERT_TRUE(list->GetItemRect(3, r3));
  // The columns are 120, 100 and 4 wide, so they begin at 0, 120 and 220 and end at 224. An x of
  // 119 is still column 0, 121 is column 1, 222 is column 2 and 300 is past them all. The last
  // point lies ten rows below row 3, where the five-row list has no item.
  struct Case {
    wxPoint pt;
    int row, col;
  } cases[] = {
      {{r0.x + 5, r0.y + 2}, 0, 0},
      {{r3.x + 119, r3.y + 1}, 3, 0},
      {{r3.x + 121, r3.y + 1}, 3, 1},
      {{r3.x + 222, r3.y + 1}, 3, 2},
      {{r3.x + 300, r3.y + 1}, -1, 0},  // right of the last column
      {{5, r3.y + 10 * r3.height}, -1, 0},
  };
  for (const auto& c : cases) {
    // The odd start value makes a column that was never written stand out; on a miss the column is
    // not checked.
    int col = -7;
    EXPECT_EQ(list->GetRowFromPoint(c.pt, &col), c.row) << c.pt.x << "," << c.pt.y;
    if (c.row >= 0) {
      EXPECT_EQ(col, c.col);
    }
  }
}

TEST_F(ListTest, FirstClickFocusesTheRowSecondOneEdits) {
  wxRect r;
  ASSERT_TRUE(list->GetItemRect(4, r));
  // An offset of 150 falls in column 1, which spans 120 to 219.
  const wxPoint pt(r.x + 150, r.y + r.height / 2);
  list->OnLButtonDown(0, pt);
  EXPECT_TRUE(list->GetItemState(4, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED);
  EXPECT_TRUE(list->GetItemState(4, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED);
  EXPECT_EQ(OpenEdit(), nullptr);
  int hitCol = -1;
  EXPECT_EQ(list->GetRowFromPoint(pt, &hitCol), 4);
  EXPECT_EQ(hitCol, 1);
  // The same point again: the row now has the focus, so this click opens the box on the cell under
  // it.
  list->OnLButtonDown(0, pt);
  CInPlaceEdit* edit = OpenEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Row(), 4);
  EXPECT_EQ(edit->Col(), 1);
  Press(edit, WXK_ESCAPE);
  EXPECT_TRUE(EditGone());
}

}  // namespace

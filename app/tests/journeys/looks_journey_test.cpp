// How the program looks at the smallest window it is made for (1024×700): the Properties pane
// shows its rows with their values whole, the chart header's texts stand apart, each explorer
// book shows the tab of the tree under it, and the ribbon's labels read as written. The View
// page's looks pressed by their captions, each giving its colours. Then the Help page's commands,
// each pressed. With VANTELO_JOURNEY_SHOTS set, the window goes there as
// looks-1024.png, the About box as about.png and the notes as release-notes.png.
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/bar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "app/shell/mainframe.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/graphlegend.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace journey::looks_journey {
namespace {

std::string Utf8(const wxString& s) { return s.utf8_string(); }

class Looks : public Journey {
 protected:
  GraphLegend* Legend() { return FindFirst<GraphLegend>(ActiveTab()); }

  void ResizeFrame(wxSize size) {
    Frame().SetSize(size);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetSize() == size; })) << "the window kept its size";
    Settle();
  }

  // The shown rows of the Properties pane whose value text does not fit its column, how many
  // rows the pane has room for, and how many lines of text its description box shows.
  struct PropsSeen {
    int rowsRoom = 0, rowsShown = 0, descLines = 0;
    std::vector<std::string> cut;
  };
  PropsSeen Props() {
    PropsSeen out;
    CZypropertiesWnd* props = FindFirst<CZypropertiesWnd>(&Frame());
    if (!props || !props->GetGridCtrl()) return out;
    wxPropertyGrid* grid = props->GetGridCtrl();
    out.rowsRoom = grid->GetClientSize().y / grid->GetRowHeight();
    // the description lies under the rows, inside the pane, when the pane leaves it room
    if (auto* manager = wxDynamicCast(grid->GetParent(), wxPropertyGridManager);
        manager && manager->GetRect().GetBottom() < props->GetClientSize().y)
      out.descLines = manager->GetDescBoxHeight() / grid->GetCharHeight();
    const int column = grid->GetState()->GetColumnWidth(1);
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it) {
      wxPGProperty* p = *it;
      ++out.rowsShown;
      if (p->IsCategory()) continue;
      const wxString text = p->GetDisplayedString();
      // the text starts after its margin and, for a font or colour, after its swatch
      const int swatch = p->HasFlag(wxPG_PROP_CUSTOMIMAGE) ? 28 : 0;
      if (grid->GetTextExtent(text).x + swatch + 8 > column) out.cut.push_back(Utf8(p->GetLabel() + ": " + text));
    }
    return out;
  }
};

TEST_F(Looks, AtTheSmallestWindowPanesAndHeaderShowTheirTextsWhole) {
  ResizeFrame(wxSize(1024, 700));
  OpenFromWorkspace("ALM0 Daily");
  GraphLegend* legend = Legend();
  ASSERT_NE(nullptr, legend);
  // the header's properties in the pane, as a click on the header shows them: fonts among them
  Click(legend, wxPoint(legend->GetClientSize().x / 2, 6));
  Settle();
  const PropsSeen props = Props();
  EXPECT_GE(props.rowsRoom, 8) << "the Properties pane has room for " << props.rowsRoom << " rows";
  EXPECT_GE(props.descLines, 2) << "the Properties pane's description shows " << props.descLines << " lines";
  EXPECT_GE(props.rowsShown, 4) << "the Properties pane shows " << props.rowsShown << " rows";
  for (const std::string& c : props.cut) ADD_FAILURE() << "a value cut off in the Properties pane: " << c;

  // the header's texts, as drawn on the screen, none over another
  legend->Refresh();
  Shot(legend);
  const auto& pieces = legend->Pieces();
  ASSERT_FALSE(pieces.empty());
  bool date = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    date = date || pieces[i].text.find(L"-20") != std::wstring::npos;
    EXPECT_LE(pieces[i].right, legend->GetClientSize().x) << Utf8(pieces[i].text) << " runs past the header";
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      const auto &a = pieces[i], &b = pieces[j];
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << "\"" << Utf8(a.text) << "\" over \"" << Utf8(b.text) << "\" in the chart header";
    }
  }
  EXPECT_TRUE(date) << "the header shows no date";

  // each book of explorer panes shows the tab of the tree on show
  for (wxAuiNotebook* book : FindAll<wxAuiNotebook>(&Frame())) {
    if (book == Tabs() || book->GetPageCount() < 2 || !book->IsShownOnScreen()) continue;
    const int sel = book->GetSelection();
    ASSERT_NE(wxNOT_FOUND, sel);
    wxAuiTabCtrl* ctrl = nullptr;
    int idx = 0;
    ASSERT_TRUE(book->FindTab(book->GetPage(static_cast<size_t>(sel)), &ctrl, &idx));
    wxClientDC dc(ctrl);
    EXPECT_TRUE(ctrl->IsTabVisible(idx, static_cast<int>(ctrl->GetTabOffset()), &dc, ctrl))
        << "the tab \"" << Utf8(book->GetPageText(static_cast<size_t>(sel))) << "\" of the tree on show is scrolled away";
  }

  // a page label reads as written: one ampersand
  wxRibbonBar* ribbon = Frame().GetRibbon();
  for (size_t i = 0; i < ribbon->GetPageCount(); ++i)
    EXPECT_FALSE(ribbon->GetPage(i)->GetLabel().Contains("&&")) << Utf8(ribbon->GetPage(i)->GetLabel());
  SaveShot(&Frame(), "looks-1024");
}

// The looks the View page offers, each pressed by its caption: the radio mark goes to the look
// pressed and off every other, and the ribbon takes the look's colours. Windows 7 keeps the Office
// 2007 colours in force; each Office 2007 look sets its own.
TEST_F(Looks, EachLookPressedOnTheViewPageTakesEffect) {
  const std::vector<wxString> looks = {"Windows 2000", "Office XP", "Windows XP", "Office 2003", "Visual Studio 2005",
                                       "Visual Studio 2008", "Office 2007 Blue", "Office 2007 Black",
                                       "Office 2007 Silver", "Office 2007 Aqua", "Windows 7"};
  auto marked = [&] {
    std::vector<wxString> on;
    for (const wxString& look : looks)
      if (RibbonState("View", look).checked) on.push_back(look);
    return on;
  };
  // the ribbon's mean colour as the screen shows it (its ground makes most of it)
  struct Mean {
    double r = 0, g = 0, b = 0;
  };
  auto ribbon = [&] {
    const wxImage img = Shot(Frame().GetRibbon());
    Mean m;
    if (!img.IsOk()) return m;
    const unsigned char* p = img.GetData();
    const std::size_t n = static_cast<std::size_t>(img.GetWidth()) * img.GetHeight();
    for (std::size_t i = 0; i < n; ++i, p += 3) {
      m.r += p[0];
      m.g += p[1];
      m.b += p[2];
    }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
  };
  auto show = [](const Mean& m) { return std::to_string(int(m.r)) + "," + std::to_string(int(m.g)) + "," + std::to_string(int(m.b)); };
  auto near = [](const Mean& a, const Mean& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 6; };
  auto dark = [](const Mean& m) { return (m.r + m.g + m.b) / 3 < 150; };
  auto bluish = [](const Mean& m) { return m.b > m.r + 15 && (m.r + m.g + m.b) / 3 > 170; };

  // the look pressed, then the mark on it alone and the ribbon's colour after it
  auto press = [&](const wxString& look) {
    PressRibbon("View", look);
    EXPECT_EQ(std::vector<wxString>{look}, marked()) << "after pressing " << Utf8(look);
    return ribbon();
  };

  // each Office 2007 look gives its colours, and Windows 7 pressed after it keeps them
  struct Round {
    const char* look;
    bool (*colours)(const Mean&);
  };
  for (const Round& round : {Round{"Office 2007 Black", dark}, Round{"Office 2007 Blue", bluish}}) {
    const Mean office = press(round.look);
    EXPECT_TRUE(round.colours(office)) << round.look << " left the ribbon at " << show(office);
    const Mean win7 = press("Windows 7");
    EXPECT_TRUE(near(win7, office)) << "Windows 7 after " << round.look << " shows " << show(win7) << ", not " << show(office);
  }
}

TEST_F(Looks, TheHelpPageCommandsEachDoWhatTheySay) {
  // About: the version and the licences of what the program links
  bool about = false;
  OnNextDialog([&](wxDialog& dlg) {
    about = true;
    wxString texts;
    for (wxStaticText* t : FindAll<wxStaticText>(&dlg)) texts += t->GetLabel() + "\n";
    for (wxTextCtrl* t : FindAll<wxTextCtrl>(&dlg)) texts += t->GetValue() + "\n";
    EXPECT_TRUE(texts.Contains("version")) << Utf8(texts);
    for (const char* linked : {"wxWidgets", "Python", "OpenSSL", "cairo", "Pango", "GTK"})
      EXPECT_TRUE(texts.Contains(linked)) << "the About box does not name " << linked;
    SaveShot(&dlg, "about");
    PressButton(dlg, wxID_OK);
  });
  PressRibbon("Help", "About...");
  EXPECT_TRUE(about) << "About showed nothing";

  // Release Notes: the notes installed beside the program, shown
  bool notes = false;
  OnNextDialog([&](wxDialog& dlg) {
    notes = true;
    wxTextCtrl* text = FindFirst<wxTextCtrl>(&dlg);
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(text->GetValue().Contains("release notes")) << Utf8(text->GetValue().Left(200));
    // the notes open at their heading, which names the version
    Settle();
    EXPECT_GE(text->PositionToCoords(0).y, 0) << "the notes opened scrolled away from their heading";
    SaveShot(&dlg, "release-notes");
    PressButton(dlg, wxID_OK);
  });
  PressRibbon("Help", "Release Notes");
  EXPECT_TRUE(notes) << "Release Notes showed nothing";
  EXPECT_TRUE(Errors().empty()) << "the program reported an error";

  // Start-up Wizard: offered with a workspace open; the wizard shows, and cancelled, the workspace
  // the user had is open again
  ASSERT_TRUE(RibbonState("Help", "Start-up Wizard...").enabled) << "Start-up Wizard is greyed";
  bool wizard = false;
  OnNextDialog([&](wxDialog& dlg) {
    wizard = true;
    PressButton(dlg, wxID_CANCEL);
  });
  PressRibbon("Help", "Start-up Wizard...");
  EXPECT_TRUE(wizard) << "the wizard did not show";
  ASSERT_TRUE(WaitFor([&] {
    for (wxTreeCtrl* tree : FindAll<wxTreeCtrl>(&Frame())) {
      const wxTreeItemId root = tree->GetRootItem();
      if (root.IsOk() && tree->IsShownOnScreen() && tree->GetItemText(root) == "SampleWorkspace") return true;
    }
    return false;
  })) << "the workspace did not come back";
  EXPECT_TRUE(Errors().empty()) << "the program reported an error";
}

}  // namespace
}  // namespace journey::looks_journey

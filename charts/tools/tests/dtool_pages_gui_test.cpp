// The pages of the line, channel, wedge and flag tools in a real properties pane: the combo text,
// the cosmetics group with its rows and descriptions, and the context group after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include "charts/tools/tests/dtool_fixture.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

// Every row of the grid by "group/label" with its description (the first row of a name wins).
std::map<std::wstring, std::wstring> Rows(CZypropertiesWnd& pane) {
  std::map<std::wstring, std::wstring> out;
  wxPropertyGrid* grid = pane.GetGridCtrl();
  // Iterating over everything takes in the group captions as well as the properties, so a group's
  // own description can be looked up too.
  for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
    wxPGProperty* p = *it;
    wxPGProperty* parent = p->GetParent();
    // A row directly under the root gets an empty group, so the caption of a group is keyed
    // "/Cosmetics" while a row inside it is keyed "Cosmetics/Draw Pen".
    const std::wstring group = parent && !parent->IsRoot() ? parent->GetLabel().ToStdWstring() : L"";
    out.try_emplace(group + L"/" + p->GetLabel().ToStdWstring(), p->GetHelpString().ToStdWstring());
  }
  return out;
}

// Adds a top-level frame to the tool fixture to serve as the parent window of the panes. It is
// created after the base is set up and destroyed before the base is torn down.
class LinePages : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(420, 700));
  }
  void TearDown() override {
    // wxWidgets frames are closed through Destroy, not delete; child panes left behind by a failed
    // assertion go with their parent.
    frame->Destroy();
    ToolTest::TearDown();
  }
  wxFrame* frame = nullptr;
};

TEST_F(LinePages, EachKindShowsItsCosmeticsThenTheContext) {
  Attach();
  struct Case {
    GraphDTool* tool;
    const wchar_t* combo;
    const wchar_t* group;
    std::vector<std::pair<std::wstring, std::wstring>> rows;  // caption, description
  } cases[] = {
      {Placed<GraphDToolLine>(L"Line[0]", Mid()), L"Trend Line Drawing Tool", L"Trend Line Drawing Tool display cosmetics",
       {{L"Draw Pen", L"Pen used to draw Trend Line"},
        {L"Edit Pen", L"Edit mode Pen used to draw Trend Line and annotations"}}},
      {Placed<GraphDToolChannel>(L"Channel[0]", Mid()), L"Channel Drawing Tool", L"Channel Drawing Tool display cosmetics",
       {{L"Draw Pen", L"Pen used to draw upper and lower channel lines"},
        {L"Edit Pen", L"Edit mode Pen used to draw upper and lower channel lines and annotations"},
        {L"Fill Brush", L"Brush used to fill internal channel space"}}},
      {Placed<GraphDToolWedge>(L"Wedge[0]", Mid()), L"Wedge Drawing Tool", L"Wedge Drawing Tool display cosmetics",
       {{L"Draw Pen", L"Pen used to draw upper and lower wedge lines"},
        {L"Edit Pen", L"Edit mode Pen used to draw and annotate wedge lines"},
        {L"Orphan Tools Brush", L"Brush used to annotate orphaned DTool items across bottom of chart"},
        {L"Fill Brush", L"Brush used to fill internal wedge space"}}},
      {Placed<GraphDToolFlag>(L"Flag[0]", Mid()), L"Flag Drawing Tool", L"Flag Drawing Tool display cosmetics",
       {{L"Draw Pen", L"Pen used to draw upper and lower flag lines"},
        {L"Edit Pen", L"Edit mode Pen used to draw and annotate flag lines"},
        {L"Orphan Tools Brush", L"Brush used to annotate orphaned DTool items across bottom of chart"},
        {L"Fill Brush", L"Brush used to fill internal flag space"}}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.tool, nullptr) << c.combo;
    // Each tool gets a new pane, so no row of the previous tool can turn up in the map read below.
    auto* pane = new CZypropertiesWnd(L"Lines");
    ASSERT_TRUE(pane->Create(frame));
    EXPECT_EQ(nullptr, c.tool->LatchWithZypropsWnd(pane, nullptr)) << c.combo;
    EXPECT_EQ(std::wstring(c.combo), pane->GetComboBox()->GetValue().ToStdWstring());
    const auto rows = Rows(*pane);
    std::vector<std::wstring> cosmetics;
    // rfind at position 0 is a prefix test; the 10 characters of "Cosmetics/" are then cut off,
    // turning "Cosmetics/Fill Brush" into "Fill Brush".
    for (const auto& [key, help] : rows)
      if (key.rfind(L"Cosmetics/", 0) == 0) cosmetics.push_back(key.substr(10));
    std::vector<std::wstring> want;
    for (const auto& [caption, help] : c.rows) {
      want.push_back(caption);
      const auto it = rows.find(L"Cosmetics/" + caption);
      // Stops before the iterator is dereferenced if the caption has no row.
      ASSERT_NE(it, rows.end()) << c.combo << ": " << caption;
      EXPECT_EQ(help, it->second) << c.combo << ": " << caption;
    }
    // Both lists are sorted, so the comparison finds missing and extra captions but says nothing
    // of their order in the pane. The wedge case lists Orphan Tools Brush before Fill Brush, while
    // the map yields them alphabetically.
    std::sort(want.begin(), want.end());
    std::sort(cosmetics.begin(), cosmetics.end());
    EXPECT_EQ(want, cosmetics) << c.combo << ": no other cosmetics";
    // This must be an assertion, since at() on the next step throws when the key is absent.
    ASSERT_TRUE(rows.count(L"/Cosmetics")) << c.combo;
    EXPECT_EQ(std::wstring(c.group), rows.at(L"/Cosmetics")) << c.combo;
    EXPECT_TRUE(rows.count(L"/Context")) << c.combo << ": the base's group follows";
    pane->Destroy();
  }
}

}  // namespace

// The markups' pages in a real properties pane: what the announcement and time-line labels bind
// the pane to, and a trade page with its one editable row.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include "charts/markups/tests/trade_fixture.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

using namespace markuptest;

// What one grid row shows, copied out as plain text so that the checks need no wx objects.
struct Row {
  std::wstring value;
  std::wstring help;
  bool enabled;
};

// Every row of the grid by "group/label" (the first row of a name wins).
std::map<std::wstring, Row> Rows(CZypropertiesWnd& pane) {
  std::map<std::wstring, Row> out;
  // Walks every row, nested ones included. A row directly under the root gets an empty group, so
  // its key starts with the slash.
  wxPropertyGrid* grid = pane.GetGridCtrl();
  for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
    wxPGProperty* p = *it;
    wxPGProperty* parent = p->GetParent();
    const std::wstring group = parent && !parent->IsRoot() ? parent->GetLabel().ToStdWstring() : L"";
    // try_emplace leaves an existing key alone, so later rows with the same group and label are
    // ignored.
    out.try_emplace(group + L"/" + p->GetLabel().ToStdWstring(),
                    Row{p->GetValueAsString().ToStdWstring(), p->GetHelpString().ToStdWstring(), p->IsEnabled()});
  }
  return out;
}

class MarkupPages : public TradeFixture {
 protected:
  void SetUp() override {
    TradeFixture::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(420, 700));
    pane = new CZypropertiesWnd(L"");
    ASSERT_TRUE(pane->Create(frame));
    // the pane's named sink for edits, without a running hub
    zprops::SinkOps ops;
    ops.create = [](const wchar_t*) { return std::uint32_t(7); };
    ops.close = [](std::uint32_t) { return 1; };
    ops.reg = [](std::uint32_t, ZypeerTarget*, std::uint32_t) { return 1; };
    ops.cancel = [](std::uint32_t, ZypeerTarget*, std::uint32_t) { return 1; };
    ops.post = [](std::uint32_t, std::uint32_t, ZypeerTarget*, const QevmsgField&, std::uint64_t, std::int64_t) { return 1; };
    pane->Model().SetSinkOps(ops);
  }
  void TearDown() override {
    // The pane is a child window of the frame and goes with it, so it must not be deleted here as
    // well.
    frame->Destroy();
    TradeFixture::TearDown();
  }
  wxFrame* frame = nullptr;
  CZypropertiesWnd* pane = nullptr;
};

TEST_F(MarkupPages, TheAnnouncementsPageIsTheLabelsOwnTheTimeLinesPageTheCharts) {
  QevmsgField announce(L"MarkupAnnouncements"), lines(L"MarkupTimelines");
  auto* a = Put(new GraphMarkupAnnounce(L"News"), announce);
  auto* t = Put(new GraphMarkupTimelines(L"Eras"), lines);
  // Found by label tag together with the markup it belongs to. A failed lookup or a wrong type
  // gives null, which the assertion below catches.
  GraphLabel* al = dynamic_cast<GraphLabel*>(form->SelectLabel(L"Announcements", a));
  GraphLabel* tl = dynamic_cast<GraphLabel*>(form->SelectLabel(L"Timelines", t));
  ASSERT_TRUE(al && tl);
  al->DoLabelProperties(form, GOBJ_PROPSCODE, 0);
  EXPECT_EQ(al, pane->GetTarget()) << "edits go to the label itself";
  tl->DoLabelProperties(form, GOBJ_PROPSCODE, 0);
  EXPECT_EQ(form, pane->GetTarget());
  // The other value of the last argument must bind to the same target, and it leaves every
  // category unfolded.
  al->DoLabelProperties(form, GOBJ_PROPSCODE, 1);
  EXPECT_EQ(al, pane->GetTarget());
  for (wxPropertyGridIterator it = pane->GetGridCtrl()->GetIterator(wxPG_ITERATE_CATEGORIES); !it.AtEnd(); ++it)
    EXPECT_TRUE((*it)->IsExpanded()) << (*it)->GetLabel();
}

TEST_F(MarkupPages, ATradePageShowsReadOnlyRowsAndTheEditableTag) {
  GraphMarkupFolio* m = Folio();
  m->SetTradeDataPath(L".Folio.Acc1");
  m->SetLast(kDay0 + 50, 12.5);
  // A buy of 100, of which 40 are matched. The market summary counts the remaining 60: shown at
  // the trade's price of 12.00 but valued at the last price, 60 x 12.5 = 750.00.
  Apply(m, {L"B40", L'B', kDay0 + 10, 100, 40, 12.0, 1200, 480, 1210, 484});
  m->RecalcDSet();
  plat::ImageCanvas canvas(800, 400);
  // Painting gives the item its box. Without it there would be no place to click on, and the
  // selection in the next step would miss.
  PaintMarkups(canvas);
  ASSERT_NE(nullptr, m->SelectItem(Centre(m->Items()[0]->box), 2));
  // The list is made for the markup's identity first and then filled by the markup, which shows
  // the trade selected above.
  pane->CreatePropList(form, m->PropsIdentity(), GOBJ_PROPSCODE);
  m->LatchWithZypropsWnd(pane, nullptr);
  const auto rows = Rows(*pane);
  // An assertion, because at() throws when the row is missing.
  ASSERT_TRUE(rows.count(L"Trade Summary/Trade Status"));
  EXPECT_EQ(L"OPEN + MATCHED", rows.at(L"Trade Summary/Trade Status").value);
  EXPECT_FALSE(rows.at(L"Trade Summary/Trade Status").enabled);
  EXPECT_EQ(L"60@12.00=750.00", rows.at(L"Market/Summary").value);
  EXPECT_EQ(L".Folio.Acc1", rows.at(L"Trading Account - ACC-1/Path").value);
  const Row& tag = rows.at(L"Trading Account - ACC-1/Label User Tag");
  // The label user tag is open for editing while the trade's own rows, such as the status, stay
  // locked.
  EXPECT_TRUE(tag.enabled);
  EXPECT_EQ(L"Acme", tag.value);
  EXPECT_EQ(L"User assigned tag applied to the corresponding label", tag.help);

  // the label's page carries the markup's settings group
  pane->ClearPropList();
  // The earlier rows were cleared first; otherwise they would still be in the grid beside the
  // label's. Here the pen can be edited, unlike the trade status before.
  m->Label()->LatchWithZypropsWnd(pane, nullptr);
  const auto labelRows = Rows(*pane);
  EXPECT_EQ(L".Folio.Acc1", labelRows.at(L"Transaction Details/Data path").value);
  EXPECT_TRUE(labelRows.count(L"Cosmetics/Pen - Profit"));
  EXPECT_TRUE(labelRows.at(L"Cosmetics/Pen - Profit").enabled);
}

}  // namespace

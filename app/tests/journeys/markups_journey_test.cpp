// Markups loaded onto the sample's price chart as its user loads them, and what they then show:
// the sample portfolio's dividend payments (boxes under the label's "Trades SUMMARY" switch), the
// sample store's time lines and an announcements set (their boxes and each entry of a box's
// pop-up), and the price-by-shorts bands' label with each entry of its pop-up.
//
// The announcements set: nothing in the program makes one (no explorer offers a new set of its
// kind), so the journey has the program let the sample store go (released from the workspace),
// writes the smallest set into it as another program would, and starts the program again without
// saving the workspace, which still lists the store.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>

#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/graphlegend.h"
#include "app/datastore/qvstore.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/asker.h"

namespace journey::markups_journey {
namespace {

constexpr const char* kChart = "ALM0 Daily";
constexpr const char* kStoreMarkups = "SampleDatastore|Samplia (synthetic prices)|Markups";
constexpr const char* kDividends = "SamplePortfolio|Sample Broker Account|Dividends";

bool Offers(const std::vector<wxString>& items, const wxString& entry) {
  return std::any_of(items.begin(), items.end(), [&](const wxString& i) { return i == entry || i == entry + " (disabled)"; });
}

bool Enabled(const std::vector<wxString>& items, const wxString& entry) {
  return std::find(items.begin(), items.end(), entry) != items.end();
}

std::string Listed(const std::vector<wxString>& items) {
  std::string out;
  for (const wxString& i : items) out += "[" + std::string(i.utf8_str()) + "]";
  return out;
}

// What a chart object's Copy left on the clipboard, in the charts' own format; empty when none.
std::string ChartClip() {
  wxClipboardLocker lock;
  const wxDataFormat format(wxString("GraphObjectCBFormat"));
  if (!lock || !wxTheClipboard->IsSupported(format)) return {};
  wxCustomDataObject data(format);
  if (!wxTheClipboard->GetData(data)) return {};
  return std::string(static_cast<const char*>(data.GetData()), data.GetSize());
}

// The copy names `name` (stored wide, as UTF-16LE).
bool ClipNames(const std::string& clip, const std::string& name) {
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  return clip.find(wide) != std::string::npos;
}

// Where two pictures differ inside `in`.
std::vector<wxPoint> Changed(const wxImage& a, const wxImage& b, const wxRect& in) {
  std::vector<wxPoint> out;
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return out;
  const wxRect r = in.Intersect(wxRect(a.GetSize()));
  for (int y = r.y; y <= r.GetBottom(); ++y)
    for (int x = r.x; x <= r.GetRight(); ++x)
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y))
        out.emplace_back(x, y);
  return out;
}

// The columns of the points, gathered into runs that no gap wider than `gap` splits: [first, last].
std::vector<std::pair<int, int>> Columns(const std::vector<wxPoint>& points, int gap) {
  std::set<int> xs;
  for (const wxPoint& p : points) xs.insert(p.x);
  std::vector<std::pair<int, int>> out;
  for (int x : xs)
    if (out.empty() || x - out.back().second > gap)
      out.emplace_back(x, x);
    else
      out.back().second = x;
  return out;
}

class Markups : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    if (HasFatalFailure()) return;
    if (!SelectTab(kChart)) OpenFromWorkspace(kChart);
    Settle();
    ASSERT_NE(nullptr, Price()) << "the sample chart shows no price pane";
  }

  ChartOHLCCtrl* Price() { return FindFirst<ChartOHLCCtrl>(ActiveTab()); }

  // The date the chart's header shows (its last bar on show), yyyymmdd.
  int HeaderDate() {
    GraphLegend* legend = FindFirst<GraphLegend>(ActiveTab());
    if (!legend) return 0;
    Shot(legend);  // painted: the pieces are those drawn
    for (const GraphLegend::Piece& p : legend->Pieces())
      if (const int d = HeaderDay(p.text)) return d;
    return 0;
  }

  // The chart scrolled as the user scrolls it: Home (the first bars), then the wheel turned away
  // from the user until the window's last bar reaches `day` (yyyymmdd).
  void ShowUpTo(int day) {
    ChartOHLCCtrl* pane = Price();
    const wxPoint middle(pane->GetClientSize().x / 2, pane->GetClientSize().y / 2);
    Key(pane, WXK_HOME);
    Settle();
    // a notch is a trading day: most of the way at each turn
    const auto days = [](int d) { return (d / 10000) * 365 + (d / 100 % 100) * 61 / 2 + d % 100; };
    for (int i = 0; i < 60 && HeaderDate() < day; ++i) {
      Wheel(pane, middle, std::max(1, (days(day) - days(HeaderDate())) * 6 / 10) * 120);
      Settle();
    }
    ASSERT_GE(HeaderDate(), day) << "the wheel did not reach the day";
  }

  // An empty spot of the plot, where a right click shows the chart's own pop-up: the right part,
  // past the last bars, first.
  wxPoint ChartSpot() {
    wxWindow* pane = Price();
    const wxSize s = pane->GetClientSize();
    for (int y : {s.y * 4 / 5, s.y / 2, s.y / 5})
      for (int x = s.x - 70; x > s.x / 2; x -= 60)
        if (IsChartMenu(PopupItems(pane, wxPoint(x, y)))) return wxPoint(x, y);
    ADD_FAILURE() << "no right click on the plot shows the chart's pop-up";
    return wxDefaultPosition;
  }

  // A markup loaded from the chart's pop-up ("Markups|...") as the user loads it: in the selection
  // dialog the store's row clicked, the item at `path` selected, OK.
  void LoadMarkup(const wxString& entry, const wxString& path) {
    const wxPoint at = ChartSpot();
    if (at == wxDefaultPosition) return;
    const std::size_t dialogs = DialogsShown();
    OnNextDialog([this, path](wxDialog& dlg) { PickInSelection(dlg, path); });
    PickPopup(Price(), at, entry);
    Settle();
    ASSERT_EQ(dialogs + 1, DialogsShown()) << entry << " opened no dialog";
  }

  // Among the points (some of them, spread), the first whose right click shows a pop-up other than
  // the chart's offering `entry`; its items in `items`.
  wxPoint SpotOffering(const std::vector<wxPoint>& points, const wxString& entry, std::vector<wxString>& items) {
    const std::size_t step = std::max<std::size_t>(1, points.size() / 30);
    for (std::size_t i = 0; i < points.size(); i += step) {
      items = PopupItems(Price(), points[i]);
      if (!IsChartMenu(items) && Offers(items, entry)) return points[i];
    }
    items.clear();
    return wxDefaultPosition;
  }

  // The label a load added: where the pane's top band changed, right-clicked until its pop-up shows.
  wxPoint LabelSpot(const wxImage& before, const wxString& entry, std::vector<wxString>& items) {
    const wxImage after = Shot(Price());
    const wxSize s = Price()->GetClientSize();
    return SpotOffering(Changed(before, after, wxRect(0, 0, s.x / 2, 80)), entry, items);
  }

  // The Properties pane's rows as "label=value", every row of its grid.
  std::vector<std::string> PropsRows() {
    std::vector<std::string> out;
    CZypropertiesWnd* props = FindFirst<CZypropertiesWnd>(&Frame());
    if (!props || !props->GetGridCtrl()) return out;
    wxPropertyGrid* grid = props->GetGridCtrl();
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
      out.push_back(std::string((*it)->GetLabel().utf8_str()) + "=" + std::string((*it)->GetDisplayedString().utf8_str()));
    return out;
  }
  static bool HasRow(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  static std::string Rows(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows) out += "\n  " + r;
    return out;
  }

  // Copy on the object at `at` puts it, named `name`, on the clipboard; Paste, enabled after it,
  // takes it back onto the chart with nothing to see (`shown`: the chart before).
  void CopyThenPaste(wxPoint at, const std::string& name, const wxImage& shown) {
    wxWindow* pane = Price();
    {
      SCOPED_TRACE("Copy");
      EmptyClipboard();
      PickPopup(pane, at, "Copy");
      const std::string copied = ChartClip();
      EXPECT_TRUE(ClipNames(copied, name)) << "the clipboard holds " << copied.size() << " bytes of a chart object";
    }
    SCOPED_TRACE("Paste");
    const std::vector<wxString> items = PopupItems(pane, at);
    const auto paste = std::find_if(items.begin(), items.end(), [](const wxString& i) { return i.StartsWith("Paste"); });
    ASSERT_NE(items.end(), paste) << Listed(items);
    ASSERT_FALSE(paste->EndsWith(" (disabled)")) << "Paste stays greyed after the Copy: " << Listed(items);
    PickPopup(pane, at, *paste);
    EXPECT_TRUE(SameImage(shown, WithoutScrollBars(Shot(pane)))) << "Paste changed the chart";
  }

  // The pop-up of an announcement's or time line's box, at `box`, each entry picked once: Delete...
  // is greyed (it deletes drawing items only), Copy puts the set on the clipboard, Paste then
  // takes nothing onto the chart, Properties shows the entry's page with its dates.
  // `entries`: the entries (name, first day) the box may be, one of which its page must show.
  void WalkBoxPopup(wxPoint box, const std::string& set, const std::vector<std::pair<std::string, std::string>>& entries) {
    wxWindow* pane = Price();
    const std::vector<wxString> items = PopupItems(pane, box);
    // Delete... deletes a drawing item: greyed with none under the click
    EXPECT_EQ((std::vector<wxString>{"Delete... (disabled)", "Copy", "Paste (disabled)", "Properties"}), items)
        << "the box's pop-up: " << Listed(items);
    const std::size_t asked = Questions().size(), dialogs = DialogsShown(), errors = Errors().size();
    const wxImage shown = WithoutScrollBars(Shot(pane));
    CopyThenPaste(box, set, shown);
    {
      SCOPED_TRACE("Properties");
      const auto pageOf = [&](const std::vector<std::string>& rows) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return HasRow(rows, e.first + " Details="); });
      };
      ASSERT_EQ(entries.end(), pageOf(PropsRows())) << "the entry's page shows already";
      PickPopup(pane, box, "Properties");
      const std::vector<std::string> rows = PropsRows();
      const auto page = pageOf(rows);
      ASSERT_NE(entries.end(), page) << "the page shows no entry of the box:" << Rows(rows);
      EXPECT_TRUE(HasRow(rows, "Begins=" + page->second)) << Rows(rows);
    }
    EXPECT_EQ(asked, Questions().size());
    EXPECT_EQ(dialogs, DialogsShown());
    EXPECT_EQ(errors, Errors().size()) << (Errors().empty() ? std::string() : std::string(wxString(Errors().back()).utf8_str()));
  }

  // The price-by-shorts label's pop-up at `label`, each entry once: Copy puts the label on the
  // clipboard, Paste takes it back (nothing changes), Properties shows its page, and "PBS" (its
  // title) takes the bands and their label off the chart.
  void WalkPbsLabel(wxPoint label) {
    wxWindow* pane = Price();
    std::vector<wxString> items = PopupItems(pane, label);
    EXPECT_EQ(4u, items.size()) << Listed(items);
    for (const char* entry : {"PBS", "Copy", "Properties"}) EXPECT_TRUE(Enabled(items, entry)) << entry << ": " << Listed(items);
    const std::size_t asked = Questions().size(), dialogs = DialogsShown(), errors = Errors().size();
    const wxImage shown = WithoutScrollBars(Shot(pane));
    CopyThenPaste(label, "PBS", shown);
    if (HasFatalFailure()) return;
    {
      SCOPED_TRACE("Properties");
      ASSERT_FALSE(HasRow(PropsRows(), "PBS Periods=20")) << "the label's page shows already";
      PickPopup(pane, label, "Properties");
      const std::vector<std::string> rows = PropsRows();
      EXPECT_TRUE(HasRow(rows, "PBS Periods=20")) << Rows(rows);
      EXPECT_TRUE(HasRow(rows, "Extension=40")) << Rows(rows);
    }
    {
      SCOPED_TRACE("PBS");
      PickPopup(pane, label, "PBS");
      EXPECT_FALSE(SameImage(shown, WithoutScrollBars(Shot(pane)))) << "the label stayed";
      EXPECT_FALSE(Offers(PopupItems(pane, label), "PBS")) << "a right click where the label was still shows its pop-up";
    }
    EXPECT_EQ(asked, Questions().size());
    EXPECT_EQ(dialogs, DialogsShown());
    EXPECT_EQ(errors, Errors().size()) << (Errors().empty() ? std::string() : std::string(wxString(Errors().back()).utf8_str()));
  }

  // The boxes a markup draws near the top of the plot, as the pane shows them: the pixels that
  // differ from `without`, below the legend's lines.
  std::vector<wxPoint> TopBoxes(const wxImage& without) {
    const wxImage with = Shot(Price());
    const wxSize s = Price()->GetClientSize();
    return Changed(without, with, wxRect(s.x / 2, 20, s.x / 2 - 20, 90));
  }
};

// The portfolio pane sends the stored payments; the markup draws them when the label's "Trades
// SUMMARY" switch is on, beside the bars of their payment dates.
class MarkupsDividends : public Markups {};
TEST_F(MarkupsDividends, PaymentsShowUnderTheSummarySwitch) {
  ChartOHLCCtrl* pane = Price();
  const wxImage bare = Shot(pane);
  LoadMarkup("Markups|Dividend Payments...", kDividends);
  if (HasFatalFailure()) return;
  std::vector<wxString> items;
  const wxPoint label = LabelSpot(bare, "Trades SUMMARY", items);
  ASSERT_NE(wxDefaultPosition, label) << "no right click on the new label shows its pop-up";
  EXPECT_TRUE(Offers(items, "Load Trades...")) << Listed(items);
  // zoomed out a step, the window ending a little after the second payment (2023-09-20 and
  // 2024-03-19): both are in it
  Key(pane, '-');
  Settle();
  ShowUpTo(20240410);
  if (HasFatalFailure()) return;
  const wxImage off = Shot(pane);
  SaveShot(pane, "markups-dividends-off");
  PickPopup(pane, label, "Trades SUMMARY");
  const wxImage on = Shot(pane);
  SaveShot(pane, "markups-dividends-on");
  const wxSize s = pane->GetClientSize();
  const std::vector<wxPoint> boxes = Changed(off, on, wxRect(0, 40, s.x, s.y - 40));
  const auto columns = Columns(boxes, 6);
  ASSERT_EQ(2u, columns.size()) << "the payments' boxes: " << boxes.size() << " pixels changed";
  // each a box filled light green: a profit (the stock closes far above the dividend per share)
  int green = 0;
  for (const wxPoint& p : boxes)
    if (on.GetGreen(p.x, p.y) > on.GetRed(p.x, p.y) + 20 && on.GetGreen(p.x, p.y) > on.GetBlue(p.x, p.y) + 20) ++green;
  EXPECT_GT(green, 50) << "the boxes are not filled as a profit";
  // about six months apart: the second some 120 trading days right of the first
  const int gap = (columns[1].first + columns[1].second) / 2 - (columns[0].first + columns[0].second) / 2;
  EXPECT_GT(gap, s.x / 6) << "the two payments stand too close";
  // a payment has no pop-up of its own: a right click on its box shows none, not the chart's
  {
    std::map<int, std::vector<int>> rows;
    for (const wxPoint& p : boxes)
      if (p.x >= columns[0].first && p.x <= columns[0].second) rows[p.y].push_back(p.x);
    auto fullest = std::max_element(rows.begin(), rows.end(),
                                    [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    ASSERT_NE(rows.end(), fullest);
    const wxPoint inBox((fullest->second.front() + fullest->second.back()) / 2, fullest->first);
    EXPECT_TRUE(ShowsNoPopup(pane, inBox)) << "a right click on a payment's box showed a pop-up";
  }
  // the summary switch off again: the boxes go
  PickPopup(pane, label, "Trades SUMMARY");
  EXPECT_TRUE(Changed(off, Shot(pane), wxRect(0, 40, s.x, s.y - 40)).empty()) << "the boxes stayed";
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? std::string() : std::string(wxString(Errors().front()).utf8_str()));
}

// The sample store's time lines (the first days of 2025, before the window the chart opens on)
// loaded with the chart scrolled to them, their boxes seen, a box's pop-up walked; then the price-by-shorts bands shown and their label's
// pop-up walked (the sample has no short positions: the bands are empty, the label is there).
class MarkupsTimelines : public Markups {};
TEST_F(MarkupsTimelines, BoxesShowAndTheirPopupsAndThePbsLabelAct) {
  ChartOHLCCtrl* pane = Price();
  // the window ending a week after the time lines' days
  ShowUpTo(20250110);
  if (HasFatalFailure()) return;
  const wxImage bare = Shot(pane);
  LoadMarkup("Markups|Time Lines...", wxString(kStoreMarkups) + "|Times");
  if (HasFatalFailure()) return;
  std::vector<wxString> items;
  ASSERT_NE(wxDefaultPosition, LabelSpot(bare, "Load Timelines...", items)) << "no time-lines label";
  SaveShot(pane, "markups-timelines");
  const wxPoint box = SpotOffering(TopBoxes(bare), "Delete...", items);
  ASSERT_NE(wxDefaultPosition, box) << "no time line's box shows";
  WalkBoxPopup(box, "Times", {{"E0", "2025-01-01"}, {"E1", "2025-01-02"}, {"E2", "2025-01-03"}});
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("price by shorts");
    const wxImage noBands = Shot(pane);
    PickPopup(pane, ChartSpot(), "Price by Shorts (PBS)");
    const wxPoint label = LabelSpot(noBands, "PBS", items);
    ASSERT_NE(wxDefaultPosition, label) << "no PBS label";
    WalkPbsLabel(label);
  }
}

// An announcements set written into the sample store, loaded, its boxes seen, a box's pop-up
// walked.
class MarkupsAnnouncements : public Markups {
 protected:
  bool ExplorerTreeGone() {
    wxAuiPaneInfoArray& panes = Frame().GetAuiManager().GetAllPanes();
    for (size_t i = 0; i < panes.size(); ++i)
      if (panes[i].IsShown() && panes[i].caption.StartsWith("Datastore Attachment")) return false;
    for (bool right : {false, true})
      if (wxAuiNotebook* book = Frame().GetExplorerBook(right))
        for (size_t i = 0; i < book->GetPageCount(); ++i)
          if (book->GetPageText(i).StartsWith("Datastore Attachment")) return false;
    return true;
  }
  // The smallest announcements set, "News", in the sample store's markups folder: two entries
  // in the chart's last weeks, written through the store's own code as another program writes it.
  void WriteAnnouncements() {
    // the samples lie where the first-run wizard put them, in the shared data folder beside the home
    fs::path dir;
    for (const auto& e : fs::recursive_directory_iterator(Home().parent_path() / "common"))
      if (e.path().filename() == "SampleDatastore.Kelmqvs") dir = e.path();
    ASSERT_TRUE(!dir.empty() && fs::exists(dir / "Kelmqvs.Kelmroot")) << "no sample store in the shared data folder";
    ScriptedAsker asker;
    QVStoreCore core(asker, CTavrinApp::m_workspace);
    try {
      core.OpenQVStoreMgr(dir);
    } catch (Zypevent* e) {
      e->Cancel(false);
      FAIL() << "the sample store does not open";
    }
    QevmsgField top(*core.Store());
    QevmsgField markups = top.SelectItem(L"Samplia (synthetic prices)").SelectItem(L"Markups");
    ASSERT_TRUE(markups.IsField()) << "no markups folder in the sample store";
    QevmsgField set = markups.r_Desc().PushBack(L"News");
    set.r_Attr().DeclareItem(L"$AnnounceSet");
    const struct {
      const wchar_t* name;
      std::int32_t begin, end;
    } entries[] = {{L"Results", 20251103, 20251107}, {L"Meeting", 20251215, 20251215}};
    for (const auto& e : entries) {
      QevmsgField item = set.r_Desc().PushBack(e.name);
      item.DeclareItem(L"Begin", QevmsgData(e.begin));
      item.DeclareItem(L"End", QevmsgData(e.end));
      item.DeclareItem(L"URL", QevmsgData(std::wstring(L"https://example.com/news")));
      item.DeclareItem(L"Comments", QevmsgData(std::wstring(L"Written by the journey")));
    }
    core.Store()->SetModified();
    try {
      core.SaveAttachmentMgr();
    } catch (Zypevent* e) {
      e->Cancel(false);
      ADD_FAILURE() << "the sample store was not written";
    }
    core.CloseStore(false);
  }
};
TEST_F(MarkupsAnnouncements, BoxesShowAndTheirPopupActs) {
  // the program lets the store go (it saves and closes it), the set is written, and the program
  // starts again without saving the workspace, which therefore still lists the store
  // (the pane's toolbar button: its tree goes while the tree's own pop-up would still be open)
  wxTreeCtrl* tree = ExplorerTree("Datastore Attachment");
  ASSERT_NE(nullptr, tree);
  auto* bar = FindFirst<wxToolBar>(tree->GetParent());
  ASSERT_NE(nullptr, bar);
  const wxToolBarToolBase* release = nullptr;
  for (std::size_t i = 0; i < bar->GetToolsCount() && !release; ++i)
    if (bar->GetToolByPos(static_cast<int>(i))->GetLabel() == "Release") release = bar->GetToolByPos(static_cast<int>(i));
  ASSERT_TRUE(release && release->IsEnabled()) << "the store pane's toolbar has no Release";
  AnswerNextQuestion(AskAnswer::Yes, L"Save Vantelo-Datastore folder changes?");
  AnswerNextQuestion(AskAnswer::Yes, L"Are you sure you wish to remove");
  wxCommandEvent press(wxEVT_TOOL, release->GetId());
  press.SetEventObject(bar);
  bar->ProcessWindowEvent(press);  // as the toolbar sends a click on its button
  ASSERT_TRUE(WaitFor([&] { return ExplorerTreeGone(); })) << "the store pane stayed";
  WriteAnnouncements();
  if (HasFatalFailure()) return;
  Restart(AskAnswer::No);
  if (!SelectTab(kChart)) OpenFromWorkspace(kChart);
  ChartOHLCCtrl* pane = Price();
  ASSERT_NE(nullptr, pane);
  const wxImage bare = Shot(pane);
  LoadMarkup("Markups|Announcements...", wxString(kStoreMarkups) + "|News");
  if (HasFatalFailure()) return;
  std::vector<wxString> items;
  ASSERT_NE(wxDefaultPosition, LabelSpot(bare, "Load Announcements...", items)) << "no announcements label";
  SaveShot(pane, "markups-announcements");
  // two boxes, the earlier entry's left of the later's
  const std::vector<wxPoint> ink = TopBoxes(bare);
  const auto columns = Columns(ink, 4);
  ASSERT_EQ(2u, columns.size()) << ink.size() << " pixels changed";
  std::vector<wxPoint> first;
  for (const wxPoint& p : ink)
    if (p.x <= columns[0].second) first.push_back(p);
  const wxPoint box = SpotOffering(first, "Delete...", items);
  ASSERT_NE(wxDefaultPosition, box) << "no right click on the first box shows its pop-up";
  WalkBoxPopup(box, "News", {{"Results", "2025-11-03"}});
}

}  // namespace
}  // namespace journey::markups_journey

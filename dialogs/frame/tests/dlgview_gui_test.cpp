// The one wx view on a display: keys by the table's handling, box limits, the tab opened from
// the stored index, and the split dialog's radio group, enabled boxes and refusals.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/datectrl.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/notebook.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "dialogs/config/marketdlg.h"
#include "dialogs/config/rootdlgs.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/frame/dlgview.h"
#include "dialogs/split/splitframe.h"
#include "peer/testing/peertest.h"
#include "platform/oledate.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {


// Shows the view and puts the pointer over it: without a window manager the keyboard follows the
// pointer.
void Present(TavrinDlgView& view, int focusId) {
  // The helper returns void because the ASSERT macros need that. A failed one leaves this function
  // only, and the calling test goes on with its next line.
  view.Show();
  view.Raise();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  wxUIActionSimulator sim;
  const wxRect r = view.GetScreenRect();
  // The point lies halfway across the view and 10 pixels below its top edge.
  sim.MouseMove(r.x + r.width / 2, r.y + 10);
  wxWindow* box = view.Controls().Window(focusId);
  // Focus arrives through the event loop, so it is waited for. Keys sent earlier could go to
  // another window.
  box->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; })) << "the box has no focus";
}

// Keys typed into a box: waits until the box has seen them all.
void TypeKeys(wxWindow* box, const std::vector<int>& keys) {
  int seen = 0;
  // The handler is kept in a named variable because Unbind must be given the same object that was
  // bound. It refers to the local counter and so has to be removed before this function returns.
  auto count = [&](wxKeyEvent& e) {
    ++seen;
    // Without Skip the key would end here, and the box would count it but never enter its
    // character.
    e.Skip();
  };
  box->Bind(wxEVT_KEY_DOWN, count);
  wxUIActionSimulator sim;
  for (int k : keys) sim.Char(k);
  const bool all = PumpUntil([&] { return seen >= int(keys.size()); });
  box->Unbind(wxEVT_KEY_DOWN, count);
  EXPECT_TRUE(all) << seen << " of " << keys.size() << " keys reached the box";
  // The count rises at key down, before the box has handled the key itself. One more round of
  // events lets the last character arrive.
  PumpOnce();
}

TEST(DialogView, FrameKeyDialogsStayOpenOnReturnAndEscape) {
  QevmsgField config(L"Config");
  QVStoreConfigureDlg dlg(config);
  // The name is set before the view is made, since the finished view is expected to have it in its
  // title already.
  dlg.m_name = L"Shares";
  ScriptedAsker asker;
  TavrinDlgView view(nullptr, dlg, asker);
  EXPECT_EQ(view.GetTitle(), L"Datastore Explorer Configuration Dialog - Shares");
  Present(view, 2046);
  // Return and Escape are swallowed before the box sees them; the 'x' after them arrives
  int seen = 0;
  // Bound to the box itself, this counts what is left after the frame had its turn with the key.
  auto count = [&](wxKeyEvent& e) {
    ++seen;
    e.Skip();
  };
  view.Controls().Window(2046)->Bind(wxEVT_KEY_DOWN, count);
  wxUIActionSimulator sim;
  sim.Char(WXK_RETURN);
  sim.Char(WXK_ESCAPE);
  // Keys arrive in the order they are sent, so once the x stands in the box, Return and Escape
  // have been dealt with. That gives the test something to wait for, where two keys that do
  // nothing would give it none.
  sim.Char('x');
  ASSERT_TRUE(PumpUntil([&] { return view.Controls().GetText(2046).find(L'x') != std::wstring::npos; }));
  view.Controls().Window(2046)->Unbind(wxEVT_KEY_DOWN, count);
  EXPECT_EQ(seen, 1) << "only the 'x' reached the box";
  EXPECT_TRUE(view.IsShown());
  // A return code of 0 means that the dialog ended with neither OK nor Cancel.
  EXPECT_EQ(view.GetReturnCode(), 0);
  EXPECT_STREQ(config.r_Attr().SelectItem(L"Description").c_wstr(), L"<Description>") << "not confirmed";
}

TEST(DialogView, ClassLibraryKeyDialogsCloseOnReturnAndEscape) {
  // Either key closes the dialog, so each one gets a store, a dialog and a view of its own.
  for (int key : {WXK_RETURN, WXK_ESCAPE}) {
    QevmsgField root(L"Store");
    QevmsgField country(root.DeclareItem(L"Australia"));
    QVStoreConfigCountryDlg dlg(root, &country);
    dlg.m_name = L"Australia";
    ScriptedAsker asker;
    TavrinDlgView view(nullptr, dlg, asker);
    Present(view, 2000);
    wxUIActionSimulator sim;
    sim.Char(key);
    const int want = key == WXK_RETURN ? wxID_OK : wxID_CANCEL;
    // The simulated key is handled by a later round of the event loop, so the code is waited for
    // and not read at once.
    EXPECT_TRUE(PumpUntil([&] { return view.GetReturnCode() == want; })) << key;
    EXPECT_FALSE(view.IsShown());
  }
}

TEST(DialogView, ABoxStopsAtItsLimitAndTheMarketOpensOnItsStoredPage) {
  QevmsgField root(L"Store");
  QevmsgField country(root.DeclareItem(L"Australia"));
  country.r_Attr().DeclareItem(L"$Country");
  QevmsgField market(country.DeclareItem(L"ASX"));
  market.r_Attr().DeclareItem(L"$Market");
  QevmsgField config(market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
  // The index is counted from 0, so 1 is the second page. It is declared before the view is made,
  // because the view already stands on that page when it is first looked at.
  config.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{1}));
  QVStoreConfigMarketDlg dlg(market);
  dlg.m_name = L"ASX";
  dlg.m_storeName = L"Shares";
  ScriptedAsker asker;
  TavrinDlgView view(nullptr, dlg, asker);
  auto* book = dynamic_cast<wxNotebook*>(view.Controls().Window(QVStoreConfigMarketDlg::kTab));
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetPageCount(), 3u);
  EXPECT_EQ(book->GetSelection(), 1);
  EXPECT_EQ(book->GetPageText(1), L"OHLCv DSet");

  // The search starts at the page and not at the dialog, because several pages use the same
  // control ids; a search from the top could find the box of another page.
  auto* dir = dynamic_cast<wxTextCtrl*>(book->GetPage(1)->FindWindow(monitorpage::kDir));
  ASSERT_NE(dir, nullptr);
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  wxUIActionSimulator sim;
  const wxRect r = view.GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + 10);
  dir->SetFocus();
  // The box is emptied first, so that the final length counts typed characters only. ChangeValue
  // sends no text event, unlike SetValue.
  dir->ChangeValue(wxEmptyString);
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dir; }));
  // Seventy keys are sent and 63 characters stay. TypeKeys waits for all seventy to reach the box,
  // so the short text is the work of the limit and not of lost keys.
  TypeKeys(dir, std::vector<int>(70, 'd'));
  EXPECT_EQ(dir->GetValue().length(), 63u);

  book->SetSelection(0);
  ShotIfAsked(view, "market-dialog");
}

TEST(DialogView, TheSplitDialogsRadioGroupEnablesItsBoxesAndRefusesBadValues) {
  QevmsgField set(L"BHP");
  QevmsgField day(set.DeclareItem(L"D05"));
  QVStoreStockSplitFrame dlg(set, day);
  ScriptedAsker asker{AskAnswer::OK};
  TavrinDlgView view(nullptr, dlg, asker);
  WxDlgControls& c = view.Controls();
  EXPECT_EQ(view.GetTitle(), L"Datastore Stock Split Dialog - BHP");
  EXPECT_EQ(c.GetRadio(splitdlg::kRadioRemove), 0);
  EXPECT_FALSE(c.Window(splitdlg::kBefore)->IsEnabled());
  EXPECT_FALSE(c.Window(splitdlg::kRatio)->IsEnabled());

  // Setting a radio button from code sends no event, so the dialog would not notice. The event a
  // user's click would cause is made and processed by hand after the value is set.
  auto click = [&](int id) {
    auto* radio = static_cast<wxRadioButton*>(c.Window(id));
    radio->SetValue(true);
    wxCommandEvent ev(wxEVT_RADIOBUTTON, id);
    ev.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(ev);
  };
  // The two choices use different boxes: a demerger needs the ratio alone, a split the before and
  // after counts. Going from one to the other shows that boxes are disabled again as well as
  // enabled.
  click(splitdlg::kRadioDemerger);
  EXPECT_FALSE(c.Window(splitdlg::kBefore)->IsEnabled());
  EXPECT_FALSE(c.Window(splitdlg::kAfter)->IsEnabled());
  EXPECT_TRUE(c.Window(splitdlg::kRatio)->IsEnabled());
  click(splitdlg::kRadioSplit);
  EXPECT_TRUE(c.Window(splitdlg::kBefore)->IsEnabled());
  EXPECT_FALSE(c.Window(splitdlg::kRatio)->IsEnabled());
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  ShotIfAsked(view, "split-dialog");
  // The button's rectangle is relative to the dialog's client area, while the ratio box reports a
  // screen position. Subtracting the view's screen position and its client origin brings both into
  // the same coordinates before they are compared.
  const wxRect okRect = view.FindWindow(wxID_OK)->GetRect();
  EXPECT_LE(okRect.GetBottom(), view.GetClientSize().y) << "the buttons lie inside the dialog";
  EXPECT_GT(okRect.y, c.Window(splitdlg::kRatio)->GetScreenPosition().y - view.GetClientAreaOrigin().y -
                          view.GetScreenPosition().y);

  // 1001 is one more than the upper bound. The before box is left as it opened, so the after box
  // is the one that is refused.
  c.SetText(splitdlg::kAfter, L"1001");
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  ok.SetEventObject(view.FindWindow(wxID_OK));
  view.GetEventHandler()->ProcessEvent(ok);
  ASSERT_EQ(asker.Asked().size(), 1u);
  EXPECT_EQ(asker.Asked()[0].text, L"Please enter an integer between 1 and 1000.");
  EXPECT_EQ(view.GetReturnCode(), 0) << "the dialog stays open";
  // The refusal comes before anything is written: the day has no Split attribute yet.
  EXPECT_FALSE(day.r_Attr().Exists(L"Split"));

  c.SetText(splitdlg::kAfter, L"10");
  // The same event is processed a second time, now with a value inside the range. The summary then
  // reads 1 to 10, where the 1 comes from the before box that the test never touched.
  view.GetEventHandler()->ProcessEvent(ok);
  EXPECT_EQ(view.GetReturnCode(), wxID_OK);
  EXPECT_EQ(QVStoreStockSplitDlg::MakeSplitSummaryLabel(QevmsgField(day.r_Attr().SelectObject(L"Split"))),
            L"Stock Split 1 to 10");
}

// A market whose second and third pages hold stored values, opened on its first page: the other
// pages' windows wait for their first showing, yet OK writes back what they were given, and a page
// shown later shows its stored values.
struct StoredPages {
  QevmsgField root{L"Store"};
  QevmsgField market;
  double lastUpdate = 0;
  StoredPages() {
    QevmsgField country(root.DeclareItem(L"Australia"));
    country.r_Attr().DeclareItem(L"$Country");
    // The member was made without an item and is seated on the declared one here, inside the
    // constructor.
    market.Seat(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    QevmsgField config(market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
    config.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{0}));
    // The time of day is part of the stored number although the date picker shows only a day.
    // Comparing the whole number after OK therefore shows whether a page that was never shown lost
    // the time.
    plat::ole_from_parts(2024, 3, 3, 14, 5, 0, lastUpdate);
    for (const wchar_t* name : {L"SingleOHLCvDSets", L"BulkOHLCsY2Date"}) {
      QevmsgField page(config.DeclareItem(name));
      page.DeclareItem(L"DownloadDir", QevmsgData((std::wstring(L"/data/") + name).c_str()));
      // The two pages name their wildcard item differently, and the first letter of the page name
      // chooses between them. The checks after OK choose in the same way.
      page.DeclareItem(name[0] == L'S' ? L"Wildcard4SDSets" : L"Wildcard4Y2Date", QevmsgData(L"*.csv"));
      page.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t{1}));
      page.DeclareItem(L"LastUpdate", QevmsgData(lastUpdate));
    }
    // Only this page gets a stored parsing style. The other one has none, and OK is expected to
    // write ASIC - CSV for it.
    QevmsgField(config.SelectObject(L"SingleOHLCvDSets")).DeclareItem(L"ParsingStyle", QevmsgData(L"Metastock"));
  }
  QevmsgField Page(const wchar_t* name) {
    return QevmsgField(QevmsgField(market.r_Attr().SelectObject(L"Config")).SelectObject(name));
  }
};

// The market dialog over those pages in its view.
struct StoredPagesView : StoredPages {
  // The order of the members matters. The dialog takes the market from the base, which is complete
  // by then, and the view takes the dialog and the asker. They are destroyed in reverse, so the
  // view goes before what it refers to.
  QVStoreConfigMarketDlg dlg{market};
  ScriptedAsker asker;
  TavrinDlgView view{nullptr, dlg, asker};
  wxNotebook* Book() { return dynamic_cast<wxNotebook*>(view.Controls().Window(QVStoreConfigMarketDlg::kTab)); }
  void ClickOK() {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(view.FindWindow(wxID_OK));
    view.ProcessWindowEvent(ok);
  }
};

TEST(DialogView, PagesNeverShownKeepTheirValuesAndShowThemWhenFirstSelected) {
  {
    StoredPagesView s;
    wxNotebook* book = s.Book();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetSelection(), 0);
    // No directory box on the third page means that its controls have not been made. The OK that
    // follows must then write the values without any control to read them from.
    EXPECT_EQ(book->GetPage(2)->FindWindow(monitorpage::kDir), nullptr) << "a hidden page was built";
    s.ClickOK();
    ASSERT_EQ(s.view.GetReturnCode(), wxID_OK);
    for (const wchar_t* name : {L"SingleOHLCvDSets", L"BulkOHLCsY2Date"}) {
      SCOPED_TRACE(testing::Message() << wxString(name));
      QevmsgField page = s.Page(name);
      EXPECT_EQ(std::wstring(page.SelectItem(L"DownloadDir").c_wstr()), std::wstring(L"/data/") + name);
      EXPECT_STREQ(page.SelectItem(name[0] == L'S' ? L"Wildcard4SDSets" : L"Wildcard4Y2Date").c_wstr(), L"*.csv");
      EXPECT_EQ(page.SelectItem(L"Monitor4Updates").c_int(), 1);
      EXPECT_DOUBLE_EQ(page.SelectItem(L"LastUpdate").c_double(), s.lastUpdate);
    }
    EXPECT_STREQ(s.Page(L"BulkOHLCsY2Date").SelectItem(L"ParsingStyle").c_wstr(), L"ASIC - CSV");
    EXPECT_TRUE(std::wstring(s.Page(L"SingleOHLCvDSets").SelectItem(L"ParsingStyle").c_wstr()).starts_with(L"Metastock"));
  }
  StoredPagesView s;
  TavrinDlgView& view = s.view;
  wxNotebook* book = s.Book();
  ASSERT_NE(book, nullptr);
  view.Show();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  book->SetSelection(2);  // as a click on the tab: the change is announced
  PumpOnce();
  // The page window exists from the start and stays the same; only its controls are made at the
  // first showing. The pointer therefore remains good while the test goes to another tab and back.
  wxWindow* page = book->GetPage(2);
  auto* dir = dynamic_cast<wxTextCtrl*>(page->FindWindow(monitorpage::kDir));
  ASSERT_NE(dir, nullptr) << "the page was not built when shown";
  EXPECT_EQ(dir->GetValue(), L"/data/BulkOHLCsY2Date");
  auto* monitor = dynamic_cast<wxCheckBox*>(page->FindWindow(monitorpage::kMonitor));
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->GetValue());
  // the parser list of a page shown later: its entries and the stored style selected
  book->SetSelection(1);
  PumpOnce();
  auto* style = dynamic_cast<WxDlgCombo*>(book->GetPage(1)->FindWindow(monitorpage::kStyle));
  ASSERT_NE(style, nullptr);
  EXPECT_GT(style->GetCount(), 1u);
  EXPECT_TRUE(style->GetValue().StartsWith(L"Metastock")) << style->GetValue();
  book->SetSelection(2);
  PumpOnce();
  auto* date = dynamic_cast<wxDatePickerCtrl*>(page->FindWindow(monitorpage::kDate));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->GetValue().FormatISODate(), L"2024-03-03");
  // the dialog holds the page it now shows
  const wxSize need = view.GetSizer()->ComputeFittingWindowSize(&view);
  // The window may be larger than the sizer asks for but not smaller. A page whose controls are
  // made late can need more room than the dialog was first given.
  EXPECT_GE(view.GetSize().x, need.x);
  EXPECT_GE(view.GetSize().y, need.y);
  // what is typed on the page now is what OK writes
  dir->ChangeValue(L"/data/elsewhere");
  s.ClickOK();
  EXPECT_STREQ(s.Page(L"BulkOHLCsY2Date").SelectItem(L"DownloadDir").c_wstr(), L"/data/elsewhere");
  // The third tab is in front at OK, so its index 2 replaces the 0 that was stored at the
  // beginning.
  EXPECT_EQ(QevmsgField(s.market.r_Attr().SelectObject(L"Config")).SelectItem(L"ActiveTabIndex").c_int(), 2);
}

// A last update of no date (0: never) shows as an empty picker, not as 30 December 1899, and OK
// keeps it 0; a picker the user empties stores 0 too.
struct NoDatePages : StoredPages {
  // The date is cleared in a struct of its own, between the stored pages and the view, because
  // base classes are constructed before members. The view below then sees the 0 from its very
  // first read.
  NoDatePages() { Page(L"BulkOHLCsY2Date").SelectItem(L"LastUpdate").SetData(QevmsgData(0.0)); }
};
struct NoDatePagesView : NoDatePages {
  QVStoreConfigMarketDlg dlg{market};
  ScriptedAsker asker;
  TavrinDlgView view{nullptr, dlg, asker};
  wxNotebook* Book() { return dynamic_cast<wxNotebook*>(view.Controls().Window(QVStoreConfigMarketDlg::kTab)); }
};

TEST(DialogView, ALastUpdateOfNoDateShowsEmptyAndAnEmptiedOneIsStoredAsNone) {
  NoDatePagesView s;
  wxNotebook* book = s.Book();
  ASSERT_NE(book, nullptr);
  s.view.Show();
  ASSERT_TRUE(PumpUntil([&] { return s.view.IsShownOnScreen(); }));
  // Selecting the tab and pumping once gets the page built; before that there would be no picker
  // to find. The result is null if the page has none, so the callers check it.
  auto picker = [&](int tab) {
    book->SetSelection(static_cast<size_t>(tab));
    PumpOnce();
    return dynamic_cast<wxDatePickerCtrl*>(book->GetPage(static_cast<size_t>(tab))->FindWindow(monitorpage::kDate));
  };
  wxDatePickerCtrl* none = picker(2);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->GetValue().IsValid()) << "shows " << none->GetValue().FormatISODate();
  wxDatePickerCtrl* dated = picker(1);
  ASSERT_NE(dated, nullptr);
  EXPECT_EQ(dated->GetValue().FormatISODate(), L"2024-03-03");
  // An invalid date is how a picker that allows an empty state represents it.
  dated->SetValue(wxInvalidDateTime);  // the user empties it
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  ok.SetEventObject(s.view.FindWindow(wxID_OK));
  s.view.ProcessWindowEvent(ok);
  ASSERT_EQ(s.view.GetReturnCode(), wxID_OK);
  // The first page never had a date and the second lost its own, and both end as 0. For the
  // emptied one the time of day goes too, so no fraction of a day is left behind.
  EXPECT_EQ(0.0, s.Page(L"BulkOHLCsY2Date").SelectItem(L"LastUpdate").c_double());
  EXPECT_EQ(0.0, s.Page(L"SingleOHLCvDSets").SelectItem(L"LastUpdate").c_double());
}

// The combo's rows as the model sees them and as the box shows them: entries of a sorted box
// added before the selected one leave the selection on its entry, text and item data alike.
TEST(DialogView, ASortedComboKeepsItsSelectionWhileEntriesGoInBeforeIt) {
  const DlgDef def{9000, L"Combo", {{0, CtlKind::Label, L"Style:"}, {10, CtlKind::Combo, L"", 0, 1}}};
  wxDialog host(nullptr, wxID_ANY, L"Combo");
  WxDlgControls c(&host, def);
  host.SetSizer(c.Build());
  // The data 7 marks this entry. A second Metastock is added later with data 0, and the two can
  // then be told apart although their texts are equal.
  c.ComboAdd(10, L"Metastock", 7);
  c.ComboSetSel(10, 0);
  struct Step {
    const wchar_t* text;
    int at;        // where the entry goes in the sorted list
    int selected;  // where "Metastock" stands after it
  };
  // ASCII goes in at 0 and moves the selected entry to 1. Zeta goes behind it and moves nothing.
  // CSV goes in at 1 and moves it to 2. An equal text goes behind the existing one, at 3, so the
  // selection stays at 2.
  for (const Step& s : {Step{L"ASCII", 0, 1}, Step{L"Zeta", 2, 1}, Step{L"CSV", 1, 2}, Step{L"Metastock", 3, 2}}) {
    SCOPED_TRACE(testing::Message() << "adding " << wxString(s.text));
    EXPECT_EQ(c.ComboAdd(10, s.text, 0), s.at);
    EXPECT_EQ(c.ComboGetSel(10), s.selected);
    EXPECT_EQ(c.ComboText(10, c.ComboGetSel(10)), L"Metastock");
    // ComboText asks for the entry at the selected index, and GetText asks what the box shows.
    // They could differ if an insertion moved the rows without moving the selection.
    EXPECT_EQ(c.GetText(10), L"Metastock");
  }
  // The 7 at row 2 shows that the selection still stands on the first Metastock and that its data
  // moved along with it.
  EXPECT_EQ(c.ComboData(10, 2), 7u);
  c.ComboReset(10);
  EXPECT_EQ(c.ComboCount(10), 0);
  EXPECT_EQ(c.ComboGetSel(10), -1);
}

}  // namespace

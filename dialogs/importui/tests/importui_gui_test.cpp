// The import dialogs, the parser manager and the AI address dialog on a display, driven through
// their controls over stores on disk.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>

#include "app/datastore/generator.h"
#include "dialogs/bulk/tests/bulktest.h"
#include "dialogs/frame/dlgview.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "dialogs/importui/importdlgs.h"
#include "dialogs/importui/parsersdlg.h"
#include "dialogs/importui/tests/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/testing/longform.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {

using namespace bulktest;
using namespace importdlg;
using qvstest::StoreTest;

// Null means either that no window has the id or that it is of another class than T.
template <class T = wxWindow>
T* Find(wxWindow& top, int id) {
  return dynamic_cast<T*>(top.FindWindow(id));
}

// The event goes straight to the handler, which has finished when this returns, so results can be
// checked on the next line. A button that opens a modal dialog keeps Click waiting until that
// dialog closes. The asserts leave this helper only; the calling test goes on.
void Click(wxWindow& top, int id) {
  wxWindow* w = top.FindWindow(id);
  ASSERT_NE(nullptr, w) << id;
  ASSERT_TRUE(w->IsEnabled()) << id << " is disabled";
  wxCommandEvent e(wxEVT_BUTTON, w->GetId());
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

// SetSelection sends no event in wxWidgets, so the choice event is built and sent by hand. For
// that reason choosing the tag that is already selected runs the handler again, which the tests
// use.
void Choose(wxWindow& top, const wxString& tag) {
  auto* c = Find<wxChoice>(top, kStyle);
  ASSERT_NE(nullptr, c);
  const int i = c->FindString(tag);
  ASSERT_NE(wxNOT_FOUND, i) << tag;
  c->SetSelection(i);
  wxCommandEvent e(wxEVT_CHOICE, c->GetId());
  e.SetInt(i);
  e.SetEventObject(c);
  c->GetEventHandler()->ProcessEvent(e);
}

// Replaces the whole text of the control without running a button or choice handler.
void Type(wxWindow& top, int id, const std::wstring& text) {
  auto* t = Find<wxTextCtrl>(top, id);
  ASSERT_NE(nullptr, t) << id;
  t->SetValue(text);
}

// GetColumn fills only the fields named in the mask, so without the text mask the titles would not
// be asked for.
std::vector<std::wstring> Columns(wxListCtrl& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.GetColumnCount(); ++i) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(i, item);
    out.push_back(item.GetText().ToStdWstring());
  }
  return out;
}
// Columns are found by title so that the tests don't depend on their order; -1 means there is no
// such column.
int ColumnOf(wxListCtrl& list, const std::wstring& title) {
  const auto cols = Columns(list);
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i] == title) return static_cast<int>(i);
  return -1;
}

// Returns only once the window is really on the screen, then pumps once more so that events queued
// by showing it are handled before a test touches the controls.
void ShowUp(wxDialog& view) {
  // windows of earlier tests go first: a window left on the screen would hide this one
  for (wxWindow* w : wxTopLevelWindows)
    if (w != &view) w->Hide();
  view.Show();
  view.Raise();
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  PumpOnce();
}

// A modal dialog of the given kind, once it runs: found among the top windows.
template <class T>
T* ModalOf() {
  // The type alone isn't enough: a window of the same class that is shown without a modal loop is
  // passed over.
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<T*>(w); d && d->IsModal()) return d;
  return nullptr;
}

// Each test gets a new pane with an empty store file and one market. A test that restarts the base
// fixture has to fetch the pane again, since the old pointer belongs to the earlier run.
class ImportViews : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    pane = &NewPane();
    pane->NewQVStoreMgr(tmp / "P.Kelmqvs");
    market.Seat(MakeMarket(*pane));
  }
  QVStoreCore* pane = nullptr;
  QevmsgField market;
};

TEST_F(ImportViews, SingleImportParsesShowsErrorsAndSavesIntoTheStore) {
  // The set starts with a single day, 2 January 2024, which must still be there after the import.
  QevmsgField set = MakeSet(*pane, market, L"BHP", {dstoretest::Bar(20240102, 1, 2, 0.5, 1.5, 100)});
  // The position is kept because it identifies the set independently of the handle: it serves the
  // page-out here and the reading back after the save.
  const std::uint64_t pos = set.GetZypos();
  ASSERT_EQ(0, pane->PageDatasetOut(pos, true));
  const fs::path file = tmp / "bhp.txt";
  // Dates have two-digit years, so 240103 is 3 January 2024. The line for 4 January has a high of
  // 44.00 below its open, low and close, which makes it the one error beside two good lines.
  WriteFile(file,
            "Code,Date,Open,High,Low,Close,Volume\n"
            "BHP,240103,45.10,45.80,44.90,45.50,1234567\n"
            "BHP,240104,45.10,44.00,44.90,45.50,1000\n"
            "BHP,240105,46.00,46.50,45.70,46.20,2000\n");
  QVStoreParseOHLCvDSetModel model(pane->Store());
  model.Prepare4Period(set);
  auto view = MakeView(nullptr, model);
  ShowUp(*view);
  EXPECT_TRUE(view->GetTitle().StartsWith("Datastore Market OHLCv Period Update Dialog ("));
  EXPECT_TRUE(Find<wxRadioButton>(*view, kDaily) && Find<wxRadioButton>(*view, kDaily)->GetValue());

  Choose(*view, "Metastock-TXT");
  EXPECT_FALSE(Find(*view, kParse)->IsEnabled()) << "no file yet";
  Type(*view, kPath, plat::from_utf8(file.string()));
  Choose(*view, "Metastock-TXT");  // the path reaches the model with the next handler
  ASSERT_TRUE(Find(*view, kParse)->IsEnabled());
  EXPECT_EQ(Find<wxStaticText>(*view, kTemplate)->GetLabel().ToStdWstring(), model.TemplateText());
  EXPECT_FALSE(Find(*view, kSave)->IsEnabled());
  {
    // The block ends the log right after the parse, before the save opens its own.
    importui::EventLog log;
    Click(*view, kParse);
  }
  auto* list = Find<wxListCtrl>(*view, kList);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(4, list->GetItemCount()) << "every line is a row";
  const int error = ColumnOf(*list, L"Parsing Error"), original = ColumnOf(*list, L"Original Data");
  ASSERT_GE(error, 0);
  ASSERT_GE(original, 0);
  // the last failed check names the line
  EXPECT_EQ("<High>=44.00 less than <Close>=45.50", list->GetItemText(2, error));
  // The header takes row 0, so row 2 is 4 January and row 3 is 5 January.
  EXPECT_EQ("BHP,240105,46.00,46.50,45.70,46.20,2000", list->GetItemText(3, original));
  EXPECT_EQ("46.20", list->GetItemText(3, ColumnOf(*list, L"Close")));
  EXPECT_EQ("Datasets:2 Errors:1", Find<wxStaticText>(*view, kParseCounts)->GetLabel());
  ASSERT_TRUE(Find(*view, kSave)->IsEnabled());
  ShotIfAsked(*view, "import-dialog");
  {
    importui::EventLog log;
    Click(*view, kSave);
  }
  EXPECT_EQ("Datasets:1/2", Find<wxStaticText>(*view, kSaveCounts)->GetLabel());
  // The content is read back from the store by position, not from the dialog's model, so it shows
  // what was really saved. Keys are the year, month and day nodes joined by slashes.
  const Content after = SetContent(*pane, pos);
  ASSERT_EQ(1u, after.count(L"Y2024/M01/D03"));
  EXPECT_DOUBLE_EQ(45.5, Decode(after.at(L"Y2024/M01/D03")).close);
  EXPECT_DOUBLE_EQ(46.2, Decode(after.at(L"Y2024/M01/D05")).close);
  EXPECT_EQ(0u, after.count(L"Y2024/M01/D04")) << "the failed line was saved";
  EXPECT_EQ(1u, after.count(L"Y2024/M01/D02"));
}

// The file has one value per day, so the other prices have to come from the ticked boxes.
TEST_F(ImportViews, IndexImportWithTheFredTemplateAndSynthesisBoxes) {
  QevmsgField idx(market.r_Desc().PushBack(L"SPX"));
  idx.r_Attr().DeclareItem(L"$DataSet");
  idx.r_Attr().DeclareItem(L"$IndexDSet");
  const fs::path file = tmp / "sp500.csv";
  // FRED writes "." for a day without a value. That line becomes the one error, while the header
  // and the three dates make four rows.
  WriteFile(file, "observation_date,SP500\n2024-01-02,4742.83\n2024-01-03,4704.81\n2024-01-04,.\n");
  QVStoreParseIndexDSetModel model(pane->Store());
  model.Prepare4Period(idx);
  // The template is put into the parser folder before the view is made, so that the style list can
  // offer it.
  QevmsgField fred(model.ParserFolder().DeclareItem(ParserDefaultIndexFRED().tag));
  fred.r_Attr().DeclareItem(L"Parse", QevmsgData(ParserDefaultIndexFRED().parse), 1);
  auto view = MakeView(nullptr, model);
  ShowUp(*view);
  EXPECT_TRUE(view->GetTitle().StartsWith("Datastore Market IndexDSet Period Update Dialog ("));
  Type(*view, kPath, plat::from_utf8(file.string()));
  Choose(*view, ParserDefaultIndexFRED().tag);
  EXPECT_FALSE(Find(*view, kClose)->IsEnabled()) << "the template reads the close slot";
  for (int box : {kOpen, kHigh, kLow}) {
    auto* c = Find<wxCheckBox>(*view, box);
    // SetValue on a check box sends no event, so the click is imitated with one for each box.
    c->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, box);
    e.SetInt(1);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
  }
  importui::EventLog log;
  Click(*view, kParse);
  auto* list = Find<wxListCtrl>(*view, kList);
  EXPECT_EQ(4, list->GetItemCount());
  EXPECT_EQ("4704.81", list->GetItemText(2, ColumnOf(*list, L"Close")));
  EXPECT_EQ("Datasets:2 Errors:1", Find<wxStaticText>(*view, kParseCounts)->GetLabel());
  Click(*view, kSave);
  EXPECT_EQ("Datasets:2", Find<wxStaticText>(*view, kSaveCounts)->GetLabel());
  // Steps down through the year and the month to the node of 3 January.
  QevmsgField d03(QevmsgField(QevmsgField(idx.SelectItem(L"Y2024")).SelectItem(L"M01")).SelectItem(L"D03"));
  // The day's bytes are copied with their length, because binary data may contain zeros that would
  // cut a plain C string short.
  const dstore::Bar b = Decode(std::string(reinterpret_cast<const char*>(d03.c_data().data()), d03.c_data().c_size()));
  EXPECT_DOUBLE_EQ(4704.81, b.close);
  // The line gave 4704.81 only; high and open hold the same number because their boxes were
  // ticked.
  EXPECT_DOUBLE_EQ(4704.81, b.high);
  EXPECT_DOUBLE_EQ(4704.81, b.open);
}

// Works on two dialogs at once: the manager runs modally inside the click on the import dialog,
// and the steps that drive it are queued beforehand.
TEST_F(ImportViews, ManageEditsAnEntryAndTheComboFollowsAfterOK) {
  QevmsgField set = MakeSet(*pane, market, L"BHP", {});
  QVStoreParseOHLCvDSetModel model(pane->Store());
  model.Prepare4Period(set);
  auto view = MakeView(nullptr, model);
  ShowUp(*view);
  Choose(*view, "Metastock-TXT");
  // An assert inside the queued function leaves just that function. The flag, set as its last
  // step, tells the test whether everything in there was reached.
  bool driven = false;
  // Must be queued before the click on Manage, which blocks until the manager closes. The
  // manager's own event loop then runs it. The locals may be captured by reference since they
  // outlive that click.
  wxTheApp->CallAfter([&] {
    auto* manager = ModalOf<TavrinDlgView>();
    ASSERT_NE(nullptr, manager);
    // whatever fails below, the manager closes
    struct Closer {
      // An assert that fails would return early and leave the modal loop running for good. The
      // destructor ends it with Cancel; after a normal OK the dialog is no longer modal and
      // nothing more happens.
      TavrinDlgView* d;
      ~Closer() {
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
      }
    } closer{manager};
    EXPECT_EQ("OHLCv Parsing - Period Formats Management Dialog", manager->GetTitle());
    auto* list = dynamic_cast<wxListCtrl*>(manager->Controls().Window(CManageParsersOHLCvDlg::kList));
    ASSERT_NE(nullptr, list);
    // The list shows the "*" of a pre-installed entry, so it is part of the text searched for,
    // while the tag box below holds the bare tag.
    long row = -1;
    for (int i = 0; i < manager->Controls().ListCount(CManageParsersOHLCvDlg::kList) && row < 0; ++i)
      if (manager->Controls().ListCell(CManageParsersOHLCvDlg::kList, i, 0) == L"Metastock-TXT*") row = i;
    ASSERT_NE(-1, row);
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Gives the selection a turn of the event loop, so the entry is loaded before its boxes are
    // read.
    PumpOnce();
    EXPECT_EQ(L"Metastock-TXT", manager->Controls().GetText(CManageParsersOHLCvDlg::kTag));
    auto* definition = dynamic_cast<wxTextCtrl*>(manager->Controls().Window(CManageParsersOHLCvDlg::kDefinition));
    ASSERT_NE(nullptr, definition);
    EXPECT_TRUE(definition->IsMultiLine());
    EXPECT_FALSE(definition->GetValue().empty());
    // The original text is put back before the save, so the rename isn't tried with a box full of
    // test characters.
    const wxString kept = definition->GetValue();
    definition->SetValue(wxString('x', 3000));  // the box keeps its 2,048-character limit
    EXPECT_EQ(2048u, definition->GetValue().length());
    definition->SetValue(kept);
    manager->Controls().SetText(CManageParsersOHLCvDlg::kTag, L"Metastock-Renamed");
    Click(*manager, CManageParsersOHLCvDlg::kAction);
    Click(*manager, wxID_OK);
    driven = true;
  });
  Click(*view, kManage);
  ASSERT_TRUE(driven);
  // The manager has closed by now, so the list can be compared at once: the new name must have
  // replaced the old one.
  auto* combo = Find<wxChoice>(*view, kStyle);
  EXPECT_NE(wxNOT_FOUND, combo->FindString("Metastock-Renamed"));
  EXPECT_EQ(wxNOT_FOUND, combo->FindString("Metastock-TXT"));
  EXPECT_EQ("Metastock-Renamed", combo->GetStringSelection()) << "the entry at the remembered index is chosen";
  EXPECT_EQ(L"Metastock-Renamed", model.Tag());
}

// Short form: 600 sets; the long form's 3,000 exercise the list control at its full size.
TEST_F(ImportViews, BulkDialogOpenedWithAPresetFileUpdatesThreeThousandSets) {
  const int sets = vtest::ShortOrLong(600, 3000);
  // Only the base class is restarted, so the small store and market of this fixture's own SetUp
  // are not made again. The pane is fetched anew, and the market handle of the first store is not
  // used in this test.
  StoreTest::TearDown();
  StoreTest::SetUp();
  pane = &NewPane();
  pane->NewQVStoreMgr(tmp / "G.Kelmqvs");
  qvs::GeneratorOptions o;
  // One country with one market puts all the sets below a single node, so one bulk import can
  // reach them all.
  o.countries = 1;
  o.marketsPerCountry = 1;
  o.folderDepth = 3;
  o.sets = sets;
  o.years = 0;
  o.months = 1;
  o.shortsShare = 0;
  o.otherSets = false;
  const qvs::GeneratedStore made = qvs::GenerateQVStore(*pane, o);
  std::string text = "Code,Date,Open,High,Low,Close,Volume\n";
  // Each set gets its own close, 10 + i. The high of 20 + i stays above it and the low of 9 below,
  // so every line passes the price checks: S599 has open 10, high 619, low 9 and close 609.
  for (int i = 0; i < sets; ++i) text += "S" + std::to_string(i) + ",20260105,10," + std::to_string(20 + i) + ",9," + std::to_string(10 + i) + ",1000\n";
  const fs::path file = tmp / "eod.txt";
  WriteFile(file, text);
  // The model wants the market, so the loop climbs from the first set until it meets the "$Market"
  // attribute. It also stops when there is no parent left, and the assert after it catches that
  // case.
  QevmsgField start(pane->Store()->Zypos2Object(made.sets[0]));
  while (start.IsField() && !start.r_Attr().Exists(L"$Market")) start.Seat(start.GetParent());
  ASSERT_TRUE(start.IsField());

  CZURezavParseBulkOHLCvModel model(start);
  model.Serialise();
  // File and tag are given before the view exists, so the dialog opens with both filled in and
  // Parse is enabled without a single choice.
  model.Prepare(pane->Store(), plat::from_utf8(file.string()), L"StockEasy-TXT");
  auto view = MakeView(nullptr, model);
  ShowUp(*view);
  EXPECT_TRUE(view->GetTitle().StartsWith("Vantelo Datastore Explorer Bulk OHLCv-EoD Update Dialog ("));
  EXPECT_EQ("StockEasy-TXT", Find<wxChoice>(*view, kStyle)->GetStringSelection());
  EXPECT_EQ(plat::from_utf8(file.string()), Find<wxTextCtrl>(*view, kPath)->GetValue().ToStdWstring());
  ASSERT_TRUE(Find(*view, kParse)->IsEnabled()) << "path and tag preset";
  importui::EventLog log;
  Click(*view, kParse);
  // The extra row is the header line: 600 sets make 601 rows.
  EXPECT_EQ(sets + 1, Find<wxListCtrl>(*view, kList)->GetItemCount());
  Click(*view, kSave);
  EXPECT_EQ(sets, model.DataSetsUpdated());
  EXPECT_EQ("Datasets:" + std::to_string(sets), Find<wxStaticText>(*view, kSaveCounts)->GetLabel());
  // Samples the first set, one a third of the way in and the last: 0, 200 and 599 in the short
  // form.
  for (std::size_t i : {std::size_t(0), std::size_t(sets / 3), made.sets.size() - 1}) {
    const Content c = SetContent(*pane, made.sets[i]);
    ASSERT_EQ(1u, c.count(L"Y2026/M01/D05")) << i;
    // The expected close comes from the number in the set's name, not from its index, so the order
    // of the generated sets doesn't matter: S200 must have 210.
    const std::wstring name = QevmsgField(pane->Store()->Zypos2Object(made.sets[i])).c_name();
    EXPECT_DOUBLE_EQ(10 + std::stoi(name.substr(1)), Decode(c.at(L"Y2026/M01/D05")).close);
  }
  // OK keeps Overwrite in the settings block
  Find<wxCheckBox>(*view, kOverwrite)->SetValue(true);
  // Cleared so that the wxID_OK returned below comes from this run of the dialog.
  view->SetReturnCode(0);
  // Queued first because ShowModal blocks; its event loop then delivers the click that ends it.
  wxTheApp->CallAfter([&] { Click(*view, wxID_OK); });
  // The window is already up without a modal loop, so it is hidden before ShowModal shows it
  // again.
  view->Hide();
  EXPECT_EQ(wxID_OK, view->ShowModal());
  EXPECT_EQ(1u, QevmsgField(model.SettingsBlock().SelectItem(L"Overwrite")).c_uint());
}

// Both layouts go through the same file and the same set, one after the other, each with a new
// model and view.
TEST_F(ImportViews, ShortsDialogParsesBothReportLayouts) {
  QevmsgField folder = MakeFolder(*pane, market, L"F");
  // The two days exist before the import, so the reports add short positions to bars that are
  // already there.
  const std::vector<dstoretest::Day> days{dstoretest::Bar(20240103, 9, 11, 8, 10, 900),
                                          dstoretest::Bar(20240104, 9, 11, 8, 10, 900)};
  const std::uint64_t bhp = MakeSet(*pane, folder, L"BHP", days).GetZypos();
  // Gives, for each layout, the report, the position expected on 4 January and the list column of
  // that date. The first is tab-separated with decimal commas and dates going up, so 4 January is
  // in column 3. The second is comma-separated with the newest date first, so it is in column 2.
  const struct {
    const char* format;
    const char* report;
    double shares;
    int column;  // of 4 January
  } layouts[] = {
      {"ASIC[Pre2022]-CSV",
       "Trade Date\r\n\t\t03/01/2024\t\t04/01/2024\t\r\n\t\tReported Short Positions\t%\tReported Short "
       "Positions\t%\r\nProduct\tProduct Code\r\nBHP GROUP\tBHP\t1234567\t0,96\t2000000\t4,57\r\n",
       2000000, 3},
      {"ASIC[Post2022]-CSV",
       ",Trade Date,4/01/2024,4/01/2024,3/01/2024,3/01/2024\r\nProduct,Product Code,Reported Short Positions,%\r\n"
       "BHP GROUP,BHP,3000000,1.25,-,-\r\n",
       3000000, 2},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.format);
    const fs::path file = tmp / "shorts.csv";
    WriteFile(file, l.report);
    CZURezavParseBulkShortsModel model(market);
    ASSERT_EQ(1, model.Serialise());
    model.Prepare(pane->Store(), plat::from_utf8(file.string()), plat::from_utf8(l.format));
    auto view = MakeView(nullptr, model);
    ShowUp(*view);
    EXPECT_TRUE(view->GetTitle().StartsWith("Datastore Market - OHLCvs Bulk Shorts Update Dialog ("));
    EXPECT_EQ(nullptr, view->FindWindow(kOpen)) << "no synthesis here";
    // Needed for the second round: 4 January then already holds 2,000,000 from the first, and
    // 3,000,000 has to replace it.
    Find<wxCheckBox>(*view, kOverwrite)->SetValue(true);
    importui::EventLog log;
    Click(*view, kParse);
    auto* list = Find<wxListCtrl>(*view, kList);
    EXPECT_EQ(L"2024-01-04", Columns(*list).at(l.column)) << "date columns";
    // Column 1 holds the product code, and the dates start at column 2.
    EXPECT_EQ("BHP", list->GetItemText(0, 1));
    Click(*view, kSave);
    EXPECT_EQ("Progress:BHP=1 (Completed)", Find<wxStaticText>(*view, kProgress)->GetLabel());
    const dstore::Bar b = Decode(SetContent(*pane, bhp).at(L"Y2024/M01/D04"));
    // Checked before the number, so a bar without short positions is reported as such and not as a
    // wrong value.
    ASSERT_TRUE(b.hasShorts);
    EXPECT_DOUBLE_EQ(l.shares, b.shorts);
  }
}

// ---- the AI address dialog ---------------------------------------------------------------------------

class Receiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Receiver, ZypeerTarget)
 public:
  // Keeps the text and the on/off value of each post under the lock; a null item is stored as an
  // empty text.
  int On_Test(QevmsgField* item, std::uint64_t wParam, std::int64_t) {
    std::lock_guard<std::mutex> hold(m);
    posts.emplace_back(item ? item->c_wstr() : L"", wParam);
    return 1;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return posts.size();
  }
  std::mutex m;
  std::vector<std::pair<std::wstring, std::uint64_t>> posts;
};
BEGIN_ZYPEER_MSGMAP(Receiver) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Receiver)
  ZYP_ON_SNC_FIELD(2852, On_Test)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Receiver) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Receiver) END_ZYPEER_CONMAP()

TEST(AiURLsView, AppendsTestsAndDeletesAnEntry) {
  CleanupZypmsg();
  StartupZypmsg(64);
  peertest::PlainHub hub{L"Host"};
  ASSERT_TRUE(hub.CreateHub(nullptr, 15));
  const std::uint32_t sink = hub.CreateTargetSink(L"WSDStoreSink");
  Receiver receiver;
  hub.RegisterTarget(&receiver, 0);
  // The code here, in the receiver's sink map and in m_testCode must be the same for a post to
  // arrive.
  ZypmsgSinkRegister(sink, &receiver, 2852);
  {
    // The inner block destroys the view, the dialog and the repository before the hub is closed
    // and the runtime is cleaned up.
    QevmsgField root(L"Store");
    QevmsgField market(root.DeclareItem(L"ASX"));
    QevmsgField repo(CommonChartDefs4AiURLs(CManageAiURLsDlg::GetAiURLsObject(market, true), 0));
    CManageAiURLsDlg dlg(repo);
    dlg.m_title = L"Manage Ai URL's - Market ASX";
    dlg.m_testSink = sink;
    dlg.m_testCode = 2852;
    // One answer is enough: of the steps below only the delete asks, and the count of questions is
    // checked at the end.
    ScriptedAsker asker{AskAnswer::Yes};
    // Declared after the dialog and the asker it works with, so it is destroyed before them.
    TavrinDlgView view(nullptr, dlg, asker);
    ShowUp(view);
    EXPECT_EQ("Manage Ai URL's - Market ASX", view.GetTitle());
    auto* list = dynamic_cast<wxListCtrl*>(view.Controls().Window(CManageAiURLsDlg::kList));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(6, view.Controls().ListCount(CManageAiURLsDlg::kList));

    // a right click on a row, "Append" from its menu
    int chosen = CManageAiURLsDlg::ID_APPEND;
    // Stands in for the popup menu, which would wait for a user. It looks for the item by label
    // and returns its id, or wxID_NONE if there is none. The variable chosen is captured by
    // reference, so changing it later redirects the next right click.
    view.showMenu = [&](wxMenu& menu, const wxPoint&) {
      for (wxMenuItem* item : menu.GetMenuItems())
        if (item->GetItemLabelText() == (chosen == CManageAiURLsDlg::ID_APPEND ? "Append" : "Delete")) {
          EXPECT_TRUE(item->IsEnabled());
          return item->GetId();
        }
      return static_cast<int>(wxID_NONE);
    };
    // The row's rectangle is in client coordinates but a context menu event carries screen ones,
    // hence the conversion. The point lies 20 pixels into the row at half its height, so it hits
    // that row and no neighbour.
    auto rightClick = [&](long row) {
      wxRect r;
      ASSERT_TRUE(list->GetItemRect(row, r));
      wxContextMenuEvent e(wxEVT_CONTEXT_MENU, list->GetId(), list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2)));
      e.SetEventObject(list);
      list->GetEventHandler()->ProcessEvent(e);
    };
    // Row 1 is a built-in entry. Append takes over its texts except the tag, so the address is
    // replaced below as well.
    rightClick(1);
    EXPECT_EQ(L"<Ai URL Tag>", view.Controls().GetText(CManageAiURLsDlg::kTag));
    view.Controls().SetText(CManageAiURLsDlg::kTag, L"News");
    view.Controls().SetText(CManageAiURLsDlg::kAddress, L"https://example.org/?q=<stockcode>");
    Click(view, CManageAiURLsDlg::kAction);
    ASSERT_EQ(7, view.Controls().ListCount(CManageAiURLsDlg::kList));
    // New entries go to the end: after the six built-ins at 0 to 5, News has index 6.
    EXPECT_EQ(L"News", view.Controls().ListCell(CManageAiURLsDlg::kList, 6, 0));
    // The append left News loaded, so Test sends its address without a new selection.
    Click(view, CManageAiURLsDlg::kTest);
    ASSERT_TRUE(peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(5, sig);
      return receiver.Count() == 1;
    }));
    EXPECT_EQ(L"https://example.org/?q=<stockcode>", receiver.posts[0].first);
    EXPECT_EQ(1u, receiver.posts[0].second);

    chosen = CManageAiURLsDlg::ID_DELETE;
    // The menu command only switches to delete mode; the entry goes with the click on the action
    // button, once the question is answered with Yes.
    rightClick(6);
    Click(view, CManageAiURLsDlg::kAction);
    EXPECT_EQ(6, view.Controls().ListCount(CManageAiURLsDlg::kList));
    EXPECT_EQ(1u, asker.Asked().size());
    Click(view, wxID_OK);
    // News was appended and deleted before OK, so the saved repository holds the six built-ins and
    // no trace of it.
    EXPECT_FALSE(repo.Exists(L"News"));
    EXPECT_EQ(6u, repo.r_Desc().GetCount());
  }
  // The receiver is declared after the hub and would be destroyed first, so the hub is closed
  // explicitly while both still exist.
  hub.CloseHub();
  CleanupZypmsg();
  Zypevent::ClearZypevent();
}

}  // namespace

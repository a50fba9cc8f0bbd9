// The portfolio pane and its list tab at size, over a portfolio of 20,000 contracts: one contract
// edited with four markups registered, to the notifications posted (target 50 ms); the
// transactions list refilled to its first paint (300 ms); and a file of the older version opened,
// upgraded and bound to the pane's tree (0.5 s).
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_portfolio_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "app/portfolio/foliolists.h"
#include "app/portfolio/foliopane.h"
#include "app/portfolio/foliotabs.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/portfolio/foliotree.h"
#include "platform/oledate.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uicontrols/zypmsgtreectrl.h"
#include "platform/testing/wxbenchmain.h"

namespace fs = std::filesystem;

namespace {

// Each benchmark makes a temporary folder, opens a pane on a new portfolio in it and has Fill
// write the contracts, all before its timed loop starts. The notification benchmark then works on
// the pane alone, while the other two also show a window and use PumpUntil to dispatch its events.
// The folder is declared before the pane, so it is removed only after the pane has let go of its
// file. All three share the application's global workspace and so must run one after another.
constexpr int kContracts = 20000;

// Runs a temporary event loop, made the active one for the length of the call, until done() holds
// or about 5 seconds have passed. Each round drains the native events, then the events queued
// inside wxWidgets, and then waits up to 1 ms so that it does not spin. The result is false on a
// timeout; a paint that never came would therefore show up as an iteration of about 5 seconds.
template <class F>
bool PumpUntil(F done) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + 5000;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    if (done()) break;
    loop.DispatchTimeout(1);
  }
  return done();
}

// Answers No at once, so a question from the pane cannot hold up a run waiting for a user.
class NoAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
};

struct Dir {
  fs::path path;
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "folio-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Dir() {
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor ends the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::wstring W(const char* name) const { return plat::from_utf8((path / name).string()); }
};

double Ole(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

// An account whose transactions folder holds kContracts contracts over twenty years; legacy names
// ("C<n>") when asked, so that the upgrade renames every one.
QevmsgField Fill(CWSFolioView& pane, bool legacy) {
  QevmsgField root(*pane.Store());
  QevmsgField a = root.r_Desc().PushBack(L"Broker");
  a.r_Attr().DeclareItem(L"$Account");
  a.r_Attr().DeclareItem(L"$Folder");
  QevmsgField tx = a.r_Desc().PushBack(L"Transactions");
  tx.r_Attr().DeclareItem(L"$Folder");
  tx.r_Attr().DeclareItem(L"$Transaction");
  tx.r_Attr().DeclareItem(L"AccId", QevmsgData(L"4410"));
  tx.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
  const wchar_t* codes[] = {L"BHP", L"CBA", L"WES", L"TLS", L"RIO", L"NAB", L"ANZ", L"WOW"};
  for (int i = 0; i < kContracts; ++i) {
    // The day stays within 1 to 28, so every combination is a valid date, and each of the 20 years
    // gets 1000 contracts. Contract 143, for example, falls on 4 December 2008.
    const double date = Ole(2005 + i % 20, 1 + i % 12, 1 + i % 28);
    QevmsgField y = folio::DeclareYearFolder(tx, date);
    const wchar_t type = i % 3 == 2 ? L'S' : L'B';
    const std::wstring name = legacy ? L"C" + std::to_wstring(i) : L"F" + std::to_wstring(i);
    QevmsgField c = y.r_Desc().PushBack(name.c_str(), QevmsgData(100.0));
    c.r_Attr().DeclareItem(L"$Contract", QevmsgData(1.0));
    c.DeclareItem(L"Cde", QevmsgData(codes[i % 8]));
    c.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(codes[i % 8]) + L" Limited"));
    c.DeclareItem(L"TrdTyp", folio::TradeTypeValue(type));
    c.DeclareItem(L"Dte", QevmsgData(date));
    c.DeclareItem(L"Qty", QevmsgData(100.0 + i % 900));
    c.DeclareItem(L"UntPrc", QevmsgData(1.0 + (i % 500) * 0.25));
    c.DeclareItem(L"TrdVal", QevmsgData(1000.0 + i));
    c.DeclareItem(L"Brkage", QevmsgData(19.95));
    c.DeclareItem(L"GST", QevmsgData(1.99));
    // The total is the trade value plus brokerage and GST: for contract 0, 1000 + 19.95 + 1.99 =
    // 1021.94. Sales use the same sum, and the trade value is not quantity times price, so these
    // figures suit timing but not checks of arithmetic.
    c.DeclareItem(L"TotVal", QevmsgData(1021.94 + i));
    c.DeclareItem(L"CntNum", QevmsgData(plat::wformat(L"%010d", i)));
    c.DeclareItem(L"QtyBkd", QevmsgData(0.0));
  }
  return tx;
}

void BM_NotifyOneEditFourRegistrations(benchmark::State& state) {
  Dir dir;
  NoAsker asker;
  CWSFolioView pane(asker, CTavrinApp::m_workspace);
  pane.NewMgr(dir.W("Bench.Kelmpfo"));
  QevmsgField tx = Fill(pane, false);
  double now = 46000;
  pane.clock = [&] { return now; };
  std::size_t posted = 0;
  pane.SetNotifySinks([&](std::uint32_t, std::uint32_t, const QevmsgField&, std::uint64_t, std::int64_t) { ++posted; },
                      [](std::uint32_t) { return true; });
  // Read as ordinary wildcards, each pattern fits exactly one of the eight codes Fill uses: BHP,
  // CBA, WES and WOW. An edit to one contract therefore concerns one registration at most, though
  // all four are in place.
  const wchar_t* patterns[] = {L"BHP", L"C*", L"?E?", L"WOW"};
  for (std::uint32_t s = 0; s < 4; ++s) {
    QevmsgField d(L"data");
    d.r_Desc().PushBack(L"SinkID", QevmsgData(s + 1));
    d.r_Desc().PushBack(L"ZypsysID", QevmsgData(std::uint32_t{2835}));
    d.r_Desc().PushBack(L"TradesPath", QevmsgData(Qevmsg_GetPath(tx)));
    d.r_Desc().PushBack(L"WildcardStkCde", QevmsgData(patterns[s]));
    pane.On_WSFolioTradeReg(d);
  }
  QevmsgField edited = tx.r_Desc().GetAt(3).r_Desc().GetAt(7);  // a BHP contract
  for (auto _ : state) {
    // The clock moves one second (1/86400 of a day) before the edit and one more after it. The
    // value written is thus later than any earlier clock reading and earlier than the one the
    // notification call can read, with no ties.
    now += 1.0 / 86400;
    edited.SetData(QevmsgData(now));
    now += 1.0 / 86400;
    posted = 0;
    pane.NotifyTradeRegistrations();
  }
  state.counters["posted"] = static_cast<double>(posted);
  pane.SetDoNotSave();
}

void BM_ListRefresh20000ToFirstPaint(benchmark::State& state) {
  Dir dir;
  NoAsker asker;
  CWSFolioView pane(asker, CTavrinApp::m_workspace);
  pane.NewMgr(dir.W("Bench.Kelmpfo"));
  QevmsgField tx = Fill(pane, false);
  folist::Rows rows(folist::ListKind::FolioTrans);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1400, 900));
  auto* list = new CWSFolioListCtrl(frame, rows, /*noHeader=*/true);
  const auto& cols = folist::Columns(folist::ListKind::FolioTrans);
  for (std::size_t i = 0; i < cols.size(); ++i)
    list->InsertColumn(static_cast<long>(i), wxString(cols[i].caption),
                       cols[i].align == folist::Align::Right ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, cols[i].width);
  frame->Show();
  PumpUntil([&] { return frame->IsShownOnScreen(); });
  bool painted = false;
  // The handler is bound to the list's child windows, since the rows may be drawn by an inner
  // window and not by the control itself. Skip() passes the event on, so the normal painting still
  // happens and is part of the time measured.
  for (wxWindow* child : list->GetChildren())
    child->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      painted = true;
      e.Skip();
    });
  for (auto _ : state) {
    list->SetItemCount(0);
    // Events are dispatched only inside PumpUntil, so clearing the flag here means that the next
    // paint seen comes after the refill and shows the new rows.
    painted = false;
    rows.Refill(tx, folist::Filters{});
    list->SetItemCount(static_cast<long>(rows.Count()));
    list->Refresh();
    PumpUntil([&] { return painted; });
  }
  state.counters["rows"] = static_cast<double>(rows.Count());
  pane.SetDoNotSave();
  list->SetItemCount(0);  // the rows go before the window does
  frame->Destroy();
  // Destroy() only schedules a top-level window for deletion. Pumping until the window list is
  // empty lets the list control go while the rows and the paint flag it refers to still exist.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

void BM_OpenUpgradeAndBind20000(benchmark::State& state) {
  Dir dir;
  NoAsker asker;
  {
    CWSFolioView made(asker, CTavrinApp::m_workspace);
    made.NewMgr(dir.W("Old.Kelmpfo"));
    Fill(made, true);
    // an older file: no version, so the pane renames every contract when it opens it
    made.Store()->r_Attr().Delete(L"$Version");
    made.SaveAttachmentMgr();
  }
  CTavrinApp::m_workspace.attachments.Clear();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(400, 900));
  auto* tree = new CZypmsgTreeCtrl(frame, wxID_ANY);
  frame->Show();
  PumpUntil([&] { return frame->IsShownOnScreen(); });
  std::uint32_t version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy gives every pass a file without a version, so each one measures the upgrade and
    // not just the opening of a file already upgraded.
    fs::copy_file(dir.path / "Old.Kelmpfo", dir.path / "Open.Kelmpfo", fs::copy_options::overwrite_existing);
    auto pane = std::make_unique<CWSFolioView>(asker, CTavrinApp::m_workspace);
    state.ResumeTiming();
    pane->OpenMgr(dir.W("Open.Kelmpfo"));
    tree->Connect(pane->Store(), pane->Store()->GetZypos(), tree->GetSafeHwnd(), -1, -1);
    tree->Expand(tree->GetRootItem());
    // Update() repaints what is invalid at once, without waiting for the event loop, which brings
    // the drawing of the tree into the timed part.
    tree->Update();
    state.PauseTiming();
    version = pane->Store()->r_Attr().SelectItem(L"$Version").c_uint();
    // The tree is bound to the pane's store, so it is released and emptied before the pane is
    // destroyed.
    tree->RecyleThisObject();
    tree->DeleteAllItems();
    pane->SetDoNotSave();
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    state.ResumeTiming();
  }
  state.counters["version"] = version;
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

BENCHMARK(BM_NotifyOneEditFourRegistrations)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListRefresh20000ToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenUpgradeAndBind20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// PumpUntil uses wxTheApp and two benchmarks create windows, so a wxWidgets application must
// exist, which the plain BENCHMARK_MAIN would not provide.
int main(int argc, char** argv) { return vtest::WxBenchmarkMain(argc, argv); }

// Writes the seed inputs of portfolio_import_fuzz: ".Kelm#Dataset" files written by the pane's own
// item export, of a portfolio laid out as the dialogs file it: an account with its transactions,
// positions and dividends folders, buys and a sell booked against a buy, payments of both kinds,
// a folder holding the account, an empty folder, and a dividends folder alone.
// Usage: portfolio_import_fuzz_seeds <folder>
#include <filesystem>
#include <string>

#include "app/portfolio/foliopane.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/testing/fuzzseeds.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Builds one small portfolio in a scratch directory and exports four of its items into the output
// folder, each to its own file. Folder, Trade and Payment each append one item below the parent
// they are given, so parents are built before children, and both sides of a booking exist before
// it is made. The exports come last, while the pane that owns the store is still alive. WriteSeeds
// returns false when the booking is refused or an event is thrown, and main passes it to the
// shared seed runner.
void Quiet(int, const wchar_t*, void*) {}

double Ole(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

// Each marker becomes an attribute of the new item, and one item may carry several: the account
// below is marked both as account and as folder.
QevmsgField Folder(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
  QevmsgField f = parent.r_Desc().PushBack(name);
  for (const wchar_t* m : markers) f.r_Attr().DeclareItem(m);
  return f;
}

// The trade goes into the year folder of its date, under a name still free there, so two trades
// with the same date, type and code can stand side by side.
QevmsgField Trade(QevmsgField tx, wchar_t type, double date, double qty, double unit) {
  QevmsgField year = folio::DeclareYearFolder(tx, date);
  const std::wstring name = folio::FreeContractName(year, L'F', date, type, L"XYZ");
  QevmsgField c = year.r_Desc().PushBack(name.c_str(), QevmsgData(date));
  c.r_Attr().DeclareItem(folio::kContract, QevmsgData(date));
  c.DeclareItem(folio::kCde, QevmsgData(L"XYZ"));
  c.DeclareItem(folio::kDte, QevmsgData(date));
  c.DeclareItem(folio::kTrdTyp, folio::TradeTypeValue(type));
  c.DeclareItem(folio::kQty, QevmsgData(qty));
  c.DeclareItem(folio::kUntPrc, QevmsgData(unit));
  c.DeclareItem(folio::kTrdVal, QevmsgData(qty * unit));
  // The total is the trade value plus a flat 19.95 of costs: 1000 at 4.5 gives 4500 and 4519.95. A
  // sell is filed the same way, with the costs added.
  c.DeclareItem(folio::kTotVal, QevmsgData(qty * unit + 19.95));
  // Filed as wholly unbooked; the sell is booked only afterwards, by the Allocate call in
  // WriteSeeds.
  c.DeclareItem(folio::kQtyBkd, QevmsgData(0.0));
  return c;
}

void Payment(QevmsgField dividends, int y, int m, int d, double qty, double perShare, wchar_t kind) {
  const double date = Ole(y, m, d);
  QevmsgField year = folio::DeclareYearFolder(dividends, date);
  // Month and day, then the code: 20 September gives "0920-XYZ". The year is left to the folder
  // above.
  const std::wstring name = plat::wformat(L"%02i%02i-XYZ", m, d);
  QevmsgField p = year.r_Desc().PushBack(name.c_str(), QevmsgData(name));
  p.r_Attr().DeclareItem(folio::kPayment, QevmsgData(date));
  p.DeclareItem(folio::kCde, QevmsgData(L"XYZ"));
  p.DeclareItem(folio::kQty, QevmsgData(qty));
  p.DeclareItem(L"DtePayment", QevmsgData(date));
  // Dates count in days, so the ex-dividend date lies 21 days before the payment: 20 September
  // 2023 gives 30 August 2023.
  p.DeclareItem(L"DteExDivn", QevmsgData(date - 21));
  p.DeclareItem(L"UntDivn", QevmsgData(perShare));
  p.DeclareItem(L"DivnTyp", folio::TradeTypeValue(kind));
}

bool WriteSeeds(const fs::path& out) {
  const fuzzseeds::Scratch scratch("folio-seeds");
  const fs::path& work = scratch.path();
  Zypevent::SetTextSink(&Quiet);
  ScriptedAsker asker;  // no question is expected: one fails the program
  bool ok = true;
  {
    // The inner block ends the pane's life before the events are cleared below.
    CWSFolioView pane(asker, CTavrinApp::m_workspace);
    try {
      pane.NewMgr(plat::from_utf8((work / "Seeds.Kelmpfo").string()));
      QevmsgField root(*pane.Store());
      QevmsgField holder = Folder(root, L"Shares", {folio::kFolder});
      QevmsgField account = Folder(holder, L"Broker", {folio::kAccount, folio::kFolder});
      account.r_Attr().DeclareItem(L"Description", QevmsgData(L"Broker account"));
      QevmsgField tx = Folder(account, L"Transactions", {folio::kFolder, folio::kTransaction});
      tx.r_Attr().DeclareItem(L"AccId", QevmsgData(L"ACC-1"));
      Folder(account, L"Positions", {folio::kFolder, folio::kPosition});
      QevmsgField dividends = Folder(account, L"Dividends", {folio::kFolder, folio::kDividends});
      dividends.r_Attr().DeclareItem(L"AccId", QevmsgData(L"ACC-1"));
      QevmsgField buy = Trade(tx, L'B', Ole(2023, 3, 15), 1000, 4.5);
      Trade(tx, L'B', Ole(2024, 2, 6), 500, 5.25);
      QevmsgField sell = Trade(tx, L'S', Ole(2025, 5, 20), 600, 6.1);
      std::wstring why;
      // Books the whole sell of 600 against the 2023 buy of 1000, which leaves 400 of it open; the
      // 2024 buy stays unbooked. A refusal makes the result false but does not stop the exports.
      ok &= folio::Allocate(sell, buy, 600, why);
      Payment(dividends, 2023, 9, 20, 1000, 0.21, L'F');
      Payment(dividends, 2024, 3, 19, 1500, 0.18, L'I');
      Folder(root, L"Empty", {folio::kFolder});
      const struct {
        const char* name;
        QevmsgField item;
      } exports[] = {{"folder.Kelm#Dataset", holder},
                     {"account.Kelm#Dataset", account},
                     {"dividends.Kelm#Dataset", dividends},
                     {"empty.Kelm#Dataset", root.SelectItem(L"Empty")}};
      // The items overlap on purpose of coverage: the holder's file takes in the account, and the
      // account's file its dividends folder.
      for (const auto& e : exports) pane.ExportFile(e.item.GetZypos(), plat::from_utf8((out / e.name).string()));
      pane.SetDoNotSave();
    } catch (Zypevent* e) {
      e->Cancel(false);
      ok = false;
    }
  }
  Zypevent::ClearZypevent();
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }

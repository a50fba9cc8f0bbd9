// A laid-out pane whose form has a property tree of its own (the root the trade labels share
// their cosmetics under), with makers for trade and payment records as the explorer panes send them.
#pragma once
#include <string>

#include "charts/markups/tests/markup_fixture.h"
#include "platform/text.h"

namespace markuptest {

// Filled by position in the tests, so the order of the members is part of the interface. For
// example {key, L'B', date, 10, 0, 12.0, 120, 0, 121} sets a quantity of 10, nothing booked, a
// price of 12, a value of 120, no booked value and a total of 121; what is left off stays zero.
struct TradeSpec {
  const wchar_t* key;
  wchar_t type;
  double date;
  double qty;
  double booked = 0;
  double price = 0;
  double value = 0;        // "TrdVal"
  double valueBooked = 0;  // "TrdValBkd"
  double total = 0;        // "TotVal"
  double totalBooked = 0;  // "TotValBkd"
  double brokerage = 0;
  double tax = 0;
  double taxBooked = 0;
  double pol = 0;
  double polBooked = 0;
};

// Turns a spec into a record: the account goes into the attributes, the rest into items. Amounts
// are sent even when zero, and nothing is derived, so a caller must make value, quantity and price
// agree itself.
inline QevmsgField Contract(const TradeSpec& t) {
  QevmsgField r(t.key);
  r.r_Attr().DeclareItem(L"AccId", QevmsgData(std::wstring(L"ACC-1")));
  r.r_Attr().DeclareItem(L"AccNam", QevmsgData(std::wstring(L"Main account")));
  r.DeclareItem(L"Dte", QevmsgData(t.date));
  // The type is sent as a string one character long, not as a character code.
  r.DeclareItem(L"TrdTyp", QevmsgData(std::wstring(1, t.type)));
  r.DeclareItem(L"Cde", QevmsgData(std::wstring(L"BHP")));
  r.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(L"Big Hill Mining")));
  r.DeclareItem(L"Qty", QevmsgData(t.qty));
  r.DeclareItem(L"QtyBkd", QevmsgData(t.booked));
  r.DeclareItem(L"UntPrc", QevmsgData(t.price));
  r.DeclareItem(L"TrdVal", QevmsgData(t.value));
  r.DeclareItem(L"TrdValBkd", QevmsgData(t.valueBooked));
  r.DeclareItem(L"TotVal", QevmsgData(t.total));
  r.DeclareItem(L"TotValBkd", QevmsgData(t.totalBooked));
  r.DeclareItem(L"Brkage", QevmsgData(t.brokerage));
  r.DeclareItem(L"GST", QevmsgData(t.tax));
  r.DeclareItem(L"GSTBkd", QevmsgData(t.taxBooked));
  r.DeclareItem(L"TrdPoL", QevmsgData(t.pol));
  r.DeclareItem(L"TrdPoLBkd", QevmsgData(t.polBooked));
  return r;
}

// Unlike a contract, a payment works out its own value: 1000 at 0.12 gives a TrdVal of 120. The
// total is still the caller's, and the booked items are left out altogether.
inline QevmsgField Payment(const wchar_t* key, wchar_t type, double date, double qty, double price, double total) {
  QevmsgField r(key);
  r.r_Attr().DeclareItem(L"AccId", QevmsgData(std::wstring(L"ACC-1")));
  r.r_Attr().DeclareItem(L"AccNam", QevmsgData(std::wstring(L"Main account")));
  r.DeclareItem(L"Dte", QevmsgData(date));
  r.DeclareItem(L"TrdTyp", QevmsgData(std::wstring(1, type)));
  r.DeclareItem(L"Cde", QevmsgData(std::wstring(L"BHP")));
  r.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(L"Big Hill Mining")));
  r.DeclareItem(L"Qty", QevmsgData(qty));
  r.DeclareItem(L"UntPrc", QevmsgData(price));
  r.DeclareItem(L"TrdVal", QevmsgData(qty * price));
  r.DeclareItem(L"TotVal", QevmsgData(total));
  r.DeclareItem(L"Brkage", QevmsgData(0.0));
  r.DeclareItem(L"GST", QevmsgData(0.0));
  return r;
}

// The centre of a box.
inline CPoint Centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class TradeFixture : public PaneFixture {
 protected:
  void SetUp() override {
    // The base goes first, because the next line already needs its form.
    PaneFixture::SetUp();
    form->CreateGridProps(nullptr, chart);
  }
  template <typename M>
  M* Put(M* m, QevmsgField& list) {
    // The test's reference is dropped after the form has attached the markup, so the pointer
    // returned is borrowed: it must not be released again or used after the form lets the markup
    // go.
    m->CreateGridProps(form, list);
    form->AttachMarkup(m, L"Period", L"Price");
    m->Release();
    return m;
  }
  GraphMarkupFolio* Folio(const wchar_t* name = L"Acme") { return Put(new GraphMarkupFolio(name, nullptr), trades); }
  GraphMarkupModels* Models(const wchar_t* name = L".Model.Acc1") {
    return Put(new GraphMarkupModels(name, nullptr), models);
  }
  GraphMarkupDivns* Divns(const wchar_t* name = L"Payments") { return Put(new GraphMarkupDivns(name), divns); }
  template <typename M>
  void Apply(M* m, const TradeSpec& t) {
    // The record lives only for this call, so a markup must not keep the pointer it is given.
    QevmsgField r = Contract(t);
    m->ApplyRecord(&r);
  }

  // Markups of one kind share one of these lists. As members they outlast the test body and
  // TearDown, so the markups never refer to a list that is gone.
  QevmsgField trades{L"MarkupTrades"};
  QevmsgField models{L"MarkupModels"};
  QevmsgField divns{L"MarkupDivns"};
};

// The value of the row `label` under the first group whose label starts with `group`.
inline std::wstring RowValue(const TradePage& page, const std::wstring& group, const std::wstring& label,
                             std::wstring* description = nullptr) {
  // Set once the wanted group has been reached; rows before it are passed over, even when their
  // label matches.
  bool in = false;
  for (const TradePageRow& r : page.rows) {
    if (r.kind == TradePageRow::Group) {
      if (in) break;
      in = r.label.compare(0, group.size(), group) == 0;
    } else if (in && r.label == label) {
      if (description) *description = r.description;
      return r.value;
    }
  }
  return L"<none>";
}

// Google Test messages and traces are narrow text, so wide names are converted to UTF-8 for them.
inline std::string Narrow(const std::wstring& w) { return plat::to_utf8(w); }

}  // namespace markuptest

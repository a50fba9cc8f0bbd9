// The nearest country, market or account of a node.
#include <gtest/gtest.h>

#include "dialogs/common/dlgcommon.h"
#include "halvex/halvex.h"

namespace {

// Appends a child whose markers are attributes without values, since the lookup asks only whether
// a marker exists.
QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
  QevmsgField n(parent.r_Desc().PushBack(name));
  for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
  return n;
}

// Two separate trees: a store nested as country, market, folder and set, and a portfolio with an
// account. The table starts at different depths, so it covers a node that is its own answer, a
// walk over several levels and a walk that runs out at the root.
TEST(Ancestry, NearestOfEachKindOrTheErrorAtTheRoot) {
  QevmsgField root(L"Store");
  root.r_Attr().DeclareItem(L"$QVStore");
  QevmsgField country = Add(root, L"C", {L"$Country", L"$Folder"});
  QevmsgField market = Add(country, L"M", {L"$Market", L"$Folder"});
  QevmsgField folder = Add(market, L"F", {L"$Folder"});
  QevmsgField set = Add(folder, L"S", {L"$OHLCvs"});
  QevmsgField nested = Add(Add(set, L"Inner", {L"$Country"}), L"Deep", {});  // a nearer country wins
  QevmsgField portfolio(L"Portfolio");
  QevmsgField account = Add(portfolio, L"A", {L"$Account"});
  QevmsgField trade = Add(Add(account, L"Trades", {}), L"T1", {});

  using Fn = QevmsgField (*)(const QevmsgObject&);
  // Either want or error is filled. A null error means that the lookup has to succeed with the
  // very node in want, not an equal one.
  struct Row {
    const char* what;
    Fn fn;
    QevmsgField from;
    QevmsgField want;       // void: raises
    const wchar_t* error;   // the message then
    const wchar_t* module;
  } rows[] = {
      {"market of a market", &DIRerididad_GetParentMarket, market, market, nullptr, nullptr},
      {"market of a set", &DIRerididad_GetParentMarket, set, market, nullptr, nullptr},
      {"country of a set", &DIRerididad_GetParentCountry, set, country, nullptr, nullptr},
      {"nearest country", &DIRerididad_GetParentCountry, nested, nested.GetParent(), nullptr, nullptr},
      {"account of a trade", &DIRerididad_GetParentAccount, trade, account, nullptr, nullptr},
      {"market of a country", &DIRerididad_GetParentMarket, country, {}, L"Item has no Market parent",
       L"DIRerididad_GetParentMarket"},
      {"country of the root", &DIRerididad_GetParentCountry, root, {}, L"Item has no Country parent",
       L"DIRerididad_GetParentCountry"},
      {"account in a store", &DIRerididad_GetParentAccount, set, {}, L"Item has no Account parent",
       L"DIRerididad_GetParentAccount"},
      {"void handle", &DIRerididad_GetParentMarket, QevmsgField(), {}, L"Item has no Market parent",
       L"DIRerididad_GetParentMarket"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The lookups throw a pointer to the event, so it is caught as a pointer and has to be
    // released here.
    try {
      QevmsgField got = r.fn(r.from);
      // Reached only if nothing was thrown, so a row that expects an error fails at this point.
      ASSERT_FALSE(r.error) << "no error raised";
      EXPECT_TRUE(got.IsSame(r.want));
    } catch (Zypevent* e) {
      // Takes the event over before the first check, because a failing ASSERT returns from the
      // test at once and the event still has to be released.
      ZypSafePtr<Zypevent> keep(e);
      ASSERT_TRUE(r.error) << "unexpected error";
      EXPECT_EQ(e->GetMessage(0), r.error);
      EXPECT_EQ(e->GetModule(), r.module);
      EXPECT_EQ(e->GetClass(), Zypevent::kError);
    }
  }
}

}  // namespace

// The browser tab's references, restart entries and error page.
#include <cstdint>

#include "app/shell/tests/fixture.h"
#include "app/shell/webtab.h"

using namespace shelltest;

namespace {

// Checks the webtab functions without a browser: filling a stock code into address templates,
// mapping commands to references, recording restart entries and building the error page. Origin
// supplies templates, labels and a code from plain fields that a test sets directly; those left
// unset stay empty. The reference functions get it as a bare pointer, which the tests also pass as
// null and after the object is destroyed.
struct Origin : IWebRefOrigin {
  std::wstring templates[kRefs], labels[kRefs], code;
  std::wstring WebRefTemplate(int k) const override { return templates[k]; }
  std::wstring WebRefLabel(int k) const override { return labels[k]; }
  std::wstring WebRefStockCode() const override { return code; }
};

TEST(WebTab, TemplatesAreFilledIgnoringCaseAndEncoded) {
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* code;
    const wchar_t* want;
  };
  // The code is encoded as data, so A&B=1 becomes A%26B%3D1 and cannot add a query parameter, and
  // the slash in ../x cannot add a path step. With an empty code, or a placeholder that lacks its
  // closing bracket, the template comes back unchanged.
  const Case cases[] = {
      {L"https://q.example/<stockcode>", L"BHP", L"https://q.example/BHP"},
      {L"https://q.example/<StockCode>/x?s=<STOCKCODE>", L"BHP", L"https://q.example/BHP/x?s=BHP"},
      {L"https://q.example/<stockcode>", L"", L"https://q.example/<stockcode>"},
      {L"https://q.example/?s=<stockcode>", L"A&B=1", L"https://q.example/?s=A%26B%3D1"},
      {L"https://q.example/<stockcode>", L"../x y#", L"https://q.example/..%2Fx%20y%23"},
      {L"https://q.example/<stockcode", L"BHP", L"https://q.example/<stockcode"},
      {L"", L"BHP", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, webtab::FillTemplate(c.tmpl, c.code)) << plat::to_utf8(c.tmpl);
}

TEST(WebTab, ReferenceCommandsFollowTheirOrigin) {
  auto origin = std::make_unique<Origin>();
  origin->templates[0] = L"https://home.example/<stockcode>";
  origin->labels[0] = L"Company";
  origin->templates[1] = L"https://wiki.example/<stockcode>";
  origin->code = L"CBA";
  // Command ids do not run in step with the indexes: 33148 is 15 above 33133 yet gives 5, and
  // 33144 between them is no reference at all, so an index cannot be had by subtraction.
  EXPECT_EQ(0, webtab::RefIndexOfCommand(33133));
  EXPECT_EQ(5, webtab::RefIndexOfCommand(33148));
  EXPECT_EQ(-1, webtab::RefIndexOfCommand(33144));
  struct Want {
    int k;
    bool enabled;
    const wchar_t* text;
    const wchar_t* address;
  };
  // Reference 1 has a template but no label, so it is enabled under its default text. References 2
  // and 5 have no template: they are disabled, keep a numbered default text (index less one) and
  // give an empty address.
  const Want live[] = {{0, true, L"Company", L"https://home.example/CBA"},
                       {1, true, L"Wikipedia", L"https://wiki.example/CBA"},
                       {2, false, L"Webref #1", L""},
                       {5, false, L"Webref #4", L""}};
  for (const Want& w : live) {
    const webtab::RefUpdate u = webtab::RefCommandUpdate(origin.get(), w.k);
    EXPECT_EQ(w.enabled, u.enabled) << w.k;
    EXPECT_EQ(w.text, u.text) << w.k;
    EXPECT_EQ(w.address, webtab::RefCommandAddress(origin.get(), w.k)) << w.k;
  }
  // the chart tab closes: disabled, default texts, nothing to navigate to
  // only the address of the closed tab is kept (it is never followed; volatile, so the optimiser
  // does not take the closed tab's address for a use of the freed tab)
  volatile std::uintptr_t goneAddress = reinterpret_cast<std::uintptr_t>(origin.get());
  origin.reset();
  const auto* gone = reinterpret_cast<const IWebRefOrigin*>(goneAddress);
  // Reference 0 read Company while its origin lived; the default Home Page shows that the label is
  // no longer taken from it.
  const webtab::RefUpdate u = webtab::RefCommandUpdate(gone, 0);
  EXPECT_FALSE(u.enabled);
  EXPECT_EQ(L"Home Page", u.text);
  EXPECT_EQ(L"", webtab::RefCommandAddress(gone, 0));
  EXPECT_FALSE(webtab::RefCommandUpdate(nullptr, 1).enabled);
}

TEST(WebTab, TwoTabsRecordTwoEntriesTheActiveOneMarked) {
  TempFolder dir;
  MakeStore(dir / "W.Kelmws", {L"$Kelmws"});
  std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(dir / "W.Kelmws", 0));
  ASSERT_TRUE(ws);
  QevmsgField root(*ws);
  // The two addresses differ here to tell their places apart: the first becomes the entry's own
  // value, the second its WebView2URL. Both calls pass the same L"x", which must not merge them
  // into one entry.
  webtab::RecordRestart(root, L"x", L"http://a.example/x", L"http://a.example/x2", false);
  webtab::RecordRestart(root, L"x", L"http://b.example/x", L"http://b.example/x", true);
  QevmsgField restarts(ws->r_Attr().SelectObject(L"Restarts"));
  ASSERT_EQ(2u, restarts.r_Desc().GetCount());
  QevmsgField first = restarts.r_Desc().GetAt(0), second = restarts.r_Desc().GetAt(1);
  EXPECT_EQ(L"http://a.example/x", std::wstring(first.c_wstr()));
  EXPECT_TRUE(first.r_Attr().Exists(L"$TabViewWebView2"));
  EXPECT_EQ(L"http://a.example/x2", std::wstring(QevmsgField(first.r_Attr().SelectObject(L"WebView2URL")).c_wstr()));
  // An inactive tab is marked by the attribute being absent, not by a false value.
  EXPECT_FALSE(first.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_TRUE(second.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_EQ(L"http://b.example/x", std::wstring(QevmsgField(second.r_Attr().SelectObject(L"WebView2URL")).c_wstr()));
}

TEST(WebTab, ErrorPageNamesTheAddressEscaped) {
  const std::wstring page = webtab::ErrorPage(L"http://a.example/<script>&x", L"The browser could not be created");
  EXPECT_NE(std::wstring::npos, page.find(L"http://a.example/&lt;script&gt;&amp;x"));
  // Searches the whole page, so the address may not appear unescaped in a second place either.
  EXPECT_EQ(std::wstring::npos, page.find(L"<script>"));
  EXPECT_NE(std::wstring::npos, page.find(L"The browser could not be created"));
}

}  // namespace

/*
 * Checks address and domain handling, mostly through tables of inputs with their expected results.
 * Addresses are built from text or a format, split into hops at the dots, compared and matched
 * against patterns. Domains are split at bars, matched alternative by alternative, and expanded
 * one address per call through a state the caller carries along. The interning tests hold the ids
 * a table returns against a plain text comparison. Two tests also start threads, since name
 * results live in per-thread storage and one table may be filled by several threads.
 */
#include "peer/core/zypaddr.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

TEST(Zypaddr, FormattedConstructionAndHops) {
  Zypaddr a(L"Hub", L"Con%i", 12);
  EXPECT_STREQ(a.c_wstr(), L"Hub.Con12");
  EXPECT_STREQ(a.c_name(), L"Con12");
  EXPECT_STREQ(a.c_hopname(0), L"Hub");
  EXPECT_STREQ(a.c_hopname(1), L"Con12");
  // A hop index past the end gives an empty text, while a negative one gives the first hop.
  EXPECT_STREQ(a.c_hopname(2), L"");
  EXPECT_STREQ(a.c_hopname(-4), L"Hub");
  EXPECT_EQ(a.Sizeof(), 9u);

  // Wide-meaning formats: %s is a wide string, %hs a narrow one.
  EXPECT_STREQ(Zypaddr(L"Host", L"%s.%hs", L"Hub", "Svc").c_wstr(), L"Host.Hub.Svc");

  // The expansion keeps at most 255 characters.
  std::wstring longer(300, L'x');
  // The limit applies to the expanded part alone: 300 characters are cut to 255, then "P" and the
  // dot add 2, giving 257.
  Zypaddr t(L"P", L"%s", longer.c_str());
  EXPECT_EQ(t.Sizeof(), 2u + 255u);

  // The name is what follows the last dot, and empty hops count: "A..C" has an empty hop 1 and the
  // name "C", while "AB" has no hop 1 at all.
  struct { const wchar_t* text; const wchar_t* name; const wchar_t* hop1; } cases[] = {
      {L"A.B", L"B", L"B"}, {L"AB", L"AB", L""}, {L"A.", L"", L""}, {L"", L"", L""},
      {L"A..C", L"C", L""},
  };
  for (auto& c : cases) {
    Zypaddr x(c.text);
    EXPECT_STREQ(x.c_name(), c.name) << c.text;
    EXPECT_STREQ(x.c_hopname(1), c.hop1) << c.text;
  }
}

TEST(Zypaddr, ValueSemantics) {
  // A null text builds the same value as no text; both convert to a readable empty string, so
  // callers need no null check.
  Zypaddr empty, null_text(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(empty.IsEmpty(), 1);
  ASSERT_NE(static_cast<const wchar_t*>(empty), nullptr);
  EXPECT_STREQ(static_cast<const wchar_t*>(null_text), L"");

  Zypaddr a(L"Hub.Con1");
  Zypaddr b = a;
  EXPECT_TRUE(b == a);
  EXPECT_TRUE(b == L"Hub.Con1");
  EXPECT_TRUE(L"Hub.Con1" == b);
  EXPECT_TRUE(a != L"hub.con1");  // case-sensitive
  EXPECT_FALSE(Zypaddr(L"hub") == Zypaddr(L"Hub"));
  EXPECT_TRUE(empty == static_cast<const wchar_t*>(nullptr));

  b = L"Other";
  EXPECT_TRUE(a == L"Hub.Con1");
  // The source lies in the storage being replaced, so the assignment must not lose the old text
  // before it has taken "her" out of "Other".
  b = b.c_wstr() + 2;  // assigning a text that lives inside the address itself
  EXPECT_TRUE(b == L"her");
  b = a;
  EXPECT_TRUE(b == a);
  b.Empty();
  EXPECT_TRUE(b.IsNull());
}

TEST(Zypaddr, ChildAndRoutable) {
  Zypaddr hub(L"Hub");
  // A child must have the whole address followed by a dot, so "HubX" fails although it shares the
  // prefix, and "Hub." passes with nothing after the dot. IsRable accepts the address itself as
  // well.
  struct { const wchar_t* text; bool child; bool rable; } cases[] = {
      {L"Hub.Con1", true, true}, {L"Hub", false, true},   {L"HubX", false, false},
      {L"Hub.", true, true},     {L"Hu", false, false},   {L"hub.Con1", false, false},
      {L"X.Hub", false, false},  {L"Hub.A.B", true, true}, {nullptr, false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(hub.IsChild(c.text), c.child) << (c.text ? c.text : L"(null)");
    EXPECT_EQ(hub.IsRable(c.text), c.rable) << (c.text ? c.text : L"(null)");
  }
}

TEST(Zypaddr, PatternMatching) {
  // The star takes any run, dots included, even an empty one; "**" needs at least one character;
  // "?" takes one character but not a dot; "#" takes a run of one or more digits. That run is not
  // given back: in "Con45" the "#" of "Con#5" uses up both digits, leaving none for the 5. A star
  // does retry: "*.?" on "a.b.c" first stops at "a", then succeeds with "a.b".
  struct { const wchar_t* pattern; const wchar_t* text; bool maps; } cases[] = {
      {L"A.*", L"A.B.C", true},       {L"A.*", L"A.", true},         {L"A.*", L"B.C", false},
      {L"B.Con#", L"B.Con42", true},  {L"B.Con#", L"B.Con", false},  {L"B.Con#", L"B.ConX", false},
      {L"B.Con#", L"B.Con4x", false}, {L"A.?", L"A.B", true},        {L"A.?", L"A.BC", false},
      {L"A.?", L"A..", false},        {L"*", L"", true},             {L"**", L"", false},
      {L"**", L"x", true},            {L"Hub", L"hub", false},       {L"hub", L"Hub", false},
      {L"*.Con#", L"H.X.Con7", true}, {L"A*B", L"AxxB", true},       {L"A*B", L"AxxBx", false},
      {L"A*", L"A", true},            {L"*#", L"abc12", true},       {L"*.?", L"a.b.c", true},
      {L"?", L"", false},             {L"", L"", true},              {L"", L"x", false},
      {L"Con#5", L"Con45", false},    {L"*a*b", L"xaxxab", true},    {L"H*.Con#", L"Hub.Con1.Con2", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(Zypaddr(c.pattern).IsMapped(c.text), c.maps) << c.pattern << L" vs " << c.text;
}

TEST(Zypadomain, DomainsAndMapping) {
  // Empty pieces between or around bars are dropped, so the doubled bar leaves two domains, not
  // three.
  Zypadomain d(L"|A.*||B.Con#|");
  ASSERT_EQ(d.Domains().size(), 2u);
  EXPECT_EQ(d.Domains()[0], L"A.*");
  EXPECT_EQ(d.Domains()[1], L"B.Con#");
  EXPECT_FALSE(d.MapsAll());

  // Each alternative of a group is itself a pattern, so "Hub.<Con#,Svc>" takes "Hub.Con12". In a
  // malformed domain even the star is plain text. An empty domain maps nothing, not even the empty
  // address, whereas a star maps that too.
  struct { const wchar_t* domain; const wchar_t* address; bool maps; } cases[] = {
      {L"|A.*||B.Con#|", L"A.B.C", true},   {L"|A.*||B.Con#|", L"B.Con42", true},
      {L"|A.*||B.Con#|", L"B.Con", false},  {L"|A.*||B.Con#|", L"B.ConX", false},
      {L"|A.*||B.Con#|", L"C.D", false},    {L"X.Y|*", L"anything.at.all", true},
      {L"X.Y|*", L"", true},                {L"", L"", false},
      {L"Hub", L"hub", false},              {L"Hub.<A,B>", L"Hub.B", true},
      {L"Hub.<A,B>", L"Hub.C", false},      {L"Hub.<Con#,Svc>", L"Hub.Con12", true},
      {L"Hub.<Con#,Svc>", L"Hub.Svc", true}, {L"Hub.A>", L"Hub.A>", true},  // malformed: exact only
      {L"Hub.A>", L"Hub.A", false},         {L"Hub.<A", L"Hub.A", false},
      {L"Hub.*>", L"Hub.x>", false},        {L" A", L"A", false},            // domains are not trimmed
  };
  for (auto& c : cases)
    EXPECT_EQ(Zypadomain(c.domain).IsMapped(c.address), c.maps) << c.domain << L" vs " << c.address;

  Zypadomain star(L"X|*");
  // One star anywhere in the list sets the flag, and it still counts as a domain of its own.
  EXPECT_TRUE(star.MapsAll());
  EXPECT_EQ(star.Domains().size(), 2u);

  Zypadomain copy;
  EXPECT_TRUE(copy.IsNull());
  copy = d;
  EXPECT_TRUE(copy.IsMapped(L"B.Con7"));
  copy = L"*";
  EXPECT_TRUE(copy.MapsAll());
  copy = L"Q";
  EXPECT_FALSE(copy.MapsAll());  // rebuilding clears the flag
  EXPECT_STREQ(copy.c_wstr(), L"Q");
  EXPECT_EQ(copy.Sizeof(), 1u);
}

namespace {
std::vector<std::wstring> Expand(const wchar_t* domain, long* final_state = nullptr) {
  std::vector<std::wstring> out;
  Zypaddr a;
  long state = 0;
  while (Zypadomain::GetNextZypaddr(domain, a, state)) {
    out.emplace_back(a.c_wstr());
    if (out.size() > 2000) break;  // an enumeration that does not end
  }
  // A finished enumeration must stay finished when called again with the state it left. This also
  // fails a run that was cut off by the cap above.
  EXPECT_FALSE(Zypadomain::GetNextZypaddr(domain, a, state)) << domain;
  if (final_state) *final_state = state;
  return out;
}
}  // namespace

TEST(Zypadomain, GroupExpansionOrder) {
  using V = std::vector<std::wstring>;
  long state = 0;
  EXPECT_EQ(Expand(L"Hub.<A,B>", &state), (V{L"Hub.A", L"Hub.B"}));
  // The low byte of the state reads 255 once the enumeration has ended.
  EXPECT_EQ(state & 0xFF, 255);
  EXPECT_EQ(Expand(L"Hub.Con1", &state), (V{L"Hub.Con1"}));
  EXPECT_EQ(state & 0xFF, 255);
  EXPECT_EQ(Expand(L"<A,B,C>.x"), (V{L"A.x", L"B.x", L"C.x"}));
  // The rightmost group changes fastest.
  EXPECT_EQ(Expand(L"<A,B>.<X,Y>"), (V{L"A.X", L"A.Y", L"B.X", L"B.Y"}));
  EXPECT_EQ(Expand(L"<a,b>-<1>-<x,y,z>").size(), 6u);
  EXPECT_EQ(Expand(L"<a>.<b>.<c>.<d>"), (V{L"a.b.c.d"}));
  // Malformed: nothing at all.
  EXPECT_TRUE(Expand(L"Hub.<A").empty());
  EXPECT_TRUE(Expand(L"Hub.<A<B>>").empty());
  EXPECT_TRUE(Expand(L"A,B").empty());
  // Four groups are the most that expand; a fifth makes the whole domain give nothing.
  EXPECT_TRUE(Expand(L"<a>.<b>.<c>.<d>.<e>").empty());
  EXPECT_TRUE(Expand(L"").empty());

  // The state counts alternatives one call at a time.
  Zypaddr out;
  state = 0;
  ASSERT_TRUE(Zypadomain::GetNextZypaddr(L"Hub.<A,B>", out, state));
  EXPECT_EQ(state, 1);
  ASSERT_TRUE(Zypadomain::GetNextZypaddr(L"Hub.<A,B>", out, state));
  // The last alternative leaves the state at 2; the end mark comes only with the call that returns
  // false.
  EXPECT_EQ(state, 2);
  EXPECT_TRUE(out == L"Hub.B");
}

TEST(Zypaddr, ResultRingOfEightPerThread) {
  std::vector<Zypaddr> addrs;
  for (int i = 0; i < 9; ++i) addrs.emplace_back(L"Hub", L"N%i", i);
  const wchar_t* r[8];
  for (int i = 0; i < 8; ++i) r[i] = addrs[i].c_name();
  // Another thread's calls use storage of their own.
  std::thread other([&] {
    // Twenty calls would go round a shared ring of eight twice and overwrite every result held in
    // r.
    for (int i = 0; i < 20; ++i) addrs[8].c_hopname(0);
  });
  other.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::wstring(r[i]), L"N" + std::to_wstring(i));
  const wchar_t* ninth = addrs[8].c_name();
  EXPECT_EQ(ninth, r[0]);  // the ninth result reuses the first one's storage
  // Only the oldest slot is overwritten, so a returned pointer holds its text through seven
  // further calls on the same thread; keep a copy for longer use.
  EXPECT_STREQ(r[0], L"N8");
  EXPECT_STREQ(r[1], L"N1");
}

// Interned ids are equal exactly when the texts are, over addresses that differ by case, by a
// trailing dot or hop, or are prefixes of one another; pattern characters are plain text here.
TEST(ZypaddrTable, IdsAreEqualExactlyWhenTheTextsAre) {
  // The texts must all differ, because the final count is compared with the length of this list.
  const wchar_t* texts[] = {L"Hub",   L"hub",   L"HUB",   L"Hub.",  L"Hub.A", L"Hub.a", L"hub.A", L"Hub.AB",
                            L"Hub.A.", L"Hub.A.B", L"Hu",   L"Hub.*", L"Hub.?", L"Hub.#", L"A.B",  L"B.A",
                            L"Host.Hub.Con1", L"Host.Hub.Con10", L"Host.Hub.Con01"};
  ZypaddrTable table(64);
  std::vector<ZypaddrId> ids;
  for (const wchar_t* t : texts) ids.push_back(table.Intern(t));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    ASSERT_NE(0u, ids[i]) << texts[i];
    EXPECT_STREQ(texts[i], table.Text(ids[i]));
    EXPECT_EQ(ids[i], table.Intern(std::wstring(texts[i]).c_str())) << texts[i];  // another copy
    EXPECT_EQ(ids[i], table.Find(texts[i]));
    for (std::size_t j = 0; j < std::size(texts); ++j) {
      const bool same = std::wcscmp(texts[i], texts[j]) == 0;
      EXPECT_EQ(same, ids[i] == ids[j]) << texts[i] << L" / " << texts[j];
      EXPECT_EQ(same, ZypaddrSame(ids[i], texts[i], ids[j], texts[j])) << texts[i] << L" / " << texts[j];
    }
  }
  EXPECT_EQ(0u, table.Find(L"Hub.B"));  // Find gives none
  // Interning each text twice and looking up an absent one added no entries.
  EXPECT_EQ(std::size(texts), table.Count());
}

// A full table gives 0, and such addresses compare by their texts; ids given before stay theirs.
// Empty and over-long texts get 0 as well. Threads interning the same texts agree on their ids.
TEST(ZypaddrTable, FullTableFallsBackToTextsAndIdsAreNeverReused) {
  ZypaddrTable table(4);
  const ZypaddrId a = table.Intern(L"A"), b = table.Intern(L"B"), c = table.Intern(L"C"), d = table.Intern(L"D");
  EXPECT_EQ(4u, table.Count());
  EXPECT_EQ(0u, table.Intern(L"E"));
  EXPECT_EQ(0u, table.Intern(L""));
  EXPECT_EQ(0u, table.Intern(nullptr));
  EXPECT_EQ(0u, table.Intern(std::wstring(ZypaddrTable::kMaxText + 1, L'x').c_str()));
  // A full table refuses only new texts; those already in it still get their ids.
  EXPECT_EQ((std::vector<ZypaddrId>{a, b, c, d}),
            (std::vector<ZypaddrId>{table.Intern(L"A"), table.Intern(L"B"), table.Intern(L"C"), table.Intern(L"D")}));
  EXPECT_STREQ(L"A", table.Text(a));
  EXPECT_EQ(nullptr, table.Text(0));
  EXPECT_TRUE(ZypaddrSame(0, L"E", 0, L"E"));
  // Two zero ids are equal as numbers but say nothing about the texts, so the texts must decide.
  EXPECT_FALSE(ZypaddrSame(0, L"E", 0, L"e"));
  EXPECT_TRUE(ZypaddrSame(a, L"A", 0, L"A"));  // one without an id: by the texts
  EXPECT_FALSE(ZypaddrSame(a, L"A", 0, L"E"));

  // The capacity exceeds the 200 distinct texts, so no id falls back to 0 and the comparison of
  // ids means something.
  ZypaddrTable shared(256);
  // Sized before the threads start, so each thread appends only to its own inner vector and needs
  // no lock; the results are read after the joins.
  std::vector<std::vector<ZypaddrId>> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) seen[t].push_back(shared.Intern((L"Hub.Con" + std::to_wstring(i)).c_str()));
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[0], seen[t]);
  // The four threads make 800 calls, yet each text is entered once.
  EXPECT_EQ(200u, shared.Count());
}

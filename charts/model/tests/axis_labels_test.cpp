// The process-wide label queue and the thousands suffixes.
#include <gtest/gtest.h>

#include "charts/model/axislabels.h"

namespace {
// Builds a label from its text, level and left, top, right, bottom edges; whatever else AxisLabel
// holds keeps its default.
AxisLabel L(const wchar_t* text, int level, int l, int t, int r, int b) {
  AxisLabel a;
  a.text = text;
  a.level = level;
  a.rect = RECT{l, t, r, b};
  return a;
}
std::vector<std::wstring> Texts() {
  std::vector<std::wstring> out;
  for (const AxisLabel& a : AxisLabels().Labels()) out.push_back(a.text);
  return out;
}
// The queue is shared by the whole process, so it is emptied on both sides of each test. A label
// left behind would compete with those of the next test and change what Offer returns.
struct QueueTest : ::testing::Test {
  void SetUp() override { AxisLabels().Reset(); }
  void TearDown() override { AxisLabels().Reset(); }
};
}  // namespace

TEST_F(QueueTest, OverlapsResolveByLevel) {
  auto& q = AxisLabels();
  EXPECT_TRUE(q.Offer(L(L"a2", 2, 0, 0, 10, 10)));
  EXPECT_FALSE(q.Offer(L(L"b2", 2, 5, 5, 15, 15)));  // equal level: the first stays
  EXPECT_TRUE(q.Offer(L(L"c1", 1, 8, 0, 18, 10)));   // level 1 evicts the level-2 label
  EXPECT_FALSE(q.Offer(L(L"d2", 2, 12, 0, 20, 10)));  // and a later level 2 loses to it
  EXPECT_TRUE(q.Offer(L(L"e3", 3, 40, 0, 50, 10)));  // apart: kept
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"c1", L"e3"}));
}

TEST_F(QueueTest, TouchingEdgesOverlap) {
  auto& q = AxisLabels();
  ASSERT_TRUE(q.Offer(L(L"a", 1, 0, 0, 10, 10)));
  // This label starts at x = 10, the very coordinate where "a" ends, and is refused. Being refused
  // it takes no room, so "c" needs to clear only "a", which it does at 11.
  EXPECT_FALSE(q.Offer(L(L"b", 1, 10, 0, 20, 10)));
  EXPECT_TRUE(q.Offer(L(L"c", 1, 11, 0, 20, 10)));
}

TEST_F(QueueTest, ALowerLevelRemovesEveryFinerLabelItCovers) {
  auto& q = AxisLabels();
  // The five labels span 0-15, 20-35, 40-55, 60-75 and 80-95, so the year label at 10-70 meets the
  // first four.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.Offer(L(L"w", 4, i * 20, 0, i * 20 + 15, 10)));
  EXPECT_TRUE(q.Offer(L(L"year", 1, 10, 0, 70, 10)));
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"w", L"year"}));  // only the one past x = 70 stays
  EXPECT_EQ(q.Take().size(), 2u);
  EXPECT_TRUE(q.Empty());
}

TEST(ThousandsSuffixes, Table) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  // A suffix is used only when the number divides evenly: 1500000 is no whole count of millions
  // and becomes 1500K. B is the largest suffix, so two trillion reads 2000B.
  const Case cases[] = {{L"10000", L"10K"},        {L"1000000", L"1M"},   {L"1000000000", L"1B"},
                        {L"1500000", L"1500K"},    {L"250", L"250"},      {L"0", L"0"},
                        {L"2000000000000", L"2000B"}, {L"-3000", L"-3K"}, {L"1000", L"1K"}};
  for (const Case& c : cases) {
    std::wstring s = c.in;
    ApplyThousandsSuffixes(s);
    EXPECT_EQ(s, c.out) << std::string(s.begin(), s.end());
  }
}

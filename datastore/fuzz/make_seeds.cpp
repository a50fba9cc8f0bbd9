// Writes seed images for the data-set fuzz target: sets with years, months and days, both record
// sizes, short records, split records and a preprocessed base marker.
#include <cstdio>
#include <filesystem>
#include <string>

#include "datastore/testing/dstoretest.h"
#include "halvex/halvex.h"

namespace fs = std::filesystem;

namespace {

// Puts the destination in item 1 and the source in item 2, the places where the fuzz target looks
// for them. A file that can't be opened is skipped silently.
void Write(const fs::path& dir, int n, const QevmsgField& dest, const QevmsgField& src) {
  QevmsgBSTR m(2, 2024);
  m.SetName(L"DSet");
  m.InitItem(1).r_Desc() += dest.r_Desc();
  m.InitItem(2).r_Desc() += src.r_Desc();
  const std::uint32_t size = m.PrepareZypiomage();
  FILE* f = std::fopen((dir / ("seed" + std::to_string(n))).c_str(), "wb");
  if (!f) return;
  std::fwrite(m.Zypiomage(), 1, size, f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  using namespace dstoretest;
  // The two ranges share the second half of January 2020, so a merge meets both stored and new
  // days; the older one also crosses a year end.
  std::vector<Day> older = History({.seed = 1, .from = 20191209, .to = 20200131});
  std::vector<Day> newer = History({.seed = 2, .from = 20200115, .to = 20200315, .shortsFrom = 20200301});
  newer[3].size = 43;
  QevmsgField a = MakeSet(older, {{.date = older[5].date, .type = 1, .before = 1, .after = 2},
                                  {.date = older[9].date, .type = 3, .demerge = 0.85}});
  // Only this set is preprocessed; the other keeps its split records as made.
  QVStorePreprocess_OHLCvsSplits(a);
  QevmsgField b = MakeSet(newer, {{.date = newer[2].date, .type = 2, .before = 4, .after = 1},
                                  {.date = newer[7].date, .type = 7}});
  b.r_Desc().PushBack(L"X2020", Placeholder(20200101));
  Write(dir, 0, a, b);
  Write(dir, 1, b, a);
  // With an empty destination, the merge inserts whole levels.
  Write(dir, 2, QevmsgField(L"Empty"), a);
  QevmsgField months(L"M");
  // A month directly under the set is a unit mismatch for a merge starting at years.
  months.r_Desc().PushBack(L"M03", Placeholder(20200301));
  Write(dir, 3, a, months);
  return 0;
}

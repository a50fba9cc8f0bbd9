/*
 * Fills an attached store with a repeatable tree of countries, markets and folders, then spreads
 * data sets of daily bars over the markets and folders. GenerateQVStore first collects the
 * possible homes and then deals the sets out to them in turn; Child makes a named node with its
 * markers wherever one is needed. The day history of a set loses its holidays before AppendDays
 * turns it into year, month and day nodes. Random choices come from one generator, so the order of
 * the draws is part of what a seed stands for.
 */
#include "app/datastore/generator.h"

#include <random>
#include <string>

#include "datastore/testing/dstoretest.h"

namespace qvs {

namespace {

QevmsgField Child(QevmsgField& parent, const std::wstring& name, std::initializer_list<const wchar_t*> markers) {
  QevmsgField n(parent.r_Desc().PushBack(name.c_str()));
  for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
  return n;
}

// Compares month and day alone, so the four dates count in whatever year: 20241225 % 10000 gives
// 1225.
bool Holiday(int date) {
  const int md = date % 10000;
  return md == 101 || md == 1225 || md == 1226 || md == 704;
}

// The days (ascending, one a date) into a set without bars: the nodes AddDay makes, without
// looking each year and month up again for every day.
void AppendDays(QevmsgField& set, const std::vector<dstoretest::Day>& days, bool sectioned) {
  QevmsgField year, month;
  int y0 = -1, m0 = -1;
  for (const dstoretest::Day& d : days) {
    // 20250314 gives year 2025, and month 202503 % 100 = 3.
    const int y = d.date / 10000, m = d.date / 100 % 100;
    if (y != y0) {
      year.Seat(set.r_Desc().DeclareItem(dstoretest::Name(L'Y', y, 4).c_str(), dstoretest::Placeholder(y * 10000 + 101)));
      y0 = y;
      // Without this reset, a year that starts with the month number the last one ended on would
      // keep adding days under the old year's month.
      m0 = -1;
    }
    if (m != m0) {
      month.Seat(year.r_Desc().DeclareItem(dstoretest::Name(L'M', m, 2).c_str(),
                                           dstoretest::Placeholder(y * 10000 + m * 100 + 1)));
      m0 = m;
    }
    QevmsgField day(month.r_Desc().PushBack(dstoretest::Name(L'D', d.date % 100, 2).c_str()));
    day.SetData(dstoretest::Record(dstoretest::ToBar(d), d.size));
  }
  if (!sectioned) return;
  const QevmsgDesc& years = set.r_Desc();
  for (std::uint32_t i = 0, n = years.GetCount(); i < n; ++i) {
    QevmsgField y(years.GetAt(i));
    y.r_Desc().SetPermissions(4, 0);
    // Earlier years stop here; the last one goes on to give its months the same permissions.
    if (i + 1 < n) continue;
    for (std::uint32_t k = 0, m = y.r_Desc().GetCount(); k < m; ++k) QevmsgField(y.r_Desc().GetAt(k)).r_Desc().SetPermissions(4, 0);
  }
}

}  // namespace

GeneratedStore GenerateQVStore(QVStoreCore& core, const GeneratorOptions& o) {
  GeneratedStore out;
  ZypmsgMgr* store = core.Store();
  if (!store) return out;
  // Draws run from 0 up to but not including 1, so a share of 0 picks nothing and a share of 1
  // passes each time. A draw added, removed or moved changes the later sets of the same seed.
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  QevmsgField root(*store);

  // the places data sets go: every market and every folder nested in it
  std::vector<QevmsgField> homes;
  std::vector<QevmsgField> markups;
  for (int c = 0; c < o.countries; ++c) {
    const std::wstring countryName = static_cast<std::size_t>(c) < o.countryNames.size()
                                          ? o.countryNames[static_cast<std::size_t>(c)]
                                          : L"Country" + std::to_wstring(c);
    QevmsgField country = Child(root, countryName, {L"$Country", L"$Folder"});
    core.MakeQVStoreFolder(country);
    for (int m = 0; m < o.marketsPerCountry; ++m) {
      // Market names are numbered through the countries: with two markets each, the first market
      // of the second country takes marketNames[2]. Generic names start again at 0 in each
      // country.
      const std::size_t k = static_cast<std::size_t>(c * o.marketsPerCountry + m);
      const std::wstring marketName = k < o.marketNames.size() ? o.marketNames[k] : L"Market" + std::to_wstring(m);
      QevmsgField market = Child(country, marketName, {L"$Market", L"$Folder"});
      market.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(L"X" + std::to_wstring(c) + std::to_wstring(m)));
      core.MakeQVStoreFolder(market);
      homes.push_back(market);
      QevmsgField at = market;
      for (int d = 0; d < o.folderDepth; ++d) {
        QevmsgField folder = Child(at, L"Folder." + std::to_wstring(d), {L"$Folder"});
        core.MakeQVStoreFolder(folder);
        homes.push_back(folder);
        // The next folder goes inside this one, so Folder.1 is a child of Folder.0.
        at.Seat(folder);
      }
    }
    QevmsgField markup = Child(country, L"Markups", {L"$Markup", L"$Folder"});
    core.MakeQVStoreFolder(markup);
    markups.push_back(markup);
  }
  // Without a market there is no home, and the modulo that picks one below would divide by zero.
  if (homes.empty()) return out;

  const int span = o.years > 0 ? o.years * 12 : o.months;  // months of bars, ending with lastYear
  // Counts months from year 0. For three months ending with 2025 this is 2025 * 12 + 11 - 2 =
  // 24309, which the next line turns into year 2025, month 10, so from is 20251001 and to is
  // 20251231.
  const int firstMonth = o.lastYear * 12 + 11 - (span > 0 ? span - 1 : 0);
  const int from = (firstMonth / 12) * 10000 + (firstMonth % 12 + 1) * 100 + 1, to = o.lastYear * 10000 + 1231;
  for (int i = 0; i < o.sets; ++i) {
    // Deals the sets out in turn: with 12 homes, set 13 goes to homes[1].
    QevmsgField home = homes[static_cast<std::size_t>(i) % homes.size()];
    std::pair<std::wstring, std::wstring> names{L"S" + std::to_wstring(i), L"Stock " + std::to_wstring(i)};
    std::wstring exchangeCode = L"C" + std::to_wstring(i);
    if (o.setNames) {
      names = o.setNames(i);
      exchangeCode = names.first;
    }
    QevmsgField set = Child(home, names.first, {L"$DataSet", L"$OHLCvs"});
    set.r_Attr().DeclareItem(L"DSetName", QevmsgData(names.second));
    set.r_Attr().DeclareItem(L"ExchangeCode", QevmsgData(exchangeCode));
    set.r_Desc().SetPermissions(4, 0);
    // The content is built here and not read from a cache file, so the state is set by hand.
    store->PageState(set, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
    out.sets.push_back(set.GetZypos());
    if (span > 0) {
      dstoretest::HistoryOptions h;
      h.seed = o.seed * 7919u + static_cast<unsigned>(i);
      h.from = from;
      h.to = to;
      h.start = 5 + u(rng) * 100;
      if (u(rng) < o.shortsShare) h.shortsFrom = o.lastYear * 10000 + 1001;
      std::vector<dstoretest::Day> days = dstoretest::History(h);
      // Done before the days are appended, so that the bar count and the split date below refer to
      // days the set holds.
      std::erase_if(days, [](const dstoretest::Day& d) { return Holiday(d.date); });
      AppendDays(set, days, o.sectionedLevels);
      out.bars += days.size();
      if (!days.empty() && u(rng) < o.splitShare) {
        dstoretest::Split s;
        s.date = days[days.size() / 2].date;
        s.before = 1;
        // The product is cut to 0, 1 or 2, so one share becomes 2, 3 or 4; a draw of 0.5 gives 3.
        s.after = 2 + static_cast<std::uint32_t>(u(rng) * 3);
        dstoretest::AddSplit(set, s);
      }
    }
    // Comes after the bars and the split, so that the page-out has the finished set to write.
    if (u(rng) < o.flushedShare) {
      core.PageDatasetOut(set.GetZypos(), true);
      out.flushed.push_back(set.GetZypos());
    }
  }
  if (o.otherSets) {
    struct Other {
      const wchar_t* name;
      const wchar_t* marker;
    } kinds[] = {{L"Events", L"$EventSet"}, {L"Times", L"$TimeSet"}, {L"Shades", L"$ShadeSet"}};
    for (std::size_t k = 0; k < markups.size(); ++k)
      for (const Other& other : kinds) {
        QevmsgField set = Child(markups[k], other.name, {other.marker});
        // Three entries on consecutive days: for 2025 the values are 20250101, 20250102 and
        // 20250103.
        for (int e = 0; e < 3; ++e)
          set.r_Desc().PushBack((L"E" + std::to_wstring(e)).c_str(), QevmsgData(o.lastYear * 10000 + 101 + e));
        store->PageState(set, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
        out.others.push_back(set.GetZypos());
      }
    QevmsgField index = Child(root, L"Index", {L"$IndexDSet"});
    index.r_Desc().SetPermissions(4, 0);
    if (span > 0) {
      dstoretest::HistoryOptions h;
      h.seed = o.seed;
      h.from = o.indexOverSpan ? from : o.lastYear * 10000 + 101;
      h.to = o.indexOverSpan ? to : o.lastYear * 10000 + 331;
      for (const dstoretest::Day& d : dstoretest::History(h)) dstoretest::AddDay(index, d);
    }
    store->PageState(index, kZypPageCacheFile | kZypPageModified | kZypPageLoaded, 0);
    out.others.push_back(index.GetZypos());
  }
  return out;
}

}  // namespace qvs

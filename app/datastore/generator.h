// A seeded synthetic data store: countries, markets, markups folders, nested folders, OHLCv data
// sets of trading days (weekends and holidays left out, some splits, some 56-byte records with
// short positions), an index data set and event, time and shade sets. Part of the sets are
// written to their cache files and paged out; the rest stay in memory, modified.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/datastore/qvstore.h"

namespace qvs {

struct GeneratorOptions {
  unsigned seed = 1;
  int countries = 2;
  int marketsPerCountry = 2;
  int folderDepth = 2;         // folders nested in each market
  int sets = 24;               // OHLCv data sets, spread over the markets and their folders
  int years = 1;               // of bars per set
  int months = 0;              // of bars per set instead, when years is 0 (both 0: no bars)
  int lastYear = 2025;
  double shortsShare = 0.25;   // sets whose last quarter carries short positions
  double splitShare = 0.2;     // sets with a split
  double flushedShare = 0.5;   // sets written to their caches and paged out
  bool otherSets = true;       // index, event, time and shade sets
  bool indexOverSpan = false;  // the index covers the sets' span (else the first quarter of lastYear)
  // Each year in a section of its own and the last year's months too, as a store's saves keep a
  // set's levels (else a set's levels are all in its own section, which its first save changes).
  bool sectionedLevels = false;
  // Names in place of the generic ones (empty: generic): countries and markets in creation order,
  // and each set's code (node name and "ExchangeCode") and description ("DSetName").
  std::vector<std::wstring> countryNames, marketNames;
  std::function<std::pair<std::wstring, std::wstring>(int)> setNames;
};

struct GeneratedStore {
  std::vector<std::uint64_t> sets;     // OHLCv data sets, in creation order
  std::vector<std::uint64_t> flushed;  // those written to their caches and paged out
  std::vector<std::uint64_t> others;   // index, event, time and shade sets
  std::uint64_t bars = 0;              // day records written
};

// Fills the store attached to core (a fresh one) and saves nothing: flushed sets are written
// through the page-out with drop, the root file is the caller's to save.
GeneratedStore GenerateQVStore(QVStoreCore& core, const GeneratorOptions& options);

}  // namespace qvs

// The benchmarks' wide store: 4 countries of 5 markets, 100,000 OHLCv sets without bars (5,000 a
// market), no other sets, every set left clean so that a save writes no cache.
#pragma once
#include "app/datastore/generator.h"

inline void GenerateWideStore(QVStoreCore& core) {
  qvs::GeneratorOptions o;
  o.countries = 4;
  o.marketsPerCountry = 5;
  o.folderDepth = 0;
  o.sets = 100000;
  o.years = 0;
  o.flushedShare = 0;
  o.otherSets = false;
  const qvs::GeneratedStore made = qvs::GenerateQVStore(core, o);
  for (std::uint64_t pos : made.sets) core.Store()->PageState(core.Store()->Zypos2Object(pos), 0, kZypPageModified);
}

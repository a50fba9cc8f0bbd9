// A generated data store for the selection dialog's window test and benchmark: countries,
// markets, folders and data sets, named by their indexes.
#pragma once
#include <memory>
#include <string>

#include "halvex/store.h"

struct GeneratedStore {
  std::unique_ptr<ZypmsgMgr> store;
  std::uint64_t nodes = 0;
  // fan-out per level below the root: countries, markets, folders, data sets
  GeneratedStore(const wchar_t* root, int countries, int markets, int folders, int sets)
      : store(new ZypmsgMgr(root)) {
    store->r_Attr().DeclareItem(L"$QVStore", QevmsgData(std::int32_t{0}));
    for (int c = 0; c < countries; ++c) {
      QevmsgField country(store->r_Desc().PushBack((L"Country" + std::to_wstring(c)).c_str()));
      for (int m = 0; m < markets; ++m) {
        QevmsgField market(country.r_Desc().PushBack((L"Market" + std::to_wstring(m)).c_str()));
        for (int f = 0; f < folders; ++f) {
          QevmsgField folder(market.r_Desc().PushBack((L"Folder" + std::to_wstring(f)).c_str()));
          for (int s = 0; s < sets; ++s) folder.r_Desc().PushBack((L"Set" + std::to_wstring(s)).c_str());
          nodes += sets + 1;
        }
        ++nodes;
      }
      ++nodes;
    }
  }
};

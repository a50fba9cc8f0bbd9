// What the two bulk imports share: the settings block found from the start folder, and the data
// sets under it that the imported file names.
#pragma once
#include <cstdint>

#include "halvex/tree.h"

// The start folder's market (void outside any market: such a folder keeps no settings) and the
// dialog's settings block declared on it, its older attributes moved into descendants.
void BulkImport_FindSettings(const QevmsgField& start, const wchar_t* dlgClass, QevmsgField& market,
                             QevmsgField& block);

// What OK keeps: the Overwrite box in the settings block.
void BulkImport_WriteOverwrite(QevmsgField& block, bool overwrite);

// Every OHLCv data set below `folder`, through its sub-folders in tree order, whose name `rows`
// holds: visit(dset, row). The visit may seat `dset` again (paging in gives new handles).
template <typename Rows, typename Visit>
void BulkImport_ForEachNamed(QevmsgField& folder, const Rows& rows, Visit& visit) {
  QevmsgDesc& desc = folder.r_Desc();
  for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
    QevmsgField child = desc.GetAt(i);
    if (!child.IsItem()) continue;
    if (child.r_Attr().Exists(L"OHLCv") || child.r_Attr().Exists(L"$OHLCvs")) {
      auto it = rows.find(child.c_name());
      if (it != rows.end()) visit(child, it->second);
    }
    if (child.r_Attr().Exists(L"$Folder")) BulkImport_ForEachNamed(child, rows, visit);
  }
}

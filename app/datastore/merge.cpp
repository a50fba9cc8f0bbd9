/*
 * Merges a source node's content into a destination, leaving the source as it is: period nodes
 * through the data store's merge functions, entries of other sets by name.
 */
#include "app/datastore/merge.h"

#include "datastore/TavrinDStore.h"

namespace qvs {

void MergeDataSet(QevmsgField& dst, const QevmsgField& src, bool index) {
  if (index)
    QVStore_MergeIndexDSetItems(dst, src, L'Y', 1);
  else
    QVStore_MergeOHLCvsItems(dst, src, L'Y', 1);
}

void MergeSetEntries(QevmsgField& dst, const QevmsgField& src) {
  const QevmsgDesc& from = src.r_Desc();
  QevmsgDesc& to = dst.r_Desc();
  for (std::uint32_t i = 0, n = from.GetCount(); i < n; ++i) {
    QevmsgField entry = from.GetAt(i);
    // A negative index means that dst has no such entry yet.
    int at = to.Find(entry.c_name());
    if (at >= 0) {
      QevmsgField mine = to.GetAt(static_cast<std::uint32_t>(at));
      mine = entry;  // content copy: the entry keeps its place
    } else {
      to.PushBack(entry);
    }
  }
}

}  // namespace qvs

// Content merges of paging: the node's own content nodes go into the cache's content.
#pragma once
#include "halvex/tree.h"

namespace qvs {

// Period nodes of a data set, merged field by field with src's present values winning.
void MergeDataSet(QevmsgField& dst, const QevmsgField& src, bool index);
// Entries of an event, time or shade set: src's entries replace dst's of the same name, others
// are added.
void MergeSetEntries(QevmsgField& dst, const QevmsgField& src);

}  // namespace qvs

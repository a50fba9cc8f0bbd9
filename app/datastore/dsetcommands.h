// The data-set list tab's command ids: declared here once, read by the command registry's rows of
// the tab (dsetrows.cpp) and by its handlers.
#pragma once
#include "platform/types.h"

// Read again (F5), the set's configuration, a price file imported into the set.
constexpr UINT ID_REFRESH_DSET = 40423, ID_DSET_CONFIGURE = 33301, ID_DSET_IMPORT = 32806;

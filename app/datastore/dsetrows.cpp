#include "app/datastore/dsetrows.h"

#include <wx/defs.h>

#include "app/datastore/dsetcommands.h"

namespace dsetrows {

std::vector<cmdreg::Row> Rows() {
  using namespace cmdreg;
  using R = RowBuilder;
  std::vector<Row> t;
  auto add = [&](R r) { t.push_back(r.Take()); };
  add(R(ID_REFRESH_DSET, Scope::DataSetList, L"Refresh", L"Read the data sets again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  // the data set a data-set list shows: its dialog and a price file read into it
  add(R(ID_DSET_CONFIGURE, Scope::DataSetList, L"Configure...", L"Change the data set's settings\nConfigure Data Set")
          .Popup(L"&Configure..."));
  add(R(ID_DSET_IMPORT, Scope::DataSetList, L"Import...", L"Read a price file into the data set\nImport").Popup(L"&Import..."));
  return t;
}

void AddDSetRows() { cmdreg::AddRows(&Rows); }

}  // namespace dsetrows

// The data-set target: the periods of one OHLCv data set of a store.
#include "datastore/TavrinDStore.h"
#include "halvex/event.h"

CDStoreOHLCv::CDStoreOHLCv(const wchar_t* tag) : m_tag(tag ? tag : L"") {
  m_periods.reserve(10);
  SetTargetName(m_tag.c_str());
}

CDStoreOHLCv::~CDStoreOHLCv() = default;

// Returns 0 with the periods filled, or 1 with an event set as the last error. A null store and an
// unknown path take the same failing route.
int CDStoreOHLCv::AttachOHLCv(ZypmsgMgr* store, const wchar_t* path) {
  // The extraction appends, so the old periods must go first; after a failed attach the list stays
  // empty.
  m_periods.clear();
  const wchar_t* p = path ? path : L"";
  QevmsgObject set = store ? store->RootPath2Object(p) : QevmsgObject();
  if (set) {
    DStoreExtract_OHLCvsItems(QevmsgField(set), m_periods);
    return 0;
  }
  const std::wstring root = store ? store->GetRootname() : std::wstring();
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CDStoreOHLCv::AttachOHLCv")
      ->SetFParam(L"lpszDatasetPath", QevmsgData(p))
      ->Message(L"%s", p)
      ->Message(L"Dataset [%s] does not exist in Datastore[%s]", p, root.c_str())
      ->SetLast();
  return 1;
}

/*
 * Binds one scanner item of a workspace to its script and walks a data-store folder, turning one
 * stock data set at a time into a bar set for the scan. SetWorkspace comes first, since opening an
 * item looks up its script among that workspace's attachments. InitDatasetScan then finds the
 * store and seats the walker, GetNextScanDataset moves on and builds the bars, and
 * ResetDatasetScan clears the way for another folder. The walker, the store, the current node and
 * the held bar set belong together and are dropped together by the reset.
 */
#include "app/scripting/scandoc.h"

#include <cwchar>
#include <vector>

#include "app/datastore/qvstore.h"
#include "app/shell/wsdocument.h"
#include "app/shell/viewrequests.h"
#include "charts/model/ohlcvsdset.h"
#include "datastore/TavrinDStore.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

// A void field and one holding something other than text both give an empty string, so callers can
// test empty() alone.
std::wstring TextOf(const QevmsgField& f) {
  if (!f.IsField()) return {};
  const QevmsgData& d = f.c_data();
  return d.IsText() ? std::wstring(d.c_wstr(), d.c_wlen()) : std::wstring();
}

// With overwrite 0 a value already stored stays and is what the returned field holds; with 1 the
// new value replaces it.
QevmsgField WideAttr(QevmsgField& item, const wchar_t* name, const std::wstring& value, int overwrite) {
  return item.r_Attr().DeclareItem(name, QevmsgData(value.c_str(), hvx::kWText2), overwrite);
}

// r_Attr() needs a non-const field; the cast is used for a lookup only.
bool HasAttr(const QevmsgField& f, const wchar_t* name) {
  return const_cast<QevmsgField&>(f).r_Attr().Exists(name);
}

// The script item of a mapped path; void when the map is not open or has no such item.
QevmsgField MappedScript(const WorkspaceDocument& workspace, const std::wstring& path) {
  // The first part of the path picks the map, the whole path then picks the item inside it.
  const std::wstring root = ScanPathRootName(path);
  ZypmsgMgr* map = nullptr;
  try {
    map = workspace.SelectAttachment(L"$WSAdvisors", root.c_str());
  } catch (Zypevent* e) {
    // The event is cancelled here and a void field returned, so that the callers can raise their
    // own message with the path in it.
    e->Cancel(false);
    return QevmsgField();
  }
  if (!map) return QevmsgField();
  return MapPathItem(*map, path);
}

}  // namespace

namespace {

// The item below node named by parts[at..]: a name may hold dots of its own, so it may take
// several parts ("AboveAverage50" and "pys" name "AboveAverage50.pys").
QevmsgField ItemBelow(QevmsgField& node, const std::vector<std::wstring>& parts, std::size_t at) {
  // All parts are used up, so the node reached is the one the path names.
  if (at == parts.size()) return node;
  QevmsgDesc& children = node.r_Desc();
  std::wstring name;
  // Tries the shortest name first and lengthens it by one part each round. With a folder "a"
  // beside a script "a.pys", the parts "a" and "pys" first match the folder; nothing named "pys"
  // lies below it, so the search goes on with "a.pys" and finds the script.
  for (std::size_t end = at; end < parts.size(); ++end) {
    if (end > at) name += L'.';
    name += parts[end];
    for (std::uint32_t i = 0; i < children.GetCount(); ++i) {
      QevmsgField child = children.GetAt(i);
      if (!plat::iequals(child.c_name(), name)) continue;
      QevmsgField found = ItemBelow(child, parts, end + 1);
      if (found.IsField()) return found;
    }
  }
  return QevmsgField();
}

}  // namespace

// The first part must be the map root's own name, ignoring case; a path of that part alone gives
// the root itself.
QevmsgField MapPathItem(ZypmsgMgr& map, const std::wstring& path) {
  const std::vector<std::wstring> parts = plat::tokenize(path, L".");
  QevmsgField root(map);
  if (parts.empty() || !plat::iequals(root.c_name(), parts[0])) return QevmsgField();
  return ItemBelow(root, parts, 1);
}

// Empty parts are skipped, so a leading dot does no harm; a path without a name gives an empty
// string.
std::wstring ScanPathRootName(const std::wstring& path) {
  for (const std::wstring& part : plat::tokenize(path, L"."))
    if (!part.empty()) return part;
  return {};
}

// Guarded because an exception leaving a destructor ends the program.
CWSAdvisorScanDoc::~CWSAdvisorScanDoc() {
  Zypevent_Guard(L"CWSAdvisorScanDoc::ResetDatasetScan", [&] { ResetDatasetScan(); });
}

// The pointer serves the attachments and the id serves the store. The WorkspaceDocument must
// outlive the use of Attachments(), which does not check by id.
void CWSAdvisorScanDoc::SetWorkspace(WorkspaceDocument& workspace) {
  m_document = &workspace;
  m_workspace = storeid::Of(workspace.store);
}

const WorkspaceDocument& CWSAdvisorScanDoc::Attachments() const {
  return m_document ? *m_document : WorkspaceDocument::None();
}

ZypmsgMgr* CWSAdvisorScanDoc::Workspace() const { return storeid::Find(m_workspace); }

bool CWSAdvisorScanDoc::OnOpenDocument(const wchar_t* path) {
  return Zypevent_Guard(L"CWSAdvisorScanDoc::OnOpenDocument", [&] {
    long long first = 0, pos = 0;
    wchar_t sep = 0;
    ZypmsgMgr* ws = Workspace();
    // All three conversions must succeed: "7:1024" gives first 7, the separator ':' and position
    // 1024. The store is tested before it is asked about the position.
    if (!path || std::swscanf(path, L"%lld%lc%lld", &first, &sep, &pos) != 3 || !ws ||
        !ws->IsField(static_cast<std::uint64_t>(pos)))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CWSAdvisorScanDoc::OnOpenDocument")
          ->Message(L"Scanner item does not exist")
          ->Throw();
    // the path's numbers mean nothing to the user: the item is named by its own name
    QevmsgField item(ws->Zypos2Object(static_cast<std::uint64_t>(pos)));
    // OpenItem reports its own failure and returns false; without this throw the outer guard would
    // take that for success.
    if (!OpenItem(item))
      throw Zypevent::MakeEvent(Zypevent::kError)->Module_(L"CWSAdvisorScanDoc::OnOpenDocument")->Message(L"%s", item.c_name());
  });
}

bool CWSAdvisorScanDoc::OpenItem(const QevmsgField& item) {
  return Zypevent_Guard(L"CWSAdvisorScanDoc::OnOpenDocument", [&] {
    m_item.Seat(item);
    m_modified = false;
    // Overwrite 0 adds an empty attribute to an item that has none and otherwise reads what is
    // stored.
    m_scriptPath = TextOf(WideAttr(m_item, L"EAdvisorScan", L"", 0));
    // a script dropped from the file system has no mapped path, only its file
    if (m_scriptPath.empty()) {
      m_scriptFile = TextOf(m_item.r_Attr().SelectItem(L"EAdvisorFile"));
      return;
    }
    QevmsgField script = MappedScript(Attachments(), m_scriptPath);
    if (!script.IsField())
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CWSAdvisorScanDoc::OnOpenDocument")
          ->Message(L"%s", m_scriptPath.c_str())
          ->Message(L"Mapped scanner script does not exist")
          ->Advice(L"Re-map associated folder")
          ->Throw();
    // The value of a map item is the script's file on disk.
    m_scriptFile = TextOf(script);
  });
}

std::wstring CWSAdvisorScanDoc::Title() const {
  std::wstring t = m_item.IsField() ? std::wstring(m_item.c_name()) : std::wstring();
  if (m_modified) t += L"*";
  return t;
}

// The entry is named by the item's position, so writing the same item twice updates one entry
// instead of adding a second. Until a view has set m_strTabKind, the scanner view's kind is used.
void CWSAdvisorScanDoc::WriteRestart(QevmsgField& root, bool active) const {
  if (!m_item.IsField()) return;
  QevmsgField restarts = root.r_Attr().DeclareItem(L"Restarts");
  const std::uint64_t pos = m_item.GetZypos();
  const std::wstring name = std::to_wstring(static_cast<long long>(pos));
  QevmsgField r = restarts.r_Desc().DeclareItem(name.c_str(), QevmsgData(pos), 1);
  if (r.IsVoid()) Zypevent::ThrowZypevent();
  r.r_Attr().DeclareItem(m_strTabKind.empty() ? L"$CWSAdvisorScanView" : m_strTabKind.c_str(),
                         QevmsgData(std::int32_t(0)), 0);
  if (active) r.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(pos), 0);
}

// The member is null before Release runs, so the reference is given back once, however often this
// is called.
void CWSAdvisorScanDoc::ReleaseDSet() {
  if (m_dset) std::exchange(m_dset, nullptr)->Release();
}

// The item is looked up before any script member changes: a path that is not mapped raises and
// leaves the old script in place, though the held bar set is already released.
void CWSAdvisorScanDoc::AttachNewScanScript(const std::wstring& scriptPath) {
  ReleaseDSet();
  QevmsgField script = MappedScript(Attachments(), scriptPath);
  if (!script.IsField())
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"CWSAdvisorScanDoc::AttachNewScanScript")
        ->SetFParam(L"lpszScanScriptPath", QevmsgData(scriptPath.c_str(), hvx::kWText2))
        ->Message(L"%s", scriptPath.c_str())
        ->Message(L"Scanner path [%s] does not exist in Python Scripts Map", ScanPathRootName(scriptPath).c_str())
        ->Throw();
  m_scriptFile = TextOf(script);
  m_scriptPath = scriptPath;
  if (m_item.IsField()) {
    WideAttr(m_item, L"EAdvisorScan", m_scriptPath, 1);
    WideAttr(m_item, L"EAdvisorFile", m_scriptFile, 1);
    m_modified = true;
  }
}

void CWSAdvisorScanDoc::AttachExternalScanScript(const std::wstring& file) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as no file instead of raising a
  // filesystem exception past the event below.
  if (file.empty() || !std::filesystem::is_regular_file(std::filesystem::path(file), ec))
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"CWSAdvisorScanDoc::AttachExternalScanScript")
        ->SetFParam(L"lpszScanScriptPath", QevmsgData(file.c_str(), hvx::kWText2))
        ->Message(L"%s", file.c_str())
        ->Message(L"Scan script file does not exist")
        ->Throw();
  m_scriptFile = file;
  m_scriptPath.clear();
  if (m_item.IsField()) {
    // The mapped path must be emptied as well: OpenItem reads EAdvisorFile only when EAdvisorScan
    // is empty, so an old path would win over the dropped file.
    WideAttr(m_item, L"EAdvisorScan", L"", 1);
    WideAttr(m_item, L"EAdvisorFile", m_scriptFile, 1);
    m_modified = true;
  }
}

int CWSAdvisorScanDoc::InitDatasetScan(const std::wstring& folderPath) {
  // While a store is set, the folder given is not looked at. Changing the folder therefore takes
  // ResetDatasetScan first.
  if (m_store) return 0;
  int rc = -1;
  if (!Zypevent_Guard(L"CWSAdvisorScanDoc::InitDatasetScan", [&] {
        const std::wstring root = ScanPathRootName(folderPath);
        m_store = Attachments().FindDStore(root.c_str());
        if (!m_store) {
          Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"CWSAdvisorScanDoc::InitDatasetScan")
              ->SetFParam(L"lpszDatasetPath", QevmsgData(folderPath.c_str(), hvx::kWText2))
              ->Message(L"Requested Datastore service[%s] not loaded", root.c_str())
              ->Advice(L"Refer Ribbon Bar >> Attachments Tab >> Datastore Group for connecting datastore services")
              ->Cancel(true);
          return;
        }
        QevmsgField folder(m_store->RootPath2Object(folderPath.c_str()));
        if (!folder.IsField()) {
          Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"CWSAdvisorScanDoc::InitDatasetScan")
              ->Message(L"%s", folderPath.c_str())
              ->Message(L"Requested scan dataset does not exist in Datastore[%s]", folderPath.c_str())
              ->SetLast();
          return;
        }
        m_walker = std::make_unique<ZypmsgRecurs>(folder, false);
        // Counting restarts, so the first data set found is number 1.
        m_count = 0;
        m_datasetPath.clear();
        rc = 0;
      }))
    m_store = nullptr;
  return rc;
}

int CWSAdvisorScanDoc::GetNextScanDataset(QevmsgField& node) {
  ReleaseDSet();
  m_datasetPath.clear();
  if (!m_walker || !m_store) return -1;
  int rc = -1;
  Zypevent_Guard(L"CWSAdvisorScanDoc::GetNextScanDataset", [&] {
    // find the next data set: folders are descended into, data sets stop the walk, anything
    // else (and a data set's own periods) is passed over
    bool descend = true;
    for (;;) {
      if (!m_walker->Next(descend)) {
        m_walker.reset();
        m_storePath.clear();
        return;
      }
      QevmsgField& f = *m_walker;
      if (HasAttr(f, L"OHLCv") || HasAttr(f, L"$OHLCvs")) break;
      descend = HasAttr(f, L"$Folder");
    }
    // The position is kept because it still finds the node after a page-in, when the handles may
    // not.
    const std::uint64_t pos = m_walker->GetZypos();
    node.Seat(*m_walker);
    m_current.Seat(*m_walker);
    m_storePath = Qevmsg_GetPath(node);
    // a paged-out set is read from its cache alone: the bars are all the scan wants, and paging
    // it in would copy them into the store only to free them again after the step
    QVStoreCore* core = QVStoreCore::OfStore(m_store);
    if (std::unique_ptr<ZypmsgMgr> cache = core ? core->ReadPagedOutDataset(pos) : nullptr) {
      // The cache lives until the end of this if statement, long enough for BuildDSet to read it.
      BuildDSet(QevmsgField(*cache));
    } else {
      // Remembered so that a set loaded before the step stays loaded; only one paged in here is
      // dropped again.
      const bool wasIn = (m_store->PageState(node, 0, 0) & kZypPageLoaded) != 0;
      PageDatasetIn(pos);
      // the page-in may have replaced the node's descendants: the handles are seated again
      QevmsgField set(m_store->Zypos2Object(pos));
      node.Seat(set);
      m_current.Seat(set);
      GetScanOHLCvsDSet();
      if (!wasIn) PageDatasetOut(pos, true);
    }
    // Reached only when nothing above raised; otherwise rc is still -1 and the walk ends below.
    ++m_count;
    rc = m_count;
  });
  // a set that could not be paged ends the walk
  if (rc < 0) m_walker.reset();
  return rc;
}

// The document owns the set returned and releases it at the next step, so a caller that keeps it
// longer takes its own reference, as the scan view does.
GraphOHLCvsDSet* CWSAdvisorScanDoc::GetScanOHLCvsDSet() {
  if (m_dset) return m_dset;
  if (!m_current.IsField()) return nullptr;
  return BuildDSet(m_current);
}

// Name and path come from m_current, not from content, which may be the root of a cache.
GraphOHLCvsDSet* CWSAdvisorScanDoc::BuildDSet(const QevmsgField& content) {
  ReleaseDSet();
  m_datasetPath = Qevmsg_GetPath(m_current);
  m_periods.clear();
  DStoreExtract_OHLCvsItems(content, m_periods);
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  if (!set) return nullptr;
  set->SetOHLCvsDSetname(m_current.c_name());
  set->GetOHLCvsDataset()->Reserve(m_periods.size());
  for (const OHLCvsPeriod& p : m_periods) {
    set->AppendOHLCvsDSet(p.date, static_cast<wchar_t>(p.unit), p.open, p.high, p.low, p.close, p.volume, p.shorts,
                          p.shortsShare);
    // A split goes in right after the bar of its own period, with the same date and unit.
    if (p.splitKind)
      set->AppendOHLCvsSplits(p.date, static_cast<wchar_t>(p.unit), p.splitKind, p.sharesBefore, p.sharesAfter,
                              p.demerge);
  }
  m_dset = set;
  return m_dset;
}

// Clearing m_store is what lets InitDatasetScan set up a new walk.
void CWSAdvisorScanDoc::ResetDatasetScan() {
  m_walker.reset();
  m_store = nullptr;
  m_count = 0;
  m_datasetPath.clear();
  m_storePath.clear();
  m_current = QevmsgField();
  ReleaseDSet();
}

std::optional<std::filesystem::path> CWSAdvisorScanDoc::GetItemDatasetPath(const QevmsgObject& node) const {
  QVStoreCore* core = QVStoreCore::OfStore(m_store);
  if (!core) return std::nullopt;
  return core->GetItemDiskPath(node);
}

// Without a store, paging in or out answers 1 and DatasetPagingState answers 0, which has no
// loaded bit.
int CWSAdvisorScanDoc::PageDatasetIn(std::uint64_t pos) { return m_store ? m_store->PageIn(pos) : 1; }

int CWSAdvisorScanDoc::PageDatasetOut(std::uint64_t pos, bool drop) {
  return m_store ? m_store->PageOut(pos, drop) : 1;
}

std::uint32_t CWSAdvisorScanDoc::DatasetPagingState(const QevmsgObject& node, std::uint32_t set,
                                                    std::uint32_t clear) {
  return m_store ? m_store->PageState(node, set, clear) : 0;
}

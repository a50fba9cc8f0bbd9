#include "app/datastore/qvstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <system_error>

#include "app/datastore/merge.h"
#include "app/datastore/raise.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/treefiles.h"
#include "platform/text.h"

using qvs::Error;
using qvs::Has;

namespace {

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// The workspace's list of attached data stores (entries "QVS").
constexpr const wchar_t* kList = L"QVStore";


bool SamePath(const wchar_t* a, const fs::path& b) { return a && plat::iequals(a, W(b)); }

}  // namespace

namespace {
std::vector<QVStoreCore*>& LiveCores() {
  static std::vector<QVStoreCore*> cores;
  return cores;
}
}  // namespace

QVStoreCore::QVStoreCore(Asker& asker, WorkspaceDocument& workspace) : m_asker(asker), m_workspace(workspace) {
  LiveCores().push_back(this);
}

QVStoreCore* QVStoreCore::OfStore(const ZypmsgMgr* store) {
  if (!store) return nullptr;
  for (QVStoreCore* c : LiveCores())
    if (c->m_store == store) return c;
  return nullptr;
}

QVStoreCore::~QVStoreCore() {
  JoinRemovals();
  std::erase(LiveCores(), this);
  if (m_store) Zypevent_Guard(L"QVStoreView::~QVStoreView", [&] { SaveAttachmentMgr(); });
  if (m_store) m_store->ClearPaging();  // the callbacks point at this pane
}

// --- attaching -------------------------------------------------------------------------------

void QVStoreCore::RegisterPaging() {
  m_store->RegisterPaging([this](std::uint64_t pos) { return PageDatasetIn(pos); },
                          [this](std::uint64_t pos, bool drop) { return PageDatasetOut(pos, drop); });
}

void QVStoreCore::MarkCacheNodes() {
  // every data set and set keeps its content in its cache file (the store's file holds structure
  // and attributes only)
  std::vector<QevmsgField> work{QevmsgField(*m_store)};
  while (!work.empty()) {
    QevmsgField n = work.back();
    work.pop_back();
    if (n.HasParent() && qvs::IsCacheNode(n)) {
      if (!(m_store->PageState(n, 0, 0) & kZypPageCacheFile)) m_store->PageState(n, kZypPageCacheFile, 0);
      continue;
    }
    QevmsgDesc& d = n.r_Desc();
    for (std::uint32_t i = 0, c = d.GetCount(); i < c; ++i) work.push_back(d.GetAt(i));
  }
}

namespace {
// Store locks held by this process, by store directory: a store stays open in the list of open
// stores after its pane goes, and attaching it again in this process needs no second lock.
// A lock file is there only while its holder holds it: the holder removes it before it lets go,
// and a taker checks that the file it locked is still the one at the path (else the holder it
// waited on removed it, and it tries again on the new one).
struct HeldLock {
  int fd;
  fs::path file;
};
std::mutex g_locksMutex;
std::map<std::string, HeldLock> g_locks;

bool StillAtPath(int fd, const fs::path& file) {
  struct stat held {}, now {};
  return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}
}  // namespace

void QVStoreCore::LockStore(const fs::path& dir, bool readIfHeld, const wchar_t* module) {
  std::error_code ec;
  const std::string key = fs::weakly_canonical(dir, ec).string();
  std::lock_guard<std::mutex> guard(g_locksMutex);
  if (g_locks.count(key)) {
    m_lockKey = key;
    m_lockFresh = false;
    return;
  }
  // another process saves the store: this one reads it as it is and writes nothing (its saves
  // replace whole files, so what is read is never torn)
  auto readOnlyHeld = [&](long holder) {
    m_readOnly = holder > 0 ? L"it is open in another process (process " + std::to_wstring(holder) + L")"
                            : std::wstring(L"it is open in another process");
    m_lockKey.clear();
    m_lockFresh = false;
    m_held = true;
  };
  const fs::path lock = dir / (plat::to_utf8(qvs::kRootFileName) + ".lock");
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // a folder this user may not write: the store opens read-only, unless a process that may
    // write holds it (its saves would change the files under this one)
    const int err = errno;
    const int peek = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (peek >= 0) {
      if (::flock(peek, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[32] = {};
        const ssize_t n = ::pread(peek, text, sizeof text - 1, 0);
        ::close(peek);
        const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        if (readIfHeld) return readOnlyHeld(holder);
        Zypevent* e = Error(module)->Message(L"%s", W(dir).c_str());
        if (holder > 0)
          e->Message(L"The Vantelo Data Store is open in another process (process %ld)", holder);
        else
          e->Message(L"The Vantelo Data Store is open in another process");
        e->Advice(L"Close it there first")->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
      }
      ::close(peek);
    }
    m_readOnly = L"its folder may not be written (" + plat::from_utf8(std::strerror(err)) + L")";
    m_lockKey.clear();
    m_lockFresh = false;
    return;
  }
  if (fd < 0) {
    const int err = errno;
    Zypevent* e = Error(module)->Message(L"Cannot open the lock file of the store")->Message(L"%s", W(lock).c_str());
    qvs::WithErrno(e, err)->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  }
  // the holder that removed the file between our open and our lock: the file now there is taken
  for (int turn = 0; turn < 8 && fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !StillAtPath(fd, lock); ++turn) {
    ::close(fd);
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    const int err = errno;
    Zypevent* e = Error(module)->Message(L"Cannot open the lock file of the store")->Message(L"%s", W(lock).c_str());
    qvs::WithErrno(e, err)->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (err == EWOULDBLOCK && readIfHeld) return readOnlyHeld(holder);
    Zypevent* e = Error(module)->Message(L"%s", W(dir).c_str());
    if (err == EWOULDBLOCK && holder > 0)
      e->Message(L"The Vantelo Data Store is open in another process (process %ld)", holder);
    else if (err == EWOULDBLOCK)
      e->Message(L"The Vantelo Data Store is open in another process");
    else
      qvs::WithErrno(e->Message(L"Cannot lock the Vantelo Data Store"), err);
    e->Advice(L"Close it there first: two processes saving one store lose each other's changes")
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))
        ->Throw();
  }
  // the holder's process, for the message another opener gets
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    // the lock holds without the note
  }
  g_locks[key] = HeldLock{fd, lock};
  m_lockKey = key;
  m_lockFresh = true;
}

namespace {
// Temporary files of the store's own saves killed half way: "." + file name + "." + 16 hex digits +
// ".tmp", where the file is the root file or a data set's or set's cache file. Another program's
// temporary file (or another file of ours kept in the folder) is not the store's to remove.
bool IsSaveTemp(const std::string& name) {
  if (name.size() < 1 + 1 + 1 + 16 + 4 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  const std::size_t dot = name.size() - 4 - 16 - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 17; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  const std::wstring of = plat::from_utf8(name.substr(1, dot - 1));
  if (of == qvs::kRootFileName) return true;
  for (const wchar_t* ext : {qvs::kOHLCvsExt, qvs::kIndexDSetExt, qvs::kEventsExt, qvs::kTimesExt, qvs::kShadesExt}) {
    const std::size_t n = std::wcslen(ext);
    if (of.size() > n && of.compare(of.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// Directories of removals moved aside: ".removing-" + 16 hex digits, in the store's own folder.
constexpr char kAside[] = ".removing-";
bool IsRemovalAside(const std::string& name) {
  const std::size_t n = sizeof(kAside) - 1;
  if (name.size() != n + 16 || name.compare(0, n, kAside) != 0) return false;
  for (std::size_t i = n; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// With the store locked no other process saves in it, and this one has not begun to: every such
// file left in the store is a dead writer's, and would otherwise stay until its set is opened.
// So is a removal's directory moved aside whose deletion a crash cut short. Only for a folder
// proven to be a store (ProveStore) and locked: never any other folder.
void SweepStoreTemps(const fs::path& dir) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) {
      if (it->is_directory(ec)) it.disable_recursion_pending();  // never sweep outside the store
      continue;
    }
    if (it.depth() == 0 && it->is_directory(ec) && IsRemovalAside(it->path().filename().string())) {
      it.disable_recursion_pending();
      std::error_code gone;
      fs::remove_all(it->path(), gone);
      continue;
    }
    if (it->is_regular_file(ec) && IsSaveTemp(it->path().filename().string())) {
      std::error_code gone;
      fs::remove(it->path(), gone);
    }
  }
}
}  // namespace

void QVStoreCore::Detach(bool close) {
  JoinRemovals();
  if (m_store) {
    m_store->ClearPaging();
    if (close && !m_workspace.attachments.Close(m_store)) delete m_store;
  }
  if (!m_lockKey.empty() && (close || (!m_store && m_lockFresh))) {
    // the store is closed: its lock goes with it
    std::lock_guard<std::mutex> guard(g_locksMutex);
    auto it = g_locks.find(m_lockKey);
    if (it != g_locks.end()) {
      std::error_code ec;
      fs::remove(it->second.file, ec);  // while still held: no taker locks a file about to go
      ::close(it->second.fd);
      g_locks.erase(it);
    }
  }
  m_lockKey.clear();
  m_readOnly.clear();
  m_damaged = false;
  m_held = false;
  m_store = nullptr;
  m_dir.clear();
  m_rootFile.clear();
  m_caption.clear();
}

bool QVStoreCore::RemoveDirAside(const fs::path& dir) {
  if (m_dir.empty()) return false;
  std::uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != sizeof r) return false;
  char name[sizeof(kAside) + 16];
  std::snprintf(name, sizeof name, "%s%016llx", kAside, static_cast<unsigned long long>(r));
  const fs::path aside = m_dir / name;
  std::error_code ec;
  fs::rename(dir, aside, ec);
  if (ec) return false;
  m_removals.emplace_back([aside] {
    std::error_code gone;
    fs::remove_all(aside, gone);  // what stays is swept at the next open
  });
  return true;
}

void QVStoreCore::JoinRemovals() {
  for (std::thread& t : m_removals) t.join();
  m_removals.clear();
}

void QVStoreCore::ProveStore(const fs::path& dir, bool check, const wchar_t* module) const {
  // opening a file sweeps its own killed saves' temporary files: only once it is there
  struct stat st {};
  const bool found = ::stat(m_rootFile.c_str(), &st) == 0;
  const int err = errno;
  if (!found || !S_ISREG(st.st_mode)) {
    Zypevent* e = Error(module)->Message(L"%s", W(m_rootFile).c_str());
    if (found)
      e->Message(L"No Vantelo Data Store here: its root file is not a regular file");
    else
      qvs::WithErrno(e->Message(L"No Vantelo Data Store here: its root file cannot be opened"), err);
    e->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  }
  std::unique_ptr<ZypmsgMgr> root(OpenTreeFile(m_rootFile, &m_asker));
  if (!root) qvs::Pending(module)->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  if (!root->r_Attr().Exists(L"$QVStore"))
    Error(module)
        ->Message(L"%s", W(m_rootFile).c_str())
        ->Message(check ? L"Invalid or corrupted Vantelo Data Store file" : L"Cannot isolate QVStore entry point in nominated file")
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))
        ->Throw();
}

bool QVStoreCore::OpenDamaged(ZypmsgMgr& s, const wchar_t* module) {
  std::vector<std::wstring> whys;
  std::wstring reasons;
  if (Zypevent* why = Zypevent::GetZypevent()) {
    for (std::uint32_t i = 0; i < why->GetMessageCount(); ++i) {
      whys.push_back(why->GetMessage(i));
      reasons += L"\n" + whys.back();
    }
    why->Cancel(false);
  }
  const std::vector<std::wstring> lost = s.DropUnreadable();
  std::wstring items;
  for (const std::wstring& p : lost) items += L"\n    " + p;
  const std::wstring text =
      L"Part of this data store file is damaged: the contents of these items cannot be read:" + items +
      L"\n\nOpen the store read-only with what could be read? Nothing of it can be changed or saved then; the "
      L"file stays as it is.\nNo does not open it.\n" +
      reasons;
  if (m_asker.Ask(W(m_rootFile), text, AskButtons::YesNo, AskIcon::Warning) != AskAnswer::Yes) {
    Zypevent* e = Error(module)->Message(L"%s", W(m_rootFile).c_str())->Message(L"A section of the store file is damaged");
    for (const std::wstring& why : whys) e->Message(L"%s", why.c_str());
    e->Advice(L"Restore the store file from a copy")->SetFParam(L"lpszFilename", QevmsgData(W(m_dir)))->SetLast();
    return false;
  }
  std::wstring named;
  for (const std::wstring& p : lost) named += (named.empty() ? L"" : L", ") + p;
  m_readOnly = L"part of its file is damaged (the contents of " + named + L" cannot be read)";
  m_damaged = true;
  s.SetModified(false);  // what was let go is not a change to save
  return true;
}

void QVStoreCore::Attach(const fs::path& dir, bool create, bool check, const wchar_t* module) {
  m_dir = dir;
  m_rootFile = dir / plat::to_utf8(qvs::kRootFileName);
  // a save writes through a link: one to a file outside would overwrite that file
  if (!qvs::IsInsideStore(dir, m_rootFile)) {
    const fs::path root = m_rootFile;
    m_dir.clear();
    m_rootFile.clear();
    Error(module)->Message(L"%s lies outside the store directory %s", W(root).c_str(), W(dir).c_str())
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))
        ->Throw();
  }
  try {
    // a folder that is not a store (the home folder chosen by mistake) gets nothing: no lock file,
    // no sweep; it is refused once its root file is found missing or of another kind
    if (!create) ProveStore(dir, check, module);
    LockStore(dir, !create, module);
  } catch (...) {
    m_dir.clear();
    m_rootFile.clear();
    throw;
  }
  if (!create && m_readOnly.empty()) SweepStoreTemps(dir);
  ZypmsgMgr* s = create ? ZypmsgMgr::Factory(m_rootFile, 2, 2048, 0) : OpenTreeFile(m_rootFile, &m_asker);
  // a damaged section (a market's settings, a folder) would open without a word and then fail
  // every save: it is found now, and what can be read is offered read-only
  if (s && !create && !s->LoadAll() && !OpenDamaged(*s, module)) {
    delete s;
    s = nullptr;
  }
  if (!s) {
    Detach(false);
    qvs::Pending(module)->Throw();
  }
  m_store = s;
  RegisterPaging();
  try {
    if (create) {
      s->c_name(plat::from_utf8(dir.stem().string()).c_str(), 0);
      s->r_Attr().DeclareItem(L"$QVStore");
    } else if (check && !s->r_Attr().Exists(L"$QVStore")) {
      Error(module)
          ->Message(L"%s", W(m_rootFile).c_str())
          ->Message(L"Invalid or corrupted Vantelo Data Store file")
          ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))
          ->Throw();
    }
    s->r_Attr().DeclareItem(L"$WSEvent");
    s->r_Attr().DeclareItem(L"$WShades");
    m_workspace.InsertDStore(s);
  } catch (...) {
    Detach(true);
    throw;
  }
  MarkCacheNodes();
  if (!m_readOnly.empty())
    Zypevent::MakeEvent(Zypevent::kWarning)
        ->Module_(L"%s", module)
        ->Message(L"%s", W(dir).c_str())
        ->Message(L"The Vantelo Data Store opens read-only: %s", m_readOnly.c_str())
        ->Advice(L"%s", ReadOnlyAdvice(L"Changes cannot be saved").c_str())
        ->Cancel(true);
}

std::wstring QVStoreCore::ReadOnlyAdvice(const wchar_t* first) const {
  const std::wstring head = first;
  if (m_damaged) return head + L"; restore the store file from a copy to change the store";
  if (m_held) return head + L"; close the store in the other process, then open it here again to change it";
  return head + L"; copy the store to a folder you may write to keep changes";
}

void QVStoreCore::RaiseReadOnly(const wchar_t* module) const {
  throw Error(module)
      ->Message(L"%s", W(m_dir).c_str())
      ->Message(L"The Vantelo Data Store is open read-only: %s", m_readOnly.c_str())
      ->Advice(L"%s", ReadOnlyAdvice(L"Nothing was written").c_str())
      ->SetFParam(L"lpszFilename", QevmsgData(W(m_dir)))
      ->Isolate();
}

void QVStoreCore::NewQVStoreMgr(const fs::path& dir) {
  const wchar_t* module = L"QVStoreView::NewQVStoreMgr";
  if (m_store)
    Error(module)->Message(L"Previously opened QVStore exists")->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  if (FindCustomState(m_workspace, dir))
    Error(module)->Message(L"QVStore previously opened")->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  std::wstring why;
  if (!qvs::IsSafePathName(plat::from_utf8(dir.filename().string()), &why))
    Error(module)->Message(L"Failed to create QVStore containment directory")->Message(L"%s", W(dir).c_str())
        ->Advice(L"%s", why.c_str())->Throw();
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) {
    Zypevent* e = Error(module)->Message(L"Failed to create QVStore containment directory")->Message(L"%s", W(dir).c_str());
    qvs::WithErrno(e, ec ? ec.value() : EEXIST)->Throw();
  }
  Attach(dir, true, false, module);
  try {
    SaveAttachmentMgr();
    RefreshView();
  } catch (...) {
    Detach(true);
    throw;
  }
}

void QVStoreCore::OpenQVStoreMgr(const fs::path& dir) {
  const wchar_t* module = L"QVStoreView::OpenQVStoreMgr";
  if (m_store)
    Error(module)->Message(L"Previously opened Vantelo Data Store exists")
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  if (FindCustomState(m_workspace, dir))
    Error(module)->Message(L"Vantelo Data Store previously opened")
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  Attach(dir, false, true, module);
  m_store->r_Attr().DeclareItem(L"Filename", QevmsgData(W(m_rootFile)), 1);
  try {
    RefreshView();
  } catch (...) {
    Detach(true);
    throw;
  }
}

void QVStoreCore::RestoreQVStoreMgr(const fs::path& dir) {
  const wchar_t* module = L"QVStoreView::RestoreQVStoreMgr";
  if (m_store) Error(module)->Message(L"Previously opened Vantelo Data Store exists")->Throw();
  if (!FindCustomState(m_workspace, dir))
    Error(module)->Message(L"Vantelo Data Store does not exist")
        ->SetFParam(L"lpszFilename", QevmsgData(W(dir)))->Throw();
  Attach(dir, false, false, module);
  try {
    RefreshView();
  } catch (...) {
    Detach(true);  // the root check failed: a foreign file is closed without a save
    throw;
  }
}

void QVStoreCore::RefreshView() {
  m_caption.clear();
  if (!m_store) return;
  m_caption = L"Datastore Attachment - " + plat::from_utf8(m_dir.stem().string());
  if (!m_store->r_Attr().Exists(L"$QVStore") || m_store->GetZypos() == 0)
    Error(L"QVStoreView::RefreshView")
        ->Message(L"%s", m_store->GetFilename().c_str())
        ->Message(L"Cannot isolate QVStore entry point in nominated file")
        ->Throw();
  if (CTavrinApp::m_pZypconfig) AttachViewConfig(*CTavrinApp::m_pZypconfig);
}

void QVStoreCore::SaveAttachmentMgr() {
  if (!m_store) return;
  // nothing changed: the files keep their bytes and their times
  std::error_code ec;
  if (!m_store->IsModified() && ModifiedCacheNodes().empty() && fs::exists(m_rootFile, ec)) return;
  if (!m_readOnly.empty()) RaiseReadOnly(L"CWSExplorerView::SaveAttachmentMgr");
  MarkCacheNodes();  // sets made since the attach
  WriteModifiedCaches();
  // One set that cannot be written must not keep the rest of the store (its structure, settings
  // and every other set) from being saved: it is reported, stays modified in memory, and the
  // store's file keeps what its cache file holds.
  const std::vector<std::uint64_t> skipped = WriteLeftCaches();
  std::vector<QevmsgField> held;
  for (std::uint64_t pos : skipped)
    if (m_store->IsField(pos)) {
      held.emplace_back(m_store->Zypos2Object(pos));
      m_store->PageState(held.back(), 0, kZypPageModified);
    }
  int saved = 0;
  try {
    m_store->AllowOverwrite();  // the store's lock keeps every other writer out
    saved = m_store->Save();
  } catch (...) {
    for (QevmsgField& n : held) m_store->PageState(n, kZypPageModified, 0);
    throw;
  }
  for (QevmsgField& n : held) m_store->PageState(n, kZypPageModified, 0);
  if (held.size()) m_store->SetModified(true);
  if (!saved) qvs::Pending(L"CWSExplorerView::SaveAttachmentMgr")->Throw();
}

void QVStoreCore::CloseStore(bool save) {
  if (!m_store) return;
  if (save) Zypevent_Guard(L"CWSExplorerView::~CWSExplorerView", [&] { SaveAttachmentMgr(); });
  Detach(true);
}

void QVStoreCore::AttachViewConfig(const QevmsgField& config) {
  m_config.Release();
  if (config.IsField()) m_config.Seat(QevmsgField(config).r_Attr().DeclareItem(L"QVStoreView"));
}

// --- workspace list ------------------------------------------------------------------------

std::uint64_t QVStoreCore::FindCustomState(const WorkspaceDocument& workspace, const fs::path& dir) {
  std::uint64_t found = 0;
  Zypevent_Guard(L"QVStoreView::FindCustomState", [&] {
    QevmsgField list = workspace.AttachList(kList, false);
    if (!list.IsField()) return;
    QevmsgDesc& d = list.r_Desc();
    for (std::uint32_t i = 0, c = d.GetCount(); i < c && !found; ++i) {
      QevmsgField e = d.GetAt(i);
      if (SamePath(e.c_wstr(), dir)) found = e.GetZypos();
    }
  });
  return found;
}

void QVStoreCore::SaveCustomState() {
  Zypevent_Guard(L"QVStoreView::SaveCustomState", [&] {
    if (!m_workspace.store || !m_store) return;
    if (FindCustomState(m_workspace, m_dir)) return;
    m_workspace.AttachList(kList, true).r_Desc().PushBack(L"QVS", QevmsgData(W(m_dir)));
  });
}

void QVStoreCore::DropCustomState() {
  Zypevent_Guard(L"QVStoreView::DropCustomState", [&] {
    if (m_dir.empty()) return;
    for (bool declare : {false}) {
      QevmsgField list = m_workspace.AttachList(kList, declare);
      if (!list.IsField()) return;
      QevmsgDesc& d = list.r_Desc();
      for (std::uint32_t i = d.GetCount(); i-- > 0;) {
        QevmsgField e = d.GetAt(i);
        if (SamePath(e.c_wstr(), m_dir) || SamePath(e.c_wstr(), m_rootFile)) d.DeleteAt(i);
      }
    }
  });
}

// --- disk forms ----------------------------------------------------------------------------

std::optional<fs::path> QVStoreCore::GetItemDiskPath(const QevmsgObject& node) const {
  return qvs::DiskPathOf(m_dir, node);
}

void QVStoreCore::CheckInside(const fs::path& path, const wchar_t* module) const {
  if (!qvs::PlainBelowStore(m_dir, path) && !qvs::IsInsideStore(m_dir, path))
    Error(module)->Message(L"%s lies outside the store directory %s", W(path).c_str(), W(m_dir).c_str())->Throw();
}

bool QVStoreCore::OwnedByNode(const fs::path& p) const {
  if (!m_store) return false;
  const fs::path want = p.lexically_normal();
  std::vector<QevmsgField> work{QevmsgField(*m_store)};
  while (!work.empty()) {
    QevmsgField n = work.back();
    work.pop_back();
    if (n.HasParent()) {
      std::optional<fs::path> disk;
      try {
        disk = qvs::DiskPathOf(m_dir, n);
      } catch (Zypevent* e) {
        e->Cancel(false);  // a name that cannot name a file owns none
      }
      if (disk && disk->lexically_normal() == want) return true;
      if (qvs::IsCacheNode(n)) continue;  // its content lives in its cache, not in folders
    }
    QevmsgDesc& d = n.r_Desc();
    for (std::uint32_t i = 0, c = d.GetCount(); i < c; ++i) work.push_back(d.GetAt(i));
  }
  return false;
}

void QVStoreCore::CheckOwnFile(const fs::path& path, std::uint64_t self, const wchar_t* module) const {
  if (!m_store || qvs::PlainBelowStore(m_dir, path)) return;  // no link on the way
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(m_dir, ec);
  if (ec) return;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec || real == (base / path.lexically_relative(m_dir)).lexically_normal()) return;  // no link on the way
  std::vector<QevmsgField> work{QevmsgField(*m_store)};
  while (!work.empty()) {
    QevmsgField n = work.back();
    work.pop_back();
    if (n.HasParent() && n.GetZypos() != self) {
      std::optional<fs::path> disk;
      try {
        disk = qvs::DiskPathOf(m_dir, n);
      } catch (Zypevent* e) {
        e->Cancel(false);
      }
      if (disk && fs::weakly_canonical(*disk, ec) == real && !ec)
        Error(module)->Message(L"%s is a link to the file of %s", W(path).c_str(), n.c_name())
            ->Advice(L"Each data set needs a file of its own: remove the link")
            ->Throw();
    }
    if (n.HasParent() && qvs::IsCacheNode(n)) continue;
    QevmsgDesc& d = n.r_Desc();
    for (std::uint32_t i = 0, c = d.GetCount(); i < c; ++i) work.push_back(d.GetAt(i));
  }
}

fs::path QVStoreCore::CheckedOnDisk(const fs::path& where, std::uint64_t self, const wchar_t* module) const {
  // the common case, a set's file as it was written: inside, spelled as on disk and no link
  bool exists = false;
  if (qvs::PlainBelowStore(m_dir, where, &exists) && exists) return where;
  CheckInside(where, module);
  const fs::path path = OnDisk(where);
  CheckOwnFile(path, self, module);
  return path;
}

fs::path QVStoreCore::OnDisk(const fs::path& want) const {
  return qvs::MatchOnDisk(m_dir, want, [this](const fs::path& found) { return OwnedByNode(found); });
}

std::wstring QVStoreCore::CaseTwin(const QevmsgObject& parent, const std::wstring& diskName, std::uint64_t self) const {
  QevmsgField p(parent);
  if (!p.IsField()) return {};
  QevmsgDesc& d = p.r_Desc();
  for (std::uint32_t i = 0, c = d.GetCount(); i < c; ++i) {
    QevmsgField n = d.GetAt(i);
    if (self && n.GetZypos() == self) continue;
    std::optional<fs::path> disk;
    try {
      disk = qvs::DiskPathOf(m_dir, n);
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    if (!disk) continue;
    const std::wstring name = plat::from_utf8(disk->filename().string());
    if (name != diskName && plat::iequals(name, diskName)) return name;
  }
  return {};
}

void QVStoreCore::MakeQVStoreFolder(const QevmsgObject& node) const {
  const wchar_t* module = L"QVStoreView::MakeQVStoreFolder";
  if (Has(node, L"$Root")) return;
  const wchar_t* what = Has(node, L"$Country") ? L"Country folder"
                        : Has(node, L"$Market") ? L"Market folder"
                        : Has(node, L"$Markup") ? L"Markup folder"
                        : Has(node, L"$Folder") ? L"Folder"
                                                : nullptr;
  if (!what) return;
  std::optional<fs::path> path = GetItemDiskPath(node);
  if (!path) return;
  CheckInside(*path, module);
  std::error_code ec;
  if (fs::is_directory(OnDisk(*path), ec)) return;
  // a case-blind disk would give both one folder, and a copy to one would mix their sets
  const std::wstring diskName = plat::from_utf8(path->filename().string());
  const std::wstring twin = CaseTwin(QevmsgField(node).GetParent(), diskName, node.GetZypos());
  if (!twin.empty())
    Error(module)->Message(L"%s differs only by case from %s beside it", diskName.c_str(), twin.c_str())
        ->Message(L"%s", W(*path).c_str())
        ->Advice(L"Rename the %s so that its name differs by more than case", what)
        ->Throw();
  if (!fs::create_directory(*path, ec) || ec) {
    Zypevent* e = Error(module)->Message(L"Failed to create Datastore mapped cache %s", what)
                      ->Message(L"%s", W(*path).c_str())
                      ->Advice(L"Corrupted Datastore?");
    qvs::WithErrno(e, ec ? ec.value() : EEXIST)->Throw();
  }
}

// --- kind tests ----------------------------------------------------------------------------

QevmsgField QVStoreCore::Node(const QVStoreItem& item) const {
  if (!m_store || item.isRoot || item.pos == 0 || !m_store->IsField(item.pos)) return QevmsgField();
  return QevmsgField(m_store->Zypos2Object(item.pos));
}

std::uint64_t QVStoreCore::ClimbTo(const QVStoreItem& item, const wchar_t* marker, bool climb) const {
  QevmsgField n = Node(item);
  for (; n.IsField(); n.Seat(climb ? QevmsgObject(n.GetParent()) : QevmsgObject()))
    if (Has(n, marker)) return n.GetZypos();
  return 0;
}

bool QVStoreCore::IsCountryItem(const QVStoreItem& item) const { return ClimbTo(item, L"$Country", false) != 0; }
bool QVStoreCore::IsMarketItem(const QVStoreItem& item, bool climb) const { return ClimbTo(item, L"$Market", climb) != 0; }
bool QVStoreCore::IsMarkupItem(const QVStoreItem& item, bool climb) const { return ClimbTo(item, L"$Markup", climb) != 0; }
std::uint64_t QVStoreCore::IsOHLCvsItem(const QVStoreItem& item, bool climb) const {
  qvs::UpgradeOHLCvsMarkers(Node(item));
  return ClimbTo(item, L"$OHLCvs", climb);
}
std::uint64_t QVStoreCore::IsIndexDSetItem(const QVStoreItem& item, bool climb) const {
  qvs::UpgradeIndexMarkers(Node(item));
  return ClimbTo(item, L"$IndexDSet", climb);
}
bool QVStoreCore::IsEventSetItem(const QVStoreItem& item) const { return ClimbTo(item, L"$EventSet", false) != 0; }
bool QVStoreCore::IsTimeSetItem(const QVStoreItem& item) const { return ClimbTo(item, L"$TimeSet", false) != 0; }
bool QVStoreCore::IsTradeSetItem(const QVStoreItem& item) const { return ClimbTo(item, L"$TradeSet", false) != 0; }
bool QVStoreCore::IsShadeSetItem(const QVStoreItem& item) const { return ClimbTo(item, L"$ShadeSet", false) != 0; }
bool QVStoreCore::IsSetItem(const QVStoreItem& item) const {
  qvs::UpgradeOHLCvsMarkers(Node(item));
  return IsEventSetItem(item) || IsTimeSetItem(item) || IsShadeSetItem(item);
}
bool QVStoreCore::IsYearItem(const QVStoreItem& item) const {
  return IsOHLCvsItem(item, true) && qvs::IsPeriodName(Node(item).c_name(), L'Y');
}
bool QVStoreCore::IsMonthItem(const QVStoreItem& item) const {
  return IsOHLCvsItem(item, true) && qvs::IsPeriodName(Node(item).c_name(), L'M');
}
bool QVStoreCore::IsDayItem(const QVStoreItem& item) const {
  return IsOHLCvsItem(item, true) && qvs::IsPeriodName(Node(item).c_name(), L'D');
}
bool QVStoreCore::IsPeriodItem(const QVStoreItem& item, wchar_t letter) const {
  if (letter != L'Y' && letter != L'M' && letter != L'D') return false;
  if (!IsOHLCvsItem(item, true) && !IsIndexDSetItem(item, true)) return false;
  return qvs::IsPeriodName(Node(item).c_name(), letter);
}
bool QVStoreCore::IsFolderItem(const QVStoreItem& item) const { return ClimbTo(item, L"$Folder", false) != 0; }

std::wstring QVStoreCore::GetItemTypeText(const QVStoreItem& item) const {
  if (!m_store || item.pos == 0 || !m_store->IsField(item.pos)) return L"NULL";
  if (item.isRoot) return L"Root";
  if (IsFolderItem(item)) return L"Folder";
  if (!IsEventSetItem(item) && !IsTimeSetItem(item) && !IsShadeSetItem(item)) return L"Unknown";
  QevmsgField n = Node(item);
  static const std::pair<const wchar_t*, const wchar_t*> kinds[] = {
      {L"$OHLCvs", L"OHLCvs"}, {L"$IndexDSet", L"IndexDSet"}, {L"Event", L"Events"},
      {L"Trades", L"Trades"},  {L"Shade", L"Shades"},         {L"Times", L"Times"}};
  for (const auto& [attr, text] : kinds)
    if (Has(n, attr)) return text;
  return L"Unknown";
}

bool QVStoreCore::Sort4Folder(const QVStoreItem& item, std::uint32_t& bits, std::vector<std::wstring>& groups) const {
  bool done = false;
  Zypevent_Guard(L"QVStoreView::Sort4Folder", [&] {
    if (!m_store || item.pos == 0 || !m_store->IsField(item.pos)) return;
    if (!item.isRoot && !IsFolderItem(item)) return;
    QevmsgField n(m_store->Zypos2Object(item.pos));
    bits = n.r_Attr().DeclareItem(L"DSort", QevmsgData(std::uint32_t{17}), 0).c_uint();
    groups = qvs::SortGroups(bits);
    done = true;
  });
  return done;
}

QevmsgField QVStoreView_GetParentOHLCvs(const QevmsgObject& node) {
  QevmsgField n(node);
  while (!Has(n, L"$OHLCvs")) {
    if (!n.IsField() || !n.HasParent())
      Error(L"QVStoreView_GetParentOHLCvs")->Message(L"Item has no OHLCvs parent")->Throw();
    n.Seat(n.GetParent());
  }
  return n;
}

QevmsgField QVStoreView_GetParentCountry(const QevmsgObject& node) {
  QevmsgField n(node);
  while (!Has(n, L"$Country")) {
    if (!n.IsField() || !n.HasParent())
      Error(L"QVStoreView_GetParentCountry")->Message(L"Item has no Country parent")->Throw();
    n.Seat(n.GetParent());
  }
  return n.r_Attr().DeclareItem(L"ImportFormats");
}

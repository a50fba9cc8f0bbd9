/*
 * Loads, changes and saves the program's settings in one store, which also holds the window
 * placement, dock layout and recent files. Open first sorts out the file: unreadable means
 * defaults in memory, damaged means it is moved aside before a store is made. Setters pass through
 * Apply, which writes only real changes, and Record, which remembers them so that Save can lay
 * them over what another instance saved. Getters fall back to the caller's default.
 */
#include "app/shell/appsettings.h"

#include <algorithm>
#include <ctime>

#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

// Returns the backup's path, or an empty one when the rename failed. Open stops on the empty path,
// so the damaged file is not written over.
std::filesystem::path BackupDamagedStore(const fs::path& path, const wchar_t* module) {
  const fs::path backup = plat::damaged_name(path);
  std::error_code ec;
  fs::rename(path, backup, ec);
  if (ec) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module)
        ->Message(L"%s", plat::from_utf8(path.string()).c_str())
        ->Message(L"The damaged file could not be moved aside: %hs", ec.message().c_str())
        ->Cancel();
    return {};
  }
  Zypevent::MakeEvent(Zypevent::kWarning)
      ->Module_(L"%s", module)
      ->Message(L"%s failed its validity test and was kept as", plat::from_utf8(path.string()).c_str())
      ->Message(L"%s", plat::from_utf8(backup.string()).c_str())
      ->Advice(L"A new store with default settings was made in its place")
      ->Cancel();
  return backup;
}

fs::path CAppSettings::DefaultPath() { return plat::config_dir() / "Settings.Zypconfig"; }

CAppSettings::CAppSettings(ZypmsgMgr* store) : m_store(store) {}
CAppSettings::~CAppSettings() = default;

bool SettingsFileUnreadable(const fs::path& path, const wchar_t* module) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still goes on to the
  // validity test instead of passing for a missing file.
  if (!fs::exists(fs::symlink_status(path, ec)) && !fs::exists(path, ec)) return false;
  // Clears leftovers, so that the event peeked at below can only come from this validity test.
  Zypevent::ClearZypevent();
  if (ZypmsgMgr_IsValid(path)) return false;
  // an open that failed carries the system's reason as its result code; a file that was read and
  // failed its checks carries none
  const Zypevent* why = Zypevent::PeekZypevent();
  if (!why || why->GetHRESULT() == 0) return false;
  // Copied out because why points at the pending event, which the next line clears.
  const std::wstring reason = why->GetHRESULText();
  Zypevent::ClearZypevent();
  // an error, not a warning: the events list opens for it, so the user learns why their settings
  // are not in use
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"%s", plat::from_utf8(path.string()).c_str())
      ->Message(L"The settings file cannot be read: %s", reason.c_str())
      ->Advice(L"The program runs on default settings and leaves the file as it is; make it readable and start again")
      ->Cancel();
  return true;
}

// Returns null when no store could be had, after reporting it. The catch also covers fs::exists,
// which throws here as it is called without an error code.
std::unique_ptr<CAppSettings> CAppSettings::Open(const fs::path& path) {
  try {
    // not damage: the file stays as it is and nothing is written over it
    if (SettingsFileUnreadable(path, L"CAppSettings::Open"))
      return std::unique_ptr<CAppSettings>(new CAppSettings(new ZypmsgMgr(L"Settings")));
    if (fs::exists(path) && !ZypmsgMgr_IsValid(path) && BackupDamagedStore(path, L"CAppSettings::Open").empty())
      return nullptr;
    ZypmsgMgr* store = ZypmsgMgr::Factory(path, 3);
    if (!store) Zypevent::ThrowZypevent();
    return std::unique_ptr<CAppSettings>(new CAppSettings(store));
  } catch (...) {
    Zypevent_ReportCaught(L"CAppSettings::Open");
    return nullptr;
  }
}

int CAppSettings::GetInt(const wchar_t* section, const wchar_t* key, int def) const {
  QevmsgObject s = m_store->SelectObject(section);
  if (s.IsVoid()) return def;
  QevmsgObject k = QevmsgField(s).SelectObject(key);
  if (k.IsVoid()) return def;
  const QevmsgData& d = QevmsgField(k).c_data();
  return d.IsNull() ? def : d.c_int();
}

// Keeps one entry per section and key, the latest, so Save replays each key once.
void CAppSettings::Record(Change change) {
  std::erase_if(m_changes, [&](const Change& c) { return c.section == change.section && c.key == change.key; });
  m_changes.push_back(std::move(change));
}

// Returns false and leaves the store unmarked when it already holds the value. The type counts
// too: a text "5" is not the number 5 and is replaced.
bool CAppSettings::Apply(ZypmsgMgr& store, const Change& c) {
  QevmsgField k = store.DeclareItem(c.section.c_str()).DeclareItem(c.key.c_str());
  if (c.text) {
    if (hvx::IsTextType(k.c_data().c_type()) && c.string == k.c_wstr()) return false;
    k.SetData(QevmsgData(c.string));
  } else {
    if (k.c_data().c_type() == hvx::kInt32 && k.c_int() == c.number) return false;
    k.SetData(QevmsgData(std::int32_t(c.number)));
  }
  store.SetModified();
  return true;
}

void CAppSettings::SetInt(const wchar_t* section, const wchar_t* key, int value) {
  Change c{section, key, false, value, {}};
  // Only real changes are recorded. If Width is 800 and is set to 800 again, a 1000 saved
  // meanwhile by another instance survives the merge in Save.
  if (Apply(*m_store, c)) Record(std::move(c));
}

std::wstring CAppSettings::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) const {
  QevmsgObject s = m_store->SelectObject(section);
  if (s.IsVoid()) return def;
  QevmsgObject k = QevmsgField(s).SelectObject(key);
  if (k.IsVoid()) return def;
  const QevmsgData& d = QevmsgField(k).c_data();
  // A key that holds a number gives the default, not its digits.
  return hvx::IsTextType(d.c_type()) ? std::wstring(d.c_wstr()) : std::wstring(def);
}

void CAppSettings::SetString(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
  Change c{section, key, true, 0, value};
  if (Apply(*m_store, c)) Record(std::move(c));
}

bool CAppSettings::Save() {
  if (m_store->GetFilename().empty()) return true;  // its file could not be read: left alone
  const fs::path path = plat::to_utf8(m_store->GetFilename());
  // An unchanged store is still written when its file is gone.
  if (!m_store->IsModified() && fs::exists(path)) return true;
  // The store's Save returns nonzero on success, the reverse of the usual result code.
  if (m_store->Save() != 0) return true;
  // Refused, perhaps because another instance saved its settings meanwhile: take what it saved
  // and put this run's values over it. Any other failure stays reported as it was.
  if (m_changes.empty() || !fs::exists(path) || !ZypmsgMgr_IsValid(path)) return false;
  std::unique_ptr<ZypmsgMgr> fresh(ZypmsgMgr::Factory(path, 3));
  if (!fresh) return false;
  // Apply is used without Record, so m_changes is not altered while it is being walked.
  for (const Change& c : m_changes) Apply(*fresh, c);
  if (fresh->Save() == 0) return false;
  Zypevent::ClearZypevent();
  // From here on, getters also see the other instance's values. m_changes is kept, ready for the
  // next refusal.
  m_store = std::move(fresh);
  return true;
}

// A size of 0 stands for nothing saved; out is then left untouched.
bool WindowPlacement::Read(const CAppSettings& settings, WindowPlacement& out) {
  WindowPlacement p;
  p.width = settings.GetInt(kSection, L"Width", 0);
  p.height = settings.GetInt(kSection, L"Height", 0);
  if (p.width <= 0 || p.height <= 0) return false;
  p.x = settings.GetInt(kSection, L"Left", 0);
  p.y = settings.GetInt(kSection, L"Top", 0);
  p.maximized = settings.GetInt(kSection, L"Maximized", 0) != 0;
  out = p;
  return true;
}

void WindowPlacement::Write(CAppSettings& settings) const {
  settings.SetInt(kSection, L"Left", x);
  settings.SetInt(kSection, L"Top", y);
  settings.SetInt(kSection, L"Width", width);
  settings.SetInt(kSection, L"Height", height);
  settings.SetInt(kSection, L"Maximized", maximized ? 1 : 0);
}

WindowPlacement WindowPlacement::FittedTo(int areaX, int areaY, int areaWidth, int areaHeight) const {
  WindowPlacement p = *this;
  if (areaWidth <= 0 || areaHeight <= 0) return p;
  // The size is cut first so that the upper limits for x and y are not below the lower ones, which
  // std::clamp requires. In an area 1920 wide starting at 0, a window 800 wide at x 1500 moves to
  // 1120.
  p.width = std::clamp(p.width, 1, areaWidth);
  p.height = std::clamp(p.height, 1, areaHeight);
  p.x = std::clamp(p.x, areaX, areaX + areaWidth - p.width);
  p.y = std::clamp(p.y, areaY, areaY + areaHeight - p.height);
  return p;
}

std::wstring ReadDockLayout(const CAppSettings& settings) {
  return settings.GetString(WindowPlacement::kSection, L"DockLayout");
}

void WriteDockLayout(CAppSettings& settings, const std::wstring& layout) {
  settings.SetString(WindowPlacement::kSection, L"DockLayout", layout);
}

void CRecentFileList::Add(const std::wstring& path) {
  if (path.empty()) return;
  // A known path moves to the front instead of appearing twice: adding c to a, b, c gives c, a, b.
  m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > m_size) m_files.resize(m_size);
}

void CRecentFileList::Remove(std::size_t i) {
  if (i < m_files.size()) m_files.erase(m_files.begin() + static_cast<long>(i));
}

void CRecentFileList::ReadList(const CAppSettings& settings) {
  m_files.clear();
  for (std::size_t i = 0; i < m_size; ++i) {
    std::wstring f = settings.GetString(kSection, plat::wformat(L"File%i", int(i + 1)).c_str());
    // Gaps and repeats are dropped, so File1 a, File2 empty and File3 a load as a single a.
    if (!f.empty() && std::find(m_files.begin(), m_files.end(), f) == m_files.end()) m_files.push_back(f);
  }
}

void CRecentFileList::WriteList(CAppSettings& settings) const {
  // Runs over all m_size slots, not just the filled ones, so slots past the end of a shortened
  // list are written as well.
  for (std::size_t i = 0; i < m_size; ++i)
    settings.SetString(kSection, plat::wformat(L"File%i", int(i + 1)).c_str(), (*this)[i]);
}

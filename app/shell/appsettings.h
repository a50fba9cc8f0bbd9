// The program's own per-user settings (what a Windows program keeps under its registry key): one
// Halvex store in the user's configuration folder with the application look, the recent-file list
// and the version last started. Values live under a section node, as registry values live under a
// key.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ZypmsgMgr;

class CAppSettings {
 public:
  // Opens the store at path, or creates it when there is none. A store that fails the validity
  // test is kept as a dated backup (named in a warning event) and a new one is made; one that
  // cannot be read is reported and left alone, and the settings live in memory only. Null when no
  // store can be had (the event is reported); callers then run on defaults.
  static std::unique_ptr<CAppSettings> Open(const std::filesystem::path& path);
  // "Settings.Zypconfig" in the user's configuration folder ($XDG_CONFIG_HOME/Vantelo).
  static std::filesystem::path DefaultPath();
  ~CAppSettings();

  int GetInt(const wchar_t* section, const wchar_t* key, int def) const;
  void SetInt(const wchar_t* section, const wchar_t* key, int value);
  std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"") const;
  void SetString(const wchar_t* section, const wchar_t* key, const std::wstring& value);
  // Writes the store when something changed; false (event pending) when the write failed. When
  // another instance saved the file since it was read here, the values set in this run are
  // written over what it saved (read anew), so neither instance's other settings are lost.
  bool Save();
  ZypmsgMgr* Store() const { return m_store.get(); }

 private:
  struct Change {
    std::wstring section, key;
    bool text = false;
    int number = 0;
    std::wstring string;
  };
  explicit CAppSettings(ZypmsgMgr* store);
  void Record(Change change);
  static bool Apply(ZypmsgMgr& store, const Change& c);
  std::unique_ptr<ZypmsgMgr> m_store;
  std::vector<Change> m_changes;  // the values set in this run, the last per key
};

// The recent-file list: the newest first, at most `size` entries, no path twice. Kept in a
// settings section as "File1" ... "FileN".
class CRecentFileList {
 public:
  explicit CRecentFileList(std::size_t size = 4) : m_size(size) {}
  std::size_t GetSize() const { return m_size; }
  std::size_t Count() const { return m_files.size(); }
  // Entry i, empty past the end.
  std::wstring operator[](std::size_t i) const { return i < m_files.size() ? m_files[i] : std::wstring(); }
  void Add(const std::wstring& path);
  void Remove(std::size_t i);
  void ReadList(const CAppSettings& settings);
  void WriteList(CAppSettings& settings) const;

  static constexpr const wchar_t* kSection = L"Recent File List";

 private:
  std::size_t m_size;
  std::vector<std::wstring> m_files;
};

// A settings store file that exists but cannot be read (its permissions, a folder or a FIFO in
// its place) is not damage: reports an error with the system's reason under `module` and returns
// true. The caller runs on defaults and never writes over the file. False when the file is missing,
// readable and sound, or read and found damaged.
bool SettingsFileUnreadable(const std::filesystem::path& path, const wchar_t* module);

// The main window as the next start opens it: its normal rectangle (the one it returns to when no
// longer maximized) and whether it was maximized. Kept in the "Window" section.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;

  static constexpr const wchar_t* kSection = L"Window";
  // False when the settings hold no usable placement (none recorded, or a size of nothing).
  static bool Read(const CAppSettings& settings, WindowPlacement& out);
  void Write(CAppSettings& settings) const;
  // The rectangle moved and, where it must be, shrunk to lie whole within the screen's work area
  // (a display smaller than the one it was recorded on, or one since removed).
  WindowPlacement FittedTo(int areaX, int areaY, int areaWidth, int areaHeight) const;
};

// The dock panes' layout (which shown, where docked, their sizes) as the docking manager writes
// it, kept in the "Window" section.
std::wstring ReadDockLayout(const CAppSettings& settings);
void WriteDockLayout(CAppSettings& settings, const std::wstring& layout);

// Renames a damaged store file to "<name>.damaged-YYYYMMDD-HHMMSS" beside it (a number is added
// when that exists) and reports a warning event naming the backup under `module`. Returns the
// backup's path; empty when the file could not be moved (the error event is reported).
std::filesystem::path BackupDamagedStore(const std::filesystem::path& path, const wchar_t* module);

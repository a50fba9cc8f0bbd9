// A temporary folder with a scripts map over a mapped directory, and a record of reported events.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scripting/scriptsmap.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "halvex/halvex.h"
#include "platform/text.h"
#include "halvex/testing/eventlog.h"

namespace scripttest {
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "scripts79-XXXXXX").string();
    m_path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
  }
  fs::path operator/(const std::string& name) const { return m_path / name; }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

inline std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

inline void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using hvxtest::EventLog;

// The text of the event a call raised; empty when it raised none.
template <class F>
std::wstring Raised(F&& f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring t = e->Format();
    e->Cancel(false);
    return t;
  }
  return L"";
}

// The children's names of a node, in order.
inline std::vector<std::wstring> Names(const QevmsgField& node) {
  std::vector<std::wstring> out;
  QevmsgField n(node);
  for (std::uint32_t i = 0; i < n.r_Desc().GetCount(); ++i) out.push_back(n.r_Desc().GetAt(i).c_name());
  return out;
}

inline QevmsgField Child(const QevmsgField& node, const wchar_t* name) {
  QevmsgObject o = QevmsgField(node).r_Desc().SelectObject(name);
  return o.IsField() ? QevmsgField(o) : QevmsgField();
}

// A map file whose one entry "Experts" maps the folder "scripts" of the temporary folder.
struct MapBed {
  TempDir dir;
  ScriptedAsker asker;
  CWSEAdvisorView pane{asker, CTavrinApp::m_workspace};
  fs::path scripts = dir / "scripts";
  QevmsgField entry;

  MapBed() {
    fs::create_directories(scripts);
    WriteFile(scripts / "trend.pya", "print('trend')\n");
    WriteFile(scripts / "scan.pys", "print('scan')\n");
    WriteFile(scripts / "both.pyw", "x = 1\n");
    WriteFile(scripts / "notes.txt", "not a script\n");
    WriteFile(scripts / "sub" / "deep.pys", "y = 2\n");
    pane.NewMgr(W(dir / "Experts.Kelmpsm"));
    entry.Seat(AddMap(L"Experts", W(scripts)));
  }
  // A map entry as the map dialog makes it.
  QevmsgField AddMap(const wchar_t* name, const std::wstring& directory) {
    QevmsgField root(*pane.Store());
    QevmsgField e = root.r_Desc().PushBack(name, QevmsgData(directory));
    e.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}));
    e.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}));
    e.r_Attr().DeclareItem(L"Description", QevmsgData(std::wstring(L"<Description>")));
    e.r_Attr().DeclareItem(L"MappeDirectory", QevmsgData(directory));
    pane.RefreshFolder(e.GetZypos(), true);
    return e;
  }
  QevmsgField Root() const { return QevmsgField(*pane.Store()); }
};

}  // namespace scripttest

// A workspace store in a temporary folder, the explorer's core over it, and records of what the
// core posted, sorted and reported.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/workspace/wschartscore.h"
#include "app/workspace/wschartsdialogs.h"
#include "halvex/halvex.h"
#include "platform/text.h"

namespace wstest {
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "ws45-XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer with the name it picked, so the template has to be
    // a writable string and not a literal.
    m_path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing, which would end
    // the test program from inside a destructor.
    fs::remove_all(m_path, ec);
  }
  fs::path operator/(const char* name) const { return m_path / name; }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

inline std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// Reported events as "class|module|line1|line2...".
struct EventLog {
  std::vector<std::wstring> lines;
  static void Sink(int cls, const wchar_t* text, void* user) {
    static_cast<EventLog*>(user)->lines.push_back(std::to_wstring(cls) + L"|" + text);
  }
  // Matches any substring of a recorded line, so a test can look for a module name or part of a
  // message without the whole text.
  bool Has(const std::wstring& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  }
};

// Dialogs that record what was asked and make the item a new-chart dialog would.
class FakeDialogs : public WSChartsDialogs {
 public:
  struct Call {
    Dialog dialog;
    std::wstring parent, item, name;
  };
  std::vector<Call> calls;
  int answer = 1;
  std::wstring newName = L"Chart";
  // The call is recorded before the answer is looked at, so a cancelled dialog shows up in calls
  // too. With an answer other than 1 neither parent nor item is touched. An unseated item is
  // created below parent under newName; a seated one gets only a new Description.
  int Run(Dialog dialog, QevmsgField& parent, QevmsgField& item, const std::wstring& name,
          const std::vector<ZypmsgMgr*>&, wxWindow*) override {
    calls.push_back({dialog, parent.c_name(), item.c_name(), name});
    if (answer != 1) return answer;
    if (!item.IsField()) {
      item.Seat(parent.r_Desc().PushBack(newName.c_str()));
      item.r_Attr().DeclareItem(L"Description", QevmsgData(L"made"), 1);
    } else {
      item.r_Attr().DeclareItem(L"Description", QevmsgData(L"edited"), 1);
    }
    return answer;
  }
};

class WsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.reset(ZypmsgMgr::Factory(W(dir / "Investing.Kelmws").c_str(), 2, 2024, 0));
    ASSERT_TRUE(store);
    store->c_name(L"$Kelmws", 0);
    store->r_Attr().DeclareItem(L"$Root");
    core = std::make_unique<CWSChartsCore>(asker, chooser);
    core->SetStore(store.get());
    core->dialogs = &dialogs;
    // Both hooks only record: no message is sent and no folder is reordered, so tests check what
    // was requested.
    core->postThread = [this](UINT m, WPARAM w, LPARAM l) { posted.push_back({m, w, l}); };
    core->sortFolder = [this](std::uint64_t pos, std::uint32_t flags, const std::list<std::wstring>& markers) {
      sorts.push_back({pos, flags, markers});
    };
    prevSink = Zypevent::SetTextSink(&EventLog::Sink, &events, &prevUser);
  }
  void TearDown() override {
    Zypevent::SetTextSink(prevSink, prevUser);
    // The core works on the raw store pointer it was given, so it goes first. The store follows
    // before dir, whose destructor deletes the folder the store's file lies in.
    core.reset();
    store.reset();
  }
  QevmsgField Root() { return QevmsgField(static_cast<const QevmsgObject&>(*store)); }
  // Markers are declared without a value, which is enough because the core tests only that they
  // exist.
  QevmsgField Add(QevmsgField parent, const wchar_t* name, std::initializer_list<const wchar_t*> markers) {
    QevmsgField n = parent.r_Desc().PushBack(name);
    for (const wchar_t* m : markers) n.r_Attr().DeclareItem(m);
    return n;
  }
  struct Post {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  struct Sort {
    std::uint64_t pos;
    std::uint32_t flags;
    std::list<std::wstring> markers;
  };
  // Declared before store, so it is destroyed after it.
  TempDir dir;
  std::unique_ptr<ZypmsgMgr> store;
  ScriptedAsker asker;
  ScriptedChooser chooser;
  FakeDialogs dialogs;
  std::unique_ptr<CWSChartsCore> core;
  std::vector<Post> posted;
  std::vector<Sort> sorts;
  EventLog events;
  ZypeventTextSink prevSink = nullptr;
  void* prevUser = nullptr;
};

}  // namespace wstest

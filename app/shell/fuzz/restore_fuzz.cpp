// The workspace restore over workspaces rebuilt from arbitrary bytes: attachment lists of any
// shape and content, restart items of every kind with any fields, "Config" of any type. Panes
// attach in-memory stores named by "mem:" paths (nothing touches the disk); the input's size
// decides which pane kind's windows fail. Nothing may crash, and afterwards "Restarts" is as it
// was (the restore removes no entry), the lists hold at most the limits, and every listed store is
// of its list's kind.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/shell/wsrestore.h"
#include "halvex/halvex.h"
#include "platform/text.h"

namespace {

class MemPane : public CAttachPaneCore {
 public:
  MemPane(Asker& a, AttachKind k) : CAttachPaneCore(a, CWSFileAttachCore::ListName(k)), m_kind(k) {}
  ~MemPane() override { CloseStore(); }
  AttachKind Kind() const override { return m_kind; }
  void NewMgr(const std::wstring&) override { throw Zypevent::MakeEvent(Zypevent::kError)->Message(L"no new"); }
  void OpenMgr(const std::wstring&) override { throw Zypevent::MakeEvent(Zypevent::kError)->Message(L"no open"); }
  void RestoreMgr(const std::wstring& path) override {
    listedPath = path;
    if (Store()) throw Zypevent::MakeEvent(Zypevent::kError)->Message(L"exists");
    if (!WorkspaceListHas(CWSFileAttachCore::ListName(m_kind), path) || path.rfind(L"mem:", 0) != 0)
      throw Zypevent::MakeEvent(Zypevent::kError)->Message(L"does not exist");
    auto s = std::make_unique<ZypmsgMgr>(path.substr(4).c_str());
    s->r_Attr().DeclareItem(CWSFileAttachCore::Marker(m_kind));
    CTavrinApp::m_workspace.InsertDStore(s.get());
    SetStore(s.release(), path, CTavrinApp::m_workspace);
  }
  void SaveCustomState() override {}
  void DropCustomState() override { WorkspaceListDrop(CWSFileAttachCore::ListName(m_kind), listedPath); }
  std::wstring Caption() const override { return IdleCaption(); }
  void SaveAttachmentMgr() override {}

 private:
  AttachKind m_kind;
};

class Host : public CAttachPaneHost, public CAttachPaneFactory, public CRestartPoster, public Asker {
 public:
  int failKind = -1;
  std::size_t posts = 0;
  ScriptedChooser chooser;
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
  Asker& PaneAsker() override { return *this; }
  CFileChooser& PaneChooser() override { return chooser; }
  bool CreatePaneWindow(CAttachPaneCore& p, std::size_t, const std::wstring&, int) override {
    return static_cast<int>(p.Kind()) != failKind;
  }
  void DockAsTab(CAttachPaneCore&) override {}
  void ClosePaneWindow(CAttachPaneCore&) override {}
  void RefreshWorkspacePane() override {}
  void ResetWorkspacePane() override {}
  void SetFrameTitle(const std::wstring&) override {}
  std::unique_ptr<CAttachPaneCore> Make(AttachKind k, Asker& a, WorkspaceDocument&) override { return std::make_unique<MemPane>(a, k); }
  bool IsListed(AttachKind k, const std::wstring& p, const WorkspaceDocument&) override { return WorkspaceListHas(CWSFileAttachCore::ListName(k), p); }
  void PostThread(UINT, WPARAM w, LPARAM) override {
    // every request names an open store, by its id
    if (!storeid::Find(static_cast<std::uint64_t>(w))) __builtin_trap();
    ++posts;
  }
  void PostHtmlURL(const std::wstring& url, int) override {
    if (url.empty()) __builtin_trap();
    ++posts;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // the restore prints the restart items it does not know
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(buf.get(), data, size);
  QevmsgBSTR rec;
  if (rec.Rebuild(buf.get(), size)) {
    auto ws = std::make_unique<ZypmsgMgr>(L"Workspace");
    QevmsgField attrs = rec.r_item(1), desc = rec.r_item(2);
    if (attrs) ws->r_Attr() += attrs.r_Attr();
    if (desc) ws->r_Desc() += desc.r_Desc();
    CTavrinApp::m_workspace.store = ws.get();
    {
      Host host;
      host.failKind = static_cast<int>(size % 7) - 2;
      CAttachPaneTable table(host, host);
      CFrameAddresses addresses;
      const std::wstring listed = OpenTabs::ListOf(*ws);
      RestoreWorkspace(table, host, addresses);
      const std::wstring trading = addresses.trading.Get();
      (void)trading;
      if (OpenTabs::ListOf(*ws) != listed) __builtin_trap();
      for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i) {
        CAttachPaneCore* p = table.Entry(i);
        if (p && p->Store() && !p->Store()->r_Attr().Exists(CWSFileAttachCore::Marker(p->Kind()))) __builtin_trap();
      }
      table.OnCloseAttachments();
      for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i)
        if (table.Entry(i)) __builtin_trap();
      if (!ws->AssertValid()) __builtin_trap();
    }
    CTavrinApp::m_workspace.store = nullptr;
  }
  CTavrinApp::m_workspace.attachments.Clear();
  Zypevent::ClearZypevent();
  return 0;
}

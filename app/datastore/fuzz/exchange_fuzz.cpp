// Incoming trees from arbitrary bytes (read by the clipboard block reader over Halvex's image
// reader), handed to one reader of the data-store pane: the market, data-set and item exchange
// files, the clipboard paste and the merge source. Each run imports into one temporary store:
// no crash, nothing written outside the store's directory, and a tree the check refuses changes
// nothing. FUZZ_KIND picks the reader (0 market, 1 data set, 2 item file, 3 clipboard, 4 merge).
// exchange_seeds.cpp writes each reader's seeds with the pane's own exporters.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/datastore/exchange.h"
#include "app/datastore/storepane.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/merge/bulkmerge.h"
#include "uihelpers/zypclipboard.h"

#ifndef FUZZ_KIND
// The build may define another value; being a compile-time constant, it fixes one reader for the
// whole program.
#define FUZZ_KIND 0
#endif

namespace {

namespace fs = std::filesystem;

// Imports run past their questions without a window. No and Cancel are never answered, so the
// paths they open are not reached through this asker.
class YesAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons b, AskIcon) override {
    return b == AskButtons::OK ? AskAnswer::OK : AskAnswer::Yes;
  }
};

// Members are destroyed in reverse order: the pane goes before the core it was built on, and the
// core before the asker and the workspace. Keep that order when adding members.
struct Box {
  fs::path dir;
  std::unique_ptr<ZypmsgMgr> workspace;
  YesAsker asker;
  std::unique_ptr<QVStoreCore> core;
  std::unique_ptr<qvsview::QVStorePane> pane;
  QevmsgField country, market, markups;
  fs::path file;
  std::wstring chosen;

  Box() {
    // The process id keeps fuzzers running side by side apart; remove_all clears what an earlier
    // process with the same id left.
    dir = fs::temp_directory_path() / ("qvs-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    workspace.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    // A borrowed pointer: the unique_ptr above stays the owner. It is set before the core is
    // constructed on m_workspace.
    CTavrinApp::m_workspace.store = workspace.get();
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(dir / "S.Kelmqvs");
    pane = std::make_unique<qvsview::QVStorePane>(*core, asker);
    // Reads chosen at the moment the pane asks, so a run sets it before calling the reader. The
    // lambda holds this, so the Box must stay where it was built.
    pane->hooks.chooseFile = [this](const qvsview::FileAsk&) { return chosen; };
    QevmsgField root(static_cast<const QevmsgObject&>(*core->Store()));
    country.Seat(root.r_Desc().PushBack(L"C"));
    country.r_Attr().DeclareItem(L"$Country");
    country.r_Attr().DeclareItem(L"$Folder");
    core->MakeQVStoreFolder(country);
    market.Seat(country.r_Desc().PushBack(L"M"));
    market.r_Attr().DeclareItem(L"$Market");
    market.r_Attr().DeclareItem(L"$Folder");
    core->MakeQVStoreFolder(market);
    markups.Seat(country.r_Desc().PushBack(L"Mk"));
    markups.r_Attr().DeclareItem(L"$Markup");
    markups.r_Attr().DeclareItem(L"$Folder");
    core->MakeQVStoreFolder(markups);
    file = dir / "in.exchange";
  }
  // Back to the country, market and markups folder, empty.
  void Reset() {
    // Only the children and the directory contents go. The two nodes and their directories stay,
    // because the fields and later runs keep using them.
    for (QevmsgField* n : {&market, &markups}) {
      n->r_Desc().Truncate(0);
      const fs::path d = *core->GetItemDiskPath(*n);
      for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    }
    QevmsgDesc& d = country.r_Desc();
    // Counts down so that a drop does not shift the children still to be visited. With M, Mk, X
    // and Y, i runs 3, 2, 1, 0: Y and X are dropped, M and Mk stay.
    for (std::uint32_t i = d.GetCount(); i-- > 0;) {
      QevmsgField c = d.GetAt(i);
      if (!c.IsSame(market) && !c.IsSame(markups)) c.Drop();
    }
    const fs::path cdir = *core->GetItemDiskPath(country);
    for (const auto& e : fs::directory_iterator(cdir))
      if (e.path().filename() != "M.Kelmmarket" && e.path().filename() != "Mk.Kelmmarkup") fs::remove_all(e.path());
  }
  // Nothing but the store, the workspace, the input file and the store's own temporary files.
  void CheckOutside() const {
    // Looks at the top level of dir only. The rfind(..., 0) == 0 tests are prefix matches, so a
    // name such as in.exchange.tmp passes.
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      if (n == "S.Kelmqvs" || n == "ws.Kelmws" || n == "in.exchange" || n.rfind("in.exchange", 0) == 0 ||
          n.rfind(".ws.Kelmws", 0) == 0 || n.rfind("ws.Kelmws", 0) == 0)
        continue;
      __builtin_trap();
    }
  }
};

// Built on the first input and shared by all later ones, which is why a run that reaches a reader
// ends with Reset.
Box& TheBox() {
  static Box box;
  return box;
}

// Overwrites the root's name, and for kinds 0 to 2 its value, leaving the children as decoded.
// Merge trees keep their own root.
void ForceRoot(QevmsgField& tree) {
  switch (FUZZ_KIND) {
    case 0: tree.c_name(L"DIRerididad", 0), tree.SetData(QevmsgData(L"Market-OHLCvs")); break;
    case 1: tree.c_name(L"DIRerididad", 0), tree.SetData(QevmsgData(L"Market-Folder-OHLCvs")); break;
    case 2: tree.c_name(L"Kelmws", 0), tree.SetData(QevmsgData(L"ZURezav")); break;
    case 3: tree.c_name(L"QVStore", 0); break;
    default: break;
  }
}

qvs::Incoming KindOf() {
  switch (FUZZ_KIND) {
    case 0: return qvs::Incoming::MarketFile;
    case 1: return qvs::Incoming::OHLCvsFile;
    case 2: return qvs::Incoming::DatasetFile;
    case 3: return qvs::Incoming::Clipboard;
    default: return qvs::Incoming::MergeSource;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Zypevent::ForceTextOutput(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Box& box = TheBox();
  if (size < 1) return 0;
  // The copy is exactly size bytes, so a memory checker can notice a read past the end of the
  // input.
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size]);
  std::memcpy(buf.get(), data, size);
  QevmsgField tree;
  if (!Zypmsg_ClipboardBlock2Tree(buf.get() + 1, size - 1, tree)) {
    Zypevent::ClearZypevent();
    return 0;
  }
  // Bit 0 of the first byte chooses: 0x00, as the seeds have it, keeps the decoded root, 0x01
  // forces it.
  if (data[0] & 1) ForceRoot(tree);
  bool refused = false;
  // The verdict is only recorded. A refused tree still goes to the reader, whose own refusal is
  // then measured against it.
  try {
    qvs::ValidateIncomingTree(tree, KindOf(), L"fuzz");
  } catch (Zypevent* e) {
    e->Cancel(false);
    refused = true;
  }
  ZypmsgMgr* store = box.core->Store();
  const std::uint64_t before = store->GetNodeCount();
  // The clipboard kind takes the tree from memory; the others read it from a file. f is released
  // at the end of this block, before the reader opens the same path.
  if (FUZZ_KIND <= 2 || FUZZ_KIND == 4) {
    std::unique_ptr<ZypmsgMgr> f(ZypmsgMgr::Factory(box.file, 2, 2024, 0));
    if (!f) __builtin_trap();
    QevmsgField root(static_cast<const QevmsgObject&>(*f));
    root = tree;
    if (!f->Save()) {
      Zypevent::ClearZypevent();
      return 0;
    }
  }
  box.chosen = box.file.wstring();
  const QVStoreItem country{box.country.GetZypos(), false}, market{box.market.GetZypos(), false},
      markups{box.markups.GetZypos(), false};
  switch (FUZZ_KIND) {
    case 0: box.pane->MarketImport(country); break;
    case 1: box.pane->OHLCvsImport(market); break;
    case 2: box.pane->MarkupImport(markups); break;
    case 3: box.pane->Paste(market, tree); break;
    default: {
      ZypmsgMgr dest(L"Dest");
      QevmsgField(static_cast<const QevmsgObject&>(dest)) += tree;  // a namesake for every set
      QevmsgField settings(L"Settings");
      CZURezavBulkMergeDlg dlg(settings);
      dlg.AttachZURezavMsgMgr(&dest);
      dlg.SetFilename(box.file.wstring());
      dlg.OnInitDialog();
      // A refused tree must not become the dialog's source; otherwise both sides are selected
      // before the merge starts.
      if (refused && dlg.Source()) __builtin_trap();
      if (dlg.Source()) {
        dlg.OnSelectedItemSource(dlg.Source()->GetZypos());
        dlg.OnSelectedItemDestin(dest.GetZypos());
        dlg.OnBnClickedMerge();
      }
    }
  }
  // Must come before Reset, which drops nodes and would change the count.
  if (refused && store->GetNodeCount() != before) __builtin_trap();
  box.CheckOutside();
  // The early returns above skip this because they leave before any reader has touched the store.
  box.Reset();
  Zypevent::ClearZypevent();
  return 0;
}

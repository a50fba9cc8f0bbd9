/*
 * Copies markets, folders and data sets between the open store and exchange files or a clipboard
 * tree. An export fills a temporary file and renames it into place, paging stored sets in just for
 * the copy. A file import opens and validates the whole file and checks for room before it changes
 * the store, then merges from the top down. The market and OHLCvs imports share m_pendingOut, the
 * new sets still to be written, and m_importDepth, which tells the outermost call to write what is
 * left. Markup imports and pastes mark their copied sets as modified instead.
 */
#include "app/datastore/exchange.h"

#include <unistd.h>

#include <cwctype>
#include <exception>
#include <map>
#include <system_error>

#include "app/datastore/raise.h"
#include "app/shell/treefiles.h"
#include "datastore/TavrinDStore.h"
#include "datastore/storenames.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace qvs {
namespace {

// Paths go into events as wide text, so the path's bytes are read as UTF-8.
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// Markers of nodes that only the store's own commands place: an imported folder or set that
// carried one would lose its place on disk (a market inside a market has no directory).
constexpr const wchar_t* kPlacementMarkers[] = {L"$Country", L"$Market", L"$Markup", L"$Root", L"$QVStore"};
// Markers that make a node a data set or set (its content in a cache file).
constexpr const wchar_t* kSetMarkers[] = {L"$DataSet", L"$OHLCvs", L"$OHLCv", L"OHLCv", L"$IndexDSet",
                                          L"$DSetIndex", L"$EventSet", L"$TimeSet", L"$ShadeSet", L"$TradeSet"};

// The imported node's attributes onto dst (the imported values win), without the markers of
// another kind: taken onto an item the store already holds, they would change what it is and
// where its files lie.
void TakeAttributes(QevmsgField& dst, const QevmsgField& src, bool set) {
  // The markers are deleted from a clone, which leaves the imported tree as it was. A folder that
  // arrives with $Folder and $TradeSet hands on $Folder but not $TradeSet. For a set it is the
  // other way round: $Folder goes, while $OHLCvs and $DataSet stay.
  QevmsgField copy = src.Clone();
  for (const wchar_t* m : kPlacementMarkers) copy.r_Attr().Delete(m);
  if (set) {
    for (const wchar_t* m : {L"$Folder", L"$IndexDSet", L"$DSetIndex", L"$EventSet", L"$TimeSet", L"$ShadeSet",
                             L"$TradeSet"})
      copy.r_Attr().Delete(m);
  } else
    for (const wchar_t* m : kSetMarkers) copy.r_Attr().Delete(m);
  ZypmsgAttr_AbsoluteMerge(dst.r_Attr(), copy.r_Attr());
}

}  // namespace

// ---- files ----------------------------------------------------------------------------------------

void WriteExchangeFile(const fs::path& path, const std::function<void(QevmsgField& root)>& fill,
                       const wchar_t* module) {
  // The temporary file lies beside its target, so the rename stays within one directory. For
  // asx.dat and process 41 it is .asx.dat.part41.
  const fs::path part = path.parent_path() / ("." + path.filename().string() + ".part" + std::to_string(::getpid()));
  std::error_code ec;
  // Clears a leftover of the same name. A failure is ignored, since most often there is nothing to
  // remove.
  fs::remove(part, ec);
  auto drop = [&] {
    std::error_code ignored;
    fs::remove(part, ignored);
  };
  try {
    // The file object belongs to the try block, so it is destroyed before the rename below and,
    // after an error, before drop removes the file.
    std::unique_ptr<ZypmsgMgr> file(ZypmsgMgr::Factory(part, 2, 2024, 0));
    if (!file) Pending(module)->Throw();
    QevmsgField root(static_cast<const QevmsgObject&>(*file));
    fill(root);
    if (!file->Save()) Pending(module)->Throw();
  } catch (...) {
    // Whatever fill or Save raised, the half-made file goes and the same error travels on. The
    // target has not been touched at this point.
    drop();
    throw;
  }
  fs::rename(part, path, ec);
  if (ec) {
    // drop has an error code of its own, so ec still holds the reason of the failed rename for the
    // event raised next.
    drop();
    WithErrno(Error(module)->Message(L"Failed to write export file")->Message(L"%s", W(path).c_str()), ec.value())
        ->Advice(L"Any former file of that name is unchanged")
        ->Throw();
  }
}

// Either returns a file that is loaded and validated, or throws; callers need no null check. Room
// in the target is not tested here, so they call CheckRoomFor before adding anything.
std::unique_ptr<ZypmsgMgr> OpenExchangeFile(const fs::path& path, Incoming kind, const wchar_t* module, Asker* asker) {
  std::unique_ptr<ZypmsgMgr> file(OpenTreeFile(path, asker));
  if (!file) Pending(module)->Throw();
  // every section now, so that a damaged one refuses the file before anything is imported
  if (!file->LoadAll()) Pending(module)->Throw();
  // Validation follows LoadAll so that it sees the complete tree.
  ValidateIncomingTree(*file, kind, module);
  return file;
}

// ---- paging a subtree in for a copy ---------------------------------------------------------------

SubtreePagedIn::SubtreePagedIn(QVStoreCore& core, const QevmsgObject& top) : m_core(core) {
  // A constructor that throws gets no destructor call, so the catch block itself has to page out
  // the sets already brought in.
  try {
    ZypmsgRecurs walk(QevmsgField(top), true);
    bool descend = true;
    while (walk.Next(descend)) {
      // A cache node is paged in whole, and the walk does not go down into the content that this
      // brings into memory.
      descend = !IsCacheNode(walk);
      if (descend) continue;
      // The state is read before the set is paged in, because afterwards it could no longer tell
      // that the set had been out. A set that was already in memory is not recorded and so stays
      // there.
      const std::uint32_t bits = m_core.PageDatasetState(walk, 0, 0);
      const std::uint64_t pos = walk.GetZypos();
      m_core.PageDatasetIn(pos);
      if (bits & kZypPagedOut) m_restore.push_back(pos);
    }
  } catch (...) {
    Restore();
    throw;
  }
}

SubtreePagedIn::~SubtreePagedIn() { Restore(); }

// An event raised for one set is cancelled and the loop goes on, so one failure does not keep the
// remaining sets in memory. It also keeps such an event from leaving the destructor.
void SubtreePagedIn::Restore() {
  for (std::uint64_t pos : m_restore) {
    try {
      m_core.PageDatasetOut(pos, true);
    } catch (Zypevent* e) {
      e->Cancel(true);
    }
  }
  m_restore.clear();
}

// ---- market and data-set exchange files -----------------------------------------------------------

AskAnswer QVStoreExchange::Question(const QevmsgField& node, const wchar_t* text) {
  return m_asker.Ask(node.c_name(), text, AskButtons::YesNoCancel, AskIcon::Question);
}

void QVStoreExchange::ExportMarketCommand(const QevmsgField& node, const fs::path& file) {
  static const wchar_t* kModule = L"QVStoreView::OnMarketExport";
  WriteExchangeFile(
      file,
      [&](QevmsgField& root) {
        root.c_name(L"DIRerididad", 0);
        root.SetData(QevmsgData(L"Market-OHLCvs"));
        // A market becomes a child of the root, and the root gets the market file's marker. For a
        // folder or a set the root takes on the node's own attributes, and the node is added below
        // it as well.
        if (Has(node, L"$Market")) {
          root.r_Attr().DeclareItem(L"$Kelm#Market");
          ExportMarket(node, root);
        } else {
          root.r_Attr() += node.r_Attr();
          if (Has(node, L"$Folder"))
            ExportFolder(node, root);
          else if (Has(node, L"$OHLCvs"))
            ExportOHLCvsDSet(node, root);
        }
      },
      kModule);
}

void QVStoreExchange::ExportOHLCvsCommand(const QevmsgField& node, const fs::path& file) {
  static const wchar_t* kModule = L"QVStoreView::OnOHLCvsExport";
  // Stays null when the node is no market, folder or OHLCvs set, and then no event is reported.
  // Otherwise it is a format whose one %s receives the node's path.
  const wchar_t* what = nullptr;
  WriteExchangeFile(
      file,
      [&](QevmsgField& root) {
        root.c_name(L"DIRerididad", 0);
        root.SetData(QevmsgData(L"Market-Folder-OHLCvs"));
        root.r_Attr().DeclareItem(L"$Kelm#OHLCvs");
        if (Has(node, L"$Market")) {
          ExportMarket(node, root);
          what = L"Exported Market-OHLCvs Datasets - %s";
        } else if (Has(node, L"$Folder")) {
          ExportFolder(node, root);
          what = L"Exported Market-Folder-OHLCvs Datasets - %s";
        } else if (Has(node, L"$OHLCvs")) {
          ExportOHLCvsDSet(node, root);
          what = L"Exported OHLCvs Dataset - %s";
        }
      },
      kModule);
  if (what)
    Zypevent::MakeEvent(Zypevent::kInfo)
        ->Module_(L"%s", kModule)
        ->Message(what, Qevmsg_GetPath(node).c_str())
        ->Message(L"File=%s", W(file).c_str())
        ->Cancel(true);
}

// The copy gets the two markers that ImportMarket insists on, but none of the market's other
// attributes. ExportFolder differs here, as it copies the folder's attributes.
void QVStoreExchange::ExportMarket(const QevmsgField& market, QevmsgField& target) {
  if (!Has(market, L"$Market")) return;
  QevmsgField child = target.r_Desc().PushBack(market.c_name());
  child.r_Attr().DeclareItem(L"$Market");
  child.r_Attr().DeclareItem(L"$Folder");
  const QevmsgDesc& d = market.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    // Folders are tested first, so an item with both markers is exported as a folder. Children
    // with neither are left out.
    if (Has(item, L"$Folder"))
      ExportFolder(item, child);
    else if (Has(item, L"$OHLCvs"))
      ExportOHLCvsDSet(item, child);
  }
}

// Calls itself for nested folders, so the depth of the store is kept. An empty folder still
// appears in the file.
void QVStoreExchange::ExportFolder(const QevmsgField& folder, QevmsgField& target) {
  if (!Has(folder, L"$Folder")) return;
  QevmsgField child = target.r_Desc().PushBack(folder.c_name());
  child.r_Attr() += folder.r_Attr();
  const QevmsgDesc& d = folder.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    if (Has(item, L"$Folder"))
      ExportFolder(item, child);
    else if (Has(item, L"$OHLCvs"))
      ExportOHLCvsDSet(item, child);
  }
}

void QVStoreExchange::ExportOHLCvsDSet(const QevmsgField& set, QevmsgField& target) {
  // A name the target already holds is passed over, so the first set of that name is the one kept.
  if (!Has(set, L"$OHLCvs") || target.r_Desc().Exists(set.c_name())) return;
  // in memory for the copy only: a set that was paged out is dropped again after it
  SubtreePagedIn paged(m_core, set);
  target.r_Desc().PushBack(set);
}

// Import functions call one another, and each opens a batch, so whichever was called first is the
// outermost. Inner batches just lower the depth; the one that brings it to zero writes the pending
// sets. The destructor does the counting, so the depth is also right after an error.
class QVStoreExchange::OutBatch {
 public:
  explicit OutBatch(QVStoreExchange& x) : m_x(x), m_unwinding(std::uncaught_exceptions()) { ++m_x.m_importDepth; }
  OutBatch(const OutBatch&) = delete;
  OutBatch& operator=(const OutBatch&) = delete;
  // Writing may fail, and after a normal import the caller must learn of it, hence
  // noexcept(false). While another exception is unwinding, a second one leaving the destructor
  // would end the program.
  ~OutBatch() noexcept(false) {
    if (--m_x.m_importDepth > 0) return;
    // Compared with the count at construction, not with zero, so a batch opened while some earlier
    // exception is being handled still recognises its own normal end.
    if (std::uncaught_exceptions() == m_unwinding) {
      m_x.WritePendingSets();
      return;
    }
    // an import ended by an error still writes what it took in; the error in flight is the one raised
    try {
      m_x.WritePendingSets();
    } catch (Zypevent* e) {
      e->Cancel(true);
    } catch (...) {
    }
  }

 private:
  QVStoreExchange& m_x;
  int m_unwinding;
};

void QVStoreExchange::WritePendingSets() {
  std::vector<std::uint64_t> sets;
  // The member is emptied before the write. If the write throws, the outermost batch calls this
  // again during unwinding and finds an empty list instead of trying the same sets twice.
  sets.swap(m_pendingOut);
  m_core.PageDatasetsOut(sets);
}

void QVStoreExchange::ImportMarketCommand(const fs::path& file, const QevmsgField& country) {
  // Declared first and therefore destroyed last: the remaining sets are written after the import
  // file has been closed.
  OutBatch batch(*this);
  static const wchar_t* kModule = L"QVStoreView::OnMarketImport";
  std::unique_ptr<ZypmsgMgr> in = OpenExchangeFile(file, Incoming::MarketFile, kModule, &m_asker);
  QevmsgField target(country);
  CheckRoomFor(*in, target, kModule);
  const QevmsgDesc& d = in->r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) ImportMarket(d.GetAt(i), target);
}

void QVStoreExchange::ImportOHLCvsCommand(const fs::path& file, const QevmsgField& container) {
  OutBatch batch(*this);
  static const wchar_t* kModule = L"QVStoreView::OnOHLCvsImport";
  std::unique_ptr<ZypmsgMgr> in = OpenExchangeFile(file, Incoming::OHLCvsFile, kModule, &m_asker);
  QevmsgField target(container);
  CheckRoomFor(*in, target, kModule);
  const QevmsgDesc& d = in->r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    // Items of other kinds are passed over without a message, whereas ImportMarket raises an error
    // for anything that is not a market.
    if (Has(item, L"$Folder"))
      ImportMarketFolder(item, target);
    else if (Has(item, L"$OHLCvs"))
      ImportMarketOHLCvs(item, target);
  }
}

void QVStoreExchange::ImportMarket(const QevmsgField& imported, QevmsgField& country) {
  OutBatch batch(*this);
  static const wchar_t* kModule = L"QVStoreView_ImportMarket";
  if (!Has(imported, L"$Market") || !Has(imported, L"$Folder"))
    Error(kModule)->Message(L"Attempt to import non-Market dataset into Market structure")
        ->Message(L"Item[%s]", imported.c_name())
        ->HResult(0, nullptr)
        ->Throw();
  ZypmsgMgr* store = m_core.Store();
  QevmsgField market;
  // Yes merges into the existing market and No skips this one, letting the caller go on to the
  // next. Any other answer throws and ends the whole import; new sets taken in before that are
  // still written by the outermost batch.
  if (country.r_Desc().Exists(imported.c_name())) {
    switch (Question(imported, L"Market data structure already exists\nDo you wish to update?")) {
      case AskAnswer::Yes: break;
      case AskAnswer::No: return;
      default:
        Error(kModule)->Message(L"Market import sequence abandoned")->Message(L"%s", imported.c_name())
            ->HResult(0, nullptr)
            ->Throw();
    }
    market.Seat(country.r_Desc().SelectItem(imported.c_name()));
    // The question was asked on the strength of the name alone, so the kind of the existing item
    // is checked here before anything is merged into it.
    if (!Has(market, L"$Market"))
      Error(kModule)->Message(L"Item [%s] exists and is no market", imported.c_name())
          ->Advice(L"Rename the item and import again")
          ->Throw();
  } else {
    market.Seat(country.r_Desc().PushBack(imported.c_name()));
    market.r_Attr().DeclareItem(L"$Market");
    market.r_Attr().DeclareItem(L"$Folder");
    if (store) store->TriggerINSERT(country);
    std::optional<fs::path> dir = m_core.GetItemDiskPath(market);
    std::error_code ec;
    // A directory that is already there is accepted. create_directory makes one level, so the
    // country's directory must exist.
    if (!dir || !IsInsideStore(m_core.StoreDir(), *dir) ||
        (!fs::is_directory(*dir, ec) && !fs::create_directory(*dir, ec)))
      Error(kModule)->Message(L"Failed to create QVStore mapped market directory")
          ->Message(L"%s", dir ? W(*dir).c_str() : imported.c_name())
          ->Advice(L"Corrupted QVStore?")
          ->HResult(0, nullptr)
          ->Throw();
  }
  TakeAttributes(market, imported, false);
  const QevmsgDesc& d = imported.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    if (Has(item, L"$Folder"))
      ImportMarketFolder(item, market);
    else if (Has(item, L"$OHLCvs"))
      ImportMarketOHLCvs(item, market);
  }
}

void QVStoreExchange::ImportMarketFolder(const QevmsgField& imported, QevmsgField& container) {
  OutBatch batch(*this);
  static const wchar_t* kModule = L"QVStoreView_ImportMarketFolder";
  if (!Has(imported, L"$Folder")) return;
  ZypmsgMgr* store = m_core.Store();
  QevmsgField folder;
  if (container.r_Desc().Exists(imported.c_name())) {
    switch (Question(imported, L"Market-Folder dataset already exists\nDo you wish to update?")) {
      case AskAnswer::Yes: break;
      case AskAnswer::No: return;
      default:
        Error(kModule)->Message(L"Market-OHLCvs dataset import sequence abandoned")
            ->Message(L"%s", imported.c_name())
            ->HResult(0, nullptr)
            ->Throw();
    }
    folder.Seat(container.r_Desc().SelectItem(imported.c_name()));
    // A data set can bear the same name as an imported folder. Merging into it would put folder
    // children inside a cache node, so this is refused.
    if (!Has(folder, L"$Folder") || IsCacheNode(folder))
      Error(kModule)->Message(L"Item [%s] exists and is no folder", imported.c_name())
          ->Advice(L"Rename the item and import again")
          ->Throw();
    TakeAttributes(folder, imported, false);
  } else {
    folder.Seat(container.r_Desc().PushBack(imported.c_name()));
    TakeAttributes(folder, imported, false);
    // Declared after the attributes are taken, so the new node is a folder whatever they
    // contained.
    folder.r_Attr().DeclareItem(L"$Folder");
    if (store) store->TriggerINSERT(container);
  }
  std::optional<fs::path> dir = m_core.GetItemDiskPath(folder);
  std::error_code ec;
  // Runs for existing folders too, so one whose directory has gone gets it back. It comes before
  // the children because a nested folder needs its parent's directory first.
  if (!dir || !IsInsideStore(m_core.StoreDir(), *dir) ||
      (!fs::is_directory(*dir, ec) && !fs::create_directory(*dir, ec)))
    Error(kModule)->Message(L"Failed to create Datastore mapped market folder")
        ->Message(L"%s", dir ? W(*dir).c_str() : imported.c_name())
        ->Advice(L"Corrupted Datastore?")
        ->HResult(0, nullptr)
        ->Throw();
  const QevmsgDesc& d = imported.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    if (Has(item, L"$Folder"))
      ImportMarketFolder(item, folder);
    else if (Has(item, L"$OHLCvs"))
      ImportMarketOHLCvs(item, folder);
  }
}

void QVStoreExchange::ImportMarketOHLCvs(const QevmsgField& imported, QevmsgField& container) {
  OutBatch batch(*this);
  static const wchar_t* kModule = L"QVStoreView_ImportMarketOHLCvs";
  if (!Has(imported, L"$OHLCvs")) return;
  ZypmsgMgr* store = m_core.Store();
  if (container.r_Desc().Exists(imported.c_name())) {
    switch (Question(imported, L"Market-OHLCvs dataset already exists\nDo you wish to update?")) {
      case AskAnswer::Yes: break;
      case AskAnswer::No: return;
      default:
        Error(kModule)->Message(L"Market-OHLCvs dataset import sequence abandoned")
            ->Message(L"%s", imported.c_name())
            ->HResult(0, nullptr)
            ->Throw();
    }
    QevmsgField set(container.r_Desc().SelectItem(imported.c_name()));
    if (!Has(set, L"$OHLCvs"))
      Error(kModule)->Message(L"Item [%s] exists and is no OHLCvs dataset", imported.c_name())
          ->Advice(L"Rename the item and import again")
          ->Throw();
    // The stored bars have to be in memory before the merge, or there would be nothing to merge
    // the imported ones with.
    m_core.PageDatasetIn(set.GetZypos());
    set.r_Desc().SetPermissions(4, 0);
    TakeAttributes(set, imported, true);
    QevmsgField from(imported);
    QVStore_MergeOHLCvsItems(set, from, L'Y', 1);
    // Set after the merge, so that a later save sees changed content. An updated set does not join
    // m_pendingOut; it stays loaded and marked as modified.
    m_core.PageDatasetState(set, kZypPageModified | kZypPageLoaded | kZypPageCacheFile, 0);
    if (store) store->TriggerUPDATE(set);
    return;
  }
  QevmsgField set(container.r_Desc().PushBack(imported.c_name()));
  set.r_Desc().SetPermissions(4, 0);
  TakeAttributes(set, imported, true);
  set.r_Attr().DeclareItem(L"$OHLCvs");
  set.r_Desc() += imported.r_Desc();
  m_core.PageDatasetState(set, kZypPageModified | kZypPageLoaded | kZypPageCacheFile, 0);
  if (store) store->TriggerINSERT(container);
  // Only new sets are queued. With 70 of them, 32 are written when the queue fills, another 32 at
  // the second filling, and the last 6 by the outermost batch.
  m_pendingOut.push_back(set.GetZypos());
  // a batch in memory at once: enough to keep the writers busy
  if (m_pendingOut.size() >= 32) WritePendingSets();
}

// ---- single items -------------------------------------------------------------------------------

void QVStoreExchange::ExportItem(const QevmsgField& node, const fs::path& file) {
  WriteExchangeFile(
      file,
      [&](QevmsgField& root) {
        root.c_name(L"Kelmws", 0);
        root.SetData(QevmsgData(L"ZURezav"));
        // Lives inside the fill function, so the sets are in memory for the copy and the ones that
        // were out are dropped again before the file is saved.
        SubtreePagedIn paged(m_core, node);
        root.r_Desc().PushBack(node);
      },
      L"QVStoreView::OnItemExport");
}

// Expects a subtree just copied into the store with its content in memory. Sets are flagged as
// loaded and unsaved and their paged-out bit is cleared; folders get their directories. A node is
// handled before its children, so parent directories come first.
void QVStoreExchange::MarkSetsModified(const QevmsgField& top) {
  ZypmsgRecurs walk(top, true);
  bool descend = true;
  while (walk.Next(descend)) {
    if (IsCacheNode(walk)) {
      walk.r_Desc().SetPermissions(4, 0);
      m_core.PageDatasetState(walk, kZypPageModified | kZypPageLoaded | kZypPageCacheFile, kZypPagedOut);
      descend = false;
    } else {
      if (Has(walk, L"$Folder")) m_core.MakeQVStoreFolder(walk);
      descend = true;
    }
  }
}

int QVStoreExchange::ImportMarkup(const fs::path& file, QevmsgField& target) {
  static const wchar_t* kModule = L"QVStoreView::OnMarkupImport";
  std::unique_ptr<ZypmsgMgr> in = OpenExchangeFile(file, Incoming::DatasetFile, kModule, &m_asker);
  CheckRoomFor(*in, target, kModule);
  ZypmsgMgr* store = m_core.Store();
  int count = 0;
  QevmsgDesc& d = in->r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    QevmsgField item = d.GetAt(i);
    // Index and trade sets are refused even if they also carry one of the markers accepted below.
    if (!item.IsItem() || Has(item, L"$IndexDSet") || Has(item, L"$TradeSet")) continue;
    if (!Has(item, L"$Folder") && !Has(item, L"$DataSet") && !Has(item, L"$ShadeSet") && !Has(item, L"$EventSet") &&
        !Has(item, L"$TimeSet"))
      continue;
    std::wstring name;
    // Name clashes are settled without asking. For an item Notes the tries are Notes, Notes(0),
    // Notes(1) and so on up to Notes(98). If those 100 names are taken, the item is skipped and
    // not counted.
    for (int t = 0; t < 100 && name.empty(); ++t) {
      const std::wstring candidate = t == 0 ? std::wstring(item.c_name()) : plat::wformat(L"%s(%i)", item.c_name(), t - 1);
      if (!target.r_Desc().Exists(candidate.c_str())) name = candidate;
    }
    if (name.empty()) continue;
    item.c_name(name.c_str(), 0);
    QevmsgField made = target.r_Desc().PushBack(item);
    // The markers go before MarkSetsModified runs, since that call makes directories for the
    // copied folders.
    for (const wchar_t* m : kPlacementMarkers) made.r_Attr().Delete(m);
    ++count;
    // every set of the subtree, not the top alone: a flush would drop the others unwritten
    MarkSetsModified(made);
    if (store) store->TriggerINSERT(target);
  }
  return count;
}

// ---- clipboard ------------------------------------------------------------------------------------

QevmsgField QVStoreExchange::ClipboardTree(const QevmsgField& node) {
  // The node hangs under a root of its own because Paste reads the children of the tree it is
  // given.
  QevmsgField tree(L"QVStore");
  SubtreePagedIn paged(m_core, node);
  tree.r_Desc().PushBack(node);
  return tree;
}

std::vector<std::uint64_t> QVStoreExchange::Paste(const QevmsgField& clip, QevmsgField& target) {
  static const wchar_t* kModule = L"QVStoreView::OnItemEditPaste";
  std::vector<std::uint64_t> made;
  // An empty clipboard is no error: nothing is changed and the returned list is empty.
  if (!clip.IsField() || !clip.r_Desc().GetCount()) return made;
  ValidateIncomingTree(clip, Incoming::Clipboard, kModule);
  CheckRoomFor(clip, target, kModule);
  ZypmsgMgr* store = m_core.Store();
  static const wchar_t* kKinds[] = {L"$Folder", L"$OHLCvs", L"$OHLCv", L"OHLCv", L"$IndexDSet", L"$ShadeSet",
                                    L"$EventSet", L"$TimeSet", L"$TradeSet"};
  const QevmsgDesc& d = clip.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    const QevmsgField item = d.GetAt(i);
    bool known = false;
    for (const wchar_t* k : kKinds) known = known || Has(item, k);
    if (!item.IsItem() || !known) continue;
    std::wstring name = item.c_name();
    // For an item Alpha the names tried are Alpha, Alpha - Copy, Alpha - Copy(2), Alpha - Copy(3),
    // with no upper limit.
    for (int n = 1; target.r_Desc().Exists(name.c_str()); ++n)
      name = n == 1 ? plat::wformat(L"%s - Copy", item.c_name()) : plat::wformat(L"%s - Copy(%i)", item.c_name(), n);
    // The clipboard item is const, so the copy is added under its old name and renamed in place.
    // Until then two children of the target may share a name.
    QevmsgField node = target.r_Desc().PushBack(item);
    node.c_name(name.c_str(), 0);
    for (const wchar_t* m : kPlacementMarkers) node.r_Attr().Delete(m);
    // older markers, on the structure only (days carry none)
    ZypmsgRecurs walk(node, true);
    bool descend = true;
    while (walk.Next(descend)) {
      UpgradeOHLCvsMarkers(walk);
      descend = !IsCacheNode(walk);
    }
    made.push_back(node.GetZypos());
    if (store) store->TriggerINSERT(target);
  }
  if (made.empty()) return made;
  // the pasted folders get their directories, the pasted sets their cache files
  if (target.HasParent()) m_core.MakeQVStoreFolder(target);
  for (std::uint64_t pos : made) {
    // Positions were noted in the first loop, so each is looked up again and skipped if the store
    // no longer has a field there.
    if (!store || !store->IsField(pos)) continue;
    QevmsgField node(store->Zypos2Object(pos));
    // Marking comes before saving, because the save asks for sets with the modified bit and a
    // fresh copy might not carry it.
    MarkSetsModified(node);
    m_core.PageDatasetSave(node, kZypPageModified, true);
  }
  return made;
}

}  // namespace qvs

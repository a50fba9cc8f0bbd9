// Carrying store items between stores: the market and data-set exchange files, the single-item
// exchange files of markups folders, and the clipboard tree of copy and paste.
//
// Everything that arrives from outside (a file, a clipboard block) passes one check of the whole
// tree before anything of it reaches the store or the disk: its names become directories and
// cache files. Errors are thrown as event objects (Zypevent*).
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/datastore/qvstore.h"
#include "dialogs/merge/incomingtree.h"
#include "halvex/store.h"
#include "uihelpers/asker.h"

namespace qvs {

// Writes a new tree file at path whole: built in a temporary file beside it, then renamed over
// the old one, so that a failure leaves the old file as it was. fill gets the new file's root.
void WriteExchangeFile(const fs::path& path, const std::function<void(QevmsgField& root)>& fill,
                       const wchar_t* module);

// Opens an exchange file read only (closed unsaved by the caller) and checks it whole. A file
// whose last saves cannot be read while an earlier one can is offered through the asker as any
// tree file is (app/shell/treefiles.h): the import then takes that save; without an asker, or on
// No, it is refused and stays as it is.
std::unique_ptr<ZypmsgMgr> OpenExchangeFile(const fs::path& path, Incoming kind, const wchar_t* module,
                                            Asker* asker = nullptr);

// Keeps every data set and set of a subtree paged in for a scope, then puts back those that were
// paged out (dropped again from memory), so that a copy carries their days.
class SubtreePagedIn {
 public:
  SubtreePagedIn(QVStoreCore& core, const QevmsgObject& top);
  ~SubtreePagedIn();
  SubtreePagedIn(const SubtreePagedIn&) = delete;
  SubtreePagedIn& operator=(const SubtreePagedIn&) = delete;

 private:
  void Restore();
  QVStoreCore& m_core;
  std::vector<std::uint64_t> m_restore;
};

// The exchange-file commands, without windows: the file path comes from the caller's file dialog;
// the questions go to the asker.
class QVStoreExchange {
 public:
  QVStoreExchange(QVStoreCore& core, Asker& asker) : m_core(core), m_asker(asker) {}

  // 33337: a market into a market file; a folder or OHLCv set inside a market into a file of the
  // same root value carrying the node's attributes.
  void ExportMarketCommand(const QevmsgField& node, const fs::path& file);
  // 33340: a market, folder or OHLCv set into a data-set exchange file; reports what it wrote.
  void ExportOHLCvsCommand(const QevmsgField& node, const fs::path& file);
  // 33338 into a country; 33339 into a market or a folder inside one.
  void ImportMarketCommand(const fs::path& file, const QevmsgField& country);
  void ImportOHLCvsCommand(const fs::path& file, const QevmsgField& container);

  // The copy rules (append copies under target).
  void ExportMarket(const QevmsgField& market, QevmsgField& target);
  void ExportFolder(const QevmsgField& folder, QevmsgField& target);
  void ExportOHLCvsDSet(const QevmsgField& set, QevmsgField& target);
  // The imports: each may ask; Cancel raises and ends the whole import.
  void ImportMarket(const QevmsgField& imported, QevmsgField& country);
  void ImportMarketFolder(const QevmsgField& imported, QevmsgField& container);
  void ImportMarketOHLCvs(const QevmsgField& imported, QevmsgField& container);

  // 32807 and 33356: one item (paged in for the copy) into a ".Kelm#Dataset" file.
  void ExportItem(const QevmsgField& node, const fs::path& file);
  // 33342 and 32806: the items of a ".Kelm#Dataset" file into target under free names; every
  // data set and set of each imported subtree is marked modified and loaded. Answers the count.
  int ImportMarkup(const fs::path& file, QevmsgField& target);

  // Copy: the clipboard tree "QVStore" holding a copy of the node with its days.
  QevmsgField ClipboardTree(const QevmsgField& node);
  // Paste of a clipboard tree under target: checked whole first, then each item with a known
  // marker under a free "%s - Copy" name, then the target's data sets written and dropped.
  // Answers the positions of the pasted nodes.
  std::vector<std::uint64_t> Paste(const QevmsgField& clip, QevmsgField& target);

 private:
  AskAnswer Question(const QevmsgField& node, const wchar_t* text);
  void MarkSetsModified(const QevmsgField& top);
  // New sets of an import are written to their cache files in batches, several at once (each
  // write waits mostly on the disk's sync); the outermost import call writes what is left, also
  // when it ends by an error or a Cancel.
  class OutBatch;
  void WritePendingSets();
  QVStoreCore& m_core;
  Asker& m_asker;
  std::vector<std::uint64_t> m_pendingOut;
  int m_importDepth = 0;
};

}  // namespace qvs

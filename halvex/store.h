// Halvex file-backed tree store. The store is itself the root node of its tree.
//
// Threads: a store and its tree are used by one thread at a time unless a call says otherwise.
// Failures: calls return null/zero and leave a pending event on the calling thread.
// The file format is described at the top of halvex/src/store.cpp.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "halvex/tree.h"
#include "platform/messages.h"
#include "platform/types.h"

// Trigger messages (WM_ZypmsgTrig...) come from platform/messages.h.

// Trigger masks.
constexpr std::uint32_t kZypTrigInsert = 1, kZypTrigUpdate = 2, kZypTrigDelete = 4;

// Page bits of a node (kept per node, saved with the store).
constexpr std::uint32_t kZypPageModified = 1, kZypPageLoaded = 2, kZypPagedOut = 4, kZypPageRewrite = 8;
// Mark of a node whose content lives in a cache file of its own. While paging callbacks are
// registered, Save first pages out (without drop) every modified marked node through the
// page-out callback, then writes marked nodes without their descendants and as paged out, so the
// store's file keeps their attributes only; a marked node still modified after its callback makes
// the save fail with the file untouched. Without callbacks the mark changes nothing.
constexpr std::uint32_t kZypPageCacheFile = 16;

// The result code (Zypevent::GetHRESULT) of a failed open whose file holds a finished save that
// cannot be read while an earlier save of it can: ZypmsgMgr::OpenEarlierSave opens that one once
// the user agreed. The event's text names the file, what cannot be read and the save that can.
constexpr HRESULT kZypEarlierSave = static_cast<HRESULT>(0xA0480001u);

// Paging callbacks: page-in (position) and page-out (position, drop). Answers are passed back to
// the caller of PageIn/PageOut.
using ZypPageInFn = std::function<int(std::uint64_t pos)>;
using ZypPageOutFn = std::function<int(std::uint64_t pos, bool drop)>;

class ZypmsgMgr : public QevmsgField {
 public:
  // Modes: 0 open an existing file; 2 create a new store for the file (written by Save; args
  // 2024 workspace and exchange files, 2048 data-store root and cache files); 3 open, or create
  // when the file does not exist (the configuration store); 4 as 2, but nothing is written before
  // the first Save. Null + pending event on failure.
  static ZypmsgMgr* Factory(const wchar_t* path, int mode = 0, std::uint32_t arg1 = 0, std::uint32_t arg2 = 0);
  static ZypmsgMgr* Factory(const std::filesystem::path& path, int mode = 0, std::uint32_t arg1 = 0,
                            std::uint32_t arg2 = 0);
  // For a file Factory refused with kZypEarlierSave, after the user agreed to lose what cannot be
  // read: the file is first kept aside as it is ("<name>.damaged-<date>", see plat::damaged_name;
  // its path in keptAs), then the bytes of its newest save that reads become the file, which is
  // opened. A save cut short is all a reader ever drops by itself; nothing else is cut off in place.
  // Opens as Factory does when nothing is damaged any more; null + pending event on failure (the
  // file then stays where it was).
  static ZypmsgMgr* OpenEarlierSave(const std::filesystem::path& path, std::filesystem::path* keptAs = nullptr);
  // Opens an existing file as Factory(path, 0) does; when Factory refuses it with kZypEarlierSave,
  // `agree` is given the question for the user (what cannot be read, the save that can, and what
  // each answer does) and a true answer opens that save (OpenEarlierSave). Null with the refusal
  // pending and the file as it was on a false answer, without `agree`, and on any other failure.
  static ZypmsgMgr* OpenOrOffer(const std::filesystem::path& path,
                                const std::function<bool(const std::wstring& question)>& agree);
  // A store without a file (Save needs a path then).
  ZypmsgMgr(const wchar_t* rootName = L"Root");
  ZypmsgMgr(const ZypmsgMgr&) = delete;
  ZypmsgMgr& operator=(const ZypmsgMgr&) = delete;
  // Deleting a store closes it unsaved.
  ~ZypmsgMgr() override;

  // Writes the whole store (to `path`, or to its own file when null) through a temporary file and
  // a rename; compact rewrites every section (otherwise sections not loaded are copied as they
  // are). Nonzero on success; on failure the old file is untouched and a pending event says why.
  // Saving to another path makes it the store's file. A symbolic link is written through (its
  // target is replaced, the link stays), and the replaced file keeps its mode and, where the
  // process may set it, its owner. Temporary files of earlier saves of the same file whose writer
  // is gone (killed half way) are removed by the next save or open of that file.
  //
  // A save that cannot be sure it replaces what the store read writes nothing (0, pending event):
  // a save to the store's own file is refused when the file changed on disk since this store read
  // or wrote it (another instance saved it), and any save is refused while another instance (or
  // another store of this process) is saving or holds the file it would replace (the event names
  // that process and its computer), or when the file is read-only by its permissions. The check
  // and the rename happen under an exclusive advisory lock on the replaced file, so of two saves
  // of one file released together one is refused.
  int Save(const wchar_t* path = nullptr, bool compact = false);
  // After the user agreed to replace the file as it is now, this lets the next save go through
  // a changed file (a file in use or read-only is still refused).
  void AllowOverwrite();
  // Whether a save to the store's own file would be refused for the reasons above; false with the
  // refusal pending. Nothing is written.
  bool CheckSave();
  // Keeps the store's file locked against every other save while the store is open (a file one
  // instance edits at a time, such as the workspace); each save carries the hold to the file it
  // writes, and deleting the store ends it. False (pending event naming the process that has it,
  // and its computer) when another instance or store holds the file: the store stays usable, its
  // saves are refused while the other one has the file, and its first save after that takes the
  // hold. True without a file yet (its first save takes the hold) and on file systems without
  // locks.
  bool Hold();
  bool IsHeld() const;
  // Saves to the store's own file add what changed at its end (a record, the changed sections, a
  // new table and trailer; the sections that did not change stay where they are) instead of
  // writing the whole file again, while the file's unused bytes stay under a share of its used
  // ones (1.5 to 2.5 times, by the file's name); else the file is written whole as above. A file
  // with other hard links, or of the earlier format without save records, is written whole. A
  // save cut short reads as the save before it; a finished save damaged later makes Factory fail
  // (see kZypEarlierSave). For stores a save rewrites often and changes little (a data set's cache
  // file).
  void AppendSaves(bool on);
  // The bytes the last save wrote (all of them for a whole file).
  std::uint64_t LastSaveBytes() const;
  // Notes which direct descendants of `node` change (under them, their own record, or their
  // attributes) from now on; a change of the list itself (an insertion, removal or reorder) is
  // noted as a change of them all. Calling it again starts over.
  void WatchChanges(const QevmsgObject& node);
  void UnwatchChanges(const QevmsgObject& node);
  // The positions of the direct descendants of `node` changed since its watch began; false when
  // it is not watched or its whole list changed.
  bool ChangedChildren(const QevmsgObject& node, std::vector<std::uint64_t>& out) const;
  // Reads every section not yet loaded, under descendants and attributes alike (a save can then
  // drop the old file). False when any cannot be read; the pending event names each of them.
  bool LoadAll();
  // Lets go of the sections that cannot be read (after LoadAll said so): their nodes are kept
  // without descendants and the store is marked modified, so the next save writes what could be
  // read instead of failing. Returns the paths of those nodes (empty when all were read).
  std::vector<std::wstring> DropUnreadable();

  bool IsModified() const;
  bool HasUnsavedChanges() const { return IsModified(); }
  void SetModified(bool modified = true);

  bool AssertValid() const;  // the tree's self-check plus the store's position index

  // Positions.
  bool IsField(std::uint64_t pos);
  QevmsgObject Zypos2Object(std::uint64_t pos, int flags = 0);  // void when not a node
  QevmsgField Zypos2Field(std::uint64_t pos);
  QevmsgAttr Zypos2Attr(std::uint64_t pos);
  std::wstring Zypos2Path(std::uint64_t pos);  // ".root.name..."; empty when not a node
  // The position the next node made takes (they are handed out rising, and saved with the store).
  std::uint64_t NextZypos() const;
  // Hands positions out from `next` again when no node, loaded or not, holds one from there on
  // (every node made since was dropped): a tree put back as it was then saves as it was. False,
  // changing nothing, otherwise.
  bool RewindZypos(std::uint64_t next);
  // Gives a node of this store the position `pos` instead of its own when no node, loaded or not,
  // holds it and it was handed out before (a node removed and made again takes its old position,
  // so a tree put back as it was saves as it was). False, changing nothing, otherwise.
  bool ReuseZypos(const QevmsgObject& node, std::uint64_t pos);
  QevmsgObject RootPath2Object(const wchar_t* path);  // ".root.a.b" (case-blind); void when none
  std::wstring GetFilename() const;
  std::wstring GetRootname() const;
  std::uint64_t Sizeof() const;  // bytes of the store file (0 before the first save)
  std::uint64_t GetNodeCount() const;

  // Triggers. Creating one again for the same position and window adds the mask bits; messages for
  // a position go to its windows in the order their triggers were created. Mask 0 registers
  // nothing (the position is still checked).
  bool CreateTrigger(std::uint32_t mask, HWND window, std::uint64_t pos);
  std::uint32_t SelectTrigger(std::uint64_t pos, HWND window) const;
  // Removes mask bits of matching triggers (window null = every window, pos 0 = every position);
  // returns the count of triggers removed entirely.
  int DropTriggers(std::uint32_t mask, HWND window, std::uint64_t pos);
  // Post 0x80A2 (to triggers on the parent), 0x80A1 (on the node), 0x80A3 (on the node; the
  // triggers of the node and its subtree are then removed). Return the count of messages posted.
  int TriggerINSERT(const QevmsgObject& parent);
  int TriggerUPDATE(const QevmsgObject& node);
  int TriggerDELETE(const QevmsgObject& node);

  // Paging. Descendants kept in a section of the file (permission bit 4) are read by the store
  // itself when first reached; that needs no callbacks. The registered callbacks are called by
  // PageIn / PageOut (and SafeDSetPaging), never behind the caller's back, so a tree walk or a
  // tree control asking for counts does not page anything in. Without registered callbacks the
  // store pages by itself: PageOut(pos, true) keeps the node's descendants as bytes (or, when
  // unchanged, in the file) and frees them; PageIn reads them back, edits and positions kept.
  // Handles seated on freed descendants go void. A callback re-entering PageIn/PageOut for the
  // node it is serving is not called again (the call answers 0).
  void RegisterPaging(ZypPageInFn in, ZypPageOutFn out);
  void GetPaging(ZypPageInFn& in, ZypPageOutFn& out) const;
  void ClearPaging() { RegisterPaging(nullptr, nullptr); }
  int PageIn(std::uint64_t pos);
  int PageOut(std::uint64_t pos, bool drop);
  // Sets, then clears page bits of a node; returns the former bits.
  std::uint32_t PageState(const QevmsgObject& node, std::uint32_t set, std::uint32_t clear);

  hvx::StoreCtx* ctx() const { return m_ctx; }

 private:
  friend class hvx::StoreCtx;
  hvx::StoreCtx* m_ctx = nullptr;
};

// Validity of a store file: header, magic, version and every section's checksum.
bool ZypmsgMgr_IsValid(const wchar_t* path);
bool ZypmsgMgr_IsValid(const std::filesystem::path& path);
// Swaps two siblings.
bool ZypmsgMgr_Swap(ZypmsgMgr* store, const QevmsgObject& a, const QevmsgObject& b);
// Sorts a node's descendants by name (case-blind, stable).
bool ZypmsgMgr_Sort(ZypmsgMgr* store, const QevmsgObject& node);

// Time stamp of a node (OLE date, local time; 0 when never stamped).
double Qevmsg_GetTStamp(const QevmsgObject& node);
// Stamps a node: when -1 = now; recurse 1 also stamps its ancestors.
bool Qevmsg_SetTStamp(const QevmsgObject& node, double when = -1, int recurse = 0);

// Keeps a node paged in for a scope.
class SafeDSetPaging {
 public:
  SafeDSetPaging(ZypmsgMgr* store, const QevmsgObject& node);
  ~SafeDSetPaging();
  SafeDSetPaging(const SafeDSetPaging&) = delete;
  SafeDSetPaging& operator=(const SafeDSetPaging&) = delete;
  int Result() const { return m_result; }

 private:
  ZypmsgMgr* m_store;
  QevmsgObject m_node;
  int m_result = 0;
};

// Saves a store's paging registration and restores it at the end of the scope.
class SafeRegistrationPush {
 public:
  explicit SafeRegistrationPush(ZypmsgMgr* store);
  ~SafeRegistrationPush();
  SafeRegistrationPush(const SafeRegistrationPush&) = delete;
  SafeRegistrationPush& operator=(const SafeRegistrationPush&) = delete;

 private:
  ZypmsgMgr* m_store;
  ZypPageInFn m_in;
  ZypPageOutFn m_out;
};

// Holds a node for the length of a call: the node's memory stays valid, and Valid() tells
// whether the node is still in its tree.
class ZypmsgCheckPtrs {
 public:
  explicit ZypmsgCheckPtrs(const QevmsgObject& node) : m_node(node) {}
  bool Valid() const { return m_node.IsField(); }
  const QevmsgObject& Node() const { return m_node; }

 private:
  QevmsgObject m_node;
};

// The country, folder and markups dialogs and the folder renames.
#include "dialogs/config/storedlgs.h"

#include <filesystem>
#include <system_error>

#include "datastore/storenames.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace storerename {
// Renames the folders behind country, market, markups and folder nodes, and runs the dialogs that
// edit such a node's name and description. The tables here hold the texts and extension for each
// kind; StoreRename reads them, checks the names, moves the folder on disk and then renames the
// node. StoreNodeDlg does the shared dialog work: OnInitDialog loads the node or makes a new one,
// and OnOK either adds it to the parent or calls StoreRename. The disk is changed before the tree,
// so a refused move leaves the node's name as it was.
const StoreRenameKind kCountry{
    L"QVStoreConfigCountryDlg::RenameCountry",
    qvs::kCountryExt,
    L"Country folder does not exist, corruption?",
    L"Perhaps manually remove old Country folder from the Datastore tree",
    L"Both old and new Country folders exist, corruption?",
    L"Perhaps manually remove new Country folder and try again",
    nullptr,
    nullptr,
    L"Equivalent Country folder rename failed",
    L"Datastore Country folder renamed, used Dataset links no longer valid"};
const StoreRenameKind kMarket{
    L"QVStoreConfigMarketDlg::RenameMarket",
    qvs::kMarketExt,
    L"Market folder does not exist, corruption?",
    L"Perhaps manually remove old Market folder from the Datastore tree",
    L"Both old and new Market folders exist, corruption?",
    L"Perhaps manually remove new Market folder and try again",
    nullptr,
    nullptr,
    L"Equivalent Market folder rename failed",
    L"Datastore Market folder renamed, used Dataset links no longer valid"};
const StoreRenameKind kMarkups{
    L"QVStoreConfigMarkupsDlg::RenameMarkups",
    qvs::kMarkupExt,
    L"Markups folder does not exist, corruption?",
    L"Perhaps manually remove old Markups folder from the Datastore tree",
    L"Both old and new Markups folders exist, corruption?",
    L"Perhaps manually remove new Markups folder and try again",
    nullptr,
    nullptr,
    L"Equivalent Markups folder rename failed",
    L"Datastore Markups folder renamed, used Dataset links no longer valid"};
// A null text switches its check off in StoreRename. Here a missing old entry is no error, so an
// existing target needs a check of its own; the other kinds already fail when the old folder is
// missing.
const StoreRenameKind kFolder{L"QVStoreConfigFolderDlg::RenameFolder",
                              qvs::kFolderExt,
                              nullptr,
                              nullptr,
                              L"Both old and new folders exist, corruption?",
                              L"Perhaps manually remove new folder file and try again",
                              L"New folder exists, corruption?",
                              L"Perhaps manually remove new folder and try again",
                              L"Equivalent folder file rename failed",
                              L"Datastore folder renamed"};
}  // namespace storerename

// Answers 1 when the names were accepted and any move succeeded. Refusals are thrown inside the
// function passed to RunRename. The node may be null, in which case only the disk is changed.
int StoreRename(const StoreRenameKind& kind, QevmsgField* node, const std::wstring& folderPath,
                const std::wstring& oldName, const std::wstring& newName) {
  return dlgframe::RunRename(kind.module, [&]() -> int {
    // Names come from typing, tree edits and exchanged stores: neither may leave the folder.
    for (const std::wstring* name : {&newName, &oldName}) {
      std::wstring why;
      if (!qvs::IsSafePathName(*name, &why))
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", kind.module)
            ->Message(L"Name[%s] cannot name a folder: %s", name->c_str(), why.c_str())
            ->Advice(L"Choose a name without path separators, control characters or a trailing dot")
            ->Throw();
    }
    const fs::path dir(plat::to_utf8(folderPath));
    // The kind's extension is part of the name on disk but not of the node's name, so it is
    // appended here and in the searches below.
    const fs::path oldPath = dir / plat::to_utf8(oldName + kind.ext);
    const fs::path newPath = dir / plat::to_utf8(newName + kind.ext);
    const std::wstring oldText = plat::from_utf8(oldPath.string()), newText = plat::from_utf8(newPath.string());
    // Throws on every call, so the code after a failed check is not reached. The advice may be
    // null, as it is for a failed move.
    auto fail = [&](const wchar_t* text, const wchar_t* advice) {
      Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                        ->Module_(L"%s", kind.module)
                        ->Message(L"%s", text)
                        ->Message(L"Old[%s]", oldText.c_str())
                        ->Message(L"New[%s]", newText.c_str());
      if (advice) e->Advice(L"%s", advice);
      e->Throw();
    };
    // Settled before the disk is searched: going from "Asx" to "ASX", both searches would find the
    // same folder and the rename would be refused as a clash. The folder keeps its spelling, which
    // the case-blind search tolerates.
    if (plat::iequals(oldName, newName)) {
      // the same folder, whatever the case: nothing moves
      if (node) node->c_name(newName.c_str(), 0);
      return 1;
    }
    // An empty path means nothing was found. The search ignores case, so a target differing only
    // in case from an existing folder counts as taken.
    const fs::path oldFound = qvs::FindCaseBlind(dir, oldName + kind.ext);
    const fs::path newFound = qvs::FindCaseBlind(dir, newName + kind.ext);
    // With the old one absent, kinds with a "missing" text stop here. For plain folders the run
    // goes on: if the new one exists it fails two lines below, and if neither exists nothing is
    // moved but the node is still renamed.
    if (kind.missing && oldFound.empty()) fail(kind.missing, kind.missingAdvice);
    if (!oldFound.empty() && !newFound.empty()) fail(kind.both, kind.bothAdvice);
    if (kind.newExists && !newFound.empty()) fail(kind.newExists, kind.newExistsAdvice);
    if (!oldFound.empty()) {
      std::error_code ec;
      // Moves from the spelling found on disk to the spelling requested. This overload reports
      // through the error code and does not throw, so the code has to be tested.
      fs::rename(oldFound, newPath, ec);
      if (ec) fail(kind.failed, nullptr);
    }
    Zypevent::MakeEvent(Zypevent::kInfo)
        ->Message(L"%s", kind.information)
        ->Message(L"Old=%s", oldText.c_str())
        ->Message(L"New=%s", newText.c_str())
        ->Cancel(true);
    // Reached only after the move succeeded or was not needed, which keeps the tree from naming a
    // folder that was not renamed.
    if (node) node->c_name(newName.c_str(), 0);
    return 1;
  });
}

// ---- dialogs -------------------------------------------------------------------------------------

DlgDef StoreNodeDlg::MakeDef(int idd, const wchar_t* caption, const wchar_t* nameLabel, const wchar_t* descLabel) {
  // The boxes use the shared ids kName and kDescription, so one DoDataExchange serves the dialogs
  // defined this way.
  return DlgDef{idd,
                caption,
                {
                    {0, CtlKind::Label, nameLabel},
                    {kName, CtlKind::Edit, L"", 127, 0, true},
                    {0, CtlKind::Label, descLabel},
                    {kDescription, CtlKind::Edit, L"", 255, 0, true},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::ClassLibrary};
}

const DlgDef& QVStoreConfigCountryDlg::Def() const {
  static const DlgDef def =
      MakeDef(2039, L"Datastore Explorer Country Configuration Dialog", L"Country name: ", L"Description");
  return def;
}
const DlgDef& QVStoreConfigFolderDlg::Def() const {
  static const DlgDef def =
      MakeDef(2043, L"Datastore Explorer Folder Configuration Dialog", L"Folder name: ", L"Description:");
  return def;
}
const DlgDef& QVStoreConfigMarkupsDlg::Def() const {
  static const DlgDef def =
      MakeDef(2052, L"Datastore Explorer Markups Configuration Dialog", L"Markups name: ", L"Description");
  return def;
}

QVStoreConfigCountryDlg::QVStoreConfigCountryDlg(const QevmsgField& parent, const QevmsgField* node) {
  m_parent.Seat(parent);
  // Without a node m_node stays void, and OnInitDialog can then create a fresh one.
  if (node) m_node.Seat(*node);
}
QVStoreConfigMarkupsDlg::QVStoreConfigMarkupsDlg(const QevmsgField& parent, const QevmsgField* node) {
  m_parent.Seat(parent);
  if (node) m_node.Seat(*node);
}
QVStoreConfigFolderDlg::QVStoreConfigFolderDlg(const QevmsgField& first, const QevmsgField* second) {
  // The second node wins when given. No parent is seated, as this dialog is handed the node it
  // edits.
  m_node.Seat(second ? *second : first);
}

int QVStoreConfigCountryDlg::RenameCountry(QevmsgField* node, const std::wstring& folderPath,
                                           const std::wstring& oldName, const std::wstring& newName) {
  return StoreRename(storerename::kCountry, node, folderPath, oldName, newName);
}
int QVStoreConfigMarkupsDlg::RenameMarkups(QevmsgField* node, const std::wstring& folderPath,
                                           const std::wstring& oldName, const std::wstring& newName) {
  return StoreRename(storerename::kMarkups, node, folderPath, oldName, newName);
}
int QVStoreConfigFolderDlg::RenameFolder(QevmsgField* node, const std::wstring& folderPath,
                                         const std::wstring& oldName, const std::wstring& newName) {
  return StoreRename(storerename::kFolder, node, folderPath, oldName, newName);
}

bool StoreNodeDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // a dialog for a new node gets a node of its own, added to the parent at OK
    if (CreatesNodes() && m_node.IsVoid()) m_node = QevmsgField(m_name.c_str());
    // Taken before m_name may be replaced by the node's name below, and used in OnOK to detect a
    // rename.
    m_oldName = CreatesNodes() ? m_name : std::wstring(m_node.c_name());
    m_description = dlgframe::DeclareAttrText(m_node, L"Description", L"Description");
    // A node that was just created has no parent, so the caller's proposed name is kept for it.
    if (m_node.IsField() && (!CreatesNodes() || m_node.HasParent())) m_name = m_node.c_name();
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool StoreNodeDlg::DoDataExchange(bool save) {
  const bool a = Exchange(save, kName, m_name);
  // The description is exchanged only if the name was accepted.
  return a && Exchange(save, kDescription, m_description);
}

bool StoreNodeDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // Refusals return normally from the guarded function, so the guard alone would count them as
  // success. This flag carries them, and both results are needed at the end.
  bool ok = true;
  const bool ran = Guard(L"OnOK", [&] {
    // Having no parent marks a node as not yet added. Once it is added, a further OK takes the
    // rename branch instead.
    const bool isNew = CreatesNodes() && !m_node.HasParent();
    if (isNew) {
      // its folder is made by the caller from this name: check it as a rename would
      std::wstring why;
      if (!qvs::IsSafePathName(m_name, &why)) {
        ok = false;
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", Module(L"OnOK").c_str())
            ->Message(L"Name[%s] cannot name a folder: %s", m_name.c_str(), why.c_str())
            ->Cancel(true);
        return;
      }
      // A name already present under the parent is refused before the node is changed or added.
      if (m_parent.Exists(m_name.c_str())) {
        ok = false;
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", Module(L"OnOK").c_str())
            ->Message(L"%s", DuplicateText())
            ->Cancel(true);
        return;
      }
      m_node.c_name(m_name.c_str(), 0);
      QevmsgField added = m_parent.r_Desc().PushBack(m_node);
      if (added.IsVoid()) Zypevent::ThrowZypevent();
      // Seats m_node on the entry returned by the parent's list, so the writes below go to the
      // node in the tree and not to the standalone one.
      m_node.Seat(added);
    } else if (!plat::iequals(m_oldName, m_name)) {
      try {
        // Both handlers end the dialog's work before the description is written, so a failed
        // rename changes neither value.
        StoreRename(RenameKind(), &m_node, m_folderPath, m_oldName, m_name);
      } catch (Zypevent* e) {
        ok = false;
        e->Cancel(true);
        return;
      } catch (...) {
        ok = false;
        return;
      }
    }
    // Also covers a change of case alone, which skips StoreRename because the comparison above
    // ignores case.
    m_node.c_name(m_name.c_str(), 0);
    dlgframe::WriteAttrText(m_node, L"Description", m_description);
  });
  return ok && ran;
}

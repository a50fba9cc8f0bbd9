/*
 * Opens the user's tree files, tells their kinds apart by a marker attribute on the root, and
 * writes new ones whole. OpenTreeFile yields a store or null; RequireTreeFileKind and
 * CheckTreeFileSections then either return, which means the file may be used, or raise an event.
 * The open check and the import check both read through ReadEverySection, but only the open check
 * lets the user go on with part of a file.
 */
#include "app/shell/treefiles.h"

#include <filesystem>
#include <memory>

#include "halvex/event.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// A file carries one kind's marker; older files of some kinds carry another spelling of it.
constexpr TreeFileKind kKinds[] = {
    {L"$Kelmws", L"workspace"},       {L"$Workspace", L"workspace"},  {L"$QVStore", L"data store"},
    {L"$WSFolio", L"portfolio"},      {L"$WSModel", L"modelling"},    {L"$WSAdvisors", L"Python scripts map"},
    {L"$OHLCvs", L"data set"},        {L"$OHLCv", L"data set"},       {L"OHLCv", L"data set"},
    {L"$IndexDSet", L"data set"},     {L"$DSetIndex", L"data set"},   {L"$DataSet", L"data set"},
    {L"$EventSet", L"event set"},     {L"$ShadeSet", L"shade set"},   {L"$TimeSet", L"time set"},
};

}  // namespace

// Without an asker nobody can be asked, so the plain Factory call is used. With one, only a Yes
// lets the earlier save be opened; any other answer counts as a refusal.
ZypmsgMgr* OpenTreeFile(const fs::path& path, Asker* asker) {
  if (!asker) return ZypmsgMgr::Factory(path, 0);
  return ZypmsgMgr::OpenOrOffer(path, [&](const std::wstring& question) {
    return asker->Ask(plat::from_utf8(path.string()), question, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes;
  });
}

ZypmsgMgr* OpenTreeFile(const std::wstring& path, Asker* asker) {
  return OpenTreeFile(fs::path(plat::to_utf8(path)), asker);
}

// The first row of kKinds that matches wins, so table order decides for a root with several
// markers. The result points into that static table and is not to be freed.
const TreeFileKind* TreeFileKindOf(const QevmsgObject& root) {
  QevmsgField r(root);
  if (r.IsVoid()) return nullptr;
  for (const TreeFileKind& k : kKinds)
    if (r.r_Attr().Exists(k.marker)) return &k;
  return nullptr;
}

// Compares the text, not the pointers; `marker` must not be null.
const TreeFileKind* TreeFileKindOfMarker(const wchar_t* marker) {
  for (const TreeFileKind& k : kKinds)
    if (std::wstring_view(k.marker) == marker) return &k;
  return nullptr;
}

void RequireTreeFileKind(const QevmsgObject& root, const wchar_t* marker, const std::wstring& path,
                         const wchar_t* module, const wchar_t* invalid) {
  QevmsgField r(root);
  // An exact match passes before the table is consulted, so a marker without a row in kKinds can
  // be required too.
  if (!r.IsVoid() && r.r_Attr().Exists(marker)) return;
  const TreeFileKind* wanted = TreeFileKindOfMarker(marker);
  const wchar_t* word = wanted ? wanted->word : marker;
  // Kinds are compared by their word: with "$OHLCv" wanted, a root carrying only "$DSetIndex"
  // passes, as both rows say "data set".
  const TreeFileKind* found = TreeFileKindOf(root);
  // an older spelling of the same kind's marker
  if (found && wanted && std::wstring_view(found->word) == wanted->word) return;
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"%s", path.c_str())->Message(L"%s", invalid);
  if (found)
    e->Advice(L"The file is a %s file, not a %s file; it is unchanged", found->word, word);
  else
    e->Advice(L"The file is not a %s file: it carries no mark of one; it is unchanged", word);
  e->Throw();
}

namespace {

// What LoadAll could not read: the reader's lines and the items whose contents are lost (their
// sections let go of).
struct Unreadable {
  bool whole = true;  // every section read
  std::wstring reasons;
  std::vector<std::wstring> items;
};
// Changes the store on failure: the sections that cannot be read are dropped from it in memory.
// The event's lines are copied into `reasons` before it is cancelled; without a pending event
// `reasons` stays empty, yet `whole` is still false.
Unreadable ReadEverySection(ZypmsgMgr& store) {
  Unreadable u;
  if (store.LoadAll()) return u;
  u.whole = false;
  if (Zypevent* e = Zypevent::GetZypevent()) {
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) u.reasons += L"\n" + e->GetMessage(i);
    e->Cancel(false);
  }
  u.items = store.DropUnreadable();
  return u;
}

}  // namespace

void CheckTreeFileSections(ZypmsgMgr& store, const std::wstring& path, const TreeFileKind* kind, Asker& asker,
                           const wchar_t* module) {
  // The damaged sections are already gone from the store when the user is asked, so after a raise
  // the caller must not save it.
  const Unreadable lost = ReadEverySection(store);
  if (lost.whole) return;
  std::wstring items;
  for (const std::wstring& p : lost.items) items += L"\n    " + p;
  const wchar_t* word = kind ? kind->word : L"tree";
  std::wstring text = L"Part of this " + std::wstring(word) +
                      L" file is damaged: the contents of these items cannot be read:" + items +
                      L"\n\nOpen it with what could be read? Its next save then replaces the file without them."
                      L"\nNo leaves the file as it is and does not open it.\n" +
                      lost.reasons;
  if (asker.Ask(path, text, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes) return;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"%s", path.c_str())
      ->Message(L"Not opened: part of the %s file is damaged", word)
      ->Advice(L"The file is unchanged; restore it from a copy")
      ->Throw();
}

void RequireWholeImportFile(ZypmsgMgr& file, const std::wstring& path, const wchar_t* module, const wchar_t* unchanged) {
  const Unreadable lost = ReadEverySection(file);
  if (lost.whole) return;
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"%s", module)
                    ->Message(L"%s", path.c_str())
                    ->Message(L"Nothing was imported: part of the file is damaged");
  // One line for each lost item; the refusal is raised even when the list is empty.
  for (const std::wstring& item : lost.items) e->Message(L"The contents of %s cannot be read", item.c_str());
  e->Advice(L"%s", unchanged)->Throw();
}

void WriteTreeFileWhole(const std::wstring& path, const std::function<void(ZypmsgMgr& file)>& fill,
                        const wchar_t* module) {
  // The store is made beside the chosen file and saved over it in one step at the end: creating
  // it at the chosen path would replace an existing file with an empty store before anything is
  // known to succeed.
  const fs::path target(plat::to_utf8(path));
  // A sibling in the same folder, so "a.dat" is built as "a.dat.new".
  const fs::path scratch = target.parent_path() / (target.filename().string() + ".new");
  // Declared before `file`, so it runs after the store is destroyed, also when `fill` raises. The
  // error_code overload keeps the destructor from throwing when there is nothing to remove.
  struct ScratchGuard {
    fs::path p;
    ~ScratchGuard() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } guard{scratch};
  std::unique_ptr<ZypmsgMgr> file(ZypmsgMgr::Factory(plat::from_utf8(scratch.string()).c_str(), 2, 2024, 0));
  if (!file) Zypevent::ThrowZypevent();
  fill(*file);
  // The save is written whole and renamed: a failure leaves no file and is reported with its cause.
  int saved = 0;
  std::wstring why;
  // Save can fail by raising or by returning 0. Either way `saved` is 0 below, and the reason from
  // a raised event takes precedence over that of a pending one.
  try {
    saved = file->Save(path.c_str());
  } catch (Zypevent* cause) {
    if (cause->GetMessageCount()) why = cause->GetMessage(0);
    cause->Cancel(false);
  }
  if (saved) return;
  if (Zypevent* cause = Zypevent::GetZypevent()) {
    if (why.empty() && cause->GetMessageCount()) why = cause->GetMessage(0);
    cause->Cancel(false);
  }
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"%s", module)->Message(L"Export file not written");
  if (!why.empty()) e->Message(L"%s", why.c_str());
  e->Message(L"File=%s", path.c_str())->Throw();
}

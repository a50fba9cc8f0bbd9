#include "app/shell/treefiles.h"

#include "halvex/event.h"

namespace {

// A file carries one kind's marker; older files of some kinds carry another spelling of it.
constexpr TreeFileKind kKinds[] = {
    {L"$Kelmws", L"workspace"},       {L"$Workspace", L"workspace"},  {L"$QVStore", L"data store"},
    {L"$WSFolio", L"portfolio"},      {L"$WSModel", L"modelling"},    {L"$WSAdvisors", L"Python scripts map"},
    {L"$OHLCvs", L"data set"},        {L"$OHLCv", L"data set"},       {L"OHLCv", L"data set"},
    {L"$IndexDSet", L"data set"},     {L"$DSetIndex", L"data set"},   {L"$DataSet", L"data set"},
    {L"$EventSet", L"event set"},     {L"$ShadeSet", L"shade set"},
};

}  // namespace

const TreeFileKind* TreeFileKindOf(const QevmsgObject& root) {
  QevmsgField r(root);
  if (r.IsVoid()) return nullptr;
  for (const TreeFileKind& k : kKinds)
    if (r.r_Attr().Exists(k.marker)) return &k;
  return nullptr;
}

const TreeFileKind* TreeFileKindOfMarker(const wchar_t* marker) {
  for (const TreeFileKind& k : kKinds)
    if (std::wstring_view(k.marker) == marker) return &k;
  return nullptr;
}

void RequireTreeFileKind(const QevmsgObject& root, const wchar_t* marker, const std::wstring& path,
                         const wchar_t* module, const wchar_t* invalid) {
  QevmsgField r(root);
  if (r.r_Attr().Exists(marker)) return;
  const TreeFileKind* found = TreeFileKindOf(root);
  if (!found) return;
  const TreeFileKind* wanted = TreeFileKindOfMarker(marker);
  const wchar_t* word = wanted ? wanted->word : marker;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"%s", path.c_str())
      ->Message(L"%s", invalid)
      ->Advice(L"The file is a %s file, not a %s file; it is unchanged", found->word, word)
      ->Throw();
}

void CheckTreeFileSections(ZypmsgMgr& store, const std::wstring& path, const TreeFileKind* kind, Asker& asker,
                           const wchar_t* module) {
  if (store.LoadAll()) return;
  std::wstring reasons;
  if (Zypevent* e = Zypevent::GetZypevent()) {
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) reasons += L"\n" + e->GetMessage(i);
    e->Cancel(false);
  }
  const std::vector<std::wstring> lost = store.DropUnreadable();
  std::wstring items;
  for (const std::wstring& p : lost) items += L"\n    " + p;
  const wchar_t* word = kind ? kind->word : L"tree";
  std::wstring text = L"Part of this " + std::wstring(word) +
                      L" file is damaged: the contents of these items cannot be read:" + items +
                      L"\n\nOpen it with what could be read? Its next save then replaces the file without them."
                      L"\nNo leaves the file as it is and does not open it.\n" +
                      reasons;
  if (asker.Ask(path, text, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes) return;
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"%s", path.c_str())
      ->Message(L"Not opened: part of the %s file is damaged", word)
      ->Advice(L"The file is unchanged; restore it from a copy")
      ->Throw();
}

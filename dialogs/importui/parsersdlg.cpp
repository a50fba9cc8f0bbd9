/*
 * Lets the user edit, append and delete the parsers of a folder, working on a clone that replaces
 * the folder's content only on OK. Choosing a command merely sets a mode and fills the two edit
 * boxes; the action button then carries out that mode on the clone. Two positions are kept apart:
 * m_context is a list row, m_loaded an index into the clone's descriptor, and the data stored with
 * each row leads from the first to the second. The members m_tag and m_definition mirror the edit
 * boxes, so typed text must be read into them before DoStatusUpdate writes them back.
 */
#include "dialogs/importui/parsersdlg.h"

#include "halvex/event.h"

namespace {

// Called before the entry is changed or added, so a refused save leaves the clone as it was.
[[noreturn]] void Refused(const wchar_t* message) {
  // thrown here, not by Throw(): Throw returns when told to only keep the event
  throw Zypevent::MakeEvent(Zypevent::kError)->Module_(L"Parser Management")->Message(L"%s", message)->Isolate();
}

}  // namespace

// All edits go to m_copy; m_folder is kept for OnOK to write to.
CManageParsersOHLCvDlg::CManageParsersOHLCvDlg(const QevmsgField& folder, wxWindow* parent)
    : m_folder(folder), m_copy(folder.Clone()), m_parent(parent) {}

const DlgDef& CManageParsersOHLCvDlg::Def() const {
  static const DlgDef def{
      IDD,
      L"OHLCv - Parsers List Selection and Management Dialog",
      {
          {0, CtlKind::Label, L"Parsers List - '*' Flags edit only context"},
          {kList, CtlKind::List},
          {0, CtlKind::Label, L"Parser Tag"},
          {kTag, CtlKind::Edit, L"", 63},
          {0, CtlKind::Label, L"Definition"},
          {kDefinition, CtlKind::Memo, L"", 2048},
          {kAction, CtlKind::Button, L"Append"},  // sized for its longest text
          {0, CtlKind::Group, L"PARSER MANAGEMENT NOTES:"},
          {0, CtlKind::Note, L"1. Use 'Edit, 'Delete' & 'Append' list entry context menu items to manage parser mode."},
          {0, CtlKind::Note, L"2. Use 'Append' to add new parser, will default to contents of currently selected item."},
          {0, CtlKind::Note, L"3. Pre-installed parsers provide read only access '*'."},
          {0, CtlKind::Group},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::ClassLibrary};
  return def;
}

bool CManageParsersOHLCvDlg::OnInitDialog() {
  Ctl().ListColumns(kList, {{L"Parser Tag", 150}, {L"Parser Definition", 1200}});
  Guard(L"OnInitDialog", [&] { Populate(); });
  DoStatusUpdate();
  return true;
}

// The index counts all descriptor entries, not list rows. A negative one, meaning nothing loaded,
// gives an empty field that callers test with IsField().
QevmsgField CManageParsersOHLCvDlg::EntryAt(int index) const {
  if (index < 0) return {};
  return m_copy.r_Desc().GetAt(static_cast<std::uint32_t>(index));
}

void CManageParsersOHLCvDlg::Populate() {
  Ctl().ListClear(kList);
  const QevmsgDesc& desc = m_copy.r_Desc();
  for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
    QevmsgField entry = desc.GetAt(i);
    // Entries that are not items or lack a Parse attribute get no row, so rows and indices can
    // differ; i is stored as the row's data for that reason. With a folder at 0 and parsers at 1
    // and 2, row 0 carries 1 and row 1 carries 2.
    if (!entry.IsItem()) continue;
    QevmsgObject parse = entry.r_Attr().SelectObject(L"Parse");
    if (parse.IsVoid()) continue;
    std::wstring tag = entry.c_name();
    // The star marks an entry without $Edit and exists only in the list text; the stored name
    // stays bare.
    if (!entry.r_Attr().Exists(L"$Edit")) tag += L"*";
    Ctl().ListAppend(kList, {tag, QevmsgField(parse).c_wstr()}, i);
  }
}

bool CManageParsersOHLCvDlg::DoDataExchange(bool save) {
  // The definition is exchanged only if the tag's exchange returned true.
  return Exchange(save, kTag, m_tag) && Exchange(save, kDefinition, m_definition);
}

void CManageParsersOHLCvDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // Indexed by m_mode, so the order of the labels has to match the kMode constants.
  static const wchar_t* const kLabels[] = {L"", L"Save", L"", L"Append", L"Delete"};
  Ctl().SetText(kAction, kLabels[m_mode]);
  Ctl().Enable(kAction, m_mode > kModeNone);
  QevmsgField loaded = EntryAt(m_loaded);
  // With nothing loaded the definition box keeps its last enabled state, which OnItemAppend then
  // has to set itself.
  if (loaded.IsField()) Ctl().Enable(kDefinition, loaded.r_Attr().Exists(L"$Edit"));
  Ctl().SetTitle(m_title);
}

bool CManageParsersOHLCvDlg::OnOK() {
  DoDataExchange(true);
  // Without a change the folder is not rewritten at all.
  if (!m_changed) return true;
  return Guard(L"OnOK", [&] {
    // the folder takes the copy's content in place: handles on it stay seated
    m_folder.Truncate(0, true);
    // Attributes and entries are copied separately, and a failure of either raises the event.
    if (!m_folder.r_Attr().CopyFrom(m_copy.r_Attr()) || !m_folder.r_Desc().CopyFrom(m_copy.r_Desc()))
      Zypevent::ThrowZypevent();
  });
}

void CManageParsersOHLCvDlg::OnListSelected(int listId, int row) {
  if (listId != kList) return;
  // Selecting a row acts like the Edit command, which reads its row from m_context.
  m_context = row;
  OnCommand(ID_EDIT);
}

std::vector<MenuEntry> CManageParsersOHLCvDlg::OnContextMenu(int hitRow, bool keyboard) {
  if (keyboard) {
    Ctl().Focus(kList);
    return {};
  }
  // A click beside the rows gives a negative row, for which MenuEnabled turns off Edit and Delete.
  m_context = hitRow;
  if (hitRow >= 0) Ctl().ListSelect(kList, hitRow);
  return {{ID_EDIT, L"Edit"}, {ID_APPEND, L"Append"}, {ID_DELETE, L"Delete"}, {0, L""},
          {ID_MOVEUP, L"Move up"}, {ID_MOVEDOWN, L"Move Down"}};
}

bool CManageParsersOHLCvDlg::MenuEnabled(int id) {
  if (id == ID_EDIT || id == ID_DELETE) return m_context >= 0;
  return true;
}

void CManageParsersOHLCvDlg::OnCommand(int id) {
  switch (id) {
    case ID_EDIT: OnEditItem(); break;
    case ID_APPEND: OnItemAppend(); break;
    case ID_DELETE: OnItemDelete(); break;
    case kAction: OnBtnClickedSave(); break;
    default: break;  // "Move up" and "Move Down" have no action here
  }
}

void CManageParsersOHLCvDlg::OnEditItem() {
  if (m_context < 0 || m_context >= Ctl().ListCount(kList)) return;
  const int index = static_cast<int>(Ctl().ListData(kList, m_context));
  QevmsgField entry = EntryAt(index);
  if (!entry.IsField()) return;
  m_loaded = index;
  // Taken from the entry rather than the row's text, so the star never gets into the name.
  m_tag = entry.c_name();
  m_definition = QevmsgField(entry.r_Attr().SelectObject(L"Parse")).c_wstr();
  m_mode = kModeSave;
  DoStatusUpdate();
}

void CManageParsersOHLCvDlg::OnItemAppend() {
  // Keeps the definition now in the box as the start for the new parser; only the tag is replaced
  // by a placeholder, and only if the list has rows.
  DoDataExchange(true);
  m_mode = kModeAppend;
  m_loaded = -1;
  if (Ctl().ListCount(kList) > 0) m_tag = L"<Parser Item Tag>";
  DoStatusUpdate();
  // an appended definition is always the user's
  Ctl().Enable(kDefinition, true);
}

void CManageParsersOHLCvDlg::OnItemDelete() {
  DoDataExchange(true);
  // Only arms the action button; the entry is deleted when that is pressed and the question
  // answered with Yes.
  m_mode = kModeDelete;
  m_loaded = -1;
  DoStatusUpdate();
}

void CManageParsersOHLCvDlg::OnBtnClickedSave() {
  DoDataExchange(true);
  Guard(L"OnBtnClickedSaveAiURL", [&] {
    switch (m_mode) {
      case kModeSave: {
        QevmsgField entry = EntryAt(m_loaded);
        if (!entry.IsField()) break;
        if (m_tag.empty()) Refused(L"Empty Parser Tag");
        if (m_definition.empty()) Refused(L"Empty Parser Definition");
        // Renaming is open to entries without $Edit too; only their definition is held back below.
        entry.c_name(m_tag.c_str(), 0);
        // a pre-installed entry keeps its definition: its edit box is disabled
        if (entry.r_Attr().Exists(L"$Edit"))
          entry.r_Attr().DeclareItem(L"Parse", QevmsgData(m_definition, hvx::kWText2), 1);
        m_changed = true;
        break;
      }
      case kModeAppend: {
        // Appending requires that no entry is loaded, as OnItemAppend arranges.
        if (m_loaded >= 0) break;
        if (m_tag.empty()) Refused(L"Empty Parser Tag");
        if (m_definition.empty()) Refused(L"Empty Parser Definition");
        QevmsgField entry = m_copy.r_Desc().PushBack(m_tag.c_str());
        if (entry.IsVoid()) Zypevent::ThrowZypevent();
        entry.r_Attr().DeclareItem(L"Parse", QevmsgData(m_definition, hvx::kWText2), 1);
        entry.r_Attr().DeclareItem(L"$Edit");
        // PushBack adds at the end, so the new entry has the last index: a fifth entry gets 4.
        // With the mode now Save, another press updates this entry instead of adding a second one.
        m_loaded = static_cast<int>(m_copy.r_Desc().GetCount()) - 1;
        m_mode = kModeSave;
        m_changed = true;
        break;
      }
      case kModeDelete: {
        // Deletes the row in m_context, since OnItemDelete has cleared m_loaded.
        if (m_context < 0 || m_context >= Ctl().ListCount(kList)) break;
        const int index = static_cast<int>(Ctl().ListData(kList, m_context));
        QevmsgField entry = EntryAt(index);
        if (!entry.IsField()) break;
        const AskAnswer a = Questions().Ask(entry.c_name(), L"Are you really sure you wish to delete OHLCv parser",
                                            AskButtons::YesNoCancel, AskIcon::Question);
        if (a != AskAnswer::Yes) break;
        m_copy.r_Desc().DeleteAt(static_cast<std::uint32_t>(index));
        // Later entries have moved down by one index, so both positions are dropped. Save mode
        // with m_loaded at -1 then does nothing until an entry is chosen.
        m_context = -1;
        m_loaded = -1;
        m_tag.clear();
        m_definition.clear();
        m_mode = kModeSave;
        m_changed = true;
        break;
      }
      default: break;
    }
  });
  DoStatusUpdate();
  // Rebuilds the rows so that their texts and stored indices match the clone again after a rename,
  // append or delete.
  Populate();
  DoDataExchange(false);
}

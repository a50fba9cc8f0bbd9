/*
 * Supplies the built-in query entries, finds or declares the repository that holds them, and runs
 * a dialog that edits a clone of it. List rows carry the entry's index in that clone, so a handler
 * goes from m_current (a row) through the row's data to m_loaded (an index). The mode decides what
 * the one action button does: save, append or delete. Handlers read the controls into the members
 * before DoStatusUpdate writes the members back. The repository itself changes in OnOK, and then
 * just when the action button has set m_modified.
 */
#include "dialogs/importui/aiurlsdlg.h"

#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"

namespace {

// query is joined straight onto kAiURLsHost, so it begins with the slash. The <stockcode> and
// <exchange> marks stay in the stored text as they are; nothing here fills them in.
struct BuiltIn {
  const wchar_t *tag, *description, *query;
};
constexpr BuiltIn kBuiltIns[] = {
    {L"Fundamental", L"Analyse fundamental setup for stock <stockcode>.<exchange> via ChatGPT",
     L"/?q=Analyse+fundamental+setup+for+stock+<stockcode>.<exchange>"},
    {L"Technical", L"Analyse technical chart setup for stock <stockcode>.<exchange>",
     L"/?q=Analyse+technical+chart+setup+for+stock+<stockcode>.<exchange>"},
    {L"Swing Trade", L"Identify swing trading opportunities for stock <stockcode>.<exchange>",
     L"/?q=Identify+swing+trading+opportunities+for+stock+<stockcode>.<exchange>"},
    {L"Momentum", L"Analyse momentum strength and trend continuation for stock <stockcode>.<exchange>",
     L"/?q=Analyse+momentum+strength+and+trend+continuation+for+stock+<stockcode>.<exchange>"},
    {L"Dividend", L"Analyse dividend sustainability and income outlook for stock <stockcode>.<exchange>",
     L"/?q=Analyse+dividend+sustainability+and+income+outlook+for+stock+<stockcode>.<exchange>"},
    {L"Risk", L"Assess investment risks and downside factors for stock <stockcode>.<exchange>",
     L"/?q=Assess+investment+risks+and+downside+factors+for+stock+<stockcode>.<exchange>"},
};

// Called inside Guard and before the first write to an entry, so a refused save leaves the working
// copy, the mode and the typed texts as they were. The message goes through "%s", so a percent
// sign in it is not read as a format.
[[noreturn]] void RefusedAiUrl(const wchar_t* message) {
  throw Zypevent::MakeEvent(Zypevent::kError)->Module_(L"AiURL Management")->Message(L"%s", message)->Isolate();
}

void WriteText(QevmsgField& entry, const wchar_t* name, const std::wstring& text) {
  if (entry.DeclareItem(name, QevmsgData(text, hvx::kWText2), 1).IsVoid()) Zypevent::ThrowZypevent();
}

// An absent child reads as an empty string, so an entry lacking one of its texts still gives a
// full list row.
std::wstring ObjectText(const QevmsgField& entry, const wchar_t* name) {
  QevmsgObject o = entry.SelectObject(name);
  return o.IsVoid() ? std::wstring() : std::wstring(QevmsgField(o).c_wstr());
}

}  // namespace

// Without force a tag that exists is skipped whole, so its texts are kept; with force all six are
// written again. No "$Edit" attribute is declared here, which is how the dialog tells these
// entries from those the user appended.
QevmsgField CommonChartDefs4AiURLs(QevmsgField repository, int force) {
  if (repository.IsVoid()) return repository;
  repository.r_Desc().SetPermissions(4, 0);
  for (const BuiltIn& b : kBuiltIns) {
    if (!force && repository.Exists(b.tag)) continue;
    QevmsgField entry(repository.DeclareItem(b.tag));
    if (entry.IsVoid()) Zypevent::ThrowZypevent();
    entry.r_Desc().SetPermissions(4, 0);
    WriteText(entry, L"ToolTip", L"Analysis via ChatGPT");
    WriteText(entry, L"Description", b.description);
    WriteText(entry, L"AiURL", std::wstring(kAiURLsHost) + b.query);
  }
  return repository;
}

QevmsgField CManageAiURLsDlg::GetAiURLsObject(const QevmsgField& node, bool create) {
  QevmsgField at(node);
  if (create) {
    QevmsgField dlg(at.r_Attr().DeclareItem(L"CManageAiURLsDlg", QevmsgData(std::int32_t{0})));
    if (dlg.IsVoid()) Zypevent::ThrowZypevent();
    QevmsgField urls(dlg.DeclareItem(L"AiURLs", QevmsgData(std::int32_t{0})));
    if (urls.IsVoid()) Zypevent::ThrowZypevent();
    return urls;
  }
  // A node whose "CManageAiURLsDlg" attribute holds no "AiURLs" does not end the search; the climb
  // goes on to its parent. The create branch above looks at no ancestor: it declares on the node
  // given.
  while (at.IsField()) {
    QevmsgObject dlg = at.r_Attr().SelectObject(L"CManageAiURLsDlg");
    if (!dlg.IsVoid()) {
      QevmsgObject urls = QevmsgField(dlg).SelectObject(L"AiURLs");
      if (!urls.IsVoid()) return QevmsgField(urls);
    }
    if (!at.HasParent()) break;
    at.Seat(at.GetParent());
  }
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CManageAiURLsDlg::GetAiURLsObject")
      ->Message(L"Item has no AiURLs repository in hierarchy")
      ->Throw(true);
  return {};
}

// Edits go to the clone, so a dialog left without OnOK leaves the repository as it was.
CManageAiURLsDlg::CManageAiURLsDlg(const QevmsgField& repository, wxWindow* parent)
    : m_repository(repository), m_copy(repository.Clone()), m_parent(parent) {}

const DlgDef& CManageAiURLsDlg::Def() const {
  static const DlgDef def{IDD,
                          L"Ai URL List Selection and Management Dialog",
                          {
                              {kList, CtlKind::List},
                              // sized for its longest text; the model blanks it until a mode is chosen
                              {kAction, CtlKind::Button, L"Append"},
                              {0, CtlKind::Label, L"AiURL Tag"},
                              {kTag, CtlKind::Edit, L"", 63},
                              {0, CtlKind::Label, L"AiURL ToolTip"},
                              {kToolTip, CtlKind::Edit, L"", 63},
                              {0, CtlKind::Label, L"Description"},
                              {kDescription, CtlKind::Edit, L"", 2048},
                              {0, CtlKind::Label, L"AiURL"},
                              {kAddress, CtlKind::Edit, L"", 10192},
                              {kTest, CtlKind::Button, L"Test"},
                              {kClearTests, CtlKind::Button, L"Clear All Test URL's"},
                              {1, CtlKind::Button, L"OK"},
                              {2, CtlKind::Button, L"Cancel"},
                          },
                          DlgKeys::ClassLibrary};
  return def;
}

bool CManageAiURLsDlg::OnInitDialog() {
  Ctl().ListColumns(kList, {{L"AiURL Tag", 120}, {L"AiURL TooTip", 200}, {L"Description", 600}, {L"AiURL", 1200}});
  Guard(L"OnInitDialog", [&] { Populate(); });
  DoStatusUpdate();
  return true;
}

// A negative index gives a void field. That lets m_loaded = -1 stand for "no entry loaded";
// callers test IsField before using the result.
QevmsgField CManageAiURLsDlg::EntryAt(int index) const {
  if (index < 0) return {};
  return m_copy.r_Desc().GetAt(static_cast<std::uint32_t>(index));
}

// Each row stores the child index i, not its row number, because children that are not items get
// no row. With an item, a non-item and an item, row 1 carries index 2.
void CManageAiURLsDlg::Populate() {
  Ctl().ListClear(kList);
  const QevmsgDesc& desc = m_copy.r_Desc();
  for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
    QevmsgField entry = desc.GetAt(i);
    if (!entry.IsItem()) continue;
    std::wstring tag = entry.c_name();
    // The star marks an entry without "$Edit" and is for display alone: OnEditItem takes the tag
    // from the entry's name, not from the cell.
    if (!entry.r_Attr().Exists(L"$Edit")) tag += L"*";
    Ctl().ListAppend(kList,
                     {tag, ObjectText(entry, L"ToolTip"), ObjectText(entry, L"Description"), ObjectText(entry, L"AiURL")}, i);
  }
}

// Stops at the first field whose exchange fails; the fields after it are then not exchanged.
bool CManageAiURLsDlg::DoDataExchange(bool save) {
  return Exchange(save, kTag, m_tag) && Exchange(save, kToolTip, m_toolTip) &&
         Exchange(save, kDescription, m_description) && Exchange(save, kAddress, m_address);
}

// Overwrites the controls from the members first, so a handler that wants to keep typed text must
// call DoDataExchange(true) before this.
void CManageAiURLsDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // Indexed by Mode, so the order must follow the enum: kModeAppend (3) gives "Append", while
  // kModeNone and kModeInsert give a blank button.
  static const wchar_t* const kLabels[] = {L"", L"Save", L"", L"Append", L"Delete"};
  Ctl().SetText(kAction, kLabels[m_mode]);
  // The address and description of an entry without "$Edit" are locked. With nothing loaded, as
  // while appending, both are open for typing.
  QevmsgField loaded = EntryAt(m_loaded);
  if (loaded.IsField()) {
    const bool own = loaded.r_Attr().Exists(L"$Edit");
    Ctl().Enable(kAddress, own);
    Ctl().Enable(kDescription, own);
  } else {
    Ctl().Enable(kAddress, true);
    Ctl().Enable(kDescription, true);
  }
  Ctl().Enable(kTest, !m_address.empty() && m_testSink != 0);
  // Delete is reachable with a current row: otherwise an appended entry could never go again
  Ctl().Enable(kAction, m_mode == kModeEdit || m_mode == kModeAppend || (m_mode == kModeDelete && m_current >= 0));
  Ctl().SetTitle(m_title);
}

// Carries over what the action button wrote into m_copy; text typed but not saved with that button
// does not reach the repository. A failed copy throws inside Guard, whose result becomes the
// answer.
bool CManageAiURLsDlg::OnOK() {
  DoDataExchange(true);
  if (!m_modified) return true;
  return Guard(L"OnOK", [&] {
    m_repository.Truncate(0, true);
    if (!m_repository.r_Attr().CopyFrom(m_copy.r_Attr()) || !m_repository.r_Desc().CopyFrom(m_copy.r_Desc()))
      Zypevent::ThrowZypevent();
  });
}

// Selecting a row takes the same path as the Edit command, so it loads the entry and puts the
// dialog back in edit mode, also when Delete was chosen before.
void CManageAiURLsDlg::OnListSelected(int listId, int row) {
  if (listId != kList) return;
  m_current = row;
  OnCommand(ID_EDIT);
}

// A click off the rows gives a negative hitRow, which m_current keeps, so MenuEnabled then refuses
// Edit and Delete.
std::vector<MenuEntry> CManageAiURLsDlg::OnContextMenu(int hitRow, bool keyboard) {
  if (keyboard) {
    Ctl().Focus(kList);
    return {};
  }
  m_current = hitRow;
  if (hitRow >= 0) Ctl().ListSelect(kList, hitRow);
  return {{ID_EDIT, L"Edit"}, {ID_APPEND, L"Append"}, {ID_DELETE, L"Delete"}, {0, L""},
          {ID_MOVEUP, L"Move up"}, {ID_MOVEDOWN, L"Move Down"}};
}

bool CManageAiURLsDlg::MenuEnabled(int id) {
  if (id == ID_EDIT || id == ID_DELETE) return m_current >= 0;
  return id == ID_APPEND;  // moving has no handler
}

void CManageAiURLsDlg::OnCommand(int id) {
  switch (id) {
    case ID_EDIT: OnEditItem(); break;
    case ID_APPEND: OnItemAppend(); break;
    case ID_DELETE: OnItemDelete(); break;
    case kAction: OnBtnClickedSaveAiURL(); break;
    case kTest: OnBtnClickedTest(); break;
    case kClearTests: OnBtnClickedClearTests(); break;
    default: break;
  }
}

void CManageAiURLsDlg::OnEditItem() {
  // m_current outlives a refill of the list, so it is checked against the present row count before
  // its data is read.
  if (m_current < 0 || m_current >= Ctl().ListCount(kList)) return;
  const int index = static_cast<int>(Ctl().ListData(kList, m_current));
  QevmsgField entry = EntryAt(index);
  if (!entry.IsField()) return;
  m_loaded = index;
  m_tag = entry.c_name();
  m_toolTip = ObjectText(entry, L"ToolTip");
  m_description = ObjectText(entry, L"Description");
  m_address = ObjectText(entry, L"AiURL");
  m_mode = kModeEdit;
  DoStatusUpdate();
}

// The typed texts are read first and so survive the status update: a new entry starts from what
// the fields show. On a list with rows the tag is replaced by a placeholder; on an empty list the
// typed tag stays.
void CManageAiURLsDlg::OnItemAppend() {
  DoDataExchange(true);
  m_mode = kModeAppend;
  m_loaded = -1;
  if (Ctl().ListCount(kList) > 0) m_tag = L"<Ai URL Tag>";
  DoStatusUpdate();
}

// Deletes nothing yet: it sets the mode, and the action button then asks and deletes. The row to
// delete stays in m_current, while m_loaded is cleared.
void CManageAiURLsDlg::OnItemDelete() {
  DoDataExchange(true);
  m_mode = kModeDelete;
  m_loaded = -1;
  DoStatusUpdate();
}

void CManageAiURLsDlg::OnBtnClickedSaveAiURL() {
  DoDataExchange(true);
  // A return in here leaves just the lambda; the refresh after Guard still runs.
  Guard(L"OnBtnClickedSaveAiURL", [&] {
    if (m_mode == kModeAppend && m_loaded < 0) {
      if (m_tag.empty()) RefusedAiUrl(L"Empty AiURL Tag");
      if (m_address.empty()) RefusedAiUrl(L"Empty AiURL Definition");
      QevmsgField entry = m_copy.r_Desc().PushBack(m_tag.c_str());
      if (entry.IsVoid()) Zypevent::ThrowZypevent();
      entry.r_Attr().DeclareItem(L"$Edit");
      WriteText(entry, L"ToolTip", m_toolTip);
      WriteText(entry, L"Description", m_description);
      WriteText(entry, L"AiURL", m_address);
      m_modified = true;
      // Switching to edit mode on the new last child makes a second press save that same entry
      // instead of appending another. With six children before, the count is 7 and m_loaded
      // becomes 6.
      m_mode = kModeEdit;
      m_loaded = static_cast<int>(m_copy.r_Desc().GetCount()) - 1;
    } else if (m_mode == kModeEdit && m_loaded >= 0) {
      QevmsgField entry = EntryAt(m_loaded);
      if (!entry.IsField()) return;
      if (m_tag.empty()) RefusedAiUrl(L"Empty AiURL Tag");
      if (m_address.empty()) RefusedAiUrl(L"Empty AiURL Definition");
      entry.c_name(m_tag.c_str(), 0);
      WriteText(entry, L"AiURL", m_address);
      WriteText(entry, L"ToolTip", m_toolTip);
      WriteText(entry, L"Description", m_description);
      m_modified = true;
    } else if (m_mode == kModeDelete && m_current >= 0 && m_current < Ctl().ListCount(kList)) {
      const int index = static_cast<int>(Ctl().ListData(kList, m_current));
      QevmsgField entry = EntryAt(index);
      if (!entry.IsField()) return;
      const AskAnswer a = Questions().Ask(entry.c_name(), L"Are you really sure you wish to delete AiURL definition",
                                          AskButtons::YesNoCancel, AskIcon::Question);
      // No and Cancel both leave the entry and keep delete mode, so the button can be pressed
      // again.
      if (a != AskAnswer::Yes) return;
      // Later children move down by one, so the indices stored in the rows are stale until
      // Populate below refills the list.
      m_copy.r_Desc().DeleteAt(static_cast<std::uint32_t>(index));
      m_current = -1;
      m_loaded = -1;
      m_tag.clear();
      m_toolTip.clear();
      m_description.clear();
      m_address.clear();
      // Edit mode with m_loaded at -1 matches no branch above, so a further press changes nothing
      // until a row is chosen or Append is begun.
      m_mode = kModeEdit;
      m_modified = true;
    }
  });
  DoStatusUpdate();
  Populate();
  DoDataExchange(false);
}

// Sends the address as the value of a "TestAiURL" field, its marks unfilled; on travels beside it,
// 1 for a test and 0 for clearing.
void CManageAiURLsDlg::PostTest(const std::wstring& address, std::int64_t on) {
  QevmsgField tree(L"TestAiURL", QevmsgData(address, hvx::kWText2));
  PostZypmsgSink(m_testSink, m_testCode, nullptr, tree, static_cast<std::uint64_t>(on), 0);
}

void CManageAiURLsDlg::OnBtnClickedTest() {
  DoDataExchange(true);
  if (m_address.empty() || m_testSink == 0) return;
  Guard(L"OnBtnClickedTest", [&] { PostTest(m_address, 1); });
}

void CManageAiURLsDlg::OnBtnClickedClearTests() {
  DoDataExchange(true);
  if (m_address.empty() || m_testSink == 0) return;
  Guard(L"OnBtnClickedClearTests", [&] { PostTest(L"", 0); });
}

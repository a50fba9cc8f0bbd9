/*
 * Edits one script of a scripts map in a tab of the main window. The document resolves a store and
 * position to the script item and loads the file that item names; the view fills its editor from
 * that text on its first update. From then on the editor holds the live text, and its save-point
 * events drive the document's modified flag and the tab title. Saving goes the other way, from the
 * editor to the file. The template registration at the end ties both classes to the shell and
 * reopens recorded tabs by posting a request.
 */
#include "app/scripting/scripttab.h"

#include <filesystem>

#include <wx/aui/auibook.h>
#include <wx/stc/stc.h>

#include "app/charts/tabcommands.h"
#include "app/scripting/advisordoc.h"
#include "app/scripting/scriptsmap.h"
#include "app/scripting/scriptsmapwx.h"
#include "app/shell/activetabs.h"
#include "app/shell/commandregistry.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/framecommands.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tabrestore.h"
#include "app/shell/wsdocument.h"
#include "halvex/event.h"
#include "platform/msgsink.h"
#include "python/ZypmsgPython.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/wndbcast.h"
#include "platform/messages.h"
#include "app/shell/viewrequests.h"

// The template creates both classes through their class info, so each needs a constructor without
// arguments.
wxIMPLEMENT_DYNAMIC_CLASS(CWSAdvisorDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(TabViewScriptPython, wxView);

// Counts the living views: the constructor adds one, the destructor takes one off.
int g_nTabViewScriptPython = 0;

namespace {

void PostContextCategory() {
  if (CMainFrame* main = CMainFrame::Main())
    PostMessage(main->GetSafeHwnd(), appmsg::kContextCategory, framecmd::kCtxScriptEditor, static_cast<LPARAM>(g_nTabViewScriptPython));
}
}  // namespace

// --- document -------------------------------------------------------------------------------------------

CWSAdvisorDoc::CWSAdvisorDoc() = default;

// The result turns true in the last step, so a path that does not parse or a load that raises
// leaves it false. The path is a map position such as "3:120", not a file on disk; the file's path
// is read from the item.
bool CWSAdvisorDoc::OnOpenDocument(const wxString& path) {
  const wchar_t* module = L"CWSAdvisorDoc::OnOpenDocument";
  bool ok = false;
  Zypevent_Guard(module, [&] {
    ZypmsgMgr* store = nullptr;
    std::int64_t pos = 0;
    if (!ParseStoreItemPath(path.ToStdWstring(), store, pos, module)) return;
    QevmsgField item;
    // The sign is tested before the cast, since a negative position would become a huge unsigned
    // one. A position that fails either test leaves the item void, and the check below raises.
    if (pos > 0 && store->IsField(static_cast<std::uint64_t>(pos))) item.Seat(store->Zypos2Object(static_cast<std::uint64_t>(pos)));
    if (item.IsVoid() || !item.r_Attr().Exists(L"$Script"))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", module)
          ->Message(L"The script is no longer in its scripts map")
          ->Throw();
    m_item.Seat(item);
    m_store = store;
    m_pos = static_cast<std::uint64_t>(pos);
    m_path = item.c_wstr() ? item.c_wstr() : L"";
    // The encoding found here is kept for OnSaveDocument, so an older script is not silently
    // turned into UTF-8.
    m_text = advdoc::Decode(advdoc::Load(m_path), &m_encoding);
    SetFilename(path, false);
    Modify(false);
    // Modify updates the title only when the flag changes, and a new document is already
    // unmodified, so the title is set here.
    UpdateTitle();
    ok = true;
  });
  return ok;
}

void CWSAdvisorDoc::WriteRestart(QevmsgField& workspaceRoot, bool active) {
  // The text tested is the one last loaded or saved, not what has been typed since. The store is
  // checked to be open before its name is read through the pointer.
  if (!m_store || m_text.empty() || !IsOpenStore(m_store)) return;
  advdoc::RecordRestart(workspaceRoot, GetTitle().ToStdWstring(), m_path, m_store->GetRootname(), active);
}

bool CWSAdvisorDoc::Save() { return OnSaveDocument(GetFilename()); }

// The argument is ignored: the text goes to the item's file. Without a view there is no text to
// write and the save fails.
bool CWSAdvisorDoc::OnSaveDocument(const wxString&) {
  auto* view = dynamic_cast<TabViewScriptPython*>(GetFirstView());
  if (!view) return false;
  bool ok = false;
  Zypevent_Guard(L"CWSAdvisorDoc::DoSave", [&] {
    const std::wstring text = view->EditorText();
    const std::optional<advdoc::Encoding> as = advdoc::SaveEncoding(m_path, text, m_encoding, MessageBoxAsker());
    // No encoding means the user declined the change of encoding; the file stays as it was and the
    // save counts as failed.
    if (!as) return;
    advdoc::Save(m_path, text, *as);
    m_text = text;
    m_encoding = *as;
    ok = true;
  });
  // a failed save keeps the edits marked: closing the tab then still asks
  if (ok) {
    if (view->Editor()) view->Editor()->SetSavePoint();
    Modify(false);
  }
  return ok;
}

void CWSAdvisorDoc::Modify(bool modified) {
  // Compared before the base class overwrites the flag.
  const bool changed = modified != IsModified();
  wxDocument::Modify(modified);
  if (changed) UpdateTitle();
}

void CWSAdvisorDoc::UpdateTitle() {
  // an item dropped from the map leaves the tab as it is: the file is still edited by its path
  if (m_item.IsField()) m_name = m_item.c_name();
  const wxString title(advdoc::Title(m_name, IsModified()));
  SetTitle(title);
  // A view without a frame, or whose frame is not a page of a notebook, is passed over.
  for (wxObject* o : GetViews()) {
    CChildFrame* frame = ChildFrameOf(static_cast<wxView*>(o));
    auto* book = frame ? dynamic_cast<wxAuiNotebook*>(frame->GetParent()) : nullptr;
    const int i = book ? book->GetPageIndex(frame) : wxNOT_FOUND;
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), title);
  }
}

void SetupPythonEditor(wxStyledTextCtrl& editor) {
  editor.SetLexer(wxSTC_LEX_PYTHON);
  editor.SetKeyWords(0, "and as assert async await break class continue def del elif else except finally for "
                           "from global if import in is lambda nonlocal not or pass raise return try while with yield "
                           "None True False");
  const wxFont mono(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
  editor.StyleSetFont(wxSTC_STYLE_DEFAULT, mono);
  // Copies the default style over all others, so the font must be set before it and the colours
  // after it.
  editor.StyleClearAll();
  editor.StyleSetForeground(wxSTC_P_COMMENTLINE, wxColour(0, 128, 0));
  editor.StyleSetForeground(wxSTC_P_WORD, wxColour(0, 0, 192));
  editor.StyleSetBold(wxSTC_P_WORD, true);
  editor.StyleSetForeground(wxSTC_P_STRING, wxColour(160, 32, 32));
  editor.StyleSetForeground(wxSTC_P_CHARACTER, wxColour(160, 32, 32));
  editor.StyleSetForeground(wxSTC_P_NUMBER, wxColour(128, 0, 128));
  editor.SetMarginType(0, wxSTC_MARGIN_NUMBER);
  // Measured in the line-number style once its font is set: room for four digits and a little
  // space.
  editor.SetMarginWidth(0, editor.TextWidth(wxSTC_STYLE_LINENUMBER, "_9999"));
  editor.SetTabWidth(4);
  editor.SetUseTabs(false);
}

// --- view -----------------------------------------------------------------------------------------------

TabViewScriptPython::TabViewScriptPython() { ++g_nTabViewScriptPython; }

TabViewScriptPython::~TabViewScriptPython() {
  // Lowered before the post, so closing the last script tab reports zero.
  --g_nTabViewScriptPython;
  PostContextCategory();
  // The frame was given this view in OnCreate and must let go of it before the object is gone.
  if (m_frame) m_frame->ViewGone(this);
}

int TabViewScriptPython::Count() { return g_nTabViewScriptPython; }

bool TabViewScriptPython::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrameScript(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  m_frame->SetSource(this);
  SetFrame(m_frame);
  cmdreg::HandleWith(&HandleScriptRows);
  return true;
}

void TabViewScriptPython::HandleScriptRows() {
  using T = TabViewScriptPython;
  // The enabled state and the run share one test, so the row is grey whenever a click would do
  // nothing.
  cmdreg::Handle(cmdreg::Scope::ScriptTab, charts::stackcmd::kAdvisorRun,
                 activetabs::OnFront<cmdreg::Scope::ScriptTab, T>(
                     [](T& t, UINT) { t.RunOnChartBehind(); },
                     [](T& t, UINT, cmdreg::State& s) { s.enabled = t.CanRunOnChartBehind(); }));
}

bool TabViewScriptPython::CanRunOnChartBehind() const {
  const CWSAdvisorDoc* doc = Doc();
  if (!doc || !doc->Store() || !ScriptTargets().chartBehind || PythonAutomation_RootRefused()) return false;
  const char kind = wsadv::ScriptKind(std::filesystem::path(doc->ScriptPath()).filename().wstring());
  if (kind != 'a' && kind != 'w') return false;
  // One price chart among the tabs is enough here; which of them runs the script is left to the
  // chartBehind target.
  for (wxView* v : activetabs::ShownLast())
    if (auto* tab = dynamic_cast<ITabView*>(v); tab && tab->TabKind() == TabViewKind::ChartOHLCvs) return true;
  return false;
}

void TabViewScriptPython::RunOnChartBehind() {
  // as the scripts pane's "Run as LOCAL Script" runs it on the chart in front: the script file as
  // saved becomes the chart's local advisor and runs
  if (!CanRunOnChartBehind()) return;
  ScriptTargets().chartBehind(appmsg::kRunLocalAdvisor, static_cast<WPARAM>(storeid::Of(Doc()->Store())),
                              static_cast<LPARAM>(Doc()->ItemPos()));
}

void TabViewScriptPython::OnUpdate(wxView*, wxObject*) {
  // Later updates must not build a second editor or replace typed text. The flag is set before the
  // build, so an update arriving during it is ignored too.
  if (m_started || !Doc()) return;
  m_started = true;
  OnInitialUpdate();
}

void TabViewScriptPython::OnInitialUpdate() {
  wxPanel* client = m_frame ? m_frame->ClientArea() : nullptr;
  if (!client) return;
  m_editor = new wxStyledTextCtrl(client, wxID_ANY);
  client->GetSizer()->Add(m_editor, 1, wxEXPAND);
  SetupPythonEditor(*m_editor);
  // The text is loaded, the undo history emptied and the save point set before the handlers are
  // bound. Otherwise loading would mark the document modified, and Undo could wipe the whole
  // script.
  m_editor->SetText(wxString(Doc()->Text()));
  m_editor->EmptyUndoBuffer();
  m_editor->SetSavePoint();
  // Typing one letter in trend.pya leaves the save point and the title becomes "trend.pya*";
  // undoing it reaches the save point again and the star goes.
  m_editor->Bind(wxEVT_STC_SAVEPOINTLEFT, [this](wxStyledTextEvent&) {
    if (Doc()) Doc()->Modify(true);
  });
  m_editor->Bind(wxEVT_STC_SAVEPOINTREACHED, [this](wxStyledTextEvent&) {
    if (Doc()) Doc()->Modify(false);
  });
  m_editor->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& e) {
    e.Skip();
    RefreshCaret();
  });
  m_editor->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // The key is not passed on, even with nothing to save, so the editor does not act on it.
    if (e.ControlDown() && (e.GetKeyCode() == 'S' || e.GetKeyCode() == 's')) {
      if (Doc() && Doc()->IsModified()) Doc()->Save();
      return;
    }
    e.Skip();
  });
  // Must match the name under which RegisterScriptTemplate registers the reopening.
  Doc()->m_restartKind = L"$TabViewScriptPython";
  m_frame->Layout();
  RefreshCaret();
}

std::wstring TabViewScriptPython::EditorText() const {
  // Before the editor exists the loaded text stands in, so an early save writes the script back
  // rather than an empty file.
  return m_editor ? m_editor->GetText().ToStdWstring() : (Doc() ? Doc()->Text() : std::wstring());
}

void TabViewScriptPython::RefreshCaret() {
  if (!m_editor) return;
  const int pos = m_editor->GetCurrentPos();
  m_line = m_editor->LineFromPosition(pos);
  // GetColumn counts a tab by its width: after one leading tab the column is 4, which
  // CaretPosition gives as 5.
  m_column = m_editor->GetColumn(pos);
}

bool TabViewScriptPython::CaretPosition(int& line, int& column) const {
  if (!m_editor) return false;
  // The editor counts from zero and the status bar from one, so the start of the file is 1, 1.
  line = m_line + 1;
  column = m_column + 1;
  return true;
}

void TabViewScriptPython::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void TabViewScriptPython::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

void TabViewScriptPython::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (activate) {
    PostContextCategory();
    if (Doc() && Doc()->Store())
      CWnd_BCastMessage(appmsg::kItemActive, static_cast<WPARAM>(storeid::Of(Doc()->Store())),
                        static_cast<LPARAM>(Doc()->ItemPos()));
    RefreshCaret();
  }
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void RegisterScriptTemplate() {
  // the entry advdoc::RecordRestart writes: the tab's title, its script's path and map
  TabRestoreKind restore;
  // The request sent at the end names an item by its position in the map, so the workspace's entry
  // is first copied into the map's own list.
  restore.reopen = [](WorkspaceDocument& workspace, QevmsgField& entry, CRestartPoster& poster) {
    const std::wstring mapName = tabrestore::Text(entry, L"QVScriptsmapName");
    ZypmsgMgr* map = nullptr;
    try {
      map = workspace.SelectAttachment(L"$WSAdvisors", mapName.c_str());
    } catch (Zypevent* e) {
      // The lookup's own error is dropped; the null map then raises one that names the missing
      // map.
      e->Cancel(false);
    }
    if (!map)
      Zypevent::MakeEvent(Zypevent::kError)
          ->Message(L"scripts map \"%s\" is not attached to this workspace", mapName.c_str())
          ->Throw();
    QevmsgField list = map->r_Attr().DeclareItem(L"Restarts", QevmsgData(std::int32_t{0}));
    list.r_Attr().DeclareItem(L"$DELETE", QevmsgData(std::int32_t{0}));
    QevmsgField copy = list.r_Desc().PushBack(entry);
    copy.r_Attr().DeclareItem(L"$DELETE", QevmsgData(std::int32_t{0}));
    // OnOpenDocument refuses an item without this mark.
    copy.r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{0}));
    const std::uint64_t pos = copy.GetZypos();
    if (!pos) Zypevent::ThrowZypevent();
    // The tab is opened later, when the posted request is handled; here only the item is prepared.
    poster.PostThread(appmsg::kReqScriptPython, static_cast<WPARAM>(storeid::Of(map)), static_cast<LPARAM>(pos));
    return TabReopened{map, pos, L""};
  };
  tabrestore::Register(L"$TabViewScriptPython", std::move(restore));
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (t.number == 7) {
      t.docClass = wxCLASSINFO(CWSAdvisorDoc);
      t.viewClass = wxCLASSINFO(TabViewScriptPython);
    }
}

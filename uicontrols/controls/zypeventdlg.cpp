/*
 * Shows Zypevents as they occur, in a dialog with a tree and a small toolbar. Create makes the
 * window, then the message pump, then the controls, and last subscribes the pump's handle through
 * ApplyMask. Each event arrives as a message whose wParam is a heap object; OnZypeventNOTN takes
 * it over, writes it to the tree and frees it. The mask in m_mask decides which kinds are
 * subscribed to, and the toolbar's check marks are read from it.
 */
#include "uicontrols/zypeventdlg.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/toplevel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "platform/text.h"

CZypeventDlg::CZypeventDlg() = default;

CZypeventDlg::CZypeventDlg(wxWindow* parent) : m_parentHint(parent) {}

CZypeventDlg::~CZypeventDlg() {
  // The handle must be unregistered while the pump still exists, otherwise events could be sent to
  // a handle that is gone.
  if (m_pump) Zypevent::Unregister4Zypevents(m_pump->handle());
  m_pump.reset();
}

int CZypeventDlg::Create(wxWindow* parent) {
  // A parent passed here wins over the one given to the constructor.
  if (!parent) parent = m_parentHint;
  if (!wxDialog::Create(parent, wxID_ANY, "Zypevents", wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX))
    return 0;
  // Events arrive as posted window messages carrying a heap event the dialog owns.
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) {
    if (m.message == WM_ZypeventNOTN) OnZypeventNOTN(m.wParam, m.lParam);
  });
  // A discarded message does not reach OnZypeventNOTN, so the event it carries has to be deleted
  // here or it would leak.
  m_pump->sink().SetDiscard([](const MSG& m) {
    if (m.message == WM_ZypeventNOTN) delete reinterpret_cast<Zypevent*>(m.wParam);
  });
  // A failed setup leaves before ApplyMask, so the hidden dialog is not subscribed to any events.
  if (!OnInitDialog()) {
    SetReturnCode(wxID_CANCEL);
    Hide();
    return 0;
  }
  // Subscribes with all bits but the highest, now that the tree can take the lines.
  ApplyMask(0x7FFFFFFF);
  return 0;
}

bool CZypeventDlg::OnInitDialog() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  const wxSize icon(16, 15);
  m_toolbar->SetToolBitmapSize(icon);
  m_toolbar->AddCheckTool(ID_ZYPEVENT_EVERR, "ERROR", wxArtProvider::GetBitmap(wxART_ERROR, wxART_TOOLBAR, icon),
                          wxNullBitmap, "ERROR Zypevent's");
  m_toolbar->AddCheckTool(ID_ZYPEVENT_EVDBG, "DEBUG", wxArtProvider::GetBitmap(wxART_TIP, wxART_TOOLBAR, icon),
                          wxNullBitmap, "DEBUG Zypevent's");
  m_toolbar->AddCheckTool(ID_ZYPEVENT_EVTRC, "TRACE",
                          wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_TOOLBAR, icon), wxNullBitmap,
                          "TRACE Zypevent's");
  m_toolbar->AddTool(ID_ZYPEVENT_CLEAR, "Clear", wxArtProvider::GetBitmap(wxART_DELETE, wxART_TOOLBAR, icon));
  // Failing here leaves the dialog without a tree, and GetTree then returns null.
  if (!m_toolbar->Realize()) return false;
  sizer->Add(m_toolbar, 0, wxEXPAND);
  auto* tree = new wxTreeCtrl(this, IDC_ZYPEVENT_TREE, wxDefaultPosition, FromDIP(wxSize(420, 320)),
                              wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxHSCROLL);
  // The root is hidden by the style, but it has to exist: AddLine hangs the top lines under it.
  tree->AddRoot(wxEmptyString);
  sizer->Add(tree, 1, wxEXPAND | wxALL, 5);
  SetSizerAndFit(sizer);

  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnZypeventClear(); }, ID_ZYPEVENT_CLEAR);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnZypeventEVERR(); }, ID_ZYPEVENT_EVERR);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnZypeventEVDBG(); }, ID_ZYPEVENT_EVDBG);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnZypeventEVTRC(); }, ID_ZYPEVENT_EVTRC);
  // The button states are computed from the tree and m_mask each time wx asks, so they stay right
  // however those were changed.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsClearEnabled()); }, ID_ZYPEVENT_CLEAR);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_mask & kEvBitError); }, ID_ZYPEVENT_EVERR);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_mask & kEvBitDebug); }, ID_ZYPEVENT_EVDBG);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_mask & kEvBitTrace); }, ID_ZYPEVENT_EVTRC);
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow())) SetIcons(top->GetIcons());
  if (m_centre && GetParent()) CentreOnParent();
  return true;
}

// Looked up by control id on each call; null before OnInitDialog has created the tree, so callers
// test the result.
wxTreeCtrl* CZypeventDlg::GetTree() const { return dynamic_cast<wxTreeCtrl*>(FindWindow(IDC_ZYPEVENT_TREE)); }

void CZypeventDlg::ApplyMask(std::uint32_t mask) {
  // The mask is stored even without a pump, so the toolbar state and later toggles start from it.
  // A mask of 0 ends the subscription instead of registering for nothing.
  m_mask = mask;
  if (!m_pump) return;
  if (mask)
    Zypevent::Register4Zypevents(m_pump->handle(), WM_ZypeventNOTN, mask, nullptr);
  else
    Zypevent::Unregister4Zypevents(m_pump->handle());
}

// Flips the given bit and renews the subscription: mask 7 with bit 2 becomes 5, and a second call
// brings back 7.
void CZypeventDlg::Toggle(std::uint32_t bit) { ApplyMask(m_mask & bit ? m_mask & ~bit : m_mask | bit); }

bool CZypeventDlg::IsClearEnabled() const {
  wxTreeCtrl* tree = GetTree();
  // Counts direct children only, which is enough to know whether anything is listed.
  return tree && tree->GetRootItem().IsOk() && tree->GetChildrenCount(tree->GetRootItem(), false) > 0;
}

void CZypeventDlg::OnZypeventClear() {
  // Deletes the lines but keeps the hidden root, so new events can still be added.
  if (wxTreeCtrl* tree = GetTree())
    if (tree->GetRootItem().IsOk()) tree->DeleteChildren(tree->GetRootItem());
}

wxTreeItemId CZypeventDlg::AddLine(const wxTreeItemId& parent, const std::wstring& text) {
  wxTreeCtrl* tree = GetTree();
  if (!tree) return {};
  // An invalid parent stands for the hidden root, which is how ListHeader starts a new top line.
  return tree->AppendItem(parent.IsOk() ? parent : tree->GetRootItem(), wxString(text));
}

wxTreeItemId CZypeventDlg::ListHeader(const Zypevent& e) {
  wxTreeItemId top = AddLine({}, e.GetClassText());
  const std::wstring module = e.GetModule();
  if (!module.empty()) AddLine(top, L"Module: " + module);
  // The code is printed as a signed decimal number, so 0x80004005 appears as -2147467259. An
  // HRESULT of 0 adds no line.
  if (e.GetHRESULT() != 0) AddLine(top, plat::wformat(L"HRESULT: [%i] ", e.GetHRESULT()) + e.GetHRESULText());
  return top;
}

LRESULT CZypeventDlg::OnZypeventNOTN(WPARAM wParam, LPARAM) {
  // Ownership passes to this method, so the event is freed on every return; nothing may keep a
  // reference to it. The tree items hold their own text.
  std::unique_ptr<Zypevent> e(reinterpret_cast<Zypevent*>(wParam));
  if (!e) return 0;
  wxTreeItemId top = ListHeader(*e);
  // Message lines: the first with its "Message: " item, the rest below it; advice the same way.
  if (e->GetMessageCount()) {
    wxTreeItemId msg = AddLine(top, L"Message: " + e->GetMessage(0));
    for (std::uint32_t i = 1; i < e->GetMessageCount(); ++i) AddLine(msg, e->GetMessage(i));
  }
  // With three advice lines, the first becomes a child of the event's line and the other two
  // become children of that first one.
  if (e->GetAdviceCount()) {
    wxTreeItemId adv = AddLine(top, L"Advice: " + e->GetAdvice(0));
    for (std::uint32_t i = 1; i < e->GetAdviceCount(); ++i) AddLine(adv, e->GetAdvice(i));
  }
  return 0;
}

LRESULT CZypexploreCtrl::OnZypeventNOTN(WPARAM wParam, LPARAM) {
  std::unique_ptr<Zypevent> e(reinterpret_cast<Zypevent*>(wParam));
  if (!e) return 0;
  wxTreeItemId top = ListHeader(*e);
  // Shows only the first message and the first advice; further lines are left out. The event is
  // owned and freed here as well.
  if (e->GetMessageCount()) AddLine(top, L"Message: " + e->GetMessage(0));
  if (e->GetAdviceCount()) AddLine(top, L"Advice: " + e->GetAdvice(0));
  return 0;
}

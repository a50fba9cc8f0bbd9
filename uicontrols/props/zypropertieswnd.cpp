/*
 * Builds a dockable pane from a combo box, an optional toolbar and a property grid, and passes
 * each binding and each added item on to a model that works on the grid through an item adapter.
 * Edits go the other way: the grid's change event reaches the pane, the adapter turns it into a
 * value and a position, and the model handles it. Owners find the pane through a shared default
 * pointer, and a registry of live panes lets guards test a stored pointer before using it. Create
 * must run before the grid can show anything, since it makes the controls and connects the adapter
 * to the grid.
 */
#include "uicontrols/props/zypropertieswnd.h"

#include <algorithm>
#include <set>

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "uihelpers/ctrlhelpers.h"

const wchar_t* const kZypropsWikiText = L"Wiki Page\nActivate Wiki page entry for properties";
const wchar_t* const kZypropsYouTubeText = L"YouTube Page\nActivate YouTube entry for properties ";

namespace {
CZypropertiesWnd* g_defaultPane = nullptr;
// The set is a local static, so it is built on first use and is ready even for a pane constructed
// during static initialisation.
std::set<const CZypropertiesWnd*>& LivePanes() {
  static std::set<const CZypropertiesWnd*> panes;
  return panes;
}
zprops::ItemHandle H(CMFCPropertyGridProperty* p) { return p; }
// Reverses H. The cast is unchecked, so the handle must stand for a CMFCPropertyGridProperty or be
// null.
CMFCPropertyGridProperty* P(zprops::ItemHandle h) { return static_cast<CMFCPropertyGridProperty*>(h); }
}  // namespace

// A null name counts as empty, which later makes the pane the default one. The model receives
// m_items in its constructor, so m_items has to stay declared before m_model in the class.
CZypropertiesWnd::CZypropertiesWnd(const wchar_t* name) : m_name(name ? name : L""), m_model(m_items) {
  LivePanes().insert(this);
}

CZypropertiesWnd::~CZypropertiesWnd() {
  // A later unnamed pane may have taken over as default; only a pointer to this pane is cleared.
  if (g_defaultPane == this) g_defaultPane = nullptr;
  LivePanes().erase(this);
  // The grid goes with the window: nothing may reach it from the model any more.
  m_items.SetGrid(nullptr);
}

bool CZypropertiesWnd::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxCLIP_CHILDREN)) return false;
  // Set only once the window exists, so a failed creation never leaves a default pane without a
  // window. Of several unnamed panes the last one created wins.
  if (m_name.empty()) g_defaultPane = this;

  m_combo = new wxComboBox(this, 1, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxCB_READONLY | wxCB_SORT | wxCB_DROPDOWN);
  m_combo->Append("Application");
  m_combo->Append("Properties Window");
  m_combo->SetSelection(0);
  // Kept for AdjustLayout, which places the toolbar and the grid below the combo box by this
  // height.
  m_nComboHeight = m_combo->GetBestSize().y;

  // Room enough for the grid's own layout until the pane gets its real size.
  const wxSize start(std::max(GetClientSize().x, 200), std::max(GetClientSize().y, 300));
  // The description box comes after the grid's first size event: on that event the manager lays
  // out its description texts before it knows its own width, and GTK warns of a negative width.
  m_manager = new wxPropertyGridManager(this, 2, wxDefaultPosition, start,
                                        wxPG_BOLD_MODIFIED | wxPG_SPLITTER_AUTO_CENTER | wxPG_TOOLTIPS);
  m_manager->SendSizeEvent();
  m_manager->SetWindowStyleFlag(m_manager->GetWindowStyleFlag() | wxPG_DESCRIPTION);
  m_manager->AddPage();
  m_grid = m_manager->GetGrid();
  // labels are short words, values are fonts, paths and addresses: the values get the wider column
  m_grid->SetColumnProportion(0, 2);
  // The proportions share out the width only because the manager has wxPG_SPLITTER_AUTO_CENTER: at
  // 2 to 3, a width of 500 pixels gives 200 to the labels and 300 to the values.
  m_grid->SetColumnProportion(1, 3);
  // Must come before any items are added, as the model reaches the grid through m_items.
  m_items.SetGrid(m_grid);
  InitPropList();

  // the sash between the rows and the description is dragged on the manager itself
  m_manager->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    // Skipping lets the manager finish its own handling of the drag. The height is read in
    // CallAfter because it may not be final while this event is still being handled.
    e.Skip();
    CallAfter([this] {
      // A height other than the one last placed means that the user moved the sash. A plain click
      // leaves the height equal and changes nothing.
      if (m_manager->GetDescBoxHeight() != m_descSet) m_descDragged = true;
      m_descSet = m_manager->GetDescBoxHeight();
    });
  });
  Bind(wxEVT_PG_CHANGED, &CZypropertiesWnd::OnPropertyChanged, this);
  Bind(wxEVT_SIZE, &CZypropertiesWnd::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &CZypropertiesWnd::OnSetFocus, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &CZypropertiesWnd::OnSysColourChanged, this);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnExpandAllProperties(); }, ID_EXPAND_ALL);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnSortProperties(); }, ID_SORTPROPERTIES);
  // Both commands read the same wxPG_AUTO_SORT flag with opposite sense, so with a grid exactly
  // one of them is checked, and without a grid neither is.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_grid && !m_grid->HasFlag(wxPG_AUTO_SORT)); },
       ID_EXPAND_ALL);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_grid && m_grid->HasFlag(wxPG_AUTO_SORT)); },
       ID_SORTPROPERTIES);
  AdjustLayout();
  return true;
}

CZypropertiesWnd* CZypropertiesWnd::GetDefaultWnd() { return g_defaultPane; }

// Looks the pointer up by value and never dereferences it, so p may point to a pane that is
// already destroyed. Null gives false.
bool CZypropertiesWnd::IsLivePane(const CZypropertiesWnd* p) { return p && LivePanes().count(p) != 0; }

void CZypropertiesWnd::AdjustLayout() {
  if (!GetHandle() || !m_manager) return;
  // While the main window is minimised the last layout is left in place.
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
    if (top->IsIconized()) return;
  const wxSize client = GetClientSize();
  if (client.x < 1 || client.y < 1) return;
  const int cC = m_nComboHeight;
  const int cT = m_wndToolBar ? m_wndToolBar->GetBestSize().y : 0;
  m_combo->SetSize(0, 0, client.x, cC);
  // The toolbar starts 10 pixels below the combo box and ends at cC + cT + 11, one pixel above the
  // grid's top edge.
  if (m_wndToolBar) m_wndToolBar->SetSize(0, cC + 10, client.x, cT + 1);
  // The grid takes the rest of the pane (its description area stays inside the pane). The rows
  // keep the length of their scroll bar, in a pane made short too (a small main window): the
  // description gives way first.
  const int top = cC + cT + 12;
  const int line = m_grid->GetCharHeight();
  const int rows = ScrollBarMinLength(this) + line;  // and the sash above the description
  // In a very short pane the manager keeps its minimum height and may reach past the pane's lower
  // edge.
  const int height = std::max(client.y - top, rows);
  m_manager->SetSize(0, top, client.x, height);
  // The rows get the room: the description takes a quarter of the pane (two to eight lines of
  // text). Once the user drags the sash above it, the height is theirs while it leaves the rows
  // half the pane.
  const int now = m_manager->GetDescBoxHeight();
  // With a line of 16, rows of 76 and a height of 558, a quarter is 139 and is clamped to 136 (8 *
  // 16 + 8). A dragged height of 300 would be cut to 279, half of 558. With a height of 76 the
  // outer minimum is 76 - 76, so the description shrinks to 0 and the rows keep everything.
  const int want = std::min(m_descDragged ? std::min(now, height / 2) : std::clamp(height / 4, line * 2 + 8, line * 8 + 8),
                            height - rows);
  if (want != now) m_manager->SetDescBoxHeight(want);
  // Read back instead of storing want, since the manager may settle on another height and the next
  // mouse release would then pass for a drag.
  m_descSet = m_manager->GetDescBoxHeight();
}

void CZypropertiesWnd::OnSize(wxSizeEvent& e) {
  e.Skip();
  AdjustLayout();
}

void CZypropertiesWnd::OnSetFocus(wxFocusEvent& e) {
  e.Skip();
  // The pane itself takes no keyboard input, so focus is handed on to the grid.
  if (m_grid) m_grid->SetFocus();
}

void CZypropertiesWnd::OnSysColourChanged(wxSysColourChangedEvent& e) {
  e.Skip();
  SetPropListFont();
}

// Also runs on each attach and before a tree view is added, so it has to be repeatable. The font
// step comes before the check because it tests its own controls.
void CZypropertiesWnd::InitPropList() {
  SetPropListFont();
  if (!m_manager) return;
  m_manager->ShowHeader(false);
  SetVSDotNetLook(1);
  m_grid->SetWindowStyleFlag(m_grid->GetWindowStyleFlag() | wxPG_BOLD_MODIFIED);
  m_grid->Refresh();
}

// Asks the system for the font each time, which lets a colour or theme change pick up a new one.
void CZypropertiesWnd::SetPropListFont() {
  const wxFont menu = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_fntPropList = menu;
  if (m_grid) m_grid->SetFont(m_fntPropList);
  if (m_combo) m_combo->SetFont(m_fntPropList);
}

void CZypropertiesWnd::SetVSDotNetLook(int on) {
  m_vsLook = on;
  if (!m_grid) return;
  // Group rows span the grid's width in either look; the flat look draws them with the margin colour.
  if (on)
    m_grid->SetCaptionBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  else
    m_grid->ResetColours();
}

void CZypropertiesWnd::SetComboTag(const wchar_t* text) {
  if (!m_combo) return;
  // The combo box is sorted, so the new entry need not be last; the index returned by Append is
  // the one to select.
  const int i = m_combo->Append(wxString(text ? text : L""));
  m_combo->SetSelection(i);
}

// Binds the model to a target and drops the previous owner's combo entries; new ones come through
// SetComboTag. The overload for a window leaves the combo box as it is.
void CZypropertiesWnd::CreatePropList(ZypeerTarget* target, GUID guid, unsigned messageId) {
  m_model.BindTarget(target, guid, messageId);
  if (m_combo) m_combo->Clear();
}

void CZypropertiesWnd::CreatePropList(GUID guid, HWND window, unsigned message) {
  m_model.BindWindow(guid, window, message);
}

void CZypropertiesWnd::AttachPropList(QevmsgField* node, HWND window, unsigned message) {
  InitPropList();
  m_model.Attach(node, window, message);
}

void CZypropertiesWnd::DetachPropList(HWND window) { m_model.Detach(window); }

void CZypropertiesWnd::DetachDefaultWnd(HWND window) {
  if (g_defaultPane) g_defaultPane->DetachPropList(window);
}

// Works on whichever pane is the default at the time and does nothing without one. Unlike
// ClearPropList it also empties the combo box.
void CZypropertiesWnd::EmptyDefaultWnd() {
  CZypropertiesWnd* pane = g_defaultPane;
  if (!pane) return;
  pane->m_model.Empty();
  pane->Refresh();
  if (pane->m_combo) pane->m_combo->Clear();
}

void CZypropertiesWnd::ClearPropList() { m_model.Clear(); }

void CZypropertiesWnd::OnPropertyChanged(wxPropertyGridEvent& e) {
  zprops::EditValue edit;
  std::uint64_t pos = 0;
  try {
    // EditOf returns false when the event's property yields no edit, and the model is then not
    // called.
    if (m_items.EditOf(e.GetProperty(), edit, pos)) m_model.OnPropertyChanged(pos, edit);
  } catch (Zypevent* ev) {
    // Zypevent is thrown by pointer. It is stopped here so that it does not unwind through the
    // event dispatch of wxWidgets.
    ev->Cancel(true);
  }
}

void CZypropertiesWnd::OnExpandAllProperties() {
  if (!m_grid) return;
  // Turning automatic sorting off is what makes this command show as checked and the sort command
  // as unchecked.
  m_grid->SetWindowStyleFlag(m_grid->GetWindowStyleFlag() & ~wxPG_AUTO_SORT);
  m_grid->ExpandAll();
}

void CZypropertiesWnd::OnSortProperties() {
  if (!m_grid) return;
  const long style = m_grid->GetWindowStyleFlag();
  m_grid->SetWindowStyleFlag(style ^ wxPG_AUTO_SORT);
  // style still holds the flags from before the toggle, so this branch means sorting was just
  // switched on. The flag alone sorts on later additions; the rows already present need this call.
  if (!(style & wxPG_AUTO_SORT)) m_grid->Sort();
  m_grid->Refresh();
}

// --- adders ---------------------------------------------------------------------------------------

CMFCPropertyGridProperty* CZypropertiesWnd::AddGroup(CMFCPropertyGridProperty* item) {
  // Append hands the item over to the grid. Without a grid the item comes back unattached and
  // still belongs to the caller.
  if (m_grid && item) m_grid->Append(item);
  return item;
}

// The value comes before the label here, whereas the heading adder starts with the label. Swapped
// arguments would still compile.
CMFCPropertyGridProperty* CZypropertiesWnd::AddGroup(CMFCPropertyGridProperty* parent, const wchar_t* value,
                                                     const wchar_t* label, const wchar_t* description) {
  return P(m_model.AddInfo(H(parent), value, label, description));
}

CMFCPropertyGridProperty* CZypropertiesWnd::AddGroup_HEADING(CMFCPropertyGridProperty* parent, const wchar_t* label,
                                                             const wchar_t* description) {
  return P(m_model.AddHeading(H(parent), label, description));
}

// The generated adders differ only in the kind they pass to the model. Each name must also be in
// the header's ZYP_PROPS_ADDER list: without that declaration the definition here does not
// compile.
#define ZYP_PROPS_ADDER_IMPL(Name, K)                                                                          \
  CMFCPropertyGridProperty* CZypropertiesWnd::Name(CMFCPropertyGridProperty* parent, QevmsgField& node,          \
                                                   const wchar_t* label, const wchar_t* description,             \
                                                   QevmsgAttr* attributes) {                                     \
    return P(m_model.AddValue(zprops::Kind::K, H(parent), node, label, description, attributes));               \
  }
ZYP_PROPS_ADDER_IMPL(AddItem, Plain)
ZYP_PROPS_ADDER_IMPL(AddItem_BNUM, Bnum)
ZYP_PROPS_ADDER_IMPL(AddItem_BRUSHcrx, Brush)
ZYP_PROPS_ADDER_IMPL(AddItem_COLOR, Color)
ZYP_PROPS_ADDER_IMPL(AddItem_CSV, CSV)
ZYP_PROPS_ADDER_IMPL(AddItem_ENUM, Enum)
ZYP_PROPS_ADDER_IMPL(AddItem_FONT, Font)
ZYP_PROPS_ADDER_IMPL(AddItem_FONTcrx, FontCrx)
ZYP_PROPS_ADDER_IMPL(AddItem_OleDateTime, Date)
ZYP_PROPS_ADDER_IMPL(AddItem_PEN, Pen)
ZYP_PROPS_ADDER_IMPL(AddItem_PENcrx, PenCrx)
ZYP_PROPS_ADDER_IMPL(AddItem_URL, URL)
#undef ZYP_PROPS_ADDER_IMPL

CMFCPropertyGridProperty* CZypropertiesWnd::AddItem_SPIN(CMFCPropertyGridProperty* parent, QevmsgField& node,
                                                         unsigned minimum, unsigned maximum, const wchar_t* label,
                                                         const wchar_t* description, QevmsgAttr* attributes) {
  // The limits arrive unsigned but are used as signed, so a negative bound survives the trip:
  // 4294967286 becomes -10.
  return P(m_model.AddValue(zprops::Kind::Spin, H(parent), node, label, description, attributes,
                            static_cast<std::int32_t>(minimum), static_cast<std::int32_t>(maximum)));
}

void CZypropertiesWnd::InitPropList(QevmsgField* node, CMFCPropertyGridProperty* parent) {
  InitPropList();
  m_model.AddTreeView(node, H(parent));
}

// --- guard ----------------------------------------------------------------------------------------

SafeZypropsConfig::~SafeZypropsConfig() {
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  // Whatever Release throws is therefore caught here.
  try {
    Release();
  } catch (Zypevent* ev) {
    ev->Cancel(false);
  } catch (...) {
  }
}

// Copies the record of a binding only; no pane is bound or released by the assignment.
SafeZypropsConfig& SafeZypropsConfig::operator=(const SafeZypropsConfig& o) {
  m_guid = o.m_guid;
  r_pZypropertiesWnd = o.r_pZypropertiesWnd;
  m_pTarget = o.m_pTarget;
  m_nMessageID = o.m_nMessageID;
  return *this;
}

CZypropertiesWnd* SafeZypropsConfig::CreatePropList(ZypeerTarget* target, GUID guid, unsigned messageId) {
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  if (!pane) return nullptr;
  pane->CreatePropList(target, guid, messageId);
  // The fields are written after the pane has accepted the binding, so a missing pane or an
  // exception leaves the guard's former record untouched.
  m_guid = guid;
  r_pZypropertiesWnd = pane;
  m_pTarget = target;
  m_nMessageID = messageId;
  return pane;
}

int SafeZypropsConfig::IsLoaded(const ZypeerTarget* target, GUID guid) const {
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  // Target and GUID must both match what the default pane shows now; the guard's own fields play
  // no part.
  return pane && pane->GetTarget() == target && zprops::SameGuid(pane->GetGuid(), guid) ? 1 : 0;
}

void SafeZypropsConfig::Release() {
  // A pane destroyed since the binding is not touched (its pointer is only compared).
  CZypropertiesWnd* pane = r_pZypropertiesWnd;
  if (!CZypropertiesWnd::IsLivePane(pane) || !pane->GetHandle()) return;
  // The GUID tells whether the pane still shows this binding. If another owner has bound it since,
  // its items stay and only the fields below are reset.
  if (zprops::SameGuid(pane->GetGuid(), m_guid)) CZypropertiesWnd::EmptyDefaultWnd();
  // With the pointer null, a second Release, such as the one from the destructor, returns at the
  // first check.
  r_pZypropertiesWnd = nullptr;
  m_pTarget = nullptr;
  m_nMessageID = 0;
}

// --- schema builders over a grid ------------------------------------------------------------------

int CMFCPropertyGridCtrl_Init(CMFCPropertyGridCtrl* grid, QevmsgField* node) {
  if (!grid || !node) return 0;
  CZypPropGrid items(grid);
  return zprops::BuildNodeGroup(items, *node);
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl_CreateGroup(QevmsgField* node) {
  if (!node) return nullptr;
  // The adapter has no grid, so the item is created unattached and the caller has to put it into
  // one, for example through AddGroup.
  CZypPropGrid items(nullptr);
  return P(zprops::CreateNodeItem(items, *node));
}

// Makes one unattached plain item from the node's current value. A null label or description
// becomes an empty text; the narrow label is widened through wxString.
CMFCPropertyGridProperty* Create4Grid(QevmsgField& node, const char* label, const wchar_t* description) {
  zprops::ItemSpec s;
  s.kind = zprops::Kind::Plain;
  s.label = wxString(label ? label : "").ToStdWstring();
  s.description = description ? description : L"";
  zprops::ReadValue(node, s.value);
  // The item carries the node's position, not a pointer to the node.
  s.pos = node.GetZypos();
  CZypPropGrid items(nullptr);
  return P(items.Make(s));
}

CMFCPropertyGridProperty* Create4Grid_COLOR(QevmsgField& node, const char* label, const wchar_t* description) {
  zprops::ItemSpec s;
  s.kind = zprops::Kind::Color;
  s.label = wxString(label ? label : "").ToStdWstring();
  s.description = description ? description : L"";
  // A colour goes into its own field as an unsigned number, in place of the value that ReadValue
  // fills for a plain item.
  s.colour = node.c_uint();
  s.pos = node.GetZypos();
  CZypPropGrid items(nullptr);
  return P(items.Make(s));
}

// A heading stands for no node, so neither a value nor a position is set.
CMFCPropertyGridProperty* Create4Grid_HEADING(const char* label, const wchar_t* description) {
  zprops::ItemSpec s;
  s.kind = zprops::Kind::Group;
  s.label = wxString(label ? label : "").ToStdWstring();
  s.description = description ? description : L"";
  CZypPropGrid items(nullptr);
  return P(items.Make(s));
}

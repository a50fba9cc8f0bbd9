// Drop targets: the desktop's drag events (wxDropTarget) turned into the target's calls, with the
// dropped file list delivered as the shell's file-list block.
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "uicontrols/files/dragdrop.h"

namespace {

// GTK hands dropped files over as text/uri-list; we parse the list ourselves.
const wxDataFormat& uri_list_format() {
  static const wxDataFormat format(wxString("text/uri-list"));
  return format;
}

DWORD key_state() {
  const wxMouseState s = wxGetMouseState();
  DWORD k = 0;
  if (s.LeftIsDown()) k |= MK_LBUTTON;
  if (s.RightIsDown()) k |= MK_RBUTTON;
  if (s.MiddleIsDown()) k |= MK_MBUTTON;
  if (s.ShiftDown()) k |= MK_SHIFT;
  if (s.ControlDown()) k |= MK_CONTROL;
  if (s.AltDown()) k |= MK_ALT;
  return k;
}

DROPEFFECT to_effect(wxDragResult r) {
  switch (r) {
    case wxDragCopy: return DROPEFFECT_COPY;
    case wxDragMove: return DROPEFFECT_MOVE;
    case wxDragLink: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

// The strongest effect the answer allows, copy first.
wxDragResult to_result(DROPEFFECT e) {
  if (e & DROPEFFECT_COPY) return wxDragCopy;
  if (e & DROPEFFECT_MOVE) return wxDragMove;
  if (e & DROPEFFECT_LINK) return wxDragLink;
  return wxDragNone;
}

}  // namespace

// ---- the platform's handling ---------------------------------------------------------------

DROPEFFECT COleDropSite::OnDragEnter(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropSite::OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
BOOL COleDropSite::OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
void COleDropSite::OnDragLeave() {}

DROPEFFECT COleDropTarget::OnDragEnter(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) {
  auto* site = dynamic_cast<COleDropSite*>(window);
  return site ? site->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) {
  auto* site = dynamic_cast<COleDropSite*>(window);
  return site ? site->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(wxWindow* window, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  auto* site = dynamic_cast<COleDropSite*>(window);
  return site ? site->OnDrop(data, effect, point) : FALSE;
}

void COleDropTarget::OnDragLeave(wxWindow* window) {
  if (auto* site = dynamic_cast<COleDropSite*>(window)) site->OnDragLeave();
}

// ---- the wx drop target --------------------------------------------------------------------

class COleDropTarget::Adapter : public wxDropTarget {
 public:
  explicit Adapter(COleDropTarget* owner) : m_owner(owner) {
    auto* composite = new wxDataObjectComposite;
    m_uris = new wxCustomDataObject(uri_list_format());
    m_text = new wxTextDataObject;
    composite->Add(m_uris, true);
    composite->Add(m_text);
    SetDataObject(composite);
  }
  // The window deletes its drop target when it goes: the owner must forget both.
  ~Adapter() override {
    if (m_owner) {
      m_owner->m_adapter = nullptr;
      m_owner->m_window = nullptr;
    }
  }
  void Detach() { m_owner = nullptr; }

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override {
    if (!m_owner) return wxDragNone;
    OfferedFormats();
    return Provisional(m_owner->OnDragEnter(m_owner->m_window, &m_drag, key_state(), CPoint(x, y)));
  }
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override {
    if (!m_owner) return wxDragNone;
    return Provisional(m_owner->OnDragOver(m_owner->m_window, &m_drag, key_state(), CPoint(x, y)));
  }
  void OnLeave() override {
    if (m_owner) m_owner->OnDragLeave(m_owner->m_window);
    m_drag.Empty();
  }
  bool OnDrop(wxCoord, wxCoord) override { return m_owner != nullptr; }
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override {
    if (!m_owner || !GetData()) return wxDragNone;
    return Deliver(x, y);
  }

  // Builds the dropped data from what the data object received and hands it to the owner.
  wxDragResult Deliver(wxCoord x, wxCoord y) {
    COleDataObject data;
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    if (composite->GetReceivedFormat() == uri_list_format()) {
      const auto* bytes = static_cast<const char*>(m_uris->GetData());
      data.SetFiles(ParseUriList(std::string_view(bytes ? bytes : "", bytes ? m_uris->GetSize() : 0)));
    } else {
      data.SetText(m_text->GetText().ToStdWstring());
    }
    m_drag.Empty();
    // The owner judges the drop as it judged the drag, now with the names at hand; its answer is
    // the effect of the drop.
    const CPoint point(x, y);
    const DROPEFFECT effect = m_owner->OnDragOver(m_owner->m_window, &data, key_state(), point) &
                              (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    if (effect == DROPEFFECT_NONE) return wxDragNone;
    const wxDragResult result = to_result(effect);
    return m_owner->OnDrop(m_owner->m_window, &data, to_effect(result), point) ? result : wxDragNone;
  }

  wxCustomDataObject* UriObject() { return m_uris; }
  wxTextDataObject* TextObject() { return m_text; }

 private:
  // GTK delivers a file list only with the drop, so an owner that looks for names during the drag
  // sees none. A refused file-list drag is therefore let through as a copy, and the drop asks the
  // owner again with the names (Deliver).
  wxDragResult Provisional(DROPEFFECT answer) const {
    if (answer == DROPEFFECT_NONE && m_drag.IsDataAvailable(CF_HDROP)) return wxDragCopy;
    return to_result(answer);
  }

  // During the drag the desktop tells the formats on offer, not their bytes.
  void OfferedFormats() {
    m_drag.Empty();
#ifdef __WXGTK__
    const wxDataFormat offered(GTKGetMatchingPair(true));
    if (offered == uri_list_format())
      m_drag.Offer(CF_HDROP);
    else if (offered != wxDataFormat())
      m_drag.Offer(CF_UNICODETEXT);
#endif
  }

  COleDropTarget* m_owner;
  wxCustomDataObject* m_uris;  // owned by the composite
  wxTextDataObject* m_text;
  COleDataObject m_drag;
};

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(wxWindow* window) {
  if (!window || m_adapter) return FALSE;
  m_adapter = new Adapter(this);
  m_window = window;
  window->SetDropTarget(m_adapter);  // the window owns it from here
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_adapter) return;
  m_adapter->Detach();
  wxWindow* window = m_window;
  m_adapter = nullptr;
  m_window = nullptr;
  if (window) window->SetDropTarget(nullptr);  // deletes the adapter
}

int ZypDropTarget_DeliverForTest(COleDropTarget* target, const void* uriList, std::size_t size, int x, int y) {
  wxWindow* window = target ? target->GetWindow() : nullptr;
  auto* adapter = window ? dynamic_cast<COleDropTarget::Adapter*>(window->GetDropTarget()) : nullptr;
  if (!adapter) return -1;
  auto* composite = static_cast<wxDataObjectComposite*>(adapter->GetDataObject());
  if (!composite->SetData(uri_list_format(), size, uriList)) return -1;
  return int(to_effect(adapter->Deliver(x, y)));
}

// ---- the callback target -------------------------------------------------------------------

void COleDropTargetEx::RegisterCallbacks(std::uint64_t user, ZypDragCallback enter, ZypDragCallback over,
                                         ZypDropCallback drop) {
  m_user = user;
  m_enter = enter;
  m_over = over;
  m_drop = drop;
}

DROPEFFECT COleDropTargetEx::OnDragEnter(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) {
  return m_enter ? m_enter(m_user, data, keyState, point) : COleDropTarget::OnDragEnter(window, data, keyState, point);
}

DROPEFFECT COleDropTargetEx::OnDragOver(wxWindow* window, COleDataObject* data, DWORD keyState, CPoint point) {
  return m_over ? m_over(m_user, data, keyState, point) : COleDropTarget::OnDragOver(window, data, keyState, point);
}

BOOL COleDropTargetEx::OnDrop(wxWindow* window, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  return m_drop ? m_drop(data, effect, point) : COleDropTarget::OnDrop(window, data, effect, point);
}

void COleDropTargetEx::OnDragLeave(wxWindow*) {}

// Message trees through the clipboard, under formats registered by name.
#include "uihelpers/zypclipboard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/text.h"

// ---- movable memory blocks ----

struct HGLOBAL__ {
  // The size as requested, which stays 0 for an empty block although one byte is allocated for it.
  std::size_t size;
  // Locks still outstanding; GlobalLock adds one and GlobalUnlock takes one away.
  int locks;
  unsigned char* bytes;
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto* h = new (std::nothrow) HGLOBAL__{bytes, 0, nullptr};
  if (!h) return nullptr;
  // A request for 0 bytes still allocates 1, so a null pointer here can only mean that memory ran
  // out.
  h->bytes = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                                                  : std::malloc(bytes ? bytes : 1));
  if (!h->bytes) {
    delete h;
    return nullptr;
  }
  return h;
}

// The bytes never move, so nested locks return the same address and only the count changes.
void* GlobalLock(HGLOBAL h) {
  if (!h) return nullptr;
  ++h->locks;
  return h->bytes;
}

BOOL GlobalUnlock(HGLOBAL h) {
  if (!h || h->locks == 0) return FALSE;
  // TRUE means the block is still locked: with two locks the first unlock returns TRUE, the second
  // FALSE. An unlock without a lock also returns FALSE and leaves the count at 0.
  return --h->locks > 0 ? TRUE : FALSE;
}

// Frees the block whatever its lock count, so pointers obtained from GlobalLock are dead
// afterwards. The result is null on every path.
HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  std::free(h->bytes);
  delete h;
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL h) { return h ? h->size : 0; }

SafeHGLOBAL::~SafeHGLOBAL() {
  GlobalUnlock();
  GlobalFree();
}

// Takes ownership of h after releasing the block held so far. The cached pointer is cleared by the
// unlock, so the next GlobalLock fetches one for the new handle.
SafeHGLOBAL& SafeHGLOBAL::operator=(HGLOBAL h) {
  GlobalUnlock();
  GlobalFree();
  m_h = h;
  return *this;
}

SafeHGLOBAL& SafeHGLOBAL::operator=(const SafeHGLOBAL& o) {
  m_h = o.m_h;
  m_p = o.m_p;
  return *this;
}

// The old block goes first, so a failed allocation leaves the object empty rather than holding its
// former contents.
HGLOBAL SafeHGLOBAL::GlobalAlloc(UINT flags, std::size_t bytes) {
  GlobalUnlock();
  GlobalFree();
  m_h = ::GlobalAlloc(flags, bytes);
  return m_h;
}

void* SafeHGLOBAL::GlobalLock() {
  // The pointer is cached, so repeated calls add just one lock to the block and a single
  // GlobalUnlock balances them.
  if (!m_p && m_h) m_p = ::GlobalLock(m_h);
  return m_p;
}

void SafeHGLOBAL::GlobalUnlock() {
  if (m_p) ::GlobalUnlock(m_h);
  m_p = nullptr;
}

void SafeHGLOBAL::GlobalFree() {
  GlobalUnlock();
  if (m_h) ::GlobalFree(m_h);
  m_h = nullptr;
}

// Gives the block up unlocked: the caller must free it, and the destructor then finds nothing to
// release.
HGLOBAL SafeHGLOBAL::Deref() {
  GlobalUnlock();
  HGLOBAL h = m_h;
  m_h = nullptr;
  return h;
}

// ---- the clipboard ----

SafeClipboard::SafeClipboard(HWND) { m_open = wxTheClipboard->Open(); }

SafeClipboard::~SafeClipboard() {
  if (m_open) wxTheClipboard->Close();
}

namespace {

// Registered numbers are this base plus the name's index in Formats(): the first name gets 0xC000,
// the third 0xC002. Names are only ever appended, so a number stays valid for the life of the
// process.
constexpr UINT kFirstRegisteredFormat = 0xC000;

// Guards Formats(). It is not recursive, so code holding it must not call FormatOf or
// Zypmsg_RegisterClipboardFormat.
std::mutex g_formatsLock;
std::vector<std::wstring>& Formats() {
  static auto* names = new std::vector<std::wstring>();
  return *names;
}

// The wx format of a registered number; false for a number nobody registered.
bool FormatOf(UINT format, wxDataFormat& out) {
  std::lock_guard<std::mutex> lock(g_formatsLock);
  // The lower bound is tested first because the unsigned subtraction would wrap for smaller
  // numbers. With two names registered, 0xC001 passes and 0xC002 is refused.
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= Formats().size()) return false;
  out = wxDataFormat(wxString(Formats()[format - kFirstRegisteredFormat]));
  return true;
}

[[noreturn]] void Fail(const wchar_t* module, const wchar_t* text, HRESULT code = 0) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"%s", module)->Message(L"%s", text);
  if (code) e->HResult(code);
  e->Throw(true);
  std::abort();  // Throw(true) does not return
}

// Reports whatever escaped a clipboard call, as the system's handlers do.
void Report(const wchar_t* module) {
  try {
    // Rethrows the exception being handled in order to sort it by type, so Report may only be
    // called from inside a catch block; elsewhere this would end the process.
    throw;
  } catch (Zypevent* e) {
    e->Cancel(true);
  } catch (const std::exception& ex) {
    Zypevent_catch(ex)->Module_(L"%s", module)->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"Unknown exception")->Cancel(true);
  }
}

}  // namespace

UINT Zypmsg_RegisterClipboardFormat(const wchar_t* name) {
  if (!name || !*name) return 0;
  std::lock_guard<std::mutex> lock(g_formatsLock);
  auto& names = Formats();
  // Names are compared without regard to case, so registering one again in another case returns
  // the first number. A null or empty name yields 0.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (plat::iequals(names[i], name)) return kFirstRegisteredFormat + UINT(i);
  names.emplace_back(name);
  return kFirstRegisteredFormat + UINT(names.size() - 1);
}

// Wraps the tree in a record whose item 16 holds the tree's name as data and the tree itself as a
// child. Zypmsg_ClipboardBlock2Tree relies on this layout to find the tree again. An empty vector
// means failure.
std::vector<std::uint8_t> Zypmsg_Tree2ClipboardBlock(const QevmsgField& tree) {
  QevmsgBSTR rec(2, 2024);
  QevmsgField datn = rec.InitItem(16);
  datn.SetData(QevmsgData(tree.c_name(), hvx::kWText2));
  // a tree nesting too deep to go below the block's own two levels is refused, not left out
  if (datn.r_Desc().PushBack(tree).IsVoid()) return {};
  if (rec.PrepareZypiomage(0xFFFFFFFFu) == 0) return {};
  const VBListIOmage* img = rec.Zypiomage();
  const std::uint32_t size = Zypiomage_Sizeof(img);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(img);
  // The bytes are copied out because the image is reached through rec, which ends with this
  // function.
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool Zypmsg_ClipboardBlock2Tree(const void* bytes, std::size_t size, QevmsgField& target) {
  QevmsgBSTR rec;
  if (!bytes || !rec.Rebuild(bytes, size)) {
    // An event that is already pending is kept; the general message is set only when there is
    // none.
    if (!Zypevent::PeekZypevent())
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"The clipboard holds no tree image")->SetLast();
    return false;
  }
  if (!rec.AssertValid()) return false;
  QevmsgField datn = rec.r_item(16);
  if (datn.IsVoid() || !datn.c_data().IsText()) {
    Zypevent::MakeEvent(Zypevent::kError)->Message(L"The clipboard image holds no tree name")->SetLast();
    return false;
  }
  const std::wstring name(datn.c_data().c_wstr(), datn.c_data().c_wlen());
  // The stored name is the key to the child, so name and tree must agree in the image.
  QevmsgObject found = datn.SelectObject(name.c_str());
  if (found.IsVoid()) {
    Zypevent::MakeEvent(Zypevent::kError)->Message(L"The clipboard image has no tree \"%s\"", name.c_str())->SetLast();
    return false;
  }
  target = QevmsgField(found);
  return target.AssertValid();
}

void Zypmsg_Copy2Clipboard(HWND owner, UINT format, QevmsgField& tree) {
  constexpr const wchar_t* kModule = L"Zypmsg_Copy2Clipboard";
  try {
    wxDataFormat fmt;
    if (!FormatOf(format, fmt)) Fail(kModule, L"SetClipboardData() failed");
    // The image is built before the clipboard is opened and cleared, so a tree that cannot be
    // packed leaves the clipboard's contents alone.
    std::vector<std::uint8_t> image = Zypmsg_Tree2ClipboardBlock(tree);
    if (image.empty()) Zypevent::ThrowZypevent();

    SafeClipboard clip(owner);
    if (clip.IsOpen()) wxTheClipboard->Clear();
    SafeHGLOBAL block;
    if (!block.GlobalAlloc(GMEM_MOVEABLE, image.size())) Fail(kModule, L"GlobalAlloc failed");
    void* p = block.GlobalLock();
    if (!p) Fail(kModule, L"GlobalLock failed", HRESULT(errno));
    std::memcpy(p, image.data(), image.size());
    block.GlobalUnlock();

    auto data = std::make_unique<wxCustomDataObject>(fmt);
    // The data object makes its own copy of the bytes, so block can free its memory at the end of
    // the scope.
    data->SetData(GlobalSize(block.Handle()), ::GlobalLock(block.Handle()));
    ::GlobalUnlock(block.Handle());
    // The clipboard takes the object only when it accepts it.
    if (!clip.IsOpen() || !wxTheClipboard->SetData(data.get())) Fail(kModule, L"SetClipboardData() failed");
    data.release();
  } catch (...) {
    Report(kModule);
  }
}

bool Zypmsg_ClipboardHolds(UINT format) {
  wxDataFormat fmt;
  if (!FormatOf(format, fmt)) return false;
  // Opened just for the query; the destructor closes it again before the caller goes on to paste.
  SafeClipboard clip(nullptr);
  return clip.IsOpen() && wxTheClipboard->IsSupported(fmt);
}

// Returns false without a report when the format is unregistered, not on offer or empty. Other
// failures are thrown inside the try block, reported by the handler, and then also end in false.
bool Zypmsg_Clipboard2Paste(HWND owner, UINT format, QevmsgField& target) {
  constexpr const wchar_t* kModule = L"Zypmsg_Clipboard2Paste";
  try {
    wxDataFormat fmt;
    if (!FormatOf(format, fmt)) return false;
    SafeClipboard clip(owner);
    if (!clip.IsOpen() || !wxTheClipboard->IsSupported(fmt)) return false;
    wxCustomDataObject data(fmt);
    if (!wxTheClipboard->GetData(data)) Fail(kModule, L"GetClipboardData() failed");
    if (!data.GetData() || data.GetSize() == 0) return false;
    // Build into a scratch tree so that a damaged image leaves the target as it was.
    QevmsgField got;
    if (!Zypmsg_ClipboardBlock2Tree(data.GetData(), data.GetSize(), got)) {
      Zypevent* why = Zypevent::GetZypevent();
      if (!why) Fail(kModule, L"The clipboard holds no tree image");
      // Fills in this function as the source only where the event names none, so a more exact
      // origin survives.
      if (why->GetModule().empty()) why->Module_(L"%s", kModule);
      why->Throw(true);
    }
    target = got;
    if (!target.AssertValid()) Zypevent::ThrowZypevent();
    return true;
  } catch (...) {
    Report(kModule);
  }
  return false;
}

void CWnd_CopyImage2Clipboard(wxWindow* wnd, bool wholeWindow) {
  if (!wnd) return;
  // Read the pixels from the screen where the window shows: a window's own context cannot be read
  // back on every toolkit back end.
  const wxSize size = wholeWindow ? wnd->GetSize() : wnd->GetClientSize();
  const wxPoint origin = wholeWindow ? wnd->GetScreenPosition() : wnd->ClientToScreen(wxPoint(0, 0));
  // A window with no area gives no usable bitmap, so the clipboard is left as it was.
  if (size.x <= 0 || size.y <= 0) return;
  wxBitmap bmp(size.x, size.y, 24);
  {
    wxMemoryDC mem(bmp);
    wxScreenDC screen;
    mem.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    // The bitmap must be released from the memory context before others use it; the inner scope
    // also ends both contexts before the clipboard is touched.
    mem.SelectObject(wxNullBitmap);
  }
  // The toolkit offers bitmaps to other programs as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  SafeClipboard clip;
  if (!clip.IsOpen()) return;
  wxTheClipboard->Clear();
  wxTheClipboard->SetData(new wxBitmapDataObject(bmp));
}

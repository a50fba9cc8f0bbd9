// The SQL Server data-store configuration and connection dialogs.
#include "dialogs/server/serverdlgs.h"

#include <memory>

#include <wx/dialog.h>

#include "halvex/event.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/service/msgexceptionlog.h"
#include "peer/core/zypeermsg.h"
#include "uihelpers/apphelpers.h"

namespace sqlconnect {

// Turns what the user enters into an ODBC connection string, sends it to the database peer as a
// message and waits for the answer. OnInitDialog fills the controls from the members and the
// settings block; Connect reads them back, builds the string, posts it and disables the controls.
// The answer reaches one of two handlers, which move their work to the GUI thread when they can:
// success stores the lists and ends the dialog, failure enables the controls again. m_enabled
// holds the waiting state, and m_postLock keeps BindView from clearing uiPost while a step is
// being handed over.
bool QuoteValue(const std::wstring& value, std::wstring& out, std::wstring& why) {
  for (wchar_t ch : value)
    if (ch < 0x20 || ch == 0x7F) {
      why = L"A server, user name or password may not hold control characters.";
      return false;
    }
  // a value that could end the attribute, open a braced value or be trimmed goes in braces
  bool braces = value.find_first_of(L";{}=") != std::wstring::npos;
  if (!value.empty() && (value.front() == L' ' || value.back() == L' ' || value.front() == L'\t' ||
                         value.back() == L'\t'))
    braces = true;
  if (!braces) {
    out = value;
    return true;
  }
  // Doubling the closing brace keeps it from ending the value early: p}w;d becomes {p}}w;d}.
  out = L"{";
  for (wchar_t ch : value) {
    out += ch;
    if (ch == L'}') out += L'}';
  }
  out += L'}';
  return true;
}

// Builds the real string and its printable twin side by side, so a new attribute has to go into
// both. On false, out and masked may already hold the driver and server part and must not be used.
bool BuildConnectionString(const std::wstring& server, std::uint64_t auth, const std::wstring& user,
                           const std::wstring& password, std::wstring& out, std::wstring& masked, std::wstring& why) {
  std::wstring s, u, p;
  if (!QuoteValue(server, s, why)) return false;
  out = L"DRIVER={SQL Server};SERVER=" + s + L";";
  masked = out;
  if (auth == kWindowsAuth) {
    out += L"Trusted_Connection=yes;";
    masked += L"Trusted_Connection=yes;";
  } else if (auth == kSqlAuth) {
    // Checked in this branch alone: under Windows authentication a leftover user name or password
    // can neither fail the call nor reach the string.
    if (!QuoteValue(user, u, why) || !QuoteValue(password, p, why)) return false;
    out += L"UID=" + u + L";PWD=" + p + L";";
    masked += L"UID=" + u + L";PWD=***;";
  }
  return true;
}

}  // namespace sqlconnect

namespace {
// The rows both dialogs share; each Def() appends its own buttons. Labels carry id 0, which
// EnableAll skips.
void Controls(std::vector<CtlDef>& c) {
  c.push_back({0, CtlKind::Label, L"Server Type"});
  c.push_back({QDStoreServerDlg::kServerType, CtlKind::Combo});
  c.push_back({0, CtlKind::Label, L"Server Name"});
  c.push_back({QDStoreServerDlg::kServer, CtlKind::Combo, L"", 1024, kComboDropDown});
  c.push_back({0, CtlKind::Label, L"Authentication"});
  c.push_back({QDStoreServerDlg::kAuth, CtlKind::Combo, L"", 0, 0, true});
  c.push_back({0, CtlKind::Label, L"Username"});
  c.push_back({QDStoreServerDlg::kUser, CtlKind::Combo, L"", 255, kComboDropDown});
  c.push_back({0, CtlKind::Label, L"Password"});
  c.push_back({QDStoreServerDlg::kPassword, CtlKind::Password, L"", 255});
}
}  // namespace

// ---- shared body -------------------------------------------------------------------------------

QDStoreServerDlg::QDStoreServerDlg(wxWindow* parentWnd) : m_parentWnd(parentWnd) {
  m_server = sqlconnect::kDefaultServer;
  m_user = CWndApp_GetUsername();
}

// ClassName() is virtual, so the two dialogs keep separate blocks under the same node.
void QDStoreServerDlg::AttachProps(QevmsgField& node) {
  m_settings.Seat(node.DeclareItem(ClassName(), QevmsgData(std::int32_t{0}), 0));
}

void QDStoreServerDlg::LoadList(int id, const wchar_t* item) {
  if (!m_settings.IsField()) return;
  QevmsgField list(m_settings.DeclareItem(item, QevmsgData(std::int32_t{0}), 0));
  const std::uint32_t n = list.r_Desc().GetCount();
  // An empty list leaves the combo and its text alone, and OnInitDialog can then offer the host's
  // own instance.
  if (n == 0) return;
  for (std::uint32_t i = 0; i < n; ++i) Ctl().ComboAdd(id, list.r_Desc().GetAt(i).c_name(), 0);
  QevmsgField cur(list.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t{0}), 0));
  std::int32_t sel = cur.c_int();
  const std::int32_t count = Ctl().ComboCount(id);
  // The stored choice may point past the list: CurSel 7 with two entries becomes 1. A stored -1
  // passes through and means that no entry is chosen.
  if (sel >= count) {
    sel = count - 1;
    cur.SetData(QevmsgData(sel));
  }
  // the box keeps the text shown until an entry is chosen
  const std::wstring shown = Ctl().GetText(id);
  Ctl().ComboSetSel(id, sel);
  if (sel >= 0) return;
  Ctl().SetText(id, shown);
}

void QDStoreServerDlg::StoreList(int id, const wchar_t* item) {
  if (!m_settings.IsField()) return;
  QevmsgField list(m_settings.DeclareItem(item, QevmsgData(std::int32_t{0}), 0));
  // Emptied first, since PushBack would otherwise add the combo's entries behind those of the last
  // save.
  list.Truncate(0);
  const int n = Ctl().ComboCount(id);
  for (int i = 0; i < n; ++i) list.r_Desc().PushBack(Ctl().ComboText(id, i).c_str(), QevmsgData(Ctl().ComboData(id, i)));
  list.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t(Ctl().ComboGetSel(id))), 1);
}

// Reads the Auth value kept as the entry's data, so the order of the entries doesn't matter. With
// nothing chosen the result is kNoAuth, for which BuildConnectionString writes no login part.
std::uint64_t QDStoreServerDlg::SelectedAuth() {
  const int sel = Ctl().ComboGetSel(kAuth);
  return sel < 0 ? sqlconnect::kNoAuth : Ctl().ComboData(kAuth, sel);
}

bool QDStoreServerDlg::PostToUi(std::function<void()> step) {
  std::lock_guard<std::mutex> hold(m_postLock);
  if (!uiPost) return false;
  // Called under the lock, so uiPost has to queue the step and return. A step run right here that
  // came back to PostToUi or BindView would lock the mutex twice on one thread.
  uiPost(std::move(step));
  return true;
}

// A null view unbinds: from then on PostToUi returns false and its callers choose another way.
void QDStoreServerDlg::BindView(wxDialog* view) {
  std::lock_guard<std::mutex> hold(m_postLock);
  if (!view) {
    uiPost = nullptr;
    endDialog = nullptr;
    return;
  }
  uiPost = [view](std::function<void()> step) { view->CallAfter(std::move(step)); };
  endDialog = [view](int result) {
    const int code = result == dlgframe::kIdOk ? wxID_OK : wxID_CANCEL;
    view->SetReturnCode(code);
    // EndModal is for a dialog inside ShowModal; one opened with Show() is hidden instead, and its
    // result is read from the return code set above.
    if (view->IsModal())
      view->EndModal(code);
    else
      view->Hide();
  };
}

bool QDStoreServerDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // The members go to the boxes before the lists load, because LoadList puts back the text it
    // finds there when no entry is chosen.
    DoDataExchange(false);
    Ctl().ComboReset(kServerType);
    Ctl().ComboAdd(kServerType, L"Database Engine", 1);
    Ctl().ComboSetSel(kServerType, 0);
    LoadList(kServer, L"ServerName");
    // Offered as an entry without being selected, so the box goes on showing the name from
    // m_server.
    if (Ctl().ComboCount(kServer) == 0) Ctl().ComboAdd(kServer, WSA_GetHostName() + L"\\SQLEXPRESS", 0);
    Ctl().ComboAdd(kAuth, L"Windows Authentication", sqlconnect::kWindowsAuth);
    Ctl().ComboAdd(kAuth, L"SQL Server Authentication", sqlconnect::kSqlAuth);
    Ctl().ComboSetSel(kAuth, 0);
    LoadList(kUser, L"Username");
  });
  ReadCaption();
  Ctl().SetTitle(m_caption);
  OnSelchangeCboAuthentication();
  return true;
}

bool QDStoreServerDlg::DoDataExchange(bool save) {
  // Stops at the first exchange that fails, leaving the later fields as they were.
  return Exchange(save, kServer, m_server) && Exchange(save, kUser, m_user) && Exchange(save, kPassword, m_password);
}

void QDStoreServerDlg::OnSelchangeCboAuthentication() {
  DoDataExchange(true);
  // With no authentication chosen the login fields are open too. The m_enabled test below keeps
  // them shut while an answer is awaited.
  const bool logIn = SelectedAuth() != sqlconnect::kWindowsAuth;
  Ctl().Enable(kUser, logIn && m_enabled);
  Ctl().Enable(kPassword, logIn && m_enabled);
}

void QDStoreServerDlg::OnCommand(int id) {
  if (id == ConnectButton()) OnClickedBtnConnect2Server();
  if (id == kAuth) OnSelchangeCboAuthentication();
}

void QDStoreServerDlg::EnableAll(bool on) {
  // Set before the Attached() test, so the state is right even without controls, and before
  // OnSelchangeCboAuthentication, which reads it.
  m_enabled = on;
  if (!Attached()) return;
  for (const CtlDef& c : Def().controls)
    if (c.id > 0) Ctl().Enable(c.id, on);
  // The loop has just enabled the user and password boxes as well; this shuts them again under
  // Windows authentication.
  if (on) OnSelchangeCboAuthentication();
}

void QDStoreServerDlg::OnClickedBtnConnect2Server() {
  if (!DoDataExchange(true)) return;
  // Stays false when Guard catches a throw or the message comes back, and the controls then remain
  // usable.
  bool posted = false;
  Guard(L"OnClickedBtnConnect2Server", [&] {
    std::wstring cs, masked, why;
    if (!sqlconnect::BuildConnectionString(m_server, SelectedAuth(), m_user, m_password, cs, masked, why))
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", why.c_str())->Throw();
    // the source is the hub's address once linked (AssignOwnership); unlinked, the post below says so
    auto msg = std::make_unique<ZypeerMsg>(L"", sqlconnect::kDestination, L"SQLDriverConnect", nullptr, 0);
    msg->r_datn().DeclareItem(L"ConnectionString", QevmsgData(cs, hvx::kText));
    if (traceTo) {
      // the trace shows the message as sent, but never the password
      ZypeerMsg shown(*msg);
      // Replaces the string in the copy; the message that is posted keeps the real password.
      shown.r_datn().DeclareItem(L"ConnectionString", QevmsgData(masked, hvx::kText), 1);
      std::fputs("--------------SQLDriverConnect-------------\n", traceTo);
      shown.Print(traceTo);
      std::fflush(traceTo);
    }
    // without a hub the message comes back with "No linked ZypeerHub" pending; no answer will come
    if (IsRegistered()) AssignOwnership(msg.get());
    // release() gives the message away. A non-null return hands it back to be deleted here, and
    // the return below leaves the lambda, not the method.
    if (ZypeerMsg* back = PostZypeerMsg(msg.release())) {
      delete back;
      return;
    }
    posted = true;
  });
  // waits for the answer, Cancel included; the close box still ends the dialog
  if (posted) EnableAll(false);
}

int QDStoreServerDlg::On_SQLconnect2serverReflect(ZypeerMsg*) {
  // The controls come back before OnOK, so if storing fails the dialog stays open and usable.
  // Without a view to post to, the step runs on the calling thread.
  auto connected = [this] {
    Guard(L"On_SQLconnect2serverReflect", [&] {
      EnableAll(true);
      if (Attached() && OnOK() && endDialog) endDialog(dlgframe::kIdOk);
    });
  };
  if (!PostToUi(connected)) connected();
  return 1;
}

// Off the GUI context, the message is swapped through the main window, which has this handler run
// again there; that second pass skips the block and reaches the last Guard. Without a main window
// the step goes through PostToUi, and failing that it runs here.
int QDStoreServerDlg::On_SQLconnect2serverCatch(ZypeerMsg*) {
  const std::uint32_t ui = GetZypmsgUiThread();
  if (ui && !ZypeerContext(ui)) {
    if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
    if (PostToUi([this] { Guard(L"On_SQLconnect2serverCatch", [&] { EnableAll(true); }); })) return 1;
  }
  Guard(L"On_SQLconnect2serverCatch", [&] { EnableAll(true); });
  return 1;
}

// Saves the two lists and leaves ending the dialog to the caller. False means that an exchange
// failed or Guard caught an error.
bool QDStoreServerDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  return Guard(L"OnOK", [&] {
    StoreList(kServer, L"ServerName");
    StoreList(kUser, L"Username");
  });
}

// ---- the two dialogs ---------------------------------------------------------------------------

const DlgDef& CQDStoreConfigDlg::Def() const {
  // Built on the first call and kept for the program's life, so the returned reference, and
  // pointers to it, stay valid.
  static const DlgDef def = [] {
    std::vector<CtlDef> c;
    Controls(c);
    c.push_back({kAutoConnect, CtlKind::Check, L"Auto connect to server"});
    c.push_back({kConnect, CtlKind::Button, L"Connect"});
    c.push_back({1, CtlKind::Button, L"OK"});
    c.push_back({2, CtlKind::Button, L"Cancel"});
    return DlgDef{2008, L"QDStore Configuration Dialog", std::move(c), DlgKeys::ClassLibrary};
  }();
  return def;
}

bool CQDStoreConfigDlg::OnInitDialog() {
  // The base exchanges through the override below, which writes the check box and reads it back
  // with m_autoConnect unchanged. The stored value is applied after that.
  QDStoreServerDlg::OnInitDialog();
  Guard(L"OnInitDialog", [&] {
    // The present value serves as the default, so the first opening also creates the AutoConnect
    // item with 1.
    if (m_settings.IsField())
      m_autoConnect = m_settings.DeclareItem(L"AutoConnect", QevmsgData(std::int32_t{m_autoConnect}), 0).c_int() != 0;
    Ctl().SetCheck(kAutoConnect, m_autoConnect);
  });
  return true;
}

bool CQDStoreConfigDlg::DoDataExchange(bool save) {
  return QDStoreServerDlg::DoDataExchange(save) && ExchangeCheck(save, kAutoConnect, m_autoConnect);
}

const DlgDef& CQDStoreConnect2ServerDlg::Def() const {
  static const DlgDef def = [] {
    std::vector<CtlDef> c;
    Controls(c);
    // There is no OK button here; the dialog ends with OK when the peer reports success.
    c.push_back({kConnect, CtlKind::Button, L"Connect"});
    c.push_back({2, CtlKind::Button, L"Cancel"});
    return DlgDef{310, L"Connect to Server", std::move(c), DlgKeys::ClassLibrary};
  }();
  return def;
}

// Success arrives as a reflected message, failure as the same name inside the exception group.
// Both dialogs list the same two entries, so another answer has to be added to both maps.
BEGIN_ZYPEER_MSGMAP(CQDStoreConfigDlg)
  ZYP_ON_MSG_REFLECTED(L"SQLconnect2server", On_SQLconnect2serverReflect)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"SQLconnect2server", On_SQLconnect2serverCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CQDStoreConfigDlg) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CQDStoreConfigDlg) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CQDStoreConfigDlg) END_ZYPEER_CONMAP()

BEGIN_ZYPEER_MSGMAP(CQDStoreConnect2ServerDlg)
  ZYP_ON_MSG_REFLECTED(L"SQLconnect2server", On_SQLconnect2serverReflect)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"SQLconnect2server", On_SQLconnect2serverCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CQDStoreConnect2ServerDlg) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CQDStoreConnect2ServerDlg) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CQDStoreConnect2ServerDlg) END_ZYPEER_CONMAP()

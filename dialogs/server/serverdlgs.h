// The SQL Server data-store dialogs: the user picks a server instance and a way to log in, and
// Connect asks the database peer (outside this program) to connect, through the program's own hub.
// The dialog waits with its controls disabled until the peer's answer "SQLconnect2server" comes
// back reflected (connected: the dialog ends with IDOK) or caught (failed: the controls come back).
//
// From the program: construct (parent window), AttachProps(settings node), register the dialog as
// a child target of a target under the hub "MFC", DoModal().
#pragma once
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "dialogs/frame/dlgframe.h"
#include "peer/core/zypeertarget.h"

namespace sqlconnect {

inline constexpr const wchar_t* kDestination = L"g_oZypaddrODBCserver";
enum Auth : std::uint64_t { kNoAuth = 0, kWindowsAuth = 1, kSqlAuth = 2 };

// An attribute value of an ODBC connection string: as it stands when it cannot be mistaken for
// syntax, else in braces with every "}" doubled. False (with the reason) for a value holding NUL
// or another control character, which no form can carry safely.
bool QuoteValue(const std::wstring& value, std::wstring& out, std::wstring& why);
// "DRIVER={SQL Server};SERVER=...;" then "Trusted_Connection=yes;" or "UID=...;PWD=...;" or
// nothing; masked is the same with the password shown as "***".
bool BuildConnectionString(const std::wstring& server, std::uint64_t auth, const std::wstring& user,
                           const std::wstring& password, std::wstring& out, std::wstring& masked, std::wstring& why);
// The instance offered when nothing else is known.
inline constexpr const wchar_t* kDefaultServer = L"localhost\\SQLEXPRESS";

}  // namespace sqlconnect

class QDStoreServerDlg : public ZypeerTarget, public TavrinDlg {
 public:
  static constexpr int kServerType = 1000, kServer = 1001, kAuth = 1002, kUser = 1003, kPassword = 1004;

  // Declares the settings block (named after the class) in the node and keeps it.
  void AttachProps(QevmsgField& node);
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }
  int ShowModal() { return DoModal(); }

  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override {}
  std::wstring TitleName() const override { return L""; }
  void OnCommand(int id) override;
  void OnSelchangeCboAuthentication();
  void ManageControlStatus() { OnSelchangeCboAuthentication(); }
  void OnClickedBtnConnect2Server();

  int On_SQLconnect2serverReflect(ZypeerMsg* msg);
  int On_SQLconnect2serverCatch(ZypeerMsg* msg);

  // Set by the view (BindView), or by a test: runs a step on the GUI thread later (the toolkit
  // allows no window calls from a pump thread), and ends the dialog with a result.
  std::function<void(std::function<void()>)> uiPost;
  std::function<void(int result)> endDialog;
  void BindView(wxDialog* view) override;
  FILE* traceTo = stdout;  // the diagnostic trace of the message sent

  bool ControlsEnabled() const { return m_enabled; }
  const std::wstring& ServerName() const { return m_server; }
  const std::wstring& UserName() const { return m_user; }
  virtual int ConnectButton() const = 0;

 protected:
  explicit QDStoreServerDlg(wxWindow* parentWnd);
  void EnableAll(bool on);
  // Hands a step to uiPost; false when no view takes it.
  bool PostToUi(std::function<void()> step);
  std::mutex m_postLock;
  void LoadList(int id, const wchar_t* item);
  void StoreList(int id, const wchar_t* item);
  std::uint64_t SelectedAuth();

  QevmsgField m_settings;
  wxWindow* m_parentWnd;
  std::wstring m_server, m_user, m_password;
  bool m_enabled = true;
};

class CQDStoreConfigDlg : public QDStoreServerDlg {
  DECLARE_ZYPEER_MAPS(CQDStoreConfigDlg, ZypeerTarget)

 public:
  static constexpr int kConnect = 2039, kAutoConnect = 2038;
  explicit CQDStoreConfigDlg(wxWindow* parentWnd = nullptr) : QDStoreServerDlg(parentWnd) {}
  static const wchar_t* GetThisClassName() { return L"CQDStoreConfigDlg"; }
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return GetThisClassName(); }
  int ConnectButton() const override { return kConnect; }
  bool OnInitDialog() override;
  bool DoDataExchange(bool save) override;
  bool m_autoConnect = true;  // the check box's state once the dialog ends; not stored by OK
};

class CQDStoreConnect2ServerDlg : public QDStoreServerDlg {
  DECLARE_ZYPEER_MAPS(CQDStoreConnect2ServerDlg, ZypeerTarget)

 public:
  static constexpr int kConnect = 1010;
  explicit CQDStoreConnect2ServerDlg(wxWindow* parentWnd = nullptr) : QDStoreServerDlg(parentWnd) {}
  static const wchar_t* GetThisClassName() { return L"CQDStoreConnect2ServerDlg"; }
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return GetThisClassName(); }
  int ConnectButton() const override { return kConnect; }
};

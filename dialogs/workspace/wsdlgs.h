// The dialogs of the workspace explorer's remaining nodes and of the script-map explorer: the
// workspace's configuration, a workspace folder, a scan item (a Python script run over a folder of
// data sets) and a script map (a disk folder of Python scripts).
//
// From the program: construct on the nodes (parent folder and node, or null for a new one, and
// the parent window), DoModal(); 1 (IDOK) means the node was written (Node() is the node, now
// appended to the parent when it was new). Nothing is written before OK except the removal of
// obsolete keys when a dialog opens.
#pragma once
#include <functional>
#include <string>

#include "dialogs/charts/chartdlgs.h"
#include "dialogs/frame/dlgframe.h"

// A dialog on a node of a parent; a new node lives in a tree of its own until OK appends it.
class WsNodeDlg : public TavrinDlg {
 public:
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }
  int ShowModal() { return DoModal(); }
  QevmsgField& Node() { return m_node; }
  std::wstring TitleName() const override { return m_name; }

 protected:
  WsNodeDlg(const QevmsgField& parent, const QevmsgField* node, wxWindow* parentWnd);
  // A new node is appended under its name; false (reported with the text) when the parent has
  // a node of that name.
  bool AppendIfNew(const std::wstring& duplicate);

  QevmsgField m_parent, m_node;
  wxWindow* m_parentWnd;
  std::wstring m_name;
};

class CWSChartsConfigDlg : public TavrinDlg {
 public:
  static constexpr int kName = 2045, kDescription = 2046, kBroker = 2081, kNews1 = 2084, kNews2 = 2086,
                       kNews3 = 2088, kTestBroker = 2075, kTestNews1 = 2076, kTestNews2 = 2077, kTestNews3 = 2078;
  // The broker site a new workspace starts with.
  static constexpr const wchar_t* kDefaultBroker = L"http://www.interactivebrokers.com";

  // The node is the workspace root's attribute item "Config".
  CWSChartsConfigDlg(const QevmsgField& config, wxWindow* parentWnd = nullptr);
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }
  int ShowModal() { return DoModal(); }

  std::wstring m_workspaceName;  // shown only; set by the caller
  // Hands an address to the program's browser tab; the program's posts it to the application
  // thread (CWndApp_PostHtmlURL); tests keep it.
  std::function<void(const std::wstring& url)> postUrl;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSChartsConfigDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_workspaceName; }
  void OnCommand(int id) override;

 private:
  QevmsgField m_config;
  wxWindow* m_parentWnd;
  std::wstring m_description, m_broker, m_news[3];
};

class CWSChartsConfigFolderDlg : public WsNodeDlg {
 public:
  static constexpr int kName = 2004, kDescription = 2000;
  CWSChartsConfigFolderDlg(const QevmsgField& parent, const QevmsgField* folder, wxWindow* parentWnd = nullptr)
      : WsNodeDlg(parent, folder, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSChartsConfigFolderDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;

 private:
  std::wstring m_description;
};

class CWSChartsEAdvisorScanDlg : public WsNodeDlg {
 public:
  static constexpr int kName = 2004, kDescription = 2000, kCopyrightOn = 2008, kCopyright = 2012, kFolder = 2003,
                       kFolderBtn = 2005, kScript = 2144, kScriptBtn = 2145;
  CWSChartsEAdvisorScanDlg(const QevmsgField& parent, const QevmsgField* scan, wxWindow* parentWnd = nullptr)
      : WsNodeDlg(parent, scan, parentWnd) {}

  OfferedStores* m_pListZypmsgMgr = nullptr;  // the stores the two buttons offer
  chartdlg::SelectionRunner runSelection = chartdlg::RunSelectionModal;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSChartsEAdvisorScanDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  const std::wstring& ScriptFile() const { return m_file; }

 private:
  std::wstring m_description, m_copyright, m_folder, m_script, m_file;
  bool m_copyrightOn = false;
};

class CMapEAdvisorsDlg : public WsNodeDlg {
 public:
  static constexpr int kName = 2004, kHints = 2000, kFolder = 2003, kFolderBtn = 2005;
  CMapEAdvisorsDlg(const QevmsgField& parent, const QevmsgField* map, wxWindow* parentWnd = nullptr)
      : WsNodeDlg(parent, map, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CMapEAdvisorsDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;

 private:
  std::wstring m_hints, m_folder;
};

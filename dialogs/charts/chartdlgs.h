// The configuration dialogs of a workspace chart node: the price chart (a primary data set, maybe
// combined with a secondary one), the point-and-figure chart, and the reduced price-chart dialog
// for a chart whose data set is missing. Each is built on the chart's folder and the chart node
// (none for a new chart: the node is appended to the folder at OK); nothing reaches the folder
// before OK except the upgrades of old keys made when the dialog opens.
//
// From the program: construct with (folder, chart or null, parent window), set m_pListZypmsgMgr to
// the open stores, DoModal(); 1 (IDOK) means the node was written (ChartNode() is the node).
#pragma once
#include <functional>
#include <string>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/select/selectdlg.h"

class CChartOHLCvsAxisDlg;

namespace chartdlg {
// Runs a selection dialog: the program's runs it modally; tests answer in its place.
using SelectionRunner = std::function<int(CWSDataExplorerDlg&)>;
int RunSelectionModal(CWSDataExplorerDlg& dlg);
// Attribute `from` renamed to `to` unless `to` exists already (then `from` stays).
void MoveAttr(QevmsgField& node, const wchar_t* from, const wchar_t* to);
// The node's "CopyrightStamp" item's "Check", declared 0.
QevmsgField CopyrightCheck(QevmsgField& node);
// Ratio modes of "$OHLCvsratio" and the radio (in table order 2184, 2187, 2185, 2186) showing each.
int RadioOfMode(std::uint32_t mode);
std::uint32_t ModeOfRadio(int radio);
// What an item's configuration dialog writes as it opens, kept aside so that its Cancel puts it
// back (pass DoModal's result through Keep): the item's fields with their defaults and renamed old
// keys, the chart-axis dialog's slots, and the section mark the axis dialog gives the folder. A
// void item (a new one, apart until OK) keeps the folder's mark only.
DlgCancelUndo KeptForCancel(const QevmsgField& folder, const QevmsgField& item);
}  // namespace chartdlg

class ChartDlgBase : public TavrinDlg {
 public:
  static constexpr int kName = 2004, kDescription = 2000, kCopyrightOn = 2008, kCopyright = 2012, kPrimary = 2003,
                       kPrimaryBtn = 2005, kSecondary = 2165, kSecondaryBtn = 2013, kTemplate = 2009,
                       kStaticPrimary = 2146, kStaticSecondary = 2147;

  OfferedStores* m_pListZypmsgMgr = nullptr;  // the stores the data-set buttons offer
  chartdlg::SelectionRunner runSelection = chartdlg::RunSelectionModal;

  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }
  int ShowModal() { return DoModal(); }
  QevmsgField& ChartNode() { return m_chart; }
  std::wstring TitleName() const override { return m_name; }
  void OnCommand(int id) override;

  const std::wstring& Name() const { return m_name; }
  const std::wstring& PrimaryPath() const { return m_primary; }
  const std::wstring& SecondaryPath() const { return m_secondary; }

 protected:
  ChartDlgBase(const QevmsgField& parent, const QevmsgField* chart, wxWindow* parentWnd);
  // Description, name, copyright and primary path, declared with their defaults.
  void ReadCommon();
  bool ExchangeCommon(bool save);
  // A new chart is appended to the folder; false (reported) when the folder has one so named.
  bool AppendIfNew(const std::wstring& duplicate);
  // Name, description, primary path, copyright; "EA" deleted; the template mark.
  void WriteCommon(bool secondary);
  // The data-set buttons: the selection dialog starts at the primary path.
  void ChooseDataSet(std::wstring& into, bool dataStoresOnly);
  void StaticRadiosToControls();

  QevmsgField m_parent, m_chart;
  wxWindow* m_parentWnd;
  std::wstring m_name, m_description, m_copyright, m_primary, m_secondary;
  bool m_copyrightOn = false, m_template = false;
  int m_staticRadio = 0;  // shown only, never stored
};

class CChartOHLCvsDlg : public ChartDlgBase {
 public:
  static constexpr int kRatioRadios = 2184, kAxisBtn = 2111;
  CChartOHLCvsDlg(const QevmsgField& parent, const QevmsgField* chart, wxWindow* parentWnd = nullptr)
      : ChartDlgBase(parent, chart, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CChartOHLCvsDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  // Runs the chart-axis dialog on the same nodes; tests answer in its place.
  std::function<int(CChartOHLCvsAxisDlg&)> runAxis;
  std::uint32_t Mode() const { return chartdlg::ModeOfRadio(m_radio); }

 private:
  // The axis dialog edits the chart node itself: its changes stay in the node when this dialog is
  // cancelled afterwards, unless the caller puts the node back on Cancel (the workspace explorer
  // does: a cancelled configuration leaves the chart as it was).
  void OpenAxisDialog();
  int m_radio = 0;
};

class CChartPFigureDlg : public ChartDlgBase {
 public:
  static constexpr int kRatioChart = 2010;
  CChartPFigureDlg(const QevmsgField& parent, const QevmsgField* chart, wxWindow* parentWnd = nullptr)
      : ChartDlgBase(parent, chart, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CChartPFigureDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;

 private:
  bool m_ratio = false;
};

class CWSChartOHLCvsMissingDlg : public ChartDlgBase {
 public:
  CWSChartOHLCvsMissingDlg(const QevmsgField& parent, const QevmsgField* chart, wxWindow* parentWnd = nullptr)
      : ChartDlgBase(parent, chart, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSChartOHLCvsMissingDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
};

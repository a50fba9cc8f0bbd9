// The chart-axis dialog: the settings of up to six extra value axes of a price chart, kept in the
// chart node's attribute item "GlobalAxis" (two group switches and six slots). One page per slot;
// the pages write only when the dialog is confirmed.
//
// From the program: CChartOHLCvsAxisDlg dlg(folder, chart, parent window); set m_chartName and
// m_pListZypmsgMgr; DoModal() answers 1 (IDOK) once the node is written.
#pragma once
#include <array>
#include <string>

#include "dialogs/charts/chartdlgs.h"
#include "dialogs/frame/dlgframe.h"

class CChartOHLCvsAxisTabDlg : public TavrinPage {
 public:
  static constexpr int kName = 2170, kDescription = 2171, kEnable = 2008, kPrimary = 2003, kPrimaryBtn = 2005,
                       kSecondary = 2165, kSecondaryBtn = 2013, kTemplate = 2009, kStaticPrimary = 2146,
                       kStaticSecondary = 2147, kRatioRadios = 2184;
  enum Kind { kAdjacent = 1, kOpposing = 3 };

  // The slot is the axis node's descendant named like the page (declared 0 when absent).
  CChartOHLCvsAxisTabDlg(QevmsgField& axis, const wchar_t* pageName);

  OfferedStores* m_pListZypmsgMgr = nullptr;
  chartdlg::SelectionRunner runSelection = chartdlg::RunSelectionModal;
  int m_kind = kAdjacent;

  const DlgDef& Def() const override;
  std::wstring TabText() const override { return m_pageName; }
  const wchar_t* ClassName() const override { return L"CChartOHLCvsAxisTabDlg"; }
  void Attach(DlgControls& c) override { m_ctl = &c; }
  bool OnInitDialog() override;
  void DoOK() override;
  void OnCommand(int id) override;
  void DoStatusUpdate();
  void DoEnableThisAxis(bool on);
  void OnEdtChanged();

  QevmsgField& Slot() { return m_slot; }
  std::uint32_t FlagWord() const { return m_flags; }
  // The stored flag word: bit 2 Template Mode, bit 4 Static [P]rimary, bit 8 Static [S]econdary.
  static std::uint32_t MakeFlagWord(bool templateOn, int staticRadio);

 private:
  void Exchange(bool save);
  void Choose(std::wstring& into);

  QevmsgField m_axis, m_slot;
  DlgControls* m_ctl = nullptr;
  std::wstring m_pageName, m_axisName, m_description, m_primary, m_secondary;
  bool m_enable = true, m_group = true, m_templateOn = false;
  std::uint32_t m_flags = 1;
  int m_radio = 0, m_staticRadio = 0;
};

class CharOHLCvsAxisTabCtrl : public DlgTabHost {
 public:
  static constexpr std::array<const wchar_t*, 6> kPages{L"Adjacent-1", L"Adjacent-2", L"Adjacent-3",
                                                         L"Opposing-1", L"Opposing-2", L"Opposing-3"};
  explicit CharOHLCvsAxisTabCtrl(int tabId);
  OfferedStores* m_pListZypmsgMgr = nullptr;
  chartdlg::SelectionRunner runSelection = chartdlg::RunSelectionModal;
  CChartOHLCvsAxisTabDlg* AxisPage(std::size_t i) const { return dynamic_cast<CChartOHLCvsAxisTabDlg*>(Page(i)); }
};

class CChartOHLCvsAxisDlg : public TavrinDlg {
 public:
  static constexpr int kAdjacent = 2170, kOpposing = 2169, kTabs = 2168;

  CChartOHLCvsAxisDlg(const QevmsgField& parent, const QevmsgField& chart, wxWindow* parentWnd = nullptr);
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }
  int ShowModal() { return DoModal(); }

  // Declares "GlobalAxis" with its switches and six slots on a node carrying "$Charts" (a stored
  // value wins); any other node is left alone.
  static void InitGlobalAxisProps(QevmsgField& node);

  std::wstring m_chartName;                   // shown in the title; set by the caller
  OfferedStores* m_pListZypmsgMgr = nullptr;  // for the pages' data-set buttons
  chartdlg::SelectionRunner runSelection = chartdlg::RunSelectionModal;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CChartOHLCvsAxisDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_chartName; }
  void OnCommand(int id) override;

  QevmsgField& AxisNode() { return m_axis; }
  CharOHLCvsAxisTabCtrl& Tabs() { return m_tabs; }

 private:
  QevmsgField m_parent, m_chart, m_axis;
  wxWindow* m_parentWnd;
  bool m_adjacent = false, m_opposing = false;
  CharOHLCvsAxisTabCtrl m_tabs{kTabs};
};

// The stock split dialog on the library's frame: its table and the split model's controls
// answered by the frame's controls, so the one wx view shows it.
#pragma once
#include "dialogs/frame/dlgframe.h"
#include "dialogs/split/splitdlg.h"

class QVStoreStockSplitFrame : public TavrinDlg, private SplitControls {
 public:
  QVStoreStockSplitFrame(const QevmsgField& dataSet, const QevmsgField& day);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreStockSplitDlg"; }
  bool OnInitDialog() override { return m_split.OnInitDialog(); }
  bool OnOK() override { return m_split.OnOK(); }
  bool DoDataExchange(bool) override { return true; }  // the split model exchanges its own values
  void DoStatusUpdate() override { m_split.DoStatusUpdate(); }
  std::wstring TitleName() const override { return {}; }
  void OnCommand(int id) override;  // a radio button's click
  QVStoreStockSplitDlg& Model() { return m_split; }

 private:
  int GetKind() override;
  void SetKind(int kind) override;
  std::wstring GetText(int id) override { return Ctl().GetText(id); }
  void SetText(int id, const std::wstring& text) override { Ctl().SetText(id, text); }
  void Enable(int id, bool on) override { Ctl().Enable(id, on); }
  std::wstring GetCaption() override { return Ctl().GetCaption(); }
  void SetTitle(const std::wstring& title) override { Ctl().SetTitle(title); }
  void Refuse(int id, const std::wstring& message) override { TavrinDlg::Refuse(id, message); }

  QVStoreStockSplitDlg m_split;
};

// The trade-positions editor: the list editor over a trade set, one trade per item.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/sets/openaddress.h"
#include "dialogs/sets/setlist.h"

// Edits one trade set through the list handling of SetListDlg. The members are the working copy
// between two sides: DoDataExchange moves values between them and the controls, while LoadItem,
// PrefillAppend and WriteItem move them between members and stored items.
class CTradePositionDlg : public SetListDlg {
 public:
  static constexpr int kName = 2056, kDescription = 2057, kWebRef = 2058, kWebTest = 2059, kList = 2060,
                       kDate = 2016, kTradeId = 2061, kCode = 2064, kBuySell = 2065, kUnits = 2062, kCost = 2063,
                       kUrl = 2028, kUrlTest = 2029, kComments = 2027;

  // set null: a new trade set, added to parent at OK.
  CTradePositionDlg(const QevmsgField& parent, const QevmsgField* set);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CTradePositionDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }
  int ListId() const override { return kList; }
  const SetListMenu& Menu() const override { return setlist::kMenu2005; }

  // Not owned. It may be pointed at another opener, but must not be null when a Test button is
  // pressed, as OnOtherCommand dereferences it.
  AddressOpener* opener = &DesktopOpener();

  std::wstring m_name, m_description, m_webRef;
  // These and the three values below belong to the trade being edited; the line above belongs to
  // the whole set.
  std::wstring m_tradeId, m_code, m_buySell, m_url, m_comments;
  double m_date = 0;
  std::uint32_t m_units = 0;
  double m_cost = 0;

 protected:
  std::vector<ListColumn> Columns() const override;
  std::vector<std::wstring> Cells(const QevmsgField& item) const override;
  void LoadItem(QevmsgField& item) override;
  void PrefillAppend(const QevmsgField* last) override;
  void WriteItem(QevmsgField& item) override;
  // The trade id is the item's name in the store, and LoadFields reads it back from there.
  std::wstring ItemName() const override { return m_tradeId; }
  bool DumpsOnAction() const override { return true; }
  const wchar_t* EditFunction() const override { return L"OnTradeItemEdit"; }
  void OnOtherCommand(int id) override;

 private:
  void LoadFields(const QevmsgField& item, const wchar_t* dateKey, const wchar_t* fallbackDateKey);
  QevmsgField m_parent;
};

// The stock split dialog, without widgets: it sets, changes or removes the split record ("Split")
// of one day of a price data set. A view moves values between its controls and this class through
// SplitControls; tests pass a fake.
#pragma once
#include <cstdint>
#include <string>

#include "halvex/tree.h"

// Control ids of the dialog (resource 2048).
namespace splitdlg {
constexpr int kIdd = 2048;
constexpr int kRadioRemove = 2154;  // first of the radio group: kind 0
constexpr int kRadioSplit = 2149;
constexpr int kRadioReverse = 2150;
constexpr int kRadioDemerger = 2152;
constexpr int kBefore = 2098;
constexpr int kAfter = 2151;
constexpr int kRatio = 2153;
constexpr std::uint32_t kSharesMin = 1, kSharesMax = 1000;
constexpr double kRatioMin = 0.0, kRatioMax = 1.0;
}  // namespace splitdlg

// What the dialog needs of its controls.
class SplitControls {
 public:
  virtual ~SplitControls() = default;
  // The radio group's index (0 remove, 1 split, 2 reverse split, 3 demerger); -1 when none is set.
  virtual int GetKind() = 0;
  virtual void SetKind(int kind) = 0;  // any other value clears the group
  virtual std::wstring GetText(int id) = 0;
  virtual void SetText(int id, const std::wstring& text) = 0;
  virtual void Enable(int id, bool on) = 0;
  virtual std::wstring GetCaption() = 0;  // the window text
  virtual void SetTitle(const std::wstring& title) = 0;
  // A value that cannot be taken: show the message and put the focus on the box.
  virtual void Refuse(int id, const std::wstring& message) = 0;
};

class QVStoreStockSplitDlg {
 public:
  // The data set (for the title) and the day; both handles stay seated on the caller's nodes.
  QVStoreStockSplitDlg(const QevmsgField& dataSet, const QevmsgField& day, SplitControls& controls);

  // Reads the day's record into the members, shows them and sets the title and enabled boxes.
  bool OnInitDialog();
  // Copies the controls into the members and refreshes the boxes (any radio button's click).
  // A refused box keeps its text; the click still chooses the kind.
  void OnBnClickedRadio();
  // Copies the controls into the members and checks them; a value out of range is refused with
  // the record left as it was (false: the dialog stays open). Then writes the record for kinds 1
  // to 3 or removes it for any other kind. The caller runs the split preprocessing afterwards.
  bool OnOK();
  void DoStatusUpdate();

  // One line describing a split record.
  static std::wstring MakeSplitSummaryLabel(const QevmsgField& record);

  int Kind() const { return m_kind; }
  std::uint32_t Before() const { return m_before; }
  std::uint32_t After() const { return m_after; }
  double Ratio() const { return m_ratio; }

 private:
  // save true: controls to members with the range checks; false: members to controls.
  bool DoDataExchange(bool save);
  void UpdateBoxes();  // enabled boxes and the title

  QevmsgField m_dataSet;
  QevmsgField m_day;
  SplitControls& m_controls;
  std::wstring m_caption;
  int m_kind = 0;
  std::uint32_t m_before = 1;
  std::uint32_t m_after = 2;
  double m_ratio = 1.0;
};

// The stock split dialog's values, checks and record writes.
#include "dialogs/split/splitdlg.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <exception>

#include "dialogs/frame/dlgframe.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

// On false, why holds the reason that the caller passes on to Refuse.
bool ParseShares(const std::wstring& text, std::uint32_t& out, std::wstring& why) {
  return dlgframe::ReadUInt(text, splitdlg::kSharesMin, splitdlg::kSharesMax, out, why);
}

bool ParseRatio(const std::wstring& text, double& out, std::wstring& why) {
  return dlgframe::ReadDouble(text, splitdlg::kRatioMin, splitdlg::kRatioMax, out, why);
}

// A missing entry gives a field that tests false, which is how callers keep their default for it.
QevmsgField Item(const QevmsgField& rec, const wchar_t* name) { return QevmsgField(rec.r_Desc().SelectObject(name)); }

}  // namespace

QVStoreStockSplitDlg::QVStoreStockSplitDlg(const QevmsgField& dataSet, const QevmsgField& day, SplitControls& controls)
    : m_controls(controls) {
  m_dataSet.Seat(dataSet);
  m_day.Seat(day);
}

// Values missing from the record leave their members at their starting values. An exception is
// recorded and cancelled here, and the dialog still opens.
bool QVStoreStockSplitDlg::OnInitDialog() {
  try {
    if (QevmsgObject found = m_day.r_Attr().SelectObject(L"Split")) {
      const QevmsgField rec(found);
      // A record without a Type counts as a stock split, the same default MakeSplitSummaryLabel
      // uses.
      m_kind = 1;
      if (QevmsgField f = Item(rec, L"Type")) m_kind = static_cast<int>(f.c_uint());
      if (QevmsgField f = Item(rec, L"Before")) m_before = f.c_uint();
      if (QevmsgField f = Item(rec, L"After")) m_after = f.c_uint();
      if (QevmsgField f = Item(rec, L"Demerge")) m_ratio = f.c_double();
      DoDataExchange(false);
    }
    // The caption is read once, before UpdateBoxes first changes the title. Read again later, it
    // would already carry the data set's name, and each update would add the name once more.
    m_caption = m_controls.GetCaption();
    DoStatusUpdate();
  } catch (Zypevent* e) {
    e->Module_(L"QVStoreStockSplitDlg::OnInitDialog")->Cancel(true);
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"QVStoreStockSplitDlg::OnInitDialog")->Cancel(true);
  }
  return true;
}

void QVStoreStockSplitDlg::OnBnClickedRadio() {
  if (DoDataExchange(true)) {
    DoStatusUpdate();
    return;
  }
  // A box was refused: the click still chooses the kind, and the boxes keep what was typed so
  // it can be put right.
  m_kind = m_controls.GetKind();
  // DoStatusUpdate would not do here: it writes the members back into the boxes and would wipe out
  // the refused text.
  UpdateBoxes();
}

void QVStoreStockSplitDlg::DoStatusUpdate() {
  DoDataExchange(false);
  UpdateBoxes();
}

void QVStoreStockSplitDlg::UpdateBoxes() {
  // Kinds 1 and 2 use the two counts, kind 3 the ratio. With any other kind all three boxes are
  // disabled.
  const bool counts = m_kind == 1 || m_kind == 2;
  m_controls.Enable(splitdlg::kBefore, counts);
  m_controls.Enable(splitdlg::kAfter, counts);
  m_controls.Enable(splitdlg::kRatio, m_kind == 3);
  m_controls.SetTitle(m_caption + L" - " + m_dataSet.c_name());
}

bool QVStoreStockSplitDlg::DoDataExchange(bool save) {
  if (!save) {
    m_controls.SetKind(m_kind);
    m_controls.SetText(splitdlg::kBefore, plat::wformat(L"%u", m_before));
    m_controls.SetText(splitdlg::kAfter, plat::wformat(L"%u", m_after));
    // Fifteen significant digits keep a typed decimal readable: 0.1 comes back as 0.1, where
    // seventeen digits would show 0.10000000000000001.
    m_controls.SetText(splitdlg::kRatio, plat::wformat(L"%.15g", m_ratio));
    return true;
  }
  // Read into locals first: a refused value leaves every member as it was.
  const int kind = m_controls.GetKind();
  std::uint32_t before = 0, after = 0;
  double ratio = 0;
  std::wstring why;
  // All three boxes are checked whatever the kind, so text refused in a disabled box also stops
  // the exchange.
  if (!ParseShares(m_controls.GetText(splitdlg::kBefore), before, why)) {
    m_controls.Refuse(splitdlg::kBefore, why);
    return false;
  }
  if (!ParseShares(m_controls.GetText(splitdlg::kAfter), after, why)) {
    m_controls.Refuse(splitdlg::kAfter, why);
    return false;
  }
  if (!ParseRatio(m_controls.GetText(splitdlg::kRatio), ratio, why)) {
    m_controls.Refuse(splitdlg::kRatio, why);
    return false;
  }
  m_kind = kind;
  m_before = before;
  m_after = after;
  m_ratio = ratio;
  return true;
}

bool QVStoreStockSplitDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // The counts are stored as entered and the preprocessing scales by them: a kind they
  // contradict would adjust the prices the other way from what the user chose.
  if (m_kind == 1 && m_before >= m_after) {
    m_controls.Refuse(splitdlg::kAfter, L"A stock split gives more shares after it than before: After must be greater "
                                        L"than Before (a split of 1 into 10 is Before 1, After 10).");
    return false;
  }
  // The mirror of the check above: 8 into 1 passes, 1 into 8 and 5 into 5 are refused. Both checks
  // come before the first write, so a refusal leaves the day's record untouched.
  if (m_kind == 2 && m_before <= m_after) {
    m_controls.Refuse(splitdlg::kBefore, L"A reverse stock split gives fewer shares after it than before: Before must be "
                                         L"greater than After (8 into 1 is Before 8, After 1).");
    return false;
  }
  QevmsgAttr& attrs = m_day.r_Attr();
  if (m_kind >= 1 && m_kind <= 3) {
    // Each kind writes all four values, so Type alone tells a reader whether the counts or the
    // ratio apply.
    QevmsgField rec(attrs.DeclareItem(L"Split", QevmsgData(std::uint32_t(0)), 1));
    rec.DeclareItem(L"Type", QevmsgData(static_cast<std::uint32_t>(m_kind)), 1);
    rec.DeclareItem(L"Before", QevmsgData(m_before), 1);
    rec.DeclareItem(L"After", QevmsgData(m_after), 1);
    rec.DeclareItem(L"Demerge", QevmsgData(m_ratio), 1);
  } else if (attrs.Exists(L"Split")) {
    QevmsgRefactor_Delete(attrs, L"Split");
  }
  return true;
}

std::wstring QVStoreStockSplitDlg::MakeSplitSummaryLabel(const QevmsgField& record) {
  try {
    // The event thrown here is caught below in this same method, so a void record yields "Split
    // Error". "Unknown split type" is for a record whose Type is, say, 4.
    if (!record)
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"No split record to describe")->Throw();
    auto uintOr = [&](const wchar_t* name, std::uint32_t dflt) {
      QevmsgField f = Item(record, name);
      return f ? f.c_uint() : dflt;
    };
    // Missing entries count as 1: a record holding just After 10 reads "Stock Split 1 to 10". A
    // demerger with ratio 0.85 reads "Stock Demerger, retained ratio 0.850".
    const std::uint32_t type = uintOr(L"Type", 1);
    const std::uint32_t before = uintOr(L"Before", 1);
    const std::uint32_t after = uintOr(L"After", 1);
    QevmsgField d = Item(record, L"Demerge");
    const double demerge = d ? d.c_double() : 1.0;
    switch (type) {
      case 1: return plat::wformat(L"Stock Split %i to %i", before, after);
      case 2: return plat::wformat(L"Reverse Stock Split %i to %i", before, after);
      case 3: return plat::wformat(L"Stock Demerger, retained ratio %.3f", demerge);
      default: return L"Unknown split type";
    }
  } catch (Zypevent* e) {
    e->Module_(L"QVStoreStockSplitDlg::MakeSplitSummaryLabel")->Cancel(true);
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"QVStoreStockSplitDlg::MakeSplitSummaryLabel")->Cancel(true);
  }
  return L"Split Error";
}

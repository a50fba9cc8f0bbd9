// The trade-positions editor.
#include "dialogs/sets/tradedlg.h"
#include "dialogs/sets/openaddress.h"

#include <cfloat>

#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {
// Upper limit for a typed quantity. It also fits a signed 32-bit int, whose top is 2147483647, so
// the cast to int in Cells cannot turn an accepted quantity negative.
constexpr std::uint32_t kMaxUnits = 1000000000u;
}  // namespace

// With a null set, m_set stays void here. OnInitDialog then makes a field without a parent, and
// OnOK reads that lack of a parent as "new set".
CTradePositionDlg::CTradePositionDlg(const QevmsgField& parent, const QevmsgField* set) {
  m_parent.Seat(parent);
  if (set) m_set.Seat(*set);
  m_date = plat::ole_today();
}

// Built once, on the first call, and shared by all dialogs of this class, so nothing that belongs
// to a single set may go in here.
const DlgDef& CTradePositionDlg::Def() const {
  static const DlgDef def{2013,
                          L"Trade Positions Management Dialog",
                          {
                              {0, CtlKind::Label, L"Trade set name:"},
                              {kName, CtlKind::Edit, L"", 127, 0, true},
                              {0, CtlKind::Label, L"Description:"},
                              {kDescription, CtlKind::Edit, L"", 127, 0, true},
                              {0, CtlKind::Label, L"Web Reference:"},
                              {kWebRef, CtlKind::Edit, L"", 255},
                              {kWebTest, CtlKind::Button, L"Test"},
                              {kList, CtlKind::List},
                              {0, CtlKind::Group, L"Trade Position Item Details"},
                              {0, CtlKind::Label, L"Date:"},
                              {kDate, CtlKind::Date},
                              {0, CtlKind::Label, L"Trade Id:"},
                              {kTradeId, CtlKind::Edit, L"", 31},
                              {0, CtlKind::Label, L"Stock Code:"},
                              {kCode, CtlKind::Edit, L"", 15},
                              {0, CtlKind::Label, L"Buy-Sell:"},
                              {kBuySell, CtlKind::Combo},
                              {0, CtlKind::Label, L"Quantity:"},
                              {kUnits, CtlKind::Edit},
                              {0, CtlKind::Label, L"Cost:"},
                              {kCost, CtlKind::Edit},
                              {0, CtlKind::Label, L"Ref URL:"},
                              {kUrl, CtlKind::Edit, L"", 255},
                              {kUrlTest, CtlKind::Button, L"Test"},
                              {0, CtlKind::Label, L"Comments:"},
                              {kComments, CtlKind::Edit, L"", 127},
                              {kAction, CtlKind::Button, L"Action"},
                              {1, CtlKind::Button, L"OK"},
                              {2, CtlKind::Button, L"Cancel"},
                          },
                          DlgKeys::Frame};
  return def;
}

bool CTradePositionDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // A new set stands alone until OK: it has a name but no parent, and nothing is added under
    // m_parent before then.
    if (m_set.IsVoid()) m_set = QevmsgField(m_name.c_str());
    Dump();
    m_description = dlgframe::DeclareAttrText(m_set, L"Description", L"<Description>");
    m_set.r_Attr().DeclareItem(L"Color", QevmsgData(std::uint32_t{0xE1E1E1}), 0);
    m_webRef = dlgframe::DeclareAttrText(m_set, L"WebRef", kSearchHome);
    // Only a set already in the store supplies the name. A new one keeps the m_name it was given.
    if (m_set.HasParent()) m_name = m_set.c_name();
  });
  Guard(L"OnInitDialog", [&] {
    InitList();
    Dump();
  });
  Ctl().ComboReset(kBuySell);
  Ctl().ComboAdd(kBuySell, L"Buy", 1);
  // The cast turns -1 into the largest unsigned 64-bit value. The code here goes by the entry's
  // text, Buy or Sell, and does not read this number back.
  Ctl().ComboAdd(kBuySell, L"Sell", static_cast<std::uint64_t>(-1));
  Ctl().ComboSetSel(kBuySell, 0);
  m_buySell = L"Buy";
  ReadCaption();
  DoStatusUpdate();
  RunPosted();
  return true;
}

// With save true, controls are read into members, and the first refused field ends the reading
// with false. Fields earlier in the order may have changed by then: a bad quantity is found after
// the name, code, date and side were taken. Callers must stop on false, but cannot take it to mean
// that no member changed.
bool CTradePositionDlg::DoDataExchange(bool save) {
  if (!(Exchange(save, kName, m_name) && Exchange(save, kDescription, m_description) &&
        Exchange(save, kWebRef, m_webRef) && Exchange(save, kTradeId, m_tradeId) && Exchange(save, kCode, m_code)))
    return false;
  if (save) {
    m_date = Ctl().GetDateTime(kDate);
    const int sel = Ctl().ComboGetSel(kBuySell);
    // With nothing selected the index is negative, and the side becomes empty text instead of a
    // lookup at -1.
    m_buySell = sel >= 0 ? Ctl().ComboText(kBuySell, sel) : std::wstring();
    std::wstring why;
    std::uint32_t units = 0;
    if (!dlgframe::ReadUInt(Ctl().GetText(kUnits), 0, kMaxUnits, units, why)) {
      Refuse(kUnits, why);
      return false;
    }
    double cost = 0;
    // The limits span all finite doubles, so a negative cost is accepted. Units and cost are
    // stored only after both have been read, so a bad cost leaves the old quantity in place.
    if (!dlgframe::ReadDouble(Ctl().GetText(kCost), -DBL_MAX, DBL_MAX, cost, why)) {
      Refuse(kCost, why);
      return false;
    }
    m_units = units;
    m_cost = cost;
  } else {
    Ctl().SetDateTime(kDate, m_date);
    std::vector<std::wstring> texts;
    for (int i = 0, n = Ctl().ComboCount(kBuySell); i < n; ++i) texts.push_back(Ctl().ComboText(kBuySell, i));
    // The side is found by its text, so the combo must have been filled before the members are
    // shown.
    Ctl().ComboSetSel(kBuySell, dlgframe::FindPrefix(texts, m_buySell));
    Ctl().SetText(kUnits, plat::wformat(L"%u", m_units));
    Ctl().SetText(kCost, plat::wformat(L"%g", m_cost));
  }
  return Exchange(save, kUrl, m_url) && Exchange(save, kComments, m_comments);
}

// The order must match Cells, which returns its eight texts by position: a column added or moved
// here needs the same change there.
std::vector<ListColumn> CTradePositionDlg::Columns() const {
  return {{L"Trade Id", 80},  {L"Stock Code", 70}, {L"Trade Date", 80}, {L"Buy-Sell", 50},
          {L"Units", 60},     {L"Total Cost", 80}, {L"Ref URL", 100},   {L"Comments", 200}};
}

// A trade without Units or Cost gets an empty cell, not a zero, so "not entered" stays visible. A
// cost of 12.5 is shown as 12.50.
std::vector<std::wstring> CTradePositionDlg::Cells(const QevmsgField& item) const {
  QevmsgField units(item.SelectObject(L"Units")), cost(item.SelectObject(L"Cost"));
  return {item.c_name(),
          setlist::TextOf(item, L"Code"),
          setlist::DateItemCell(item, L"Date"),
          setlist::TextOf(item, L"BuySell"),
          units.IsField() ? plat::wformat(L"%i", static_cast<int>(units.c_uint())) : std::wstring(),
          cost.IsField() ? plat::wformat(L"%.02f", cost.c_double()) : std::wstring(),
          setlist::TextOf(item, L"URL"),
          setlist::TextOf(item, L"Comments")};
}

// Copies an item into the members without changing the item. The name is taken in every case as
// the trade id; the other values are taken only where the item has them, and a missing one leaves
// its member as it was.
void CTradePositionDlg::LoadFields(const QevmsgField& item, const wchar_t* dateKey, const wchar_t* fallbackDateKey) {
  m_tradeId = item.c_name();
  // an item without any date keeps the date shown
  QevmsgField date(item.SelectObject(dateKey));
  if (!date.IsField() && fallbackDateKey) date = QevmsgField(item.SelectObject(fallbackDateKey));
  if (date.IsField()) setlist::OleFromYmd(date.c_int(), m_date);
  if (item.Exists(L"Code")) m_code = setlist::TextOf(item, L"Code");
  if (item.Exists(L"BuySell")) m_buySell = setlist::TextOf(item, L"BuySell");
  if (item.Exists(L"Units")) m_units = QevmsgField(item.SelectObject(L"Units")).c_uint();
  if (item.Exists(L"Cost")) m_cost = QevmsgField(item.SelectObject(L"Cost")).c_double();
  if (item.Exists(L"URL")) m_url = setlist::TextOf(item, L"URL");
  if (item.Exists(L"Comments")) m_comments = setlist::TextOf(item, L"Comments");
}

// Loading can change the stored item. If Date exists, a leftover Begin is deleted; otherwise Begin
// is renamed to Date. After that Date is the only key to look for, hence no fallback in the call
// to LoadFields.
void CTradePositionDlg::LoadItem(QevmsgField& item) {
  // items of older sets hold the date under "Begin": moved to "Date" in the store
  if (item.Exists(L"Date"))
    QevmsgRefactor_Delete(item, L"Begin");
  else
    QevmsgRefactor_Rename(item, L"Begin", L"Date");
  if (dumpTo) item.Print(dumpTo);
  LoadFields(item, L"Date", nullptr);
}

// A new trade starts from the values of the last one, or from today's date in an empty set. The
// last item may never have been loaded and may still keep its date under Begin, so that key is
// given as the fallback; the item is only read, not converted.
void CTradePositionDlg::PrefillAppend(const QevmsgField* last) {
  if (!last) {
    m_date = plat::ole_today();
    return;
  }
  LoadFields(*last, L"Date", L"Begin");
}

// The keys must stay the same as those read in LoadFields and Cells. The trade id is not among
// them, since it is the item's name, supplied by ItemName. The date goes in as a whole number, 15
// February 2024 as 20240215.
void CTradePositionDlg::WriteItem(QevmsgField& item) {
  item.DeclareItem(L"Code", QevmsgData(m_code), 1);
  item.DeclareItem(L"BuySell", QevmsgData(m_buySell), 1);
  item.DeclareItem(L"Date", QevmsgData(setlist::YmdFromOle(m_date)), 1);
  item.DeclareItem(L"Units", QevmsgData(m_units), 1);
  item.DeclareItem(L"Cost", QevmsgData(m_cost), 1);
  item.DeclareItem(L"URL", QevmsgData(m_url), 1);
  item.DeclareItem(L"Comments", QevmsgData(m_comments), 1);
}

void CTradePositionDlg::OnOtherCommand(int id) {
  if (id != kWebTest && id != kUrlTest) return;
  // Reading the controls first means the address just typed is the one opened. A refused field
  // anywhere in the dialog stops the command.
  if (!DoDataExchange(true)) return;
  if (id == kWebTest) {
    // the application opens the set's reference in its browser tab or the system browser
    if (!m_webRef.empty()) OpenStoredAddress(m_webRef, Questions(), *opener, Module(L"OnBtnClickedTradesWebRef"), true);
  } else if (!m_url.empty()) {
    OpenStoredAddress(m_url, Questions(), *opener, Module(L"OnBtnClickedItemWebRef"));
  }
  DoDataExchange(false);
}

// True comes back only if the fields were accepted, the name was free for a new set, and the
// guarded block ran to its end. The return inside the block leaves just the lambda, so ok carries
// the name clash out.
bool CTradePositionDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  bool ok = true;
  const bool ran = Guard(L"OnOK", [&] {
    if (!m_set.HasParent()) {
      if (m_parent.Exists(m_name.c_str())) {
        ok = false;
        // The event is cancelled where it is made and not thrown, so control goes on to the return
        // and the new set is not added.
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", Module(L"OnOK").c_str())
            ->Message(L"Trades name already exists")
            ->Cancel(true);
        return;
      }
      m_set.c_name(m_name.c_str(), 0);
      QevmsgField added = m_parent.r_Desc().PushBack(m_set);
      if (added.IsVoid()) Zypevent::ThrowZypevent();
      // From here m_set refers to the entry under m_parent, so the name, attributes and deletion
      // below act on the stored set and not on the free-standing field.
      m_set.Seat(added);
    }
    m_set.c_name(m_name.c_str(), 0);
    dlgframe::WriteAttrText(m_set, L"Description", m_description);
    dlgframe::WriteAttrText(m_set, L"WebRef", m_webRef);
    // The description is kept as an attribute, so an entry of the same name directly under the set
    // is removed.
    m_set.Delete(L"Description");
    Dump();
  });
  return ok && ran;
}

/*
 * Turns a folder of an attachment's tree into the text cells of a list tab, and passes word of
 * dialog edits to the tabs. Rows::Refill walks the folder, filters what it finds and hands each
 * accepted item to AddRow, which stores the item's position and one formatted cell per entry of
 * Columns. The cells lie in one flat vector, so Count and Cell are right only while AddRow adds
 * exactly Width() cells per row. Apart from that, one list of listeners shared by the whole
 * program is called by NotifyEdited with the store that changed.
 */
#include "app/portfolio/foliolists.h"

#include <cmath>
#include <map>

#include "dialogs/portfolio/foliotree.h"
#include "halvex/value.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace folist {

// The order here must match the cells arrays in AddRow: 12 entries for dividends, 11 for both
// transaction lists. A column added in one place alone shifts the later cells, since Count and
// Cell reckon with this size.
const std::vector<Column>& Columns(ListKind kind) {
  static const std::vector<Column> trans = {
      {L"Code", 90, Align::Left},         {L"Date", 120, Align::Left},         {L"Quantity", 80, Align::Right},
      {L"Type", 45, Align::Left},         {L"Unit Price", 100, Align::Right},  {L"Trade Value", 100, Align::Right},
      {L"Brokerage", 100, Align::Right},  {L"GST", 80, Align::Right},          {L"Contract No", 140, Align::Left},
      {L"Total Value", 120, Align::Right}, {L"Company", 300, Align::Left}};
  static const std::vector<Column> divns = {
      {L"Code", 70, Align::Left},          {L"DCRNo", 70, Align::Left},        {L"Ex-Divn Date", 80, Align::Left},
      {L"Payment Date", 80, Align::Left},  {L"Type", 70, Align::Left},         {L"Dividend", 70, Align::Left},
      {L"Units", 70, Align::Left},         {L"Unfranked Amt", 100, Align::Left}, {L"Franked Amt", 100, Align::Left},
      {L"Total Amount", 100, Align::Left}, {L"Franking Credit", 100, Align::Left}, {L"Description", 300, Align::Left}};
  return kind == ListKind::FolioDivns ? divns : trans;
}

const wchar_t* ClassName(ListKind kind) {
  switch (kind) {
    case ListKind::FolioTrans: return L"CWSFolioTransView";
    case ListKind::FolioDivns: return L"CWSFolioDivnsView";
    case ListKind::ModelTrans: return L"CWSModelTransView";
  }
  return L"";
}

std::wstring DateText(double ole) {
  plat::OleDateTime d(ole);
  // NaN and infinities are refused as well as the values the date class itself rejects.
  if (!std::isfinite(ole) || !d.IsValid()) return L"Invalid DateTime";
  return plat::wformat(L"%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay());
}

namespace {

// Cell returns a reference, so an out-of-range request needs a string that outlives the call.
const std::wstring kEmpty;

// A field's cell: empty when the item lacks it.
struct Fields {
  const QevmsgField& item;
  QevmsgField Get(const wchar_t* name) const {
    // Looked up afresh at every call, so a field renamed in AddRow after this object was made is
    // found under its new name.
    QevmsgObject o = item.r_Desc().SelectObject(name);
    return o.IsField() ? QevmsgField(o) : QevmsgField();
  }
  std::wstring Text(const wchar_t* name, const wchar_t* format = L"%s") const {
    QevmsgField f = Get(name);
    if (!f.IsField()) return {};
    const wchar_t* t = f.c_wstr();
    return plat::wformat(format, t ? t : L"");
  }
  std::wstring Number(const wchar_t* name, const wchar_t* format, bool absolute = false) const {
    QevmsgField f = Get(name);
    if (!f.IsField()) return {};
    double v = f.c_double();
    if (absolute) v = std::fabs(v);
    return plat::wformat(format, v);
  }
  std::wstring Date(const wchar_t* name) const {
    QevmsgField f = Get(name);
    if (!f.IsField()) return {};
    return DateText(f.c_double());
  }
};

// The code letter of a field: the first character of its text, or a nonzero number taken as a
// character code (66 gives B). Returns 0 for a missing field or an empty value.
wchar_t Letter(const QevmsgField& f) {
  if (!f.IsField()) return 0;
  const QevmsgData& d = f.c_data();
  if (const wchar_t* t = d.c_wstr(); t && *t) return t[0];
  const std::uint32_t u = d.c_uint();
  return u ? static_cast<wchar_t>(u) : 0;
}

}  // namespace

const std::wstring& Rows::Cell(std::size_t row, int column) const {
  const std::size_t w = Width();
  if (column < 0 || static_cast<std::size_t>(column) >= w || row >= Count()) return kEmpty;
  // Row by row: with 11 columns, row 2, column 3 is cell 2 * 11 + 3 = 25.
  return m_cells[row * w + static_cast<std::size_t>(column)];
}

void Rows::Refill(const QevmsgField& folder, const Filters& filters) {
  m_cells.clear();
  m_pos.clear();
  m_rewritten = 0;
  if (!folder.IsField()) return;
  const wchar_t* marker = m_kind == ListKind::FolioDivns ? L"$Payment" : L"$Contract";
  std::vector<QevmsgField> stack;
  const QevmsgDesc& top = folder.r_Desc();
  // Children are pushed last to first because the stack returns the newest entry first; this is
  // what keeps the rows in stored order.
  for (std::uint32_t i = top.GetCount(); i-- > 0;) stack.push_back(top.GetAt(i));
  while (!stack.empty()) {
    QevmsgField n = stack.back();
    stack.pop_back();
    if (!n.r_Attr().Exists(marker)) {
      const QevmsgDesc& d = n.r_Desc();
      for (std::uint32_t i = d.GetCount(); i-- > 0;) stack.push_back(d.GetAt(i));
      continue;
    }
    QevmsgObject t = n.r_Desc().SelectObject(L"TrdTyp");
    if (t.IsField()) {
      const wchar_t type = Letter(QevmsgField(t));
      if (type == L'S' && !filters.sell) continue;
      if (type == L'B' && !filters.buy) continue;
    }
    // Payments have no booked quantity to test, so Open and Closed do not apply to them.
    if (m_kind != ListKind::FolioDivns && !(IsClosed(n) ? filters.closed : filters.open)) continue;
    AddRow(n);
  }
}

bool IsClosed(const QevmsgField& contract) {
  // read, never declared: a refill leaves the contract as it is
  const QevmsgObject booked = contract.r_Desc().SelectObject(L"QtyBkd");
  const double qty = folio::ReadDouble(contract, L"Qty");
  // A contract without the field counts as having nothing booked.
  const double bkd = booked.IsField() ? QevmsgField(booked).c_double() : 0.0;
  const wchar_t type = folio::ReadTradeType(contract);
  const std::wstring word = folio::StatusWord(type, folio::ToCount(qty), folio::ToCount(bkd));
  return word == L"CLOSED" || word == L"MATCHED";
}

namespace {
std::map<int, EditListener>& Listeners() {
  static std::map<int, EditListener> listeners;
  return listeners;
}
}  // namespace

int ListenToEdits(EditListener listener) {
  // Ids start at 1 and are not handed out again after StopListening, so an old id cannot remove a
  // newer listener.
  static int next = 0;
  Listeners().emplace(++next, std::move(listener));
  return next;
}

void StopListening(int id) { Listeners().erase(id); }

void NotifyEdited(const void* store) {
  // a listener may stop listening while it is told
  std::vector<EditListener> now;
  // The round runs over copies: a listener added during it is first told in the next one.
  for (const auto& [id, l] : Listeners()) now.push_back(l);
  for (const EditListener& l : now) l(store);
}

void Rows::AddRow(QevmsgField& item) {
  // One position per row, pushed together with the row's cells, so that Pos and Cell agree on the
  // row number.
  m_pos.push_back(item.GetZypos());
  Fields f{item};
  if (m_kind == ListKind::FolioDivns) {
    QevmsgDesc& d = item.r_Desc();
    // Renamed only if the current name is absent, so an item holding both names keeps both. This
    // must come before the cells are read, as they ask for the current names.
    if (d.Exists(L"DivnRefNum") && !d.Exists(L"DCRNo")) m_rewritten += QevmsgRefactor_Rename(d, L"DivnRefNum", L"DCRNo") > 0;
    if (d.Exists(L"TrdTyp") && !d.Exists(L"DivnTyp")) m_rewritten += QevmsgRefactor_Rename(d, L"TrdTyp", L"DivnTyp") > 0;
    const wchar_t type = Letter(f.Get(L"DivnTyp"));
    const wchar_t* typeText = type == L'I' ? L"Interim" : type == L'S' ? L"Special" : type == L'F' ? L"Final" : L"Other";
    const std::wstring cells[] = {f.Text(L"Cde", L"%3s"),
                                  f.Text(L"DCRNo"),
                                  f.Date(L"DteExDivn"),
                                  f.Date(L"DtePayment"),
                                  f.Get(L"DivnTyp").IsField() ? std::wstring(typeText) : std::wstring(),
                                  f.Number(L"UntDivn", L"%.02f"),
                                  f.Number(L"Qty", L"%.0f"),
                                  f.Number(L"AmtUnfranked", L"%.02f"),
                                  f.Number(L"AmtFranked", L"%.02f"),
                                  f.Number(L"AmtTot", L"%.02f"),
                                  f.Number(L"CdtFranked", L"%.02f"),
                                  f.Text(L"CpyDsc")};
    for (const std::wstring& c : cells) m_cells.push_back(c);
    return;
  }
  if (m_kind == ListKind::ModelTrans) {
    QevmsgField cnt = f.Get(L"CntNum");
    if (cnt.IsField() && cnt.c_type() == hvx::kLongText) {
      // The text is copied first, because SetData replaces the value the pointer belongs to.
      const std::wstring wide = cnt.c_wstr() ? cnt.c_wstr() : L"";
      cnt.SetData(QevmsgData(wide, hvx::kWText2));
      ++m_rewritten;
    }
  }
  const bool folio = m_kind == ListKind::FolioTrans;
  const wchar_t type = Letter(f.Get(L"TrdTyp"));
  // The portfolio list drops the sign of the trade and total values, so -1250.5 shows as 1250.50;
  // the model list keeps it.
  const std::wstring cells[] = {f.Text(L"Cde", L"%3s"),
                                f.Date(L"Dte"),
                                f.Number(L"Qty", L"%.0f"),
                                type == L'B' ? L"Buy" : type == L'S' ? L"Sell" : L"",
                                f.Number(L"UntPrc", L"%.2f"),
                                f.Number(L"TrdVal", L"%.2f", folio),
                                f.Number(L"Brkage", L"%.2f"),
                                f.Number(L"GST", L"%.2f"),
                                f.Text(L"CntNum"),
                                f.Number(L"TotVal", L"%.2f", folio),
                                f.Text(L"CpyDsc")};
  for (const std::wstring& c : cells) m_cells.push_back(c);
}

}  // namespace folist

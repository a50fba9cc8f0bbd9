// The model explorer pane's trading side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "app/portfolio/foliopane.h"
#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"

using namespace wsfolio;

namespace {

// Files modelled trades in the attached store and books sells against earlier buys. Posts from a
// message or from a script meet in FilePost, which checks names and amounts, has MakeModelContract
// create the contract, then books a sell or indexes a buy and tells the registered listeners. Two
// caches serve this path: the open buys per transactions folder and the contract names per year
// folder. Both are reached through CheckIndex, which drops them when the store or the contract
// change counter differs from what they were built from. Edits, deletions and script cleanups work
// on the tree and notify listeners once they are done.
constexpr const wchar_t* kPostModule = L"CWSModelView::On_WSModelTradePost";

// The separator keeps code and tag apart: "AB" with "C" and "A" with "BC" would otherwise share
// one key. Lower case makes the lookup agree with the case-blind SameText.
std::wstring Key(const std::wstring& code, const std::wstring& tag) { return plat::to_lower(code) + L'\x1f' + plat::to_lower(tag); }

// A missing item and an item without text both come back as an empty string, so callers need no
// null check.
std::wstring Text(const QevmsgField& data, const wchar_t* name) {
  QevmsgObject o = data.SelectObject(name);
  if (!o.IsField()) return {};
  const wchar_t* t = QevmsgField(o).c_wstr();
  return t ? t : L"";
}

// Only makes the event; the caller adds the message and then has to throw or cancel it.
Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

// The contracts below a node, depth first; contracts are not entered.
std::vector<QevmsgField> Contracts(const QevmsgField& top) {
  // Collected into a list before anything is done with them, so a caller such as PYCB_ModelCleanup
  // can remove contracts without disturbing the walk.
  std::vector<QevmsgField> out;
  ZypmsgRecurs walk(top, false);
  bool descend = true;
  while (walk.Next(descend)) {
    const bool contract = walk.r_Attr().Exists(folio::kContract);
    if (contract) out.emplace_back(QevmsgField(static_cast<const QevmsgObject&>(walk)));
    // Takes effect at the next step of the walk: false skips the children of the contract just
    // found.
    descend = !contract;
  }
  return out;
}

// Whether a contract the index holds is still below the folder (a removed one is not).
bool Within(const QevmsgField& node, const QevmsgField& folder) {
  QevmsgField n = node;
  // Climbs from the parent upwards, so a folder is not within itself. A contract filed in a year
  // folder meets its transactions folder on the second step; the climb gives up after 16.
  for (int depth = 0; depth < 16 && n.HasParent(); ++depth) {
    n.Seat(n.GetParent());
    if (n.IsSame(folder)) return true;
  }
  return false;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return plat::iequals(a, b); }

// The fields a post carries into the contract, in filing order.
struct PostField {
  const wchar_t* name;
  // Decides what stands in for a field the post lacks: 0.0 for a number, empty text otherwise.
  bool number;
};
// The booked amounts are copied too, so booking carries on from whatever the post brought and not
// from zero.
constexpr PostField kCopied[] = {
    {L"Cde", false},      {L"CpyDsc", false},    {L"CntNum", false}, {L"Dte", true},        {L"TrdTyp", false},
    {L"Brkage", true},    {L"TrdVal", true},     {L"TrdValBkd", true}, {L"UntPrc", true},   {L"Qty", true},
    {L"QtyBkd", true},    {L"GST", true},        {L"GSTBkd", true},  {L"TrdPoL", true},     {L"TrdPoLBkd", true},
    {L"TotVal", true},    {L"TotValBkd", true},  {L"WebRef", false}, {L"Comments", false},  {L"UsrTag", false},
};

// Live model panes by id.
std::map<std::int64_t, CWSModelView*>& Panes() {
  static std::map<std::int64_t, CWSModelView*> panes;
  return panes;
}
std::int64_t g_nextId = 0x4D0DE1000001LL;

}  // namespace

// The pane takes the current id before the counter moves on, and stays in the map from here until
// its destructor, which is what lets FromId answer null for a pane that is gone.
CWSModelView::CWSModelView(Asker& asker, WorkspaceDocument& workspace) : CWSFolioView(asker, workspace, true), m_id(g_nextId) {
  g_nextId += 0x6A3;
  Panes()[m_id] = this;
}

CWSModelView::~CWSModelView() { Panes().erase(m_id); }

CWSModelView* CWSModelView::FromId(std::int64_t id) {
  auto it = Panes().find(id);
  return it == Panes().end() ? nullptr : it->second;
}

CWSModelView* CWSModelView::FindAttached(const std::wstring& name) {
  // The map is ordered by id and ids grow, so the oldest matching pane wins. Panes without a store
  // are passed over.
  for (auto& [id, pane] : Panes())
    if (pane->Store() && plat::iequals(pane->Store()->GetRootname(), name)) return pane;
  return nullptr;
}

// --- the booking index ---------------------------------------------------------------------------------

void CWSModelView::CheckIndex() {
  if (m_indexStore == Store() && m_indexChanges == m_contractChanges) return;
  // Clearing destroys the entries that BuysOf and NamesOf hand out by reference. Do not keep such
  // a reference across another check if the store or the change counter may have moved in between.
  m_openBuys.clear();
  m_yearNames.clear();
  m_indexStore = Store();
  m_indexChanges = m_contractChanges;
}

void CWSModelView::AddOpenBuy(OpenBuys& index, const QevmsgField& buy) {
  const double t = folio::ReadDouble(buy, folio::kQty), u = folio::ReadDouble(buy, folio::kQtyBkd);
  // A buy counts as fully booked within 0.01: 99.995 booked of 100 is not open. The negated test
  // also turns away a quantity that is not a number.
  if (!(u + 0.01 < t)) return;
  const double day = folio::ChronoDay(folio::ReadDouble(buy, folio::kDte));
  // The running number makes each key unique, so two buys of the same day are both kept, in the
  // order they were added.
  index.byKey[Key(folio::ReadText(buy, folio::kCde), folio::ReadText(buy, folio::kUsrTag))].emplace(
      std::make_pair(day, m_seq++), buy);
}

CWSModelView::OpenBuys& CWSModelView::BuysOf(QevmsgField& transactions) {
  CheckIndex();
  // The folder is scanned only when it has no entry yet. An account without open buys still gets
  // an empty one, which spares the next sell a scan.
  auto [it, fresh] = m_openBuys.try_emplace(transactions.node());
  if (fresh) {
    for (QevmsgField& c : Contracts(transactions)) {
      // A contract's own value has to be a double; any other type is replaced with the present
      // time, and the store is marked as modified because this lookup changed it.
      if (c.c_type() != hvx::kDouble) {
        c.SetData(QevmsgData(Now()));
        if (Store()) Store()->SetModified();
      }
      if (folio::ReadTradeType(c) == L'B') AddOpenBuy(it->second, c);
    }
  }
  return it->second;
}

CWSModelView::YearNames& CWSModelView::NamesOf(QevmsgField& year) {
  // Must come before the entry is looked up, since it may empty the map.
  CheckIndex();
  auto [it, fresh] = m_yearNames.try_emplace(year.node());
  const QevmsgDesc& d = year.r_Desc();
  // changed by someone else since: read again
  if (fresh || it->second.count != d.GetCount()) {
    it->second.names.clear();
    for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) it->second.names.insert(plat::to_lower(d.GetAt(i).c_name()));
    it->second.count = d.GetCount();
  }
  return it->second;
}

// --- filing and booking ----------------------------------------------------------------------------------

int CWSModelView::On_WSModelTradeReg(const QevmsgField& data) { return Register(data, TradeList(), L"ModelsPath", true); }

QevmsgField CWSModelView::MakeModelContract(QevmsgField& transactions, const QevmsgField& post) {
  transactions.r_Desc().SetPermissions(4, 0);
  const double date = folio::ReadDouble(post, folio::kDte);
  const wchar_t type = folio::ReadTradeType(post);
  const std::wstring code = folio::ReadText(post, folio::kCde);
  QevmsgField year = folio::DeclareYearFolder(transactions, date);
  // This reference is used until the new name is recorded below, so nothing in between may reset
  // the caches.
  YearNames& taken = NamesOf(year);
  // no limit on the number: an eleventh trade of a day never lands on the tenth
  std::wstring name;
  for (unsigned n = 0;; ++n) {
    // The name is tried with rising n until it is free in the year folder, compared in lower case.
    name = folio::ContractName(L'M', date, type, code, n);
    if (!taken.names.count(plat::to_lower(name))) break;
  }
  // The contract's own value is the time of posting; the trade date is held in its fields.
  QevmsgField c = year.r_Desc().PushBack(name.c_str(), QevmsgData(Now()));
  // Name and count are brought up to date together. With the count left behind, NamesOf would take
  // the append for an outside change and read the whole folder again at the next post.
  taken.names.insert(plat::to_lower(name));
  ++taken.count;
  // This attribute is what Contracts looks for; without it the trade would not be found for
  // booking, cleanup or values.
  c.r_Attr().DeclareItem(folio::kContract, QevmsgData(std::int32_t{0}), 0);
  // a new item: each field is appended once
  QevmsgDesc fields = c.r_Desc();
  // A post without "GST" gets 0.0 and one without "Comments" gets empty text, but a missing
  // "TrdTyp" is left out altogether.
  for (const PostField& f : kCopied) {
    QevmsgObject o = post.SelectObject(f.name);
    if (o.IsField())
      fields.PushBack(f.name, QevmsgField(o).c_data());
    else if (f.number)
      fields.PushBack(f.name, QevmsgData(0.0));  // a missing amount counts 0
    else if (f.name != std::wstring(folio::kTrdTyp))
      fields.PushBack(f.name, QevmsgData(L""));
  }
  return c;
}

int CWSModelView::On_WSModelTradePost(const QevmsgField& data) { return FilePost(data, nullptr, nullptr); }

int CWSModelView::FilePost(const QevmsgField& data, const std::wstring* store, const std::wstring* account_) {
  // the back end's trade names its file and account only when it carries them itself
  const std::wstring storeName = store && !data.Exists(L"WSMStore") ? *store : Text(data, L"WSMStore");
  // The one case that returns 0: the trade is meant for another store, or none is attached. The
  // refusals further down throw instead, before anything is filed.
  if (!Store() || !SameText(storeName, Store()->GetRootname())) return 0;
  QevmsgField root(*Store());
  const std::wstring accountName =
      account_ && !data.Exists(L"WSMStoreAccount") ? *account_ : Text(data, L"WSMStoreAccount");
  QevmsgField account;
  const QevmsgDesc& accounts = root.r_Desc();
  for (std::uint32_t i = 0, n = accounts.GetCount(); i < n && account.IsVoid(); ++i) {
    QevmsgField a = accounts.GetAt(i);
    // A child with the right name but no "Transactions" item is passed over, and the search goes
    // on to the next.
    if (SameText(a.c_name(), accountName) && a.r_Desc().Exists(L"Transactions")) account.Seat(a);
  }
  if (account.IsVoid()) Error(kPostModule)->Message(L"Lost account details")->Throw();
  QevmsgField tx = account.SelectItem(L"Transactions");

  // a trade of nothing, or at no price, is refused before anything is filed
  const double qty = folio::ReadDouble(data, folio::kQty), unit = folio::ReadDouble(data, folio::kUntPrc);
  const double total = folio::ReadDouble(data, folio::kTotVal);
  if (!std::isfinite(unit) || !(unit > 0))
    Error(kPostModule)->Message(L"The unit price of a modelled trade must be greater than 0")->Throw();
  // A quantity of 0.1 or less means the trade is given by value, and the quantity is worked out
  // from the total less fees. A total of 1000 with brokerage 20 and GST 2 at 4.5 gives 978 / 4.5 =
  // 217.33, rounded to 217.
  const bool byValue = qty <= 0.1 && unit >= 0.0001;
  double quantity = qty;
  if (byValue)
    quantity = std::round((total - folio::ReadDouble(data, folio::kBrkage) - folio::ReadDouble(data, folio::kGST)) / unit);
  // Also stops a value that fees use up: a total of 20 with fees of 20 gives a quantity of 0. The
  // last test wants a positive total even where negative fees would make the quantity positive.
  if (!std::isfinite(quantity) || !(quantity > 0) || (qty <= 0 && !(total > 0)))
    Error(kPostModule)->Message(L"A modelled trade needs a quantity or a value greater than 0")->Throw();

  QevmsgField c = MakeModelContract(tx, data);
  // A trade by value keeps its posted amounts and gets only the quantity. Otherwise the amounts
  // are recomputed: 100 at 4.5 with brokerage 20 and GST 2 gives a trade value of 450 and a total
  // of 472.
  if (byValue) {
    c.DeclareItem(folio::kQty, QevmsgData(quantity), 1);
  } else {
    c.DeclareItem(folio::kTotVal,
                  QevmsgData(folio::ReadDouble(c, folio::kBrkage) + unit * qty + folio::ReadDouble(c, folio::kGST)), 1);
    c.DeclareItem(folio::kTrdVal, QevmsgData(unit * qty), 1);
  }
  Store()->SetModified();
  if (folio::ReadTradeType(c) == L'S')
    ProcessTradeBooking(tx, c);
  else if (folio::ReadTradeType(c) == L'B') {
    CheckIndex();
    // Adds the buy only where the account's index already exists. Creating an entry here would
    // make BuysOf believe the folder had been scanned and miss the older buys; a later scan finds
    // this one anyway.
    if (auto it = m_openBuys.find(tx.node()); it != m_openBuys.end()) AddOpenBuy(it->second, c);
  }
  Store()->TriggerINSERT(c.GetParent());
  // Sent after the booking, so the copy listeners get shows the sell's booked amounts. The buys it
  // was booked against have been sent by then.
  NotifyPostedTrade(tx, c);
  return 1;
}

void CWSModelView::ProcessTradeBooking(QevmsgField& transactions, QevmsgField& sell) {
  const double Q = folio::ReadDouble(sell, folio::kQty), P = folio::ReadDouble(sell, folio::kUntPrc);
  // The running totals start from what the sell already has booked, so a partly booked sell goes
  // on from there.
  double tvb = folio::ReadDouble(sell, folio::kTotValBkd), trvb = folio::ReadDouble(sell, folio::kTrdValBkd);
  double d = folio::ReadDouble(sell, folio::kQtyBkd), pl = folio::ReadDouble(sell, L"TrdPoLBkd");
  const std::wstring code = folio::ReadText(sell, folio::kCde), tag = folio::ReadText(sell, folio::kUsrTag);
  const double day = folio::ChronoDay(folio::ReadDouble(sell, folio::kDte));
  OpenBuys& index = BuysOf(transactions);
  auto found = index.byKey.find(Key(code, tag));
  // No buy was indexed under this code and tag: the sell stays filed and unbooked.
  if (found == index.byKey.end()) return;
  auto& open = found->second;
  // oldest trade date first, then in posting order; buys dated after the sell wait for a later one
  for (auto it = open.begin(); it != open.end() && !(Q <= d + 0.001) && it->first.first <= day;) {
    QevmsgField b = it->second;
    // The index can hold a buy that was since removed, retyped or given another code or tag, so
    // each is checked against the tree and dropped from the index when it no longer fits.
    if (b.IsSame(sell) || !Within(b, transactions) || folio::ReadTradeType(b) != L'B' ||
        !SameText(folio::ReadText(b, folio::kCde), code) || !SameText(folio::ReadText(b, folio::kUsrTag), tag)) {
      it = open.erase(it);
      continue;
    }
    const double t = folio::ReadDouble(b, folio::kQty), u = folio::ReadDouble(b, folio::kQtyBkd);
    if (u + 0.01 >= t) {
      it = open.erase(it);
      continue;
    }
    // The smaller of what the buy has open and what the sell still needs. A sell of 600 against
    // buys of 400 and 500 takes 400, then 200, and leaves 300 of the second open.
    const double f = std::min(t - u, Q - d);
    std::wstring why;
    if (std::isnan(f) || !folio::Allocate(sell, b, f, why)) {
      // A refused buy keeps its place in the index and adds nothing to the totals; the sell tries
      // the next one.
      ++it;
      continue;
    }
    // The booked share of the buy's own trade value: 600 out of a buy of 1000 worth 4500 gives
    // 2700. The sell gets this same cost figure, not its proceeds.
    const double h = folio::ReadDouble(b, folio::kTrdVal) * (f / t);
    // Profit on the price difference alone, without fees: bought at 4.5 and sold at 6.1, 600 units
    // give 960. Both sides of the booking record it.
    const double plf = (P - folio::ReadDouble(b, folio::kUntPrc)) * f;
    d += f;
    pl += plf;
    trvb += h;
    tvb += h;
    sell.DeclareItem(L"TrdPoLBkd", QevmsgData(pl), 1);
    sell.DeclareItem(folio::kTrdValBkd, QevmsgData(trvb), 1);
    sell.DeclareItem(folio::kTotValBkd, QevmsgData(tvb), 1);
    // Added to what the buy already carries, since earlier sells may have booked part of it.
    b.DeclareItem(L"TrdPoLBkd", QevmsgData(folio::ReadDouble(b, L"TrdPoLBkd") + plf), 1);
    b.DeclareItem(folio::kTrdValBkd, QevmsgData(folio::ReadDouble(b, folio::kTrdValBkd) + h), 1);
    b.DeclareItem(folio::kTotValBkd, QevmsgData(folio::ReadDouble(b, folio::kTotValBkd) + h), 1);
    NotifyPostedTrade(transactions, b);
    // A buy that is now full leaves the index, so later sells do not visit it again; a partly
    // booked one stays for them.
    if (u + f + 0.01 >= t)
      it = open.erase(it);
    else
      ++it;
  }
}

void CWSModelView::NotifyPostedTrade(QevmsgField& transactions, const QevmsgField& contract) {
  std::list<SrvRegs>& regs = TradeList();
  // Returns before the account attributes below are declared, so without listeners the folder is
  // left as it is.
  if (regs.empty()) return;
  // the folder dialog edits the name: a stored one stays
  const std::wstring account = transactions.HasParent() ? transactions.GetParent().c_name() : L"";
  QevmsgField accNam = transactions.r_Attr().DeclareItem(L"AccNam", QevmsgData(account), 0);
  QevmsgField accId = transactions.r_Attr().DeclareItem(L"AccId", QevmsgData(L"HIN"), 0);
  const std::wstring name = accNam.c_wstr() ? accNam.c_wstr() : L"", id = accId.c_wstr() ? accId.c_wstr() : L"";
  const std::wstring code = folio::ReadText(contract, folio::kCde);
  QevmsgField copy;
  for (auto it = regs.begin(); it != regs.end();) {
    // Listeners whose sink is no longer valid are dropped here, in passing. Without a validity
    // check installed, they all stay.
    if (PosterValid() && !PosterValid()(it->sinkId)) {
      it = regs.erase(it);
      continue;
    }
    if (Wildcard(it->wildcard.c_str(), code.c_str())) {
      // Cloned at the first match and shared by the later ones. The account attributes go on the
      // clone, so the filed contract does not gain them.
      if (copy.IsVoid()) {
        copy.Seat(contract.Clone());
        copy.r_Attr().DeclareItem(L"AccId", QevmsgData(id), 1);
        copy.r_Attr().DeclareItem(L"AccNam", QevmsgData(name), 1);
      }
      if (Poster()) Poster()(it->sinkId, it->replyId, copy, it->wParam, it->lParam);
      it->last = Now();
    }
    ++it;
  }
}

// --- edit and delete requests -------------------------------------------------------------------------------

int CWSModelView::On_WSModelTradeEdit(const QevmsgField& data) {
  const std::wstring path = Text(data, L"ModelsPath");
  if (!Store() || path.empty()) return 0;
  QevmsgObject o = Store()->RootPath2Object(path.c_str());
  if (!o.IsField()) return 0;
  const std::wstring id = Text(data, L"ContractId");
  QevmsgField folder(o);
  const QevmsgDesc& years = folder.r_Desc();
  // The count is read afresh on each pass because the dialog can change the tree. An empty id
  // skips the search and goes straight to the notification and the dump.
  for (std::uint32_t i = 0; i < years.GetCount() && !id.empty(); ++i) {
    QevmsgField year = years.GetAt(i);
    if (!year.r_Desc().Exists(id.c_str())) continue;
    QevmsgField c = year.r_Desc().SelectItem(id.c_str());
    const wchar_t type = folio::ReadTradeType(c);
    // Neither a buy nor a sell: the request counts as handled, but no dialog opens and no listener
    // is told.
    if (type != L'B' && type != L'S') return 1;
    DlgRequest r{type == L'B' ? Dlg::ModelTrade : Dlg::Sell};
    r.fileKind = L'M';
    r.first.Seat(year);
    r.item.Seat(c);
    r.mode = 1;
    // Leaving the dialog without OK ends the whole request here, before the notification and the
    // dump.
    if (OpenDialog(r) != kIdOk) return 1;
    Store()->TriggerUPDATE(year);
  }
  NotifyTradeRegistrations(true);
  const std::wstring dump = L"--------------Transactions1-------------\n" + folder.ToText() + L"\n";
  if (dumpOut)
    dumpOut(dump);
  else
    std::fputs(plat::to_utf8(dump).c_str(), stdout);
  return 1;
}

int CWSModelView::On_WSModelTradeDelete(const QevmsgField& data) {
  const std::wstring path = Text(data, L"ModelsPath");
  if (!Store() || path.empty()) return 0;
  QevmsgObject o = Store()->RootPath2Object(path.c_str());
  if (!o.IsField()) return 0;
  const std::wstring id = Text(data, L"ContractId");
  QevmsgField folder(o);
  const QevmsgDesc& years = folder.r_Desc();
  // Goes through all the years without stopping at a hit, as the same id may stand in more than
  // one. The count is read again each time because removals change the tree.
  for (std::uint32_t i = 0; i < years.GetCount() && !id.empty(); ++i) {
    QevmsgField year = years.GetAt(i);
    // the bookings go with the contract, on both sides
    while (year.r_Desc().Exists(id.c_str())) Remove(year.r_Desc().SelectItem(id.c_str()));
  }
  NotifyTradeRegistrations(true);
  return 1;
}

// --- back end of the script module ---------------------------------------------------------------------------

std::uint64_t CWSModelView::PYCB_ModelFindAccount(const std::wstring& name) const {
  if (!Store()) return 0;
  QevmsgField root(*Store());
  const QevmsgDesc& d = root.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    QevmsgField a = d.GetAt(i);
    // Goes by name alone; whether the item has a transactions folder shows only when the position
    // is used.
    if (SameText(a.c_name(), name)) return a.GetZypos();
  }
  return 0;
}

std::wstring CWSModelView::PathAt(std::uint64_t pos) const {
  // Position 0, the "none" of PYCB_ModelFindAccount, is never looked up and ends as an empty path.
  QevmsgField n = pos && Store() ? NodeAt(pos) : QevmsgField();
  return n.IsField() ? Qevmsg_GetPath(n) : std::wstring();
}

int CWSModelView::PostTrade(std::uint64_t account, const QevmsgField& trade, const wchar_t* module) {
  // Events stop here, so the script gets 0 and not an exception.
  try {
    if (!Store()) Error(module)->Message(L"No modelling data store is attached")->Throw();
    // handed to the pane's post handler in this call: the trade itself with this file and account
    QevmsgField acc = account ? NodeAt(account) : QevmsgField();
    const std::wstring store = Store()->GetRootname();
    // If the position leads to no item the name is empty, and the trade has to name its account
    // itself.
    const std::wstring name = acc.IsField() ? acc.c_name() : L"";
    if (!FilePost(trade, &store, &name))
      Error(module)
          ->Message(L"The trade names the modelling data store \"%s\", not this one", Text(trade, L"WSMStore").c_str())
          ->Throw();
    return 1;
  } catch (Zypevent* e) {
    e->Advice(L"Modelling post trade request abandoned");
    e->Cancel(true);
    return 0;
  }
}

// The buy and sell calls differ only in the module name an event reports; a trade typed as a sell
// is booked as a sell through either.
int CWSModelView::PYCB_ModelBuyQuantity(std::uint64_t account, const QevmsgField& trade) {
  return PostTrade(account, trade, L"CWSModelView::PYCB_ModelBuyQuantity");
}

int CWSModelView::PYCB_ModelSellQuantity(std::uint64_t account, const QevmsgField& trade) {
  return PostTrade(account, trade, L"CWSModelView::PYCB_ModelSellQuantity");
}

QevmsgField CWSModelView::TransactionsOf(std::uint64_t account, const wchar_t* module) {
  QevmsgField acc = account && Store() ? NodeAt(account) : QevmsgField();
  // Found by its marker attribute, so a renamed folder still serves here, whereas FilePost looks
  // for the name "Transactions".
  QevmsgField tx = acc.IsField() ? Qevmsg_FindChildWithAttr(acc, folio::kTransaction) : QevmsgField();
  if (tx.IsField()) return tx;
  // Reported and cancelled, not thrown: callers have to test the result for void.
  Error(module)
      ->Message(L"Cannot find Transactions folder for Account=%s", acc.IsField() ? acc.c_name() : L"")
      ->Advice(L"Manually recreate? if observed not to exist")
      ->Cancel(true);
  return QevmsgField();
}

int CWSModelView::PYCB_ModelCleanup(std::uint64_t account, const std::wstring& code, const std::wstring& tag) {
  constexpr const wchar_t* kModule = L"CWSModelView::PYCB_ModelCleanup";
  QevmsgField tx = TransactionsOf(account, kModule);
  if (tx.IsVoid()) return 0;
  int count = 0;
  for (QevmsgField& c : Contracts(tx)) {
    if (!SameText(folio::ReadText(c, folio::kCde), code) || !SameText(folio::ReadText(c, folio::kUsrTag), tag)) continue;
    if (!Within(c, tx)) continue;  // gone with an earlier one
    // Caught per contract, so one that cannot be removed is reported and left out of the count
    // while the rest still go.
    try {
      Remove(c);
      ++count;
    } catch (Zypevent* e) {
      if (e->GetModule().empty()) e->Module_(L"%s", kModule);
      e->Cancel(true);
    }
  }
  // One notification for the whole batch, and none when nothing was removed.
  if (count) NotifyTradeRegistrations(true);
  return count;
}

double CWSModelView::PYCB_ModelGetValue_d(std::uint64_t account, const std::wstring& name, const std::wstring& code,
                                          const std::wstring& tag) {
  QevmsgField tx = TransactionsOf(account, L"CWSModelView::PYCB_ModelGetValue_d");
  if (tx.IsVoid()) return 0.0;
  // A buy of 100 at 4.5 with fees of 22 adds 472; a sell of 40 at 6 with the same fees takes off
  // 240 - 22 = 218. That leaves a quantity of 60 and a value of 254.
  double quantity = 0, value = 0;
  for (const QevmsgField& c : Contracts(tx)) {
    if (!SameText(folio::ReadText(c, folio::kCde), code) || !SameText(folio::ReadText(c, folio::kUsrTag), tag)) continue;
    const double q = folio::ReadDouble(c, folio::kQty);
    const double trade = q * folio::ReadDouble(c, folio::kUntPrc);
    const double fees = folio::ReadDouble(c, folio::kBrkage) + folio::ReadDouble(c, folio::kGST);
    // money paid out for a buy, money received for a sell: fees cost on both sides
    if (folio::ReadTradeType(c) == L'S') {
      quantity -= q;
      value -= trade - fees;
    } else {
      // Whatever is not typed as a sell counts as a buy.
      quantity += q;
      value += trade + fees;
    }
  }
  // Any name other than "Quantity" yields the money value; an unknown one is not reported.
  return SameText(name, L"Quantity") ? quantity : value;
}

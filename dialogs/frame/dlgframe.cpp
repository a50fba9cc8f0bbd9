// The shared steps of every dialog model and the tab host.
#include "dialogs/frame/dlgframe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <exception>

#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"

// The first control with the id wins. The pointer refers into controls and is good only while that
// vector is unchanged.
const CtlDef* DlgDef::Find(int id) const {
  for (const CtlDef& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

namespace dlgframe {

namespace {
std::wstring Trim(const std::wstring& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::iswspace(s[a])) ++a;
  while (b > a && std::iswspace(s[b - 1])) --b;
  return s.substr(a, b - a);
}
}  // namespace

// Blanks at both ends and one leading plus sign are accepted, a minus sign is not. On failure out
// keeps its old value and why holds the message.
bool ReadUInt(const std::wstring& text, std::uint32_t min, std::uint32_t max, std::uint32_t& out, std::wstring& why) {
  const std::wstring t = Trim(text);
  std::size_t i = t.size() > 0 && t[0] == L'+' ? 1 : 0;
  std::uint64_t v = 0;
  // False from the start for a blank text or a lone "+", which would otherwise pass as 0.
  bool digits = i < t.size();
  // The range is checked after each digit, so v stays far below the 64-bit limit. For 4294967296
  // the last step gives 429496729 * 10 + 6, one more than 0xFFFFFFFF, and the text is refused as
  // no integer instead of as out of range.
  for (; i < t.size() && digits; ++i) {
    if (t[i] < L'0' || t[i] > L'9') digits = false;
    else if ((v = v * 10 + (t[i] - L'0')) > 0xFFFFFFFFull) digits = false;
  }
  if (!digits) {
    why = L"Please enter an integer.";
    return false;
  }
  if (v < min || v > max) {
    why = plat::wformat(L"Please enter an integer between %u and %u.", min, max);
    return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool ReadDouble(const std::wstring& text, double min, double max, double& out, std::wstring& why) {
  const std::wstring t = Trim(text);
  wchar_t* end = nullptr;
  errno = 0;
  const double v = t.empty() ? 0 : std::wcstod(t.c_str(), &end);
  // The empty test comes first because end is still null then. *end finds trailing text as in
  // "1.5x", errno a value out of range such as 1e999, and isfinite the "inf" and "nan" that wcstod
  // accepts.
  if (t.empty() || errno != 0 || *end != 0 || !std::isfinite(v)) {
    why = L"Please enter a number.";
    return false;
  }
  if (v < min || v > max) {
    why = plat::wformat(L"Please enter a number between %g and %g.", min, max);
    return false;
  }
  out = v;
  return true;
}

bool CheckLength(const std::wstring& text, int limit, std::wstring& why) {
  // The length counts wchar_t units, and a limit of 0 or less means no limit.
  if (limit <= 0 || text.size() <= static_cast<std::size_t>(limit)) return true;
  why = plat::wformat(L"Enter no more than %d characters.", limit);
  return false;
}

bool SwallowsKey(DlgKeys keys, int keyCode) { return keys == DlgKeys::Frame && (keyCode == 13 || keyCode == 27); }

bool SwallowsKeyAt(DlgKeys keys, int keyCode, bool atDialog) {
  // SwallowsKey answers false for DialogOnly because it cannot know where the key was aimed, so
  // that mode is settled here.
  if (keys == DlgKeys::DialogOnly) return atDialog && (keyCode == 13 || keyCode == 27);
  return SwallowsKey(keys, keyCode);
}

int FindPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix) {
  // Every text begins with an empty prefix, so without this the first entry would be found.
  if (prefix.empty()) return -1;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i].size() >= prefix.size() && plat::iequals(std::wstring_view(texts[i]).substr(0, prefix.size()), prefix))
      return static_cast<int>(i);
  return -1;
}

std::size_t SortedPos(const std::vector<std::wstring>& texts, const std::wstring& text) {
  // texts are in order already: the first entry greater than text, found by halving
  auto less = [](const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
      return plat::fold_case(x) < plat::fold_case(y);
    });
  };
  // upper_bound goes past equal entries: "asx" put into {"ASX", "BHP"} gets position 1. The texts
  // have to be in this same case-folded order, or the halving ends in a wrong place.
  return static_cast<std::size_t>(std::upper_bound(texts.begin(), texts.end(), text, less) - texts.begin());
}

int RunRename(const wchar_t* module, const std::function<int()>& step) {
  try {
    return step();
  } catch (Zypevent* e) {
    e->SetLast();
  } catch (const std::exception& x) {
    Zypevent_catch(x)->Module_(L"%s", module)->SetLast();
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"Unknown exception")->SetLast();
  }
  // Each handler above only makes its event the pending one; this throws it. A normal return
  // therefore always carries the step's own result.
  Zypevent::ThrowZypevent();
}

bool Guard(const std::wstring& module, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (Zypevent* e) {
    // A module already set names the place nearer to the failure and is kept.
    if (e->GetModule().empty()) e->Module_(L"%s", module.c_str());
    e->Cancel(true);
  } catch (...) {
    Zypevent_ReportCaught(module.c_str());
  }
  return false;
}

// The last argument 0 leaves a stored value alone, so the answer is either that value or the
// default just declared. The item goes among the node's descendants; DeclareAttrText does the same
// among its attributes.
std::wstring DeclareText(QevmsgField& node, const wchar_t* name, const wchar_t* dflt) {
  QevmsgField f(node.DeclareItem(name, QevmsgData(dflt, hvx::kWText2), 0));
  if (f.IsVoid()) Zypevent::ThrowZypevent();
  return f.c_wstr();
}

std::wstring DeclareAttrText(QevmsgField& node, const wchar_t* name, const wchar_t* dflt) {
  QevmsgField f(node.r_Attr().DeclareItem(name, QevmsgData(dflt, hvx::kWText2), 0));
  if (f.IsVoid()) Zypevent::ThrowZypevent();
  return f.c_wstr();
}

void WriteText(QevmsgField& node, const wchar_t* name, const std::wstring& text) {
  // The 1 overwrites a stored value, unlike the 0 in DeclareText. A void handle means the item
  // could not be declared, and the pending event is thrown.
  if (node.DeclareItem(name, QevmsgData(text, hvx::kWText2), 1).IsVoid()) Zypevent::ThrowZypevent();
}

void WriteAttrText(QevmsgField& node, const wchar_t* name, const std::wstring& text) {
  if (node.r_Attr().DeclareItem(name, QevmsgData(text, hvx::kWText2), 1).IsVoid()) Zypevent::ThrowZypevent();
}

}  // namespace dlgframe

// ---- cancel ------------------------------------------------------------------------------------

namespace {

using Level = DlgCancelUndo::Level;

// Nodes up to this many are compared whole after an undo.
constexpr std::uint64_t kCompared = 20000;

// `depth` levels below the node, the descendants' lists no more than `descDepth` levels (a
// market's data sets hold their days there).
Level Record(const QevmsgField& node, int depth, int descDepth) {
  Level l;
  l.name = node.c_name();
  l.value = node.c_data();
  l.perm = node.r_Desc().GetPermissions();
  l.access = node.GetAccess();
  l.pos = node.GetZypos();
  // At the depth limit the node's own name, value and bits are kept but not its lists. deep stays
  // false, so an undo leaves those lists alone.
  if (depth <= 0) return l;
  l.deep = true;
  const QevmsgAttr& attrs = node.r_Attr();
  for (std::uint32_t i = 0; i < attrs.GetCount(); ++i) l.attrs.push_back(Record(attrs.GetAt(i), depth - 1, depth - 1));
  if (descDepth < 0) {
    l.descsKept = false;
    return l;
  }
  // With depth 3 and descDepth 1 the attributes are recorded 2 levels further down, while below is
  // 0 and the descendants keep only their own name, value and bits.
  const int below = std::min(depth, descDepth) - 1;
  const QevmsgDesc& descs = node.r_Desc();
  for (std::uint32_t i = 0; i < descs.GetCount(); ++i) l.descs.push_back(Record(descs.GetAt(i), below, below));
  return l;
}

// Declared ahead because the node and the list versions call each other.
void PutBack(QevmsgList& list, const std::vector<Level>& was);

// A node's bits as they were kept: its descendants' own section (permission 4) decides how the
// file is laid out, the explorer's marks what it shows open.
void PutBits(QevmsgField& node, const Level& was) {
  // The kept bits are set and all others cleared, and only when something differs.
  if (node.r_Desc().GetPermissions() != was.perm) node.r_Desc().SetPermissions(was.perm, ~was.perm);
  if (node.GetAccess() != was.access) node.SetAccess(was.access, ~was.access);
}

// A node made again as it was kept (what was kept of it).
void Rebuild(QevmsgField node, const Level& was) {
  if (!node.IsField()) return;
  // The new node takes back its old position before its children are added; each child does the
  // same in its own call.
  if (ZypmsgMgr* store = node.GetStore()) store->ReuseZypos(node, was.pos);
  PutBits(node, was);
  if (!was.deep) return;
  for (const Level& a : was.attrs) Rebuild(node.r_Attr().PushBack(a.name.c_str(), a.value), a);
  if (was.descsKept)
    for (const Level& d : was.descs) Rebuild(node.r_Desc().PushBack(d.name.c_str(), d.value), d);
}

void PutBack(QevmsgField node, const Level& was) {
  if (!node.IsField()) return;
  // This comparison is exact, while entries are matched case-blind, so a name changed only in case
  // is put back here.
  if (node.c_name() != was.name) node.c_name(was.name.c_str(), 0);
  if (node.c_data() != was.value) node.SetData(was.value);
  PutBits(node, was);
  if (!was.deep) return;
  PutBack(node.r_Attr(), was.attrs);
  if (was.descsKept) PutBack(node.r_Desc(), was.descs);
}

bool Named(const std::vector<Level>& levels, std::size_t from, const wchar_t* name) {
  for (std::size_t i = from; i < levels.size(); ++i)
    if (plat::iequals(levels[i].name, name)) return true;
  return false;
}

bool Named(const QevmsgList& list, std::uint32_t from, const std::wstring& name) {
  for (std::uint32_t i = from; i < list.GetCount(); ++i)
    if (plat::iequals(list.GetAt(i).c_name(), name)) return true;
  return false;
}

// Entries are matched in order by name, so the entries that were there keep their nodes and
// places (a chart refers to a data set by its place): one renamed gets its name back, one added
// goes, one removed is made again from what was kept of it.
void PutBack(QevmsgList& list, const std::vector<Level>& was) {
  // Entries before this index are already put back, one for each kept entry handled so far.
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < was.size(); ++i) {
    const Level& w = was[i];
    if (at < list.GetCount()) {
      const std::wstring now = list.GetAt(at).c_name();
      // Renamed means that the present name is not among the kept entries still to come and the
      // kept name is nowhere in the rest of the list. With {A, B} kept and {A, C} present, C gets
      // the name B back. With only {B} present, B is still to come, so A is made again before it.
      const bool renamed = !plat::iequals(now, w.name) && !Named(was, i + 1, now.c_str()) && !Named(list, at, w.name);
      if (plat::iequals(now, w.name) || renamed) {
        PutBack(list.GetAt(at++), w);
        continue;
      }
    }
    if (Named(list, at, w.name)) {
      // what was added before it goes
      while (!plat::iequals(list.GetAt(at).c_name(), w.name)) list.DeleteAt(at);
      PutBack(list.GetAt(at++), w);
    } else {
      Rebuild(list.InsertAt(at++, w.name.c_str(), w.value), w);
    }
  }
  // Whatever is left past the kept entries was added since.
  if (list.GetCount() > at) list.Truncate(at);
}

}  // namespace

// Has to be made before the dialog opens, since the changed flag and the next position are read
// here. Null nodes are skipped, and a null store is allowed.
DlgCancelUndo::DlgCancelUndo(ZypmsgMgr* store, std::initializer_list<const QevmsgField*> nodes, int depth)
    : m_store(store), m_wasModified(store && store->IsModified()), m_nextPos(store ? store->NextZypos() : 0) {
  for (const QevmsgField* n : nodes)
    if (n) Add(*n, depth, depth);
}

void DlgCancelUndo::Add(const QevmsgField& node, int depth, int descDepth) {
  if (!node.IsField()) return;
  Kept k{QevmsgField(node), Record(node, depth, descDepth), {}};
  // A larger node gets no text. It is still put back, but Undo then cannot show it to be the same
  // and leaves the store's flag and positions alone.
  if (node.CountNodes() < kCompared) k.text = node.ToText(1);
  m_nodes.push_back(std::move(k));
}

int DlgCancelUndo::Keep(int result) {
  // Other results, the -1 of a dialog that could not be created included, leave the nodes as they
  // are.
  if (result == dlgframe::kIdCancel) Undo();
  return result;
}

void DlgCancelUndo::Undo() {
  // every node put back before any is compared: a node kept whole may hold one kept after it
  for (Kept& k : m_nodes) PutBack(k.node, k.level);
  bool same = true;
  for (const Kept& k : m_nodes) same = same && !k.text.empty() && k.node.IsField() && k.node.ToText(1) == k.text;
  // One node that differs is enough to stop here, because the store then still holds something the
  // dialog wrote.
  if (!m_store || !same) return;
  // the positions the dialog's nodes took are handed out again: the next save writes the bytes
  // the last one wrote
  m_store->RewindZypos(m_nextPos);
  // the store counts as unchanged again only when nothing the dialog wrote is left anywhere
  if (!m_wasModified) m_store->SetModified(false);
}

// ---- tab host ----------------------------------------------------------------------------------

void DlgTabHost::Build(QevmsgField& node, DlgControls& c) {
  m_node.Seat(node);
  m_ctl = &c;
  m_pages.clear();
  for (const Factory& make : m_factories) {
    std::unique_ptr<TavrinPage> page;
    // An exception in the factory is reported by Guard and leaves page null, which ends the
    // building; the pages made before it stay.
    dlgframe::Guard(L"DlgTabHost::Build", [&] { page = make(m_node); });
    if (!page) break;
    DlgControls* pc = c.AddPage(m_tabId, page->Def(), page->TabText().substr(0, 256));
    if (!pc) break;
    page->Attach(*pc);
    // The raw pointer stays good when page is moved into m_pages, since the move changes the owner
    // and not the object. The handler must not be called once m_pages is cleared.
    pc->OnCommands([p = page.get()](int id) { p->OnCommand(id); });
    page->OnInitDialog();
    m_pages.push_back(std::move(page));
  }
  // Read after the pages are built, because SetCurTab ignores an index without a tab: a stored 3
  // with two pages built changes nothing.
  QevmsgField active(m_node.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{0}), 0));
  c.SetCurTab(m_tabId, active.c_int());
}

void DlgTabHost::OnOK() {
  for (auto& page : m_pages) page->DoOK();
  if (m_ctl && m_node.IsField()) {
    const int cur = m_ctl->GetCurTab(m_tabId);
    // GetCurTab answers -1 without tabs; 0 is stored then, so the next opening starts from the
    // first tab.
    m_node.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{cur < 0 ? 0 : cur}), 1);
  }
}

// ---- dialog model ------------------------------------------------------------------------------

void TavrinDlg::Attach(DlgControls& c, Asker& asker) {
  // Both are borrowed and must outlive their use here. Ctl() dereferences the pointer unchecked,
  // so this comes before OnInitDialog.
  m_ctl = &c;
  m_asker = &asker;
}

void TavrinDlg::DoStatusUpdate() {
  DoDataExchange(false);
  Ctl().SetTitle(m_caption + L" - " + TitleName());
}

void TavrinDlg::OnEdtChanged() {
  // The answer is not looked at: a box refused by Exchange leaves its member as it was, and the
  // update that follows shows that older text again.
  DoDataExchange(true);
  DoStatusUpdate();
}

bool TavrinDlg::Guard(const wchar_t* function, const std::function<void()>& step) {
  return dlgframe::Guard(Module(function), step);
}

void TavrinDlg::ReadCaption() {
  m_caption = Ctl().GetCaption();
  if (m_caption.empty()) m_caption = Def().caption;
}

bool TavrinDlg::Exchange(bool save, int id, std::wstring& member) {
  if (!save) {
    Ctl().SetText(id, member);
    return true;
  }
  std::wstring text = Ctl().GetText(id), why;
  const CtlDef* def = Def().Find(id);
  // A control missing from the table has no limit to check. The member is assigned only after the
  // check, so a refusal never leaves it half changed.
  if (def && !dlgframe::CheckLength(text, def->limit, why)) {
    Refuse(id, why);
    return false;
  }
  member = std::move(text);
  return true;
}

bool TavrinDlg::ExchangeCheck(bool save, int id, bool& member) {
  if (save)
    member = Ctl().GetCheck(id);
  else
    Ctl().SetCheck(id, member);
  return true;
}

void TavrinDlg::Refuse(int id, const std::wstring& why) {
  // Without an asker no message is shown, but the focus still goes to the refused box.
  if (m_asker) m_asker->Ask(m_caption, why, AskButtons::OK, AskIcon::Warning);
  Ctl().Focus(id);
}


/*
 * Holds the logic behind the workspace tree's pane: what a node is, which commands it offers, and
 * how nodes are created, configured, sorted, saved, exchanged and removed. A node's kind is read
 * from marker attributes, and most decisions start there. CWSChartsCore takes tree positions,
 * resolves them through Node(), changes the store, then marks it modified and fires a trigger or a
 * sort where one is due. Messages and sorting leave through hooks, questions through Asker and
 * file picks through CFileChooser. Imported and pasted nodes that carry a script are marked
 * unconfirmed until ConfirmItemScript gets a Yes.
 */
#include "app/workspace/wschartscore.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "app/shell/wsdocument.h"
#include "app/shell/treefiles.h"
#include "app/shell/viewrequests.h"
#include "app/shell/wsexplorer.h"
#include "app/workspace/wschartsdialogs.h"
#include "dialogs/charts/chartdlgs.h"
#include "halvex/nesting.h"
#include "platform/text.h"
#include "platform/wxids.h"


namespace {
// The fallback for a core whose own dialogs pointer is null. It is a plain pointer, so the object
// behind it has to outlive its use here or be replaced through the setter first.
WSChartsDialogs* g_dialogs = nullptr;
}  // namespace

WSChartsDialogs* TheWSChartsDialogs() { return g_dialogs; }
void SetWSChartsDialogs(WSChartsDialogs* dialogs) { g_dialogs = dialogs; }

namespace wsch {

// Only the presence of the attribute counts; its value is not read.
bool HasMarker(const QevmsgObject& node, const wchar_t* marker) {
  return QevmsgField(node).r_Attr().Exists(marker);
}

namespace {
// The root is no folder or item even if it bears such a marker. The kind tests below go through
// here, and the field check comes first so that an empty field is not asked for its parent.
bool IsNonRoot(const QevmsgField& n) { return n.IsField() && n.HasParent(); }
}  // namespace

bool IsFolder(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kFolder); }
bool IsCharts(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kCharts); }
bool IsPFigure(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kPFigure); }
bool IsSeasonal(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kSeasonal); }
bool IsScanner(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kEAscan); }
bool IsRatio(const QevmsgField& n) { return IsNonRoot(n) && HasMarker(n, kRatio); }
bool IsChartOrScan(const QevmsgField& n) {
  return IsCharts(n) || IsPFigure(n) || IsRatio(n) || IsSeasonal(n) || IsScanner(n);
}
bool IsFolderOrItem(const QevmsgField& n) { return IsFolder(n) || IsChartOrScan(n); }
bool IsRootOrFolder(const QevmsgField& n) { return n.IsField() && (!n.HasParent() || IsFolder(n)); }

// Returns the first match in a fixed order, while the Is... tests above can hold for several kinds
// at once. A node with both kCharts and kRatio is Kind::Charts here, yet IsRatio is true for it as
// well.
Kind KindOf(const QevmsgField& node) {
  if (!node.IsField()) return Kind::None;
  if (!node.HasParent()) return Kind::Root;
  const QevmsgAttr& a = node.r_Attr();
  if (a.Exists(kCharts)) return Kind::Charts;
  if (a.Exists(kFolder)) return Kind::Folder;
  if (a.Exists(kPFigure)) return Kind::PFigure;
  if (a.Exists(kSeasonal)) return Kind::Seasonal;
  if (a.Exists(kEAscan)) return Kind::Scanner;
  if (a.Exists(kRatio)) return Kind::Ratio;
  return Kind::Other;
}

// The expanded flag matters only to folders and the template marker only to charts, seasonal items
// and PFigure items: a PFigure item gives 7, or 10 as a template. A root without kRoot falls back
// to 0.
int ImageOf(const QevmsgField& node, bool expanded) {
  const bool tmpl = node.IsField() && HasMarker(node, kTemplate);
  switch (KindOf(node)) {
    case Kind::Root: return HasMarker(node, kRoot) ? 6 : 0;
    case Kind::Folder: return expanded ? 5 : 4;
    case Kind::Charts:
    case Kind::Seasonal: return tmpl ? 9 : 3;
    case Kind::PFigure: return tmpl ? 10 : 7;
    case Kind::Scanner: return 8;
    case Kind::Ratio: return 3;
    default: return 0;
  }
}

// The result is the first column of ContextMenu() and the index into PopupName(), so the three
// have to change together. An item with only the ratio marker lands in the default and gets popup
// 6, which offers just Properties.
int PopupOf(const QevmsgField& node) {
  switch (KindOf(node)) {
    case Kind::None: return 7;
    case Kind::Root: return 0;
    case Kind::Folder: return 1;
    case Kind::Charts: return 2;
    case Kind::PFigure: return 3;
    case Kind::Seasonal: return 4;
    case Kind::Scanner: return 5;
    default: return 6;
  }
}

// The names stand in the order of PopupOf's numbers, so 5 gives "Scan(5)". A number outside 0 to 7
// gives an empty string instead of reading past the array.
const wchar_t* PopupName(int popup) {
  static const wchar_t* const names[] = {L"Root(0)", L"Folder(1)", L"OHLCvs(2)", L"PFigure(3)",
                                         L"OHLCvs(4)", L"Scan(5)", L"Miscellaneous(6)", L"Vacant(7)"};
  return popup >= 0 && popup < 8 ? names[popup] : L"";
}

// The root, ratio items, unknown nodes and an empty selection share the workspace list, so a click
// has a list to show in each case.
UINT ClickPropertiesOf(const QevmsgField& node) {
  switch (KindOf(node)) {
    case Kind::Folder: return ID_PROPS_FOLDER;
    case Kind::Charts: return ID_PROPS_OHLCVS;
    case Kind::Seasonal: return ID_PROPS_SEASONAL;
    case Kind::PFigure: return ID_PROPS_PFIGURE;
    case Kind::Scanner: return ID_PROPS_SCANNER;
    default: return ID_PROPS_WORKSPACE;
  }
}

// The order matters only for an item with both the seasonal and the scanner marker: OnDoubleClick
// passes false and gets kReqSeasonal, OnViewItem passes true and gets kAdvisorScan. A result of 0
// tells the caller to post nothing.
UINT OpenMessageOf(const QevmsgField& n, bool viewOrder) {
  if (!IsChartOrScan(n)) return 0;
  if (IsCharts(n)) return appmsg::kReqChartOHLCvs;
  if (IsPFigure(n)) return appmsg::kReqChartPFigure;
  if (viewOrder) {
    if (IsScanner(n)) return appmsg::kAdvisorScan;
    if (IsSeasonal(n)) return appmsg::kReqSeasonal;
  } else {
    if (IsSeasonal(n)) return appmsg::kReqSeasonal;
    if (IsScanner(n)) return appmsg::kAdvisorScan;
  }
  return 0;  // a ratio item without "$Charts"
}

// Brings an older item to the layout the rest of the code reads, changing it in place. The result
// says whether anything was altered.
bool UpgradeChartItem(QevmsgField& item) {
  if (!item.IsField()) return false;
  bool changed = false;
  // The compound assignment evaluates the call for each name; a logical "or" would stop moving
  // names after the first success.
  for (const wchar_t* name : {L"Description", L"CopyrightStamp", L"CopyrightStamp@Check", L"DataSetPath"})
    changed |= Zypmsg_UpgradeMove(item, name) > 0;
  changed |= ZypmsgDesc_WCDelete(item.r_Desc(), L"CopyrightStamp@Check") > 0;
  if (QevmsgField list = item.SelectObject(L"ViewList"); list.IsField()) {
    QevmsgDesc& views = list.r_Desc();
    // Each view is appended to the item before it is deleted from the front of the list. That
    // keeps the views in order, and the shrinking count ends the loop; the list goes only once it
    // is empty.
    while (views.GetCount() > 0) {
      item.r_Desc().PushBack(views.GetAt(0));
      views.DeleteAt(0);
    }
    item.Delete(L"ViewList");
    changed = true;
  }
  // Moved only when the item has no such attribute yet, so an existing one is not joined by a
  // second. The attribute is added before the child is deleted, because the child is its source.
  if (QevmsgField view = item.SelectObject(L"COHLCvsChartView"); view.IsField() && !item.r_Attr().Exists(L"COHLCvsChartView")) {
    item.r_Attr().PushBack(view);
    item.Delete(L"COHLCvsChartView");
    changed = true;
  }
  // Names compare without regard to case, so the dialogs' ratio setting "$OHLCvsratio" reads as
  // the older marker: only an item of no other kind is an older OHLCvs chart.
  const QevmsgAttr& a = item.r_Attr();
  if (a.Exists(kRatio) && !a.Exists(kCharts) && !a.Exists(kPFigure) && !a.Exists(kSeasonal) && !a.Exists(kEAscan) &&
      !a.Exists(kFolder)) {
    // The ratio marker stays beside the new one. From here on KindOf reports Charts, so the item
    // gets the chart menu and OpenMessageOf finds a message for it.
    item.r_Attr().DeclareItem(kCharts);
    changed = true;
  }
  // An item that needed no change leaves the store's modified state alone, so merely passing
  // through here does not call for a save.
  if (changed)
    if (ZypmsgMgr* s = item.GetStore()) s->SetModified();
  return changed;
}

// Units are decimal, not powers of 1024. 999999 gives "999999 bytes", 1500000 gives "1.500 Mbytes"
// and 2500000000 gives "2.500 Gbytes".
std::wstring SizeText(std::uint64_t bytes) {
  if (bytes >= 1000000000ull) return plat::wformat(L"%.3f Gbytes", static_cast<double>(bytes) / 1e9);
  if (bytes < 1000000ull) return plat::wformat(L"%lli bytes", static_cast<long long>(bytes));
  return plat::wformat(L"%.3f Mbytes", static_cast<double>(bytes) / 1e6);
}

// Tries "Folder", then "Folder(0)" to "Folder(8)", ten names in all. If each is taken the result
// is empty, and NewFolder then makes nothing and returns 0.
std::wstring NewFolderName(const QevmsgField& node) {
  if (!node.Exists(L"Folder")) return L"Folder";
  for (int i = 0; i < 9; ++i) {
    std::wstring name = plat::wformat(L"Folder(%i)", i);
    if (!node.Exists(name.c_str())) return name;
  }
  return {};
}

// A node without its own WSort uses 17, which is 16 + 1: the bits that ID_SORT_FOLDERS and
// ID_SORT_ALPHA control.
std::uint32_t SortFlagsOf(const QevmsgField& node) {
  QevmsgField f = node.r_Attr().SelectObject(L"WSort");
  return f.IsField() ? f.c_uint() : 17u;
}

// Bit 32 is tested first and so wins over bit 16: 17 gives only kFolder, while 49 gives the four
// markers. With neither bit the list holds one placeholder name, so it is not empty in any case.
std::list<std::wstring> SortMarkers(std::uint32_t flags) {
  if (flags & 32) return {kFolder, kCharts, kPFigure, L"$Scanner"};
  if (flags & 16) return {kFolder};
  return {L"$N0th1ng$"};
}

// Alphabetical and access order exclude each other, so setting one bit clears the other: 17
// becomes 20 on ID_SORT_ACCESS and 17 again on ID_SORT_ALPHA. The other two are switches:
// ID_SORT_TYPES turns 17 into 49, and a second time back into 17.
std::uint32_t SortCommandFlags(std::uint32_t flags, UINT cmd) {
  switch (cmd) {
    case ID_SORT_ALPHA: return (flags | 1u) & ~4u;
    case ID_SORT_ACCESS: return (flags | 4u) & ~1u;
    case ID_SORT_TYPES: return flags ^ 32u;
    case ID_SORT_FOLDERS: return flags ^ 16u;
    default: return flags;
  }
}

// Tests the same bits that SortCommandFlags sets, so a menu tick follows the stored flags; a new
// sort command needs a case in both.
bool SortChecked(std::uint32_t flags, UINT cmd) {
  switch (cmd) {
    case ID_SORT_ALPHA: return flags & 1u;
    case ID_SORT_ACCESS: return flags & 4u;
    case ID_SORT_TYPES: return flags & 32u;
    case ID_SORT_FOLDERS: return flags & 16u;
    default: return false;
  }
}

// Each row is popup number, command and label; the number is the one PopupOf returns, and a row
// with command 0 and no label is a separator. The list is built once and handed out by reference.
// CommandTable publishes these rows, so a command added here also belongs in PaneCommands if the
// pane runs it.
const std::vector<MenuEntry>& ContextMenu() {
  static const std::vector<MenuEntry> menu = {
      {0, ID_WS_CONFIG, L"Configure..."},
      {0, 0, nullptr},
      {0, ID_NEW_FOLDER, L"New Folder"},
      {0, ID_NEW_OHLCV, L"New OHLCv Chart..."},
      {0, ID_NEW_PFIGURE, L"New P&&F Chart..."},
      {0, ID_NEW_SCANNER, L"New Stock Scanner..."},
      {0, 0, nullptr},
      {0, ID_IMPORT, L"Import..."},
      {0, ID_WS_SAVE, L"&Save"},
      {0, ID_WS_DEFRAG, L"Defragment"},
      {0, ID_WS_ASSERTVALID, L"Assert Valid"},
      {0, 0, nullptr},
      {0, ID_PROPS_WORKSPACE, L"Properties"},
      {1, ID_FOLDER_CONFIG, L"Configure...\tCtrl+F3"},
      {1, 0, nullptr},
      {1, ID_NEW_FOLDER, L"New Folder"},
      {1, ID_NEW_OHLCV, L"New OHLCvs Chart..."},
      {1, ID_NEW_PFIGURE, L"New P&&F Chart..."},
      {1, ID_NEW_SEASONAL, L"New Seasonal Chart..."},
      {1, ID_NEW_SCANNER, L"New Stock Scanner..."},
      {1, 0, nullptr},
      {1, ID_EDIT_CUT, L"Cut"},
      {1, ID_EDIT_COPY, L"Copy"},
      {1, ID_EDIT_PASTE, L"Paste"},
      {1, ID_REMOVE, L"Remove"},
      {1, ID_RENAME, L"Rename"},
      {1, 0, nullptr},
      {1, ID_IMPORT, L"Import..."},
      {1, ID_EXPORT_FOLDER, L"Export Folder Contents..."},
      {1, 0, nullptr},
      {1, ID_PROPS_FOLDER, L"Properties"},
      {2, ID_VIEW_OHLCVS, L"View OHLCvs Chart"},
      {2, ID_CONFIG_OHLCVS, L"Configure OHLCvs Chart..."},
      {2, 0, nullptr},
      {2, ID_EDIT_CUT, L"Cut"},
      {2, ID_EDIT_COPY, L"Copy"},
      {2, ID_EDIT_PASTE, L"Paste"},
      {2, ID_REMOVE2, L"Remove"},
      {2, ID_RENAME2, L"Rename\tF2"},
      {2, 0, nullptr},
      {2, ID_EXPORT_OHLCVS, L"Export OHLCvs Chart..."},
      {2, 0, nullptr},
      {2, ID_PROPS_OHLCVS, L"Properties"},
      {3, ID_VIEW_PFIGURE, L"View PFigure Chart"},
      {3, ID_CONFIG_PFIGURE, L"Configure PFigure Chart..."},
      {3, 0, nullptr},
      {3, ID_EDIT_CUT, L"Cut"},
      {3, ID_EDIT_COPY, L"Copy"},
      {3, ID_EDIT_PASTE, L"Paste"},
      {3, ID_REMOVE2, L"Remove"},
      {3, ID_RENAME2, L"Rename\tF2"},
      {3, 0, nullptr},
      {3, ID_EXPORT_PFIGURE, L"Export PFigure Chart..."},
      {3, 0, nullptr},
      {3, ID_PROPS_PFIGURE, L"Properties"},
      {4, ID_VIEW_OHLCVS, L"View Seasonal Chart"},
      {4, ID_CONFIG_OHLCVS, L"Edit Seasonal Chart..."},
      {4, 0, nullptr},
      {4, ID_EDIT_CUT, L"Cut"},
      {4, ID_EDIT_COPY, L"Copy"},
      {4, ID_EDIT_PASTE, L"Paste"},
      {4, ID_REMOVE2, L"Remove"},
      {4, ID_RENAME2, L"Rename\tF2"},
      {4, 0, nullptr},
      {4, ID_EXPORT_OHLCVS, L"Export Seasonal Chart..."},
      {4, 0, nullptr},
      {4, ID_PROPS_SEASONAL, L"Properties"},
      {5, ID_VIEW_SCANNER, L"View Scanner"},
      {5, ID_CONFIG_SCANNER, L"Configure Scanner..."},
      {5, 0, nullptr},
      {5, ID_EDIT_CUT, L"Cut"},
      {5, ID_EDIT_COPY, L"Copy"},
      {5, ID_EDIT_PASTE, L"Paste"},
      {5, ID_REMOVE2, L"Remove"},
      {5, ID_RENAME2, L"Rename\tF2"},
      {5, 0, nullptr},
      {5, ID_EXPORT_SCANNER, L"Export Scanner..."},
      {5, 0, nullptr},
      {5, ID_PROPS_SCANNER, L"Properties"},
      {6, ID_PROPS_WORKSPACE, L"Properties"},
      {7, ID_PROPS_WORKSPACE, L"Properties"},
  };
  return menu;
}

// Returns a function that builds the entries when it is called. The lambda captures nothing, so it
// stays valid after this function has returned.
cmdreg::ExplorerTable CommandTable() {
  auto entries = [] {
    std::vector<cmdreg::ExplorerEntry> out;
    const std::vector<UINT>& runs = PaneCommands();
    for (const MenuEntry& e : ContextMenu()) {
      const bool handled = std::find(runs.begin(), runs.end(), e.id) != runs.end();
      // Separators have a null label, and a string may not be built from null, so they get an
      // empty text. A command counts as Runs when PaneCommands lists it.
      out.push_back({PopupName(e.popup), e.id, e.text ? e.text : L"", handled ? cmdreg::Gate::Runs : cmdreg::Gate::None});
    }
    return out;
  };
  return {cmdreg::Scope::WorkspaceExplorer, L"CWSChartsView", entries};
}

// Being listed means that the pane answers for the command, not that it is available now:
// ID_EDIT_CUT and ID_NEW_SEASONAL are here although IsEnabled turns them down for every selection.
const std::vector<UINT>& PaneCommands() {
  static const std::vector<UINT> ids = {
      ID_WS_CONFIG,       ID_WS_SAVE,        ID_WS_DEFRAG,      ID_WS_ASSERTVALID, ID_NEW_FOLDER,
      ID_NEW_OHLCV,       ID_NEW_PFIGURE,    ID_NEW_SEASONAL,   ID_NEW_SCANNER,    ID_FOLDER_CONFIG,
      ID_CONFIG_OHLCVS,   ID_CONFIG_PFIGURE, ID_CONFIG_SCANNER, ID_CONFIG_ITEM,    ID_VIEW_OHLCVS,
      ID_VIEW_PFIGURE,    ID_VIEW_SCANNER,   ID_EDIT_CUT,       ID_EDIT_COPY,      ID_EDIT_PASTE,
      ID_REMOVE,          ID_REMOVE2,        ID_RENAME,         ID_RENAME2,        ID_IMPORT,
      ID_EXPORT_FOLDER,   ID_EXPORT_OHLCVS,  ID_EXPORT_PFIGURE, ID_EXPORT_SCANNER, ID_EXPORT_ITEM,
      ID_PROPS_WORKSPACE, ID_PROPS_FOLDER,   ID_PROPS_OHLCVS,   ID_PROPS_PFIGURE,  ID_PROPS_SEASONAL,
      ID_PROPS_SCANNER,   ID_PROPS_HOVER,    ID_SORT_TYPES,     ID_SORT_ALPHA,     ID_SORT_FOLDERS,
      ID_SORT_ACCESS};
  return ids;
}

namespace {
// A script path that runs with the user's rights when the item's advisor or scan starts.
bool CarriesScript(const QevmsgField& node) {
  ZypmsgRecurs walk(node, true);
  while (walk.Next()) {
    // Either name may be stored as an attribute or as a child, so both places are looked at on
    // each node. An entry whose value is of the empty type does not count as a script.
    for (const wchar_t* name : {L"EA1", L"EAdvisorFile"}) {
      QevmsgField a = walk.r_Attr().SelectObject(name);
      if (a.IsField() && a.c_data().c_type() != hvx::kEmpty) return true;
      QevmsgField d = walk.SelectObject(name);
      if (d.IsField() && d.c_data().c_type() != hvx::kEmpty) return true;
    }
  }
  return false;
}
// Unlike IsCharts and its neighbours this does not ask for a parent, so it also answers for the
// top of a detached subtree.
bool IsKindItem(const QevmsgField& n) {
  const QevmsgAttr& a = n.r_Attr();
  return a.Exists(kCharts) || a.Exists(kPFigure) || a.Exists(kSeasonal) || a.Exists(kEAscan) || a.Exists(kRatio);
}
}  // namespace

// Collects the items first and marks them once the walk is over, so that no attribute is added to
// the tree while it is being walked. The result counts marked items: a folder with two charts, one
// of them naming a script, gives 1.
int MarkUnconfirmedScripts(QevmsgField& subtree) {
  if (!subtree.IsField()) return 0;
  int marked = 0;
  std::vector<QevmsgField> items;
  ZypmsgRecurs walk(subtree, true);
  // Items hold their stacks below them: a kind item's subtree is looked at as a whole.
  bool descend = true;
  while (walk.Next(descend)) {
    // Reset on each turn, so that skipping applies only to the children of the item just found and
    // the walk goes on normally beside it.
    descend = true;
    if (IsKindItem(walk)) {
      items.emplace_back(QevmsgField(static_cast<const QevmsgObject&>(walk)));
      descend = false;
    }
  }
  // A subtree that holds no known kind and is not a folder is judged as one item, so a script in
  // an unfamiliar node still gets the mark.
  if (items.empty() && !HasMarker(subtree, kFolder)) items.emplace_back(subtree);
  for (QevmsgField& item : items)
    if (CarriesScript(item)) {
      item.r_Attr().DeclareItem(kUnconfirmed);
      ++marked;
    }
  return marked;
}

// An item without the mark passes without a question. Only an explicit Yes removes the mark; after
// any other answer it stays, and the next call asks again.
bool ConfirmItemScript(QevmsgField& item, const std::wstring& scriptPath, Asker& asker) {
  if (!item.IsField() || !HasMarker(item, kUnconfirmed)) return true;
  const std::wstring text = L"This item came from outside this workspace and runs the script\n" + scriptPath +
                            L"\nwith your rights.\nDo you trust this script?";
  if (asker.Ask(item.c_name(), text, AskButtons::YesNo, AskIcon::Warning) != AskAnswer::Yes) return false;
  item.r_Attr().Delete(kUnconfirmed);
  // The removed mark is a change to the store, so the store is flagged for saving; otherwise the
  // answer could be lost and the question return after reopening.
  if (ZypmsgMgr* s = item.GetStore()) s->SetModified();
  return true;
}

}  // namespace wsch

using namespace wsch;

namespace {
// The kinds that import and paste take in. A node with only the seasonal or the ratio marker is
// not among them.
bool IsExchangeKind(const QevmsgField& n) {
  const QevmsgAttr& a = n.r_Attr();
  return a.Exists(kFolder) || a.Exists(kCharts) || a.Exists(kPFigure) || a.Exists(kEAscan);
}
// Appends a copy of an incoming node; items that carry script paths arrive unconfirmed.
QevmsgField AppendIncoming(QevmsgField& target, const QevmsgField& node) {
  QevmsgField copy = target.r_Desc().PushBack(node);
  // A failed append raises the pending event here, so callers can use the returned copy without
  // checking it.
  if (!copy.IsField()) Zypevent::ThrowZypevent();
  MarkUnconfirmedScripts(copy);
  return copy;
}
// Refuses (throws) incoming items that, put below target with all they hold, would nest deeper
// than a workspace may: asked of every one before the first goes in.
void CheckRoomFor(const QevmsgField& incoming, const QevmsgField& target, const wchar_t* module) {
  QevmsgCurs curs(incoming);
  for (std::uint32_t i = 0; curs.Goto(i); ++i) {
    const QevmsgField child(static_cast<const QevmsgObject&>(curs));
    // Passes over the same nodes that the import and paste loops pass over, so a node that would
    // not be added anyway cannot cause a refusal. If those loops take in another kind, it has to
    // be admitted here too.
    if (!child.IsItem() || !IsExchangeKind(child)) continue;
    if (!Qevmsg_HasRoomForCopy(target, child, module)) {
      Zypevent* e = Zypevent::GetZypevent();
      e->Advice(L"Nothing was added: choose a folder higher up the workspace")->Throw();
    }
  }
}
// Ends an import by exception when a question is cancelled, which leaves nested folder calls and
// the loop in ImportFrom in one step. What was added before the question stays in the tree.
[[noreturn]] void Abandon(const wchar_t* module, const wchar_t* line, const wchar_t* name) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"%s", module)->Message(L"%s", line)->Message(L"%s", name)->HResult(0);
  e->Throw();
  throw e;  // not reached
}
}  // namespace

// Matches by name within target only. A new name is appended without a question; for a known one
// Yes replaces the item, No keeps it and lets the import go on, and any other answer throws.
void CWSChartsView_ImportItem(const QevmsgField& item, QevmsgField& target, Asker& asker) {
  QevmsgField existing = target.SelectObject(item.c_name());
  if (!existing.IsField()) {
    AppendIncoming(target, item);
    return;
  }
  switch (asker.Ask(item.c_name(), L"Workspace item already exists\nDo you wish to update?", AskButtons::YesNoCancel,
                    AskIcon::Question)) {
    case AskAnswer::Yes: {
      existing = item;  // the node keeps its place and position
      // Marking has to follow the assignment, because the node now holds the incoming content, and
      // a trust given to the old item says nothing about the script that came with the new one.
      MarkUnconfirmedScripts(existing);
      break;
    }
    case AskAnswer::No: break;
    default: Abandon(L"CWSChartsView_ImportItem", L"Workspace item import sequence abandoned", item.c_name());
  }
}

// A folder missing from target is copied in one piece. For an existing one the question concerns
// only its attributes: after Yes and after No alike, the children are merged one by one. If the
// folder holds A, which exists, and B, which does not, A brings another question and B is simply
// added.
void CWSChartsView_ImportFolder(const QevmsgField& folder, QevmsgField& target, Asker& asker) {
  QevmsgField existing = target.SelectObject(folder.c_name());
  if (!existing.IsField()) {
    AppendIncoming(target, folder);
    return;
  }
  switch (asker.Ask(folder.c_name(), L"Workspace folder already exists\nDo you wish to update attributes?",
                    AskButtons::YesNoCancel, AskIcon::Question)) {
    case AskAnswer::Yes: existing.r_Attr().CopyFrom(folder.r_Attr()); break;
    case AskAnswer::No: break;
    default: Abandon(L"CWSChartsView_ImportFolder", L"Workspace folder import sequence abandoned", folder.c_name());
  }
  QevmsgCurs curs(folder);
  for (std::uint32_t i = 0; curs.Goto(i); ++i) {
    const QevmsgField child(static_cast<const QevmsgObject&>(curs));
    const QevmsgAttr& a = child.r_Attr();
    // The folder marker is tested first, so a node that also bears an item marker is merged child
    // by child instead of being replaced as a whole.
    if (a.Exists(kFolder)) CWSChartsView_ImportFolder(child, existing, asker);
    else if (a.Exists(kCharts) || a.Exists(kPFigure) || a.Exists(kEAscan)) CWSChartsView_ImportItem(child, existing, asker);
  }
}

// Without a workspace the list is empty, and dialogs are then run with no attached stores.
std::vector<ZypmsgMgr*> CWSChartsCore::Attached() const {
  return m_workspace ? m_workspace->Attached() : std::vector<ZypmsgMgr*>();
}

// Fills each tag from four random 32-bit words, 16 bytes, the size of a GUID. The tags are
// therefore made anew for every core and must not be stored as lasting identifiers.
CWSChartsCore::CWSChartsCore(Asker& asker, CFileChooser& chooser) : m_asker(asker), m_chooser(chooser) {
  std::random_device rd;
  for (GUID& g : m_tags) {
    std::uint32_t words[4] = {rd(), rd(), rd(), rd()};
    std::memcpy(&g, words, sizeof g);
  }
}

// The core's own pointer goes before the shared one. Both may be null, so callers test the result
// before they run a dialog.
WSChartsDialogs* CWSChartsCore::Dialogs() const { return dialogs ? dialogs : TheWSChartsDialogs(); }

// The way from a position to a node. No store, position 0 and a position that is no longer a field
// all give an empty field, which is why the commands test the result instead of the position.
QevmsgField CWSChartsCore::Node(std::uint64_t pos) const {
  if (!m_store || !pos || !m_store->IsField(pos)) return {};
  return m_store->Zypos2Field(pos);
}

// Answers from the current state alone and changes nothing. The two format flags come from the
// caller and concern only copy and paste. Most commands repeat their own test when they run, so a
// rule changed here usually has to change there as well.
bool CWSChartsCore::IsEnabled(UINT id, std::uint64_t selected, bool formatRegistered, bool formatAvailable) const {
  const bool open = m_store != nullptr;
  const QevmsgField n = Node(selected);
  switch (id) {
    case ID_WS_CONFIG: return open;
    case ID_WS_SAVE:
      // the program's workspace saves its open tabs with it
      if (open && m_workspace && m_store == m_workspace->store) return m_workspace->IsModified();
      return open && m_store->IsModified();
    case ID_WS_DEFRAG: return open && m_bold == 0;
    case ID_WS_ASSERTVALID: return n.IsField();
    case ID_NEW_FOLDER:
    case ID_IMPORT: return IsRootOrFolder(n);
    case ID_NEW_OHLCV:
    case ID_NEW_PFIGURE:
    case ID_NEW_SCANNER:
    case ID_FOLDER_CONFIG: return IsFolder(n);
    // Both have menu rows but stay off for every node; NewItem refuses ID_NEW_SEASONAL as well.
    case ID_NEW_SEASONAL:
    case ID_EDIT_CUT: return false;
    case ID_CONFIG_OHLCVS:
    case ID_CONFIG_PFIGURE:
    case ID_CONFIG_SCANNER:
    case ID_CONFIG_ITEM:
    case ID_VIEW_OHLCVS:
    case ID_VIEW_PFIGURE:
    case ID_VIEW_SCANNER: return IsChartOrScan(n);
    case ID_EDIT_COPY: return IsFolderOrItem(n) && formatRegistered;
    case ID_EDIT_PASTE: return IsFolderOrItem(n) && formatRegistered && formatAvailable;
    case ID_REMOVE:
    case ID_REMOVE2:
    case ID_RENAME:
    case ID_RENAME2: return IsFolderOrItem(n);
    case ID_EXPORT_FOLDER:
    case ID_EXPORT_OHLCVS:
    case ID_EXPORT_PFIGURE:
    case ID_EXPORT_SCANNER:
    // Wider than the tests above: any node below the root can be exported, including one of an
    // unknown kind. ExportTo applies the same condition.
    case ID_EXPORT_ITEM: return n.IsField() && n.HasParent();
    case ID_PROPS_WORKSPACE:
    case ID_PROPS_FOLDER:
    case ID_PROPS_OHLCVS:
    case ID_PROPS_PFIGURE:
    case ID_PROPS_SEASONAL:
    case ID_PROPS_SCANNER:
    // Left on even with no store or selection, because BuildProperties copes with both and returns
    // a list without rows.
    case ID_PROPS_HOVER: return true;
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: return IsRootOrFolder(n);
    default: return false;
  }
}

// A folder that has not been given an order shows the ticks of the default 17, alphabetical and
// folders, although nothing is stored for it yet.
bool CWSChartsCore::IsChecked(UINT id, std::uint64_t selected) const {
  const QevmsgField n = Node(selected);
  return IsRootOrFolder(n) && SortChecked(SortFlagsOf(n), id);
}

bool CWSChartsCore::OnDoubleClick(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!IsChartOrScan(n)) return false;  // a folder toggles in the window
  // The opened item becomes the bold one. While m_bold is not 0, Defragment is disabled and does
  // nothing.
  m_bold = pos;
  if (const UINT msg = OpenMessageOf(n, false); msg && postThread)
    postThread(msg, static_cast<WPARAM>(storeid::Of(m_store)), static_cast<LPARAM>(pos));
  return true;
}

// Differs from OnDoubleClick in two ways: m_bold stays as it is, and an item marked both seasonal
// and scanner opens as a scanner.
void CWSChartsCore::OnViewItem(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!IsChartOrScan(n)) return;
  if (const UINT msg = OpenMessageOf(n, true); msg && postThread)
    postThread(msg, static_cast<WPARAM>(storeid::Of(m_store)), static_cast<LPARAM>(pos));
}

// Returns the new folder's position, or 0 if pos is neither root nor folder or the ten default
// names are used up. Too little room below the node, or a failed append, throws instead.
std::uint64_t CWSChartsCore::NewFolder(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!IsRootOrFolder(n)) return 0;
  const std::wstring name = NewFolderName(n);
  if (name.empty()) return 0;
  // the folder and its mark go in together or not at all
  if (!Qevmsg_HasRoomBelow(n, 2, name.c_str(), L"CWSChartsView::OnNewFolder")) {
    Zypevent* e = Zypevent::GetZypevent();
    e->Advice(L"Make the folder higher up the workspace")->Throw();
  }
  QevmsgField folder = n.r_Desc().PushBack(name.c_str());
  if (!folder.IsField()) Zypevent::ThrowZypevent();
  // Set before TriggerINSERT, because KindOf knows a folder only by this marker and would report
  // Kind::Other to anyone reading the node earlier.
  folder.r_Attr().DeclareItem(kFolder);
  m_store->SetModified();
  m_store->TriggerINSERT(n);
  return folder.GetZypos();
}

// Runs the dialog that fits the command, then marks, sorts and announces what it made. Returns the
// item's position, or 0 when the dialog is cancelled, leaves no item, or cannot be run at all.
std::uint64_t CWSChartsCore::NewItem(std::uint64_t pos, UINT cmd) {
  QevmsgField n = Node(pos);
  if (!IsRootOrFolder(n) || cmd == ID_NEW_SEASONAL) return 0;  // seasonal charts open nothing: never made
  WSChartsDialogs* dlg = Dialogs();
  if (!dlg) return 0;
  const bool scanner = cmd == ID_NEW_SCANNER;
  const WSChartsDialogs::Dialog which = cmd == ID_NEW_PFIGURE ? WSChartsDialogs::Dialog::ChartPFigure
                                        : scanner            ? WSChartsDialogs::Dialog::EAdvisorScan
                                                             : WSChartsDialogs::Dialog::ChartOHLCvs;
  const wchar_t* marker = cmd == ID_NEW_PFIGURE ? kPFigure : scanner ? kEAscan : kCharts;
  // Kept for scanners, which put the bold mark back whether the dialog ends with OK or not; a new
  // chart takes the mark over at the end instead.
  const std::uint64_t previousBold = m_bold;
  m_bold = pos;
  const std::vector<ZypmsgMgr*> stores = Attached();
  QevmsgField item;
  // a new item lives apart until OK; the axis dialog opened meanwhile marks the folder
  DlgCancelUndo kept = chartdlg::KeptForCancel(n, item);
  const int result = kept.Keep(dlg->Run(which, n, item, L"", stores, owner));
  if (result != 1 || !item.IsField()) {
    if (scanner) m_bold = previousBold;
    return 0;
  }
  // its kind first: the sort and the insert below show the item, and its icon is read from it
  item.r_Attr().DeclareItem(marker);
  Qevmsg_SetTStamp(n, -1, 1);
  if (scanner) {
    m_bold = previousBold;
    Sort4Folder(pos);
  } else if (n.HasParent()) {
    Sort4Folder(n.GetParent().GetZypos());
  } else {
    Sort4Folder(pos);
  }
  m_store->SetModified();
  m_store->TriggerINSERT(n);
  if (!scanner) m_bold = item.GetZypos();
  return item.GetZypos();
}

// Seasonal items share the OHLCvs dialog. An item with only the ratio marker has no dialog here
// and gives false, as the root does.
bool CWSChartsCore::ConfigureItem(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  WSChartsDialogs* dlg = Dialogs();
  if (!n.IsField() || !n.HasParent() || !dlg) return false;
  WSChartsDialogs::Dialog which;
  if (IsCharts(n) || IsSeasonal(n)) which = WSChartsDialogs::Dialog::ChartOHLCvs;
  else if (IsPFigure(n)) which = WSChartsDialogs::Dialog::ChartPFigure;
  else if (IsScanner(n)) which = WSChartsDialogs::Dialog::EAdvisorScan;
  else return false;
  QevmsgField parent = n.GetParent();
  const std::vector<ZypmsgMgr*> stores = Attached();
  const std::uint64_t previousBold = m_bold;
  m_bold = pos;
  // what the dialog writes as it opens goes with its Cancel: the next save writes what the last
  // one wrote
  DlgCancelUndo kept = chartdlg::KeptForCancel(parent, n);
  const int result = kept.Keep(dlg->Run(which, parent, n, n.c_name(), stores, owner));
  // The item is bold only while its dialog is open; the mark goes back before the result is looked
  // at, so OK and Cancel leave it the same.
  m_bold = previousBold;
  if (result != 1) return false;
  Qevmsg_SetTStamp(n, -1, 1);
  Sort4Folder(parent.GetZypos());
  m_store->SetModified();
  m_store->TriggerUPDATE(n);
  // Forgets which node each chart and scanner list was built for. IsShown then says no even for
  // the same position, and the list is built again with the edited values.
  m_cached[1] = m_cached[2] = m_cached[3] = m_cached[4] = 0;  // the list shows new values
  return true;
}

// The dialog receives the store's root as parent, not the folder that holds this one, and an empty
// list of stores. The undo record covers the root and the folder accordingly.
bool CWSChartsCore::ConfigureFolder(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  WSChartsDialogs* dlg = Dialogs();
  if (!IsFolder(n) || !dlg) return false;
  QevmsgField root(static_cast<const QevmsgObject&>(*m_store));
  const std::uint64_t previousBold = m_bold;
  m_bold = pos;
  DlgCancelUndo kept = chartdlg::KeptForCancel(root, n);
  const int result = kept.Keep(dlg->Run(WSChartsDialogs::Dialog::FolderConfig, root, n, n.c_name(), {}, owner));
  m_bold = previousBold;
  if (result != 1) return false;
  Qevmsg_SetTStamp(n, -1, 1);
  Sort4Folder(n.GetParent().GetZypos());
  m_store->SetModified();
  // Slot 0 belongs to the folder list; clearing it makes that list be rebuilt with the new
  // settings.
  m_cached[0] = 0;
  return true;
}

bool CWSChartsCore::ConfigureWorkspace() {
  WSChartsDialogs* dlg = Dialogs();
  if (!m_store || !dlg) return false;
  QevmsgField root(static_cast<const QevmsgObject&>(*m_store));
  // the configuration made for the dialog goes again with its Cancel, and so do its defaults
  DlgCancelUndo kept(m_store, {}, 0);
  // The root is recorded before Config is declared in the next step, so that a Cancel can take
  // away a Config that was made just for this dialog.
  kept.Add(root, 3, 1);
  QevmsgField config = root.r_Attr().DeclareItem(L"Config");
  const int result = kept.Keep(dlg->Run(WSChartsDialogs::Dialog::WorkspaceConfig, root, config, root.c_name(), {}, owner));
  if (result == 1) m_store->SetModified();
  return result == 1;
}

// Returns false if the node may not be removed or the user declines. deleteItem is the caller's
// chance to take the entry out of its own view while the operation is under way.
bool CWSChartsCore::Remove(std::uint64_t pos, const std::function<void()>& deleteItem) {
  QevmsgField n = Node(pos);
  if (!IsFolderOrItem(n)) return false;
  if (!wsexp::ConfirmRemoval(m_asker, n, IsFolder(n))) return false;
  Wait(true);
  // Fired while the node still exists, so whoever listens can still read it.
  m_store->TriggerDELETE(n);
  if (deleteItem) deleteItem();
  // A bold mark left on a removed node would keep Defragment blocked.
  if (m_bold == pos) m_bold = 0;
  // Asked again because the callback may already have dropped the node.
  if (n.IsField()) n.Drop();
  m_store->SetModified();
  Wait(false);
  return true;
}

bool CWSChartsCore::CanRename(std::uint64_t pos) const {
  const QevmsgField n = Node(pos);
  return n.IsField() && n.HasParent();
}

// The name has to be non-empty, a valid item name and free among the siblings; RefuseSiblingName
// gets the asker and returns true when the name is turned down. False means that nothing was
// changed.
bool CWSChartsCore::Rename(std::uint64_t pos, const std::wstring& text) {
  QevmsgField n = Node(pos);
  // The root's name is the workspace's: the rename commands refuse it, and so does the in-place edit.
  if (!n.IsField() || !n.HasParent()) return false;
  if (text.empty() || !Qevmsg_IsValidItemname(text.c_str())) return false;
  if (wsexp::RefuseSiblingName(m_asker, n, text)) return false;
  n.c_name(text.c_str(), 0);
  m_store->SetModified();
  return true;
}

// The last choice between alphabetical and access order is remembered before the node is checked,
// so it is kept even when pos cannot be sorted. The full flags are then stored on the node: a
// folder still on the default 17 is given WSort 20 by ID_SORT_ACCESS.
void CWSChartsCore::OnSortOrder(std::uint64_t pos, UINT cmd) {
  if (cmd == ID_SORT_ALPHA || cmd == ID_SORT_ACCESS) m_sortCmd = cmd;
  QevmsgField n = Node(pos);
  if (!IsRootOrFolder(n)) return;
  const std::uint32_t flags = SortCommandFlags(SortFlagsOf(n), cmd);
  n.r_Attr().DeclareItem(L"WSort", QevmsgData(flags), 1);
  m_store->SetModified();
  Sort4Folder(pos);
}

// Only gathers the flags and markers; the ordering itself is left to the hook, and without a hook
// nothing happens. A position that is not the root or a folder is passed over.
void CWSChartsCore::Sort4Folder(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!IsRootOrFolder(n)) return;
  const std::uint32_t flags = SortFlagsOf(n);
  if (sortFolder) sortFolder(pos, flags, SortMarkers(flags));
}

void CWSChartsCore::Save() {
  if (!m_store) return;
  Wait(true);
  // The program's own workspace saves through its wrapper, which takes the open tabs along; any
  // other store saves itself. IsEnabled makes the same distinction.
  const bool ok = m_workspace && m_store == m_workspace->store ? m_workspace->Save() : m_store->Save() != 0;
  // Ended before the result is looked at, so the throw below does not leave the wait state on.
  Wait(false);
  if (!ok) {
    // A pending event gets the command's module name before it is thrown; the plain throw below
    // covers a failure that left none.
    if (Zypevent* e = Zypevent::GetZypevent()) e->Module_(L"CWSChartsView::OnWSChartsSave")->Throw();
    Zypevent::ThrowZypevent();
  }
}

void CWSChartsCore::AssertValid(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!n.IsField()) return;
  Wait(true);
  // On the root the whole store is checked, on any other node only that node's own check runs.
  const bool ok = n.HasParent() ? n.AssertValid() : m_store->AssertValid();
  Wait(false);
  if (!ok) {
    if (Zypevent* e = Zypevent::GetZypevent()) e->Module_(L"CWSChartsView::OnFileWSChartsAssertValid")->Throw();
    Zypevent::ThrowZypevent();
  }
}

void CWSChartsCore::Defragment() {
  // Repeats IsEnabled's condition, so a call that did not come through the menu is turned down
  // too, and without an error.
  if (!m_store || m_bold) return;
  Wait(true);
  const int ok = m_store->Save(nullptr, true);
  Wait(false);
  if (!ok) Zypevent::ThrowZypevent();
}

// These numbers lie one above CacheSlot's: the folder list has tag 1 but cache slot 0. Tag 0
// serves the workspace list and every command without a case.
const GUID& CWSChartsCore::ListTag(UINT cmd) const {
  switch (cmd) {
    case ID_PROPS_FOLDER: return m_tags[1];
    case ID_PROPS_OHLCVS: return m_tags[2];
    case ID_PROPS_PFIGURE: return m_tags[3];
    case ID_PROPS_SEASONAL: return m_tags[4];
    case ID_PROPS_SCANNER: return m_tags[5];
    default: return m_tags[0];
  }
}

namespace {
// -1 marks lists that do not depend on a cached position, such as the workspace list; callers have
// to test for it before they index m_cached.
int CacheSlot(UINT cmd) {
  switch (cmd) {
    case ID_PROPS_FOLDER: return 0;
    case ID_PROPS_OHLCVS: return 1;
    case ID_PROPS_PFIGURE: return 2;
    case ID_PROPS_SEASONAL: return 3;
    case ID_PROPS_SCANNER: return 4;
    default: return -1;
  }
}
// The text alone cannot tell a missing attribute from one whose value is not text, since both give
// an empty string; present is there for callers who need the difference.
std::wstring AttrText(const QevmsgField& n, const wchar_t* name, bool* present = nullptr) {
  QevmsgField a = n.r_Attr().SelectObject(name);
  if (present) *present = a.IsField();
  if (!a.IsField()) return {};
  const QevmsgData& d = a.c_data();
  return hvx::IsTextType(d.c_type()) ? std::wstring(d.c_wstr()) : std::wstring();
}
// The row depends on the attribute being there, not on its text, so an empty description still
// gets a line.
void AddIfPresent(wsch::PropList& l, const QevmsgField& n, const wchar_t* attr, const wchar_t* label, const wchar_t* dsc) {
  bool present = false;
  std::wstring v = AttrText(n, attr, &present);
  if (present) l.rows.push_back({label, std::move(v), dsc});
}
}  // namespace

// True when the list on screen is this command's and, for a list with a cache slot, was last built
// for this node. For the workspace list the command alone decides, so selecting another node does
// not rebuild it.
bool CWSChartsCore::IsShown(UINT cmd, std::uint64_t pos) const {
  if (m_shownCmd != cmd) return false;
  const int slot = CacheSlot(cmd);
  return slot < 0 || m_cached[slot] == pos;
}

void CWSChartsCore::MarkShown(UINT cmd, std::uint64_t pos) {
  m_shownCmd = cmd;
  if (const int slot = CacheSlot(cmd); slot >= 0) m_cached[slot] = pos;
}

// Each case sets combo first and returns early if the node does not suit the list, so the caller
// gets a named list without heading or rows. ID_PROPS_HOVER has no case and yields only the
// command.
PropList CWSChartsCore::BuildProperties(UINT cmd, std::uint64_t pos) const {
  PropList l;
  l.cmd = cmd;
  const QevmsgField n = Node(pos);
  switch (cmd) {
    case ID_PROPS_WORKSPACE: {
      l.combo = L"Workspace";
      if (!m_store) return l;
      l.heading = L"Vantelo Workspace";
      l.headingDescription = L"Created via File >> New >> Workspace and\nopened via File >> Open >> Workspace";
      l.rows.push_back({L"Filename", m_store->GetFilename(), L"Name of the file through which the Workspace persists and is serialised"});
      l.rows.push_back({L"Size", SizeText(m_store->Sizeof()), L"Current size of Workspace disk file"});
      QevmsgField root(static_cast<const QevmsgObject&>(*m_store));
      QevmsgField config = root.r_Attr().SelectObject(L"Config");
      if (config.IsField())
        AddIfPresent(l, config, L"Description", L"Description",
                     L"Vantelo Workspace description taken from Workspace Explorer Configuration Dialog");
      return l;
    }
    case ID_PROPS_FOLDER: {
      l.combo = L"Folder";
      if (!IsFolder(n)) return l;
      l.heading = L"Workspace Folder";
      l.headingDescription = L"Workspace folder properties";
      l.rows.push_back({L"Name", n.c_name(), L"Name assigned to the Workspace Explorer Folder"});
      // Pushed without asking for the attribute, so a folder shows a Description row even when it
      // has none; the item lists below leave such a row out.
      l.rows.push_back({L"Description", AttrText(n, L"Description"),
                        L"Workspace Explorer Folder description taken from the Workspace Folder Configuration Dialog"});
      return l;
    }
    case ID_PROPS_OHLCVS: {
      l.combo = L"OHLCvs Chart";
      // This list and the PFigure list accept the same four chart kinds, so either can be shown
      // for any of them. The seasonal and scanner lists take only their own kind.
      if (!(IsCharts(n) || IsPFigure(n) || IsRatio(n) || IsSeasonal(n))) return l;
      l.heading = L"OHLCvs Chart";
      l.headingDescription = L"Open, High, Low & Close, volume-shorts chart";
      l.rows.push_back({L"Name", n.c_name(), L"Workspace name assigned to the OHLCvs chart"});
      AddIfPresent(l, n, L"Description", L"Description",
                   L"OHLCvs Chart description, taken from 'Workspace OHLCvs Chart Configuration Dialog'");
      AddIfPresent(l, n, L"DataSetPath", L"Dataset Path",
                   L"Path to primary OHLCvs chart dataset, taken Workspace OHLCvs Chart Configuration Dialog");
      return l;
    }
    case ID_PROPS_PFIGURE: {
      l.combo = L"PFigure Chart";
      if (!(IsCharts(n) || IsPFigure(n) || IsRatio(n) || IsSeasonal(n))) return l;
      l.heading = L"Point & Figure Chart";
      l.headingDescription = L"Workspace Point & Figure chart";
      l.rows.push_back({L"Name", n.c_name(), L"Workspace name assigned to the Point and Figure chart"});
      AddIfPresent(l, n, L"Description", L"Description",
                   L"Point & Figure Chart description, taken from 'Workspace PFigure Chart Configuration Dialog'");
      AddIfPresent(l, n, L"DataSetPath", L"Dataset Path",
                   L"Path to primary PFigure chart dataset, taken from 'Workspace PFigure Chart Configuration Dialog'");
      return l;
    }
    case ID_PROPS_SEASONAL: {
      l.combo = L"Seasonal Chart";
      if (!IsSeasonal(n)) return l;
      l.heading = L"Seasonal Chart";
      l.headingDescription = L"Open, High, Low & Close, volume-shorts chart";
      l.rows.push_back({L"Name", n.c_name(), L"Workspace name assigned to the Seasonal chart"});
      AddIfPresent(l, n, L"Description", L"Description",
                   L"Seasonal Chart description, taken from 'Workspace Seasonal Chart Configuration Dialog'");
      AddIfPresent(l, n, L"DataSetPath", L"Dataset Path",
                   L"Path to primary Seasonal chart dataset, taken Workspace Seasonal Chart Configuration Dialog");
      return l;
    }
    case ID_PROPS_SCANNER: {
      l.combo = L"Stock Scanner";
      if (!IsScanner(n)) return l;
      l.heading = L"Automation Scanner";
      l.headingDescription = L"Python scripted stock automation scanner";
      l.rows.push_back({L"Name", n.c_name(), L"Workspace name assigned to the scanner item"});
      AddIfPresent(l, n, L"Description", L"Description",
                   L"Scan description, taken from 'Workspace Scanner Configuration Dialog'");
      AddIfPresent(l, n, L"DatasetFolder", L"Dataset Folder", L"Datastore path to primary scan dataset folder");
      AddIfPresent(l, n, L"EAdvisorScan", L"Automation Script Path", L"Automation path to mapped python scan script (*.pys)");
      AddIfPresent(l, n, L"EAdvisorFile", L"Script Path", L"Path to the mapped Python scan script (*.pys)");
      return l;
    }
    default: return l;
  }
}

// Asks for a path and hands the work to ExportTo. False means that the node cannot be exported or
// the chooser gave no path; a failed write is not reported this way but leaves as an exception.
bool CWSChartsCore::Export(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!n.IsField() || !n.HasParent()) return false;
  CFileDialogSpec spec;
  spec.save = true;
  spec.defaultExt = L"Kelmws#Items";
  spec.overwritePrompt = true;
  spec.filter = L"Workspace Item Export Files (.Kelmws#Items)|*.Kelmws#Items|All Files (*.*)|*.*||";
  spec.title = std::wstring(L"Export Workspace Chart & Scan Items - ") + n.c_name();
  std::optional<std::wstring> path = m_chooser.Choose(spec);
  if (!path || path->empty()) return false;
  ExportTo(pos, *path);
  return true;
}

void CWSChartsCore::ExportTo(std::uint64_t pos, const std::wstring& path) {
  QevmsgField n = Node(pos);
  if (!n.IsField() || !n.HasParent()) return;
  WriteTreeFileWhole(
      path,
      [&](ZypmsgMgr& file) {
        file.c_name(L"Kelmws", 0);
        // The name "Kelmws" and the value "Charts" are what ImportFrom looks for before it accepts
        // a file, so writer and reader have to change together.
        file.SetData(QevmsgData(L"Charts", hvx::kWText2));
        if (!file.r_Desc().PushBack(n).IsField()) Zypevent::ThrowZypevent();
      },
      L"CWSChartsView::OnItemExport");
  const wchar_t* fmt = IsFolder(n)                                                         ? L"Exported Workspace Chart folder - %s"
                       : (IsCharts(n) || IsPFigure(n) || IsRatio(n) || IsSeasonal(n)) ? L"Exported Workspace Chart - %s"
                       : IsScanner(n)                                                      ? L"Exported Workspace Scanner - %s"
                                                                                           : L"Exported Workspace Item - %s";
  Zypevent* info = Zypevent::MakeEvent(Zypevent::kInfo);
  // The outcome is reported as an info event that is closed by Cancel and not thrown, so a
  // successful export returns normally.
  info->Module_(L"CWSChartsView::OnItemExport")->Message(fmt, Qevmsg_GetPath(n).c_str())->Message(L"File=%s", path.c_str());
  info->Cancel(true);
}

bool CWSChartsCore::Import(std::uint64_t pos) {
  QevmsgField n = Node(pos);
  if (!IsRootOrFolder(n)) return false;
  CFileDialogSpec spec;
  spec.defaultExt = L"Kelmws#Items";
  spec.filter = L"Workspace Item Import Files (Kelmws#Items)|*.Kelmws#Items|All Files (*.*)|*.*||";
  spec.title = L"Workspace Item(s) Import";
  std::optional<std::wstring> path = m_chooser.Choose(spec);
  if (!path || path->empty()) return false;
  ImportFrom(pos, *path);
  return true;
}

// The checks run from cheap to thorough: name, value, completeness, then room for every child.
// Only after them does the loop touch the workspace, so a file refused by one of them leaves it as
// it was.
void CWSChartsCore::ImportFrom(std::uint64_t pos, const std::wstring& path) {
  QevmsgField target = Node(pos);
  if (!IsRootOrFolder(target)) return;
  // Ends the wait state on every way out, including the throws below and a cancelled question.
  struct WaitGuard {
    const CWSChartsCore* core;
    ~WaitGuard() { core->Wait(false); }
  } guard{this};
  Wait(true);
  std::unique_ptr<ZypmsgMgr> file(OpenTreeFile(path, &m_asker));
  if (!file) Zypevent::ThrowZypevent();
  const QevmsgData& value = file->c_data();
  // Compared in lower case, so the spelling of capitals in the file does not matter.
  if (plat::to_lower(file->c_name()) != L"kelmws") {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"CWSChartsView::OnItemImport")->Message(L"Import file not Kelmws compatible")->Throw();
  }
  if (!hvx::IsTextType(value.c_type()) || plat::to_lower(value.c_wstr()) != L"charts") {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"CWSChartsView::OnItemImport")->Message(L"Import file not .Kelmws#Items compatible chunk")->Throw();
  }
  // every section before the first question: an item replaced after "update? Yes" must arrive whole
  RequireWholeImportFile(*file, path, L"CWSChartsView::OnItemImport", L"Nothing in the workspace was changed");
  CheckRoomFor(*file, target, L"CWSChartsView::OnItemImport");
  QevmsgCurs curs(*file);
  for (std::uint32_t i = 0; curs.Goto(i); ++i) {
    const QevmsgField child(static_cast<const QevmsgObject&>(curs));
    if (!child.IsItem()) continue;
    const QevmsgAttr& a = child.r_Attr();
    if (a.Exists(kFolder)) CWSChartsView_ImportFolder(child, target, m_asker);
    else if (a.Exists(kCharts) || a.Exists(kPFigure) || a.Exists(kEAscan)) CWSChartsView_ImportItem(child, target, m_asker);
    // Done for each child and not once after the loop, because a cancelled question throws out of
    // the loop while the children before it are already in the tree.
    m_store->SetModified();
    m_store->TriggerINSERT(target);
  }
  Qevmsg_SetTStamp(target, -1, 1);
  Sort4Folder(pos);
}

// Wraps the node in a detached "WSCharts" field. Paste goes through the children of such a block,
// so the wrapper itself does not end up in the workspace. A node that cannot be copied gives an
// empty field, for which Paste returns 0.
QevmsgField CWSChartsCore::CopyBlock(std::uint64_t pos) const {
  QevmsgField n = Node(pos);
  if (!IsFolderOrItem(n)) return {};
  QevmsgField block(L"WSCharts");
  block.r_Desc().PushBack(n);
  return block;
}

// The target may be an item as well as a folder, but not the root. Room is checked for all
// children before the first is added, and the result is the number actually pasted.
int CWSChartsCore::Paste(std::uint64_t pos, const QevmsgField& block) {
  QevmsgField target = Node(pos);
  if (!IsFolderOrItem(target) || !block.IsField()) return 0;
  CheckRoomFor(block, target, L"CWSChartsView::OnEditPaste");
  int count = 0;
  QevmsgCurs curs(block);
  for (std::uint32_t i = 0; curs.Goto(i); ++i) {
    const QevmsgField child(static_cast<const QevmsgObject&>(curs));
    if (!child.IsItem() || !IsExchangeKind(child)) continue;
    const std::wstring own = child.c_name();
    std::wstring name = own;
    if (target.Exists(name.c_str())) {
      // A taken name is extended until it is free: a second "Gold" becomes "Gold - Copy", the next
      // "Gold - Copy(1)", then "Gold - Copy(2)". Each try starts from the original name, so the
      // endings do not pile up.
      name = plat::wformat(L"%s - Copy", own.c_str());
      for (int k = 1; target.Exists(name.c_str()); ++k) name = plat::wformat(L"%s - Copy(%i)", own.c_str(), k);
    }
    if (!Qevmsg_IsValidItemname(name.c_str())) continue;  // a name grown past the limit
    QevmsgField copy = AppendIncoming(target, child);
    // The copy arrives under the name it had in the block and gets the free one here, before
    // TriggerINSERT makes it known.
    copy.c_name(name.c_str(), 0);
    m_store->SetModified();
    m_store->TriggerINSERT(target);
    ++count;
  }
  return count;
}

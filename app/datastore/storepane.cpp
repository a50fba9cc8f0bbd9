/*
 * Turns an item picked in the data store tree into a node and a kind, and carries out the commands
 * offered for it: renaming, saving, configuring, making folders and sets, importing and showing
 * properties. Static tables tie a kind to its image, pop-up menu and double-click action, and one
 * menu list feeds both the pop-ups and the command table. The pane's methods mostly take the item
 * through NodeOf and KindOf, refuse kinds they do not serve, then do their work inside
 * Zypevent_Guard. Dialogs, messages to the frame and tree changes go through the hooks, which may
 * be unset and are tested before use.
 */
#include "app/datastore/storepane.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <limits>
#include <system_error>

#include "app/datastore/raise.h"
#include "app/shell/attachpanes.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "dialogs/config/marketdlg.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/frame/dlgframe.h"
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/dsetdlgs.h"
#include "halvex/event.h"
#include "peer/core/zypeermsg.h"
#include "datastore/TavrinDStore.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "platform/wxids.h"
#include "uihelpers/coletime.h"

namespace qvsview {
namespace {

// W and P are a pair: paths cross to and from wide text as UTF-8 in both directions, so a change
// to one needs the same change to the other.
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }
fs::path P(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }

// The import dialogs read their formats from the country's "ImportFormats", made for them when
// absent: kept aside first (the country's own attributes, not its markets), it goes again with
// their Cancel.
void KeepCountryFormats(DlgCancelUndo& keep, const QevmsgField& node) {
  // Climbs on a copy, so the caller's node stays where it is. The climb ends at the nearest node
  // marked $Country; when the top is reached without one, nothing is kept.
  QevmsgField n = node;
  while (n.IsField() && !n.r_Attr().Exists(L"$Country")) {
    if (!n.HasParent()) return;
    n.Seat(n.GetParent());
  }
  if (n.IsField()) keep.Add(n, 1, -1);
}

// Row() indexes this table by the number of the Kind, so the rows must stand in the order of the
// enumeration, and a new kind needs its row at the same place. An image of -1 stands for the
// closed and open folder pair chosen in ImageOf. The third column is the pop-up number, an index
// into kPopupNames.
const KindRow kRows[] = {
    {Kind::Vacant, -2, 12, kClickRootProperties, DblAction::None, 0},
    {Kind::Root, 0, 0, kClickRootProperties, DblAction::None, 0},
    {Kind::Country, -1, 1, ID_COUNTRY_PROPS, DblAction::None, 0},
    {Kind::Market, -1, 2, ID_MARKET_PROPS, DblAction::None, 0},
    {Kind::Markups, -1, 10, ID_MARKUP_PROPS, DblAction::None, 0},
    {Kind::MarkupsFolder, -1, 11, ID_FOLDER_PROPS, DblAction::None, 0},
    {Kind::Folder, -1, 3, ID_FOLDER_PROPS, DblAction::None, 0},
    {Kind::OHLCvs, 7, 4, ID_OHLCVS_PROPS, DblAction::ListView, 0},
    {Kind::Day, 7, 13, ID_OHLCVS_PROPS, DblAction::None, 0},
    {Kind::MonthYear, 7, 14, ID_OHLCVS_PROPS, DblAction::None, 0},
    {Kind::PeriodOther, 7, 9, ID_OHLCVS_PROPS, DblAction::None, 0},
    {Kind::IndexDSet, 9, 15, ID_INDEX_PROPS, DblAction::IndexListView, 0},
    {Kind::IndexInner, 9, 9, ID_INDEX_PROPS, DblAction::None, 0},
    {Kind::ShadeSet, 8, 5, ID_SHADE_PROPS, DblAction::Command, ID_EDIT_SHADESET},
    {Kind::EventSet, 8, 6, ID_EVENT_PROPS, DblAction::Command, ID_EDIT_EVENTSET},
    {Kind::TimeSet, 8, 7, ID_TIME_PROPS, DblAction::Command, ID_EDIT_TIMESET},
    {Kind::TradeSet, 8, 9, kClickNothing, DblAction::None, 0},
    {Kind::Other, 7, 9, kClickRootProperties, DblAction::None, 0},
};

// The position in this array is the pop-up number used by kRows and StoreMenu; the number in
// brackets repeats it and must be kept in step.
const wchar_t* const kPopupNames[kPopupCount] = {
    L"Root(0)",       L"Country(1)",   L"Market(2)",         L"MarketFolder(3)", L"OHLCvs(4)",   L"ShadeSets(5)",
    L"EventSets(6)",  L"TimeSets(7)",  L"TradesSets(8)",     L"Miscellaneous(9)", L"Markups(10)", L"MarkupsFolder(11)",
    L"Vacant(12)",    L"Stock Split(13)", L"Ynnnn or Mnn(14)", L"IndexDSets(15)"};

// Short forms for the lists in StoreMenu. Their values are indexes into kPopupNames, so MkF = 11
// must stay the place of "MarkupsFolder(11)".
enum : int { R = 0, Co = 1, Ma = 2, MF = 3, OH = 4, Sh = 5, Ev = 6, Ti = 7, Tr = 8, Mi = 9, Mk = 10, MkF = 11, Va = 12,
             SS = 13, YM = 14, Ix = 15 };

// Starts an error that the caller extends with Message and Advice; nothing is raised until the
// chain ends in Throw().
Zypevent* Err(const wchar_t* module) { return qvs::Error(module); }

}  // namespace

// There is no range check: the kind must have a row in kRows.
const KindRow& Row(Kind kind) { return kRows[static_cast<int>(kind)]; }

// Folder-like kinds show 2 when expanded and 1 when closed. Other kinds look the same in both
// states: OHLCvs gives 7 either way.
int ImageOf(Kind kind, bool expanded) {
  const int image = Row(kind).image;
  return image == -1 ? (expanded ? 2 : 1) : image;
}

// A number outside the table gives empty text, not null, so the result can be put straight into a
// string.
const wchar_t* PopupName(int popup) { return popup >= 0 && popup < kPopupCount ? kPopupNames[popup] : L""; }

// The one list of menu entries, built at the first call and shared afterwards. PopupEntries
// filters it without sorting, so the order of the add calls here is the order of the entries
// within a pop-up.
const std::vector<MenuEntry>& StoreMenu() {
  static const std::vector<MenuEntry> menu = [] {
    std::vector<MenuEntry> m;
    // Makes one entry for each pop-up listed: Flush with {R, Co, Ma, MF, Mk, MkF} becomes six
    // entries with the same command. A text in sub places the entry in a submenu of that name.
    auto add = [&](std::initializer_list<int> popups, UINT id, const wchar_t* text, const wchar_t* sub = nullptr) {
      for (int p : popups) m.push_back(MenuEntry{p, id, text, sub});
    };
    // store, country and market commands
    add({R}, ID_DSTORE_SAVE, L"&Save");
    add({R, Mi, Va}, ID_DSTORE_RELEASE, L"Release from Workspace");
    add({R}, ID_DEFRAGMENT, L"Defragment ");
    add({R, Co, Ma, MF, Mk, MkF}, ID_FOLDER_FLUSH, L"Flush");
    add({R}, ID_ROOT_CONFIG, L"Configure...");
    add({R}, ID_COUNTRY_NEW, L"New Country Folder");
    add({Co}, ID_COUNTRY_CONFIG, L"Configure...");
    add({Co}, ID_COUNTRY_PROPS, L"Properties");
    add({Co}, ID_MARKET_NEW, L"New Market Folder");
    add({Co}, ID_MARKUP_NEW, L"New Markups Folder");
    add({Co}, ID_MARKET_IMPORT, L"Import Market...");
    add({Ma}, ID_MARKET_CONFIG, L"Configure...");
    add({Ma}, ID_MARKET_PROPS, L"Properties");
    add({Ma}, ID_MARKET_EXPORT, L"Export Market...");
    add({Ma, MF}, ID_BULK_OHLCV, L"Bulk OHLCvs Update...");
    add({Ma, MF}, ID_BULK_SHORTS, L"Bulk Shorts Update...");
    add({Ma, MF}, ID_SET_SCAN, L"Post as Scan Dataset");
    add({Ma, OH}, ID_AIURL_MANAGE, L"Manage Ai URL's...");
    add({OH}, ID_AIURL_RUN, L"Run AiURL");
    add({Mk}, ID_MARKUP_CONFIG, L"Configure...");
    // data sets
    add({Ma, MF}, ID_OHLCVS_NEW, L"New OHLCvsDSet");
    add({Ma, MF}, ID_INDEX_NEW, L"New IndexDSet");
    add({OH}, ID_OHLCVS_EDIT, L"Configure OHLCvs Dataset...");
    add({OH}, ID_OHLCVS_PROPS, L"Properties");
    add({OH}, ID_OHLCVS_VIEW, L"View OHLCvs Dataset");
    add({OH}, ID_POST2CHART, L"Post as Chart OHLCvs Dataset");
    add({OH}, ID_PERIOD_UPDATE, L"OHLCvs Dataset Period Update...");
    add({OH}, ID_OHLCVS_WEBUPDATE, L"OHLCvs Dataset Web Update...");
    add({SS}, ID_STOCK_SPLIT, L"Stock Split...");
    add({MF}, ID_OHLCVS_EXPORT, L"Export OHLCvs Folder...");
    add({OH}, ID_OHLCVS_EXPORT, L"Export OHLCvs Dataset...");
    add({Ma, MF}, ID_OHLCVS_IMPORT, L"Import OHLCvs...");
    // single items carried between stores as exchange files
    add({Sh}, ID_SHADES_EXPORT, L"Export Shadeset...");
    add({Mk, MkF, Sh, Ev, Ti, Mi, Ix}, ID_ITEM_EXPORT, L"Export...");
    add({Co, Mk, MkF}, ID_MARKUP_IMPORT, L"Import Markup...");
    // markups, folders and sets
    add({Ma, MF}, ID_FOLDER_NEW, L"New Market Sub-Folder");
    add({Mk}, ID_FOLDER_NEW, L"New Markup Sub-Folder");
    add({MkF}, ID_FOLDER_NEW, L"New Markups Sub-Folder");
    // Markups and their folders get the same four commands, but the submenu is titled differently,
    // so the title is chosen per pop-up.
    for (int p : {Mk, MkF}) {
      const wchar_t* sub = p == Mk ? L"New Markup Dataset" : L"New Data Set";
      add({p}, ID_EVENTSET_NEW, L"Events", sub);
      add({p}, ID_SHADESET_NEW, L"Shades", sub);
      add({p}, ID_TIMESET_NEW, L"Times", sub);
      add({p}, ID_INDEX_NEW, L"IndexDSet", sub);
    }
    add({MF, MkF}, ID_FOLDER_CONFIG, L"Configure...");
    add({Sh}, ID_EDIT_SHADESET, L"Edit Shadeset...");
    add({Ev}, ID_EDIT_EVENTSET, L"Edit Eventset...");
    add({Ti}, ID_EDIT_TIMESET, L"Edit Timeset...");
    add({Ix}, ID_INDEX_CONFIG, L"Configure IndexDSet...");
    add({Ix}, ID_INDEX_VIEW, L"View IndexDSet");
    add({Ix}, ID_INDEX_WEBUPDATE, L"IndexDSet Web Update...");
    add({R, Mi, Va}, ID_ITEM_PROPS, L"Properties");
    add({Mk}, ID_MARKUP_PROPS, L"Properties");
    add({MF, MkF}, ID_FOLDER_PROPS, L"Properties");
    add({Ix}, ID_INDEX_PROPS, L"Properties");
    add({Sh}, ID_SHADE_PROPS, L"Properties");
    add({Ev}, ID_EVENT_PROPS, L"Properties");
    add({Ti}, ID_TIME_PROPS, L"Properties");
    // removal, flush, cache, renaming, copy and paste
    add({Co}, ID_COUNTRY_REMOVE, L"Remove");
    add({Ma, MF, Mk, MkF, OH, Sh, Ev, Ti, Mi, Ix}, ID_ITEM_REMOVE, L"Remove");
    add({OH, Sh, Ev, Ti}, ID_ITEM_FLUSH, L"Flush");
    add({OH}, ID_ITEM_CACHE, L"Cache");
    add({Co}, ID_COUNTRY_RENAME, L"Rename");
    add({Ma, MF, Mk, MkF, OH, Sh, Ev, Ti, Mi, Ix}, ID_RENAME, L"Rename");
    add({Ma, MF, Mk, MkF, OH, Sh, Ev, Mi, Ix}, ID_EDIT_COPY, L"Copy");
    add({Ma, MF, Mk, MkF, OH, Sh, Ev, Mi, Ix}, ID_EDIT_CUT, L"Cut");
    add({R, Co, Ma, MF, Tr, Mk, MkF}, ID_EDIT_PASTE, L"Paste");
    add({R, Co, Ma, MF, Mk, MkF, OH, Sh, Ev, Ti, Mi, Ix, SS, YM}, ID_ASSERT_VALID, L"Assert Valid");
    return m;
  }();
  return menu;
}

// The commands this pane acts on, as asked by Handles. A command added to StoreMenu must be added
// here too, or CommandTable gives it Gate::None.
const std::vector<UINT>& HandledCommands() {
  static const std::vector<UINT> ids = [] {
    std::vector<UINT> v = {
        ID_DSTORE_SAVE,     ID_DSTORE_RELEASE,  ID_DEFRAGMENT,      ID_FOLDER_FLUSH,    ID_ROOT_CONFIG,
        ID_COUNTRY_CONFIG,  ID_MARKET_CONFIG,   ID_MARKUP_CONFIG,   ID_COUNTRY_NEW,     ID_MARKET_NEW,
        ID_OHLCVS_NEW,      ID_POST2CHART,      ID_BULK_OHLCV,      ID_BULK_SHORTS,     ID_PERIOD_UPDATE,
        ID_STOCK_SPLIT,     ID_AIURL_MANAGE,    ID_SET_SCAN,        ID_OHLCVS_VIEW,     ID_RENAME,
        ID_COUNTRY_RENAME,  ID_MARKUP_NEW,      ID_FOLDER_NEW,      ID_EVENTSET_NEW,    ID_TIMESET_NEW,
        ID_SHADESET_NEW,    ID_INDEX_NEW,       ID_FOLDER_CONFIG,   ID_ITEM_PROPS,      ID_COUNTRY_PROPS,
        ID_MARKET_PROPS,    ID_MARKUP_PROPS,    ID_FOLDER_PROPS,    ID_OHLCVS_PROPS,    ID_INDEX_PROPS,
        ID_SHADE_PROPS,     ID_EVENT_PROPS,     ID_TIME_PROPS,      ID_EDIT_SHADESET,   ID_EDIT_EVENTSET,
        ID_EDIT_TIMESET,    ID_INDEX_CONFIG,    ID_OHLCVS_EDIT,     ID_INDEX_VIEW,      ID_INDEX_WEBUPDATE,
        ID_OHLCVS_WEBUPDATE, ID_MARKET_EXPORT,  ID_OHLCVS_EXPORT,   ID_ITEM_EXPORT,     ID_SHADES_EXPORT,
        ID_MARKET_IMPORT,   ID_OHLCVS_IMPORT,   ID_MARKUP_IMPORT,   ID_MARKUP_IMPORT2,  ID_ITEM_REMOVE,
        ID_COUNTRY_REMOVE,  ID_ITEM_FLUSH,      ID_ITEM_CACHE,      ID_ASSERT_VALID,    ID_SORT_TYPES,
        ID_SORT_ALPHA,      ID_SORT_FOLDERS,    ID_SORT_ACCESS,     ID_EDIT_COPY,       ID_EDIT_CUT,
        ID_EDIT_PASTE,
    };
    // The menu of AI addresses is filled at run time, so its whole range of command numbers, both
    // ends included, counts as handled.
    for (UINT id = ID_AIURL_FIRST; id <= ID_AIURL_LAST; ++id) v.push_back(id);
    return v;
  }();
  return ids;
}

bool Handles(UINT command) {
  const std::vector<UINT>& ids = HandledCommands();
  return std::find(ids.begin(), ids.end(), command) != ids.end();
}

// Describes the store menu for the command registry. The entries are handed over as a function, so
// the list is made when that function is called and not here.
cmdreg::ExplorerTable CommandTable() {
  auto entries = [] {
    std::vector<cmdreg::ExplorerEntry> out;
    for (const MenuEntry& e : StoreMenu()) {
      // A submenu is joined to its pop-up with a bar: the Events entry for popup 10 is listed
      // under "Markups(10)|New Markup Dataset".
      std::wstring popup = PopupName(e.popup);
      if (e.sub) popup += std::wstring(L"|") + e.sub;
      // Run AiURL holds the addresses' entries, made as the pop-up opens
      const cmdreg::Gate gate = Handles(e.id) ? cmdreg::Gate::Runs : e.id == ID_AIURL_RUN ? cmdreg::Gate::Opens : cmdreg::Gate::None;
      out.push_back({std::move(popup), e.id, e.text ? e.text : L"", gate});
    }
    return out;
  };
  return {cmdreg::Scope::StoreExplorer, L"QVStoreWxPane", entries};
}

std::vector<MenuEntry> PopupEntries(int popup) {
  std::vector<MenuEntry> out;
  for (const MenuEntry& e : StoreMenu())
    if (e.popup == popup) out.push_back(e);
  return out;
}

// Units are decimal, not powers of two. 999999 gives "999999 bytes", 1000000 gives "1.000 Mbytes"
// and 1500000000 gives "1.500 Gbytes". The cast to long cannot overflow, because that branch takes
// values below one million.
std::wstring SizeText(std::uint64_t bytes) {
  if (bytes >= 1000000000ull) return plat::wformat(L"%.3f Gbytes", static_cast<double>(bytes) / 1e9);
  if (bytes < 1000000ull) return plat::wformat(L"%li bytes", static_cast<long>(bytes));
  return plat::wformat(L"%.3f Mbytes", static_cast<double>(bytes) / 1e6);
}

// Tries ten names: the base itself, then base(0) to base(8). With "Market" and "Market(0)" present
// the answer is "Market(1)". An empty result means that all ten are taken; callers must test for
// it before making the node, and their error text quotes the same last number.
std::wstring NewChildName(const QevmsgField& parent, const wchar_t* base) {
  std::wstring name = base;
  for (int i = 0; i < 10; ++i) {
    if (i) name = plat::wformat(L"%s(%i)", base, i - 1);
    if (!parent.r_Desc().Exists(name.c_str())) return name;
  }
  return {};
}


namespace {
// Works on UTF-8 bytes, so one character may become several escapes: "A&B" gives "A%26B", and a
// letter of two UTF-8 bytes gives two escapes. Letters, digits and the four marks tested below
// pass unchanged.
std::wstring PercentEncode(const std::wstring& text) {
  static const char* hex = "0123456789ABCDEF";
  std::wstring out;
  // The byte must be unsigned: isalnum is undefined for negative values, and the shift by 4 has to
  // give an index from 0 to 15 into hex.
  for (unsigned char b : plat::to_utf8(text)) {
    if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
      out.push_back(static_cast<wchar_t>(b));
    } else {
      out.push_back(L'%');
      out.push_back(static_cast<wchar_t>(hex[b >> 4]));
      out.push_back(static_cast<wchar_t>(hex[b & 15]));
    }
  }
  return out;
}
// Replaces each occurrence of what, ignoring case. The search runs on a lower-case copy and the
// same edit is made in both strings, so positions found in low hold for s. This relies on to_lower
// keeping the length. The text in what must not be empty.
void ReplaceNoCase(std::wstring& s, const std::wstring& what, const std::wstring& with) {
  const std::wstring key = plat::to_lower(what);
  std::wstring low = plat::to_lower(s);
  // The search goes on after the inserted text, so a replacement that contains the key is not
  // replaced again and the loop ends.
  for (std::size_t at = low.find(key); at != std::wstring::npos; at = low.find(key, at + with.size())) {
    s.replace(at, what.size(), with);
    low.replace(at, what.size(), plat::to_lower(with));
  }
}
}  // namespace

// Fills an address template and returns it, or empty text when the result is not an http or https
// address. With the code "A B", "q=<StockCode>" becomes "q=A%20B". An empty code leaves its
// placeholder standing.
std::wstring AiAddress(const std::wstring& tmpl, const std::wstring& code, const std::wstring& exchange) {
  std::wstring url = tmpl;
  // the values are the store's names and codes: encoded so that they cannot change the address
  if (!code.empty()) ReplaceNoCase(url, L"<stockcode>", PercentEncode(code));
  // Unlike the code, an empty exchange is still filled in, which takes the placeholder out of the
  // address.
  if (plat::to_lower(url).find(L"<exchange>") != std::wstring::npos) ReplaceNoCase(url, L"<exchange>", PercentEncode(exchange));
  // The scheme is tested on the finished text, after the placeholders are filled, and without
  // regard to case. rfind from position 0 is a test for a prefix.
  const std::wstring low = plat::to_lower(url);
  if (low.rfind(L"http://", 0) != 0 && low.rfind(L"https://", 0) != 0) return {};
  return url;
}

// ---- kinds ----------------------------------------------------------------------------------------

QevmsgField QVStorePane::NodeOf(const QVStoreItem& item) const {
  // The root item stands for the store itself; other items carry a position, which is checked with
  // IsField before it is turned into a node. Without a store, at position 0 or where no field
  // lies, the result is an empty field, so callers test IsField() first.
  ZypmsgMgr* store = m_core.Store();
  if (!store) return QevmsgField();
  if (item.isRoot) return QevmsgField(static_cast<const QevmsgObject&>(*store));
  if (item.pos == 0 || !store->IsField(item.pos)) return QevmsgField();
  return QevmsgField(store->Zypos2Object(item.pos));
}

// The first test that fits decides, so the order matters: a set itself is recognised before the
// nodes inside it, and folders before sets. What fits nothing is Other.
Kind QVStorePane::KindOf(const QVStoreItem& item, bool none) const {
  if (none) return Kind::Vacant;
  if (item.isRoot) return Kind::Root;
  const QevmsgField n = NodeOf(item);
  if (!n.IsField()) return Kind::Other;
  // A node without a parent is the root even when the item was not flagged as such.
  if (!n.HasParent()) return Kind::Root;
  const QVStoreCore& c = m_core;
  if (c.IsCountryItem(item)) return Kind::Country;
  if (c.IsMarketItem(item)) return Kind::Market;
  if (c.IsMarkupItem(item)) return Kind::Markups;
  // Folders in markups get their own kind because their menu, properties command and rename path
  // differ in part from those of folders elsewhere.
  if (c.IsFolderItem(item)) return c.IsMarkupItem(item, true) ? Kind::MarkupsFolder : Kind::Folder;
  // IsOHLCvsItem gives the position of a set; when it equals the item's own position, the item is
  // the set and not a node in it.
  if (c.IsOHLCvsItem(item) == item.pos) return Kind::OHLCvs;
  if (c.IsShadeSetItem(item)) return Kind::ShadeSet;
  if (c.IsEventSetItem(item)) return Kind::EventSet;
  if (c.IsTimeSetItem(item)) return Kind::TimeSet;
  // The sets themselves were taken above, so a hit here is a node within one. Its name tells the
  // period: day nodes are split from months and years because Stock Split acts on days alone.
  if (c.IsOHLCvsItem(item, true)) {
    if (qvs::IsPeriodName(n.c_name(), L'D')) return Kind::Day;
    if (qvs::IsPeriodName(n.c_name(), L'M') || qvs::IsPeriodName(n.c_name(), L'Y')) return Kind::MonthYear;
    return Kind::PeriodOther;
  }
  if (c.IsIndexDSetItem(item) == item.pos) return Kind::IndexDSet;
  if (c.IsIndexDSetItem(item, true)) return Kind::IndexInner;
  if (c.IsTradeSetItem(item)) return Kind::TradeSet;
  return Kind::Other;
}

// The caller's children value is written for OHLCvs sets and the nodes within them, and left
// untouched for other kinds, so it must be set beforehand.
int QVStorePane::DisplayImage(const QVStoreItem& item, bool expanded, std::uint32_t* children) const {
  const Kind k = KindOf(item);
  if (children && (k == Kind::OHLCvs || k == Kind::Day || k == Kind::MonthYear || k == Kind::PeriodOther))
    *children = NodeOf(item).r_Desc().GetCount();
  return ImageOf(k, expanded);
}

// Returns whether the double click was taken: true for kinds with an action in kRows, even when
// the hook that would carry it out is unset. The item taken becomes the bold one.
bool QVStorePane::DoubleClick(const QVStoreItem& item) {
  if (!m_core.Store() || item.pos == 0) return false;
  const KindRow& r = Row(KindOf(item));
  if (r.dbl == DblAction::None) return false;
  m_bold = item.pos;
  // The store travels in the message as a number from storeid::Of and the node as its position, so
  // no pointer is sent.
  const WPARAM store = static_cast<WPARAM>(storeid::Of(m_core.Store()));
  switch (r.dbl) {
    case DblAction::ListView:
      if (hooks.postThread) hooks.postThread(appmsg::kReqDataSetList, store, static_cast<LPARAM>(item.pos));
      break;
    case DblAction::IndexListView:
      if (hooks.postThread) hooks.postThread(appmsg::kReqIndexDataSetList, store, static_cast<LPARAM>(item.pos));
      break;
    case DblAction::Command:
      if (hooks.postCommand) hooks.postCommand(r.dblCommand);
      break;
    case DblAction::None: break;
  }
  return true;
}

// Gives the clipboard format for dragging the item, or 0 when it cannot be dragged. The two set
// kinds come first: a set within a market passes the market test too and would otherwise get 515.
UINT QVStorePane::DragFormat(const QVStoreItem& item) const {
  if (item.isRoot || item.pos == 0) return 0;
  const Kind k = KindOf(item);
  if (k == Kind::OHLCvs) return 513;
  if (k == Kind::IndexDSet) return 514;
  return m_core.IsMarketItem(item, true) ? 515 : 0;
}

std::wstring QVStorePane::DragPath(const QVStoreItem& item) const { return Qevmsg_GetPath(NodeOf(item)); }

// ---- rename ---------------------------------------------------------------------------------------

bool QVStorePane::Rename(const QVStoreItem& item, const std::wstring& text) {
  // The flag is passed by reference instead of being returned by the step, because the step can
  // throw after the name has changed; it then still tells that the rename took effect.
  bool applied = false;
  Zypevent_Guard(L"QVStoreView::OnTvnEndLabelEditTree", [&] { RenameStep(item, text, applied); });
  return applied;
}

// The order is checks, then files on disk, then the node's name, then the store. A failure on disk
// throws before the node is touched, so tree and disk keep the same name. An early return leaves
// applied false.
void QVStorePane::RenameStep(const QVStoreItem& item, const std::wstring& text, bool& applied) {
  static const wchar_t* kModule = L"QVStoreView::OnTvnEndLabelEditTree";
  ZypmsgMgr* store = m_core.Store();
  if (!store || text.empty() || !Qevmsg_IsValidItemname(text.c_str())) return;
  QevmsgField node = NodeOf(item);
  if (!node.IsField()) return;
  const std::wstring oldName = node.c_name();
  const bool root = item.isRoot || !node.HasParent();
  QevmsgField parent;
  // Names are unique among siblings, so the new one is looked up in the parent before anything on
  // disk moves. The root has no siblings and is checked against the other stores further down.
  if (!root) {
    parent.Seat(node.GetParent());
    if (parent.r_Desc().Exists(text.c_str()))
      Err(kModule)->Message(L"Renamed item [%s] already exists", text.c_str())->Throw();
  }
  if (!root) {
    // Worked out when a branch needs it, and throws when the parent has no directory, since no
    // file could be renamed there.
    auto parentPath = [&]() -> fs::path {
      std::optional<fs::path> p = m_core.GetItemDiskPath(parent);
      if (!p) Err(kModule)->Message(L"Item [%s] has no folder on disk", parent.c_name())->Throw();
      return *p;
    };
    using Fn = int (*)(QevmsgField*, const std::wstring&, const std::wstring&, const std::wstring&);
    // Stays null for markups and time sets, which rename their file here; for the other kinds that
    // can be renamed, the dialog class does the disk part through this one signature.
    Fn fn = nullptr;
    switch (KindOf(item)) {
      case Kind::Country:
        node.r_Attr().DeclareItem(L"$Folder");
        fn = &QVStoreConfigCountryDlg::RenameCountry;
        break;
      case Kind::Market:
        node.r_Attr().DeclareItem(L"$Folder");
        fn = &QVStoreConfigMarketDlg::RenameMarket;
        break;
      case Kind::Folder:
        // Sets are told apart by their own kinds, so this branch sees plain folders alone.
        if (!m_core.IsMarketItem(item, true)) return;  // a folder outside markets is left as it is
        node.r_Attr().DeclareItem(L"$Folder");
        fn = &QVStoreConfigFolderDlg::RenameFolder;
        break;
      case Kind::OHLCvs: fn = &QVStoreOHLCvsetDlg::RenameOHLCvsDSet; break;
      case Kind::IndexDSet: fn = &QVStoreIndexDSetDlg::RenameIndexDSet; break;
      case Kind::Markups: {
        node.r_Attr().DeclareItem(L"$Folder");
        const fs::path dir = parentPath();
        // The old file is looked for in three steps: a match in the parent's directory whatever
        // its case, then the path the core gives for the node, then the plain old name with the
        // extension.
        std::optional<fs::path> from = m_core.GetItemDiskPath(node);
        const fs::path found = qvs::FindCaseBlind(dir, oldName + qvs::kMarkupExt);
        const fs::path oldPath = found.empty() ? (from ? *from : dir / P(oldName + qvs::kMarkupExt)) : found;
        const fs::path newPath = dir / P(text + qvs::kMarkupExt);
        // The error_code form keeps a failed rename from raising a C++ filesystem exception; the
        // failure is reported with both paths instead.
        std::error_code ec;
        fs::rename(oldPath, newPath, ec);
        if (ec)
          Err(kModule)->Message(L"Equivalent markup file, rename failed")
              ->Message(L"Old[%s]", W(oldPath).c_str())
              ->Message(L"New[%s]", W(newPath).c_str())
              ->HResult(0, nullptr)
              ->Throw();
        break;
      }
      case Kind::MarkupsFolder:
        // a folder inside markups lies on disk as a folder (".Kelmfolder"), which the markups
        // rename (".Kelmmarkup") would never find
        node.r_Attr().DeclareItem(L"$Folder");
        fn = &QVStoreConfigFolderDlg::RenameFolder;
        break;
      case Kind::EventSet: fn = &QVStoreEventsetDlg::RenameEventset; break;
      case Kind::ShadeSet: fn = &QVStoreShadesetDlg::RenameShadeset; break;
      case Kind::TimeSet: {
        // one spelling of the extension; an older file is found whatever its case
        const fs::path dir = parentPath();
        const fs::path oldFound = qvs::FindCaseBlind(dir, oldName + qvs::kTimesExt);
        const fs::path newFound = qvs::FindCaseBlind(dir, text + qvs::kTimesExt);
        const fs::path oldPath = oldFound.empty() ? dir / P(oldName + qvs::kTimesExt) : oldFound;
        const fs::path newPath = dir / P(text + qvs::kTimesExt);
        // Throws in all cases, so the tests below need no else. The message shows the file really
        // found under the new name when there is one, as its case may differ from the name typed.
        auto fail = [&](const wchar_t* what, const wchar_t* advice) {
          Zypevent* e = Err(kModule)->Message(L"%s", what)->Message(L"Old[%s]", W(oldPath).c_str())->Message(
              L"New[%s]", W(newFound.empty() ? newPath : newFound).c_str());
          if (advice)
            e->Advice(L"%s", advice);
          else
            e->HResult(0, nullptr);
          e->Throw();
        };
        // Four cases: both files there is an error, the new one alone is an error, the old one
        // alone is renamed, and with neither there is nothing to move and just the node changes
        // its name.
        if (!oldFound.empty() && !newFound.empty())
          fail(L"Both old and new Times page files exist, corruption?",
               L"Perhaps manually remove the Timeset page file and try again");
        if (!newFound.empty())
          fail(L"New Times page file exists, corruption?",
               L"Perhaps manually remove new Timeset paging file and try again");
        if (!oldFound.empty()) {
          std::error_code ec;
          fs::rename(oldFound, newPath, ec);
          if (ec) fail(L"Equivalent Times paging file rename failed", nullptr);
        }
        break;
      }
      default: return;  // trade sets, period nodes and other nodes keep their names
    }
    // A zero from the dialog's rename ends the step here, with the node's name and the applied
    // flag unchanged.
    if (fn && !fn(&node, W(parentPath()), oldName, text)) return;
  } else {
    // The root's name is a mapped name in the workspace; the disk file keeps its own, so this
    // branch moves nothing on disk. An answer other than Yes leaves the name alone.
    const std::wstring caption = W(m_core.RootFile().filename());
    const std::wstring question =
        plat::wformat(L"Vantelo data store name remapping from [%s] to [%s]", oldName.c_str(), text.c_str()) +
        L"\nInvalidates all chart data links to this store" + L"\nHowever, original disk file name will remain the same" +
        L"\nAre you sure you wish to continue?";
    if (m_asker.Ask(caption, question, AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes) return;
    // Finding this same store under the new name is no clash; another store with it is.
    ZypmsgMgr* other = m_core.Workspace().FindDStore(text.c_str());
    if (other && other != store)
      Err(kModule)->Message(L"Vantelo data store with mapped name[%s] already exists", text.c_str())
          ->Advice(L"Original mapped name[%s] restored", oldName.c_str())
          ->Throw();
  }
  node.c_name(text.c_str(), 0);
  // Set before the save, so that a save that throws does not hide that the name has already
  // changed.
  applied = true;
  if (!store->Save()) qvs::Pending(kModule)->Throw();
}

// ---- store commands -------------------------------------------------------------------------------

void QVStorePane::Save() {
  // The paged data sets are written first and the store after them, the same order as in Flush.
  ZypmsgMgr* store = m_core.Store();
  if (!store) return;
  Zypevent_Guard(L"QVStoreView::OnDStoreSave", [&] {
    m_core.PageDatasetSave(*store, 0, false);
    if (!store->Save()) qvs::Pending(L"QVStoreView::OnDStoreSave")->Throw();
  });
}

void QVStorePane::Release() {
  ZypmsgMgr* store = m_core.Store();
  // Two questions come before the release. Cancel at the first ends everything; No clears this
  // flag; Yes saves at once, even if the second question is then declined. Without pending changes
  // the first question is skipped and the flag stays true.
  bool keepChanges = true;
  if (store && store->IsModified()) {
    const AskAnswer a = m_asker.Ask(W(m_core.StoreDir()), L"Save Vantelo-Datastore folder changes?",
                                    AskButtons::YesNoCancel, AskIcon::Question);
    if (a == AskAnswer::Cancel) return;
    if (a == AskAnswer::Yes)
      Zypevent_Guard(L"QVStoreView::OnDStoreRelease", [&] {
        if (!store->Save()) qvs::Pending(L"QVStoreView::OnDStoreRelease")->Throw();
      });
    else
      keepChanges = false;
  }
  const std::wstring caption = store ? W(m_core.RootFile().filename()) : std::wstring();
  if (m_asker.Ask(caption,
                  L"Are you sure you wish to remove this Vantelo-Datastore folder from the Workspace?\nCertain charts "
                  L"may have data dependencies.\nNOTES: However, it may be re-attached to the Workspace later.",
                  AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes)
    return;
  // No to the save question: the frame must not save the store on its way out, nor the pane's end
  if (!keepChanges && hooks.doNotSave) hooks.doNotSave();
  // The flag goes along with the message: a changed store answered No and then Yes sends 0, an
  // unchanged one answered Yes sends 1.
  if (hooks.postFrame)
    hooks.postFrame(appmsg::kDropStorePane, window, keepChanges ? 1 : 0);
}

void QVStorePane::Defragment() {
  ZypmsgMgr* store = m_core.Store();
  if (!CanDefragment()) return;
  Zypevent_Guard(L"CWSExplorerView::OnDefragment", [&] {
    // Tree items name their nodes by position, so the tree is let go before the store is
    // rewritten, and the view is refreshed after it.
    if (hooks.detachTree) hooks.detachTree();
    if (!store->Save(nullptr, true)) qvs::Pending(L"CWSExplorerView::OnDefragment")->Throw();
  });
  if (hooks.refreshView) hooks.refreshView();
}

// Makes the directories for the item and the folders below it, writes the data sets under it, then
// saves the store. Apart from the root, an item without the $Folder mark is left alone.
void QVStorePane::Flush(const QVStoreItem& item) {
  ZypmsgMgr* store = m_core.Store();
  if (!store) return;
  static const wchar_t* kModule = L"QVStoreView::OnFolderFlush";
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    if (!node.IsField()) return;
    const bool root = item.isRoot || !node.HasParent();
    if (!root && !qvs::Has(node, L"$Folder")) return;
    // the node's directory and those of the folders below it
    std::vector<QevmsgField> work{node};
    // A work list takes the place of recursion. A node's directory is made before its children are
    // put on the list, so a parent directory exists before one inside it is asked for.
    while (!work.empty()) {
      QevmsgField n = work.back();
      work.pop_back();
      // The root has no parent and is skipped: it stands for the store, not for a folder in it.
      if (n.HasParent()) m_core.MakeQVStoreFolder(n);
      const QevmsgDesc& d = n.r_Desc();
      for (std::uint32_t i = 0; i < d.GetCount(); ++i)
        if (qvs::Has(d.GetAt(i), L"$Folder")) work.push_back(d.GetAt(i));
    }
    m_core.PageDatasetSave(node, 0, true);
    if (!store->Save()) qvs::Pending(kModule)->Throw();
  });
}

// Restarts the monitors after a configuration is accepted. They are all stopped before the first
// is started again, so none runs with new settings beside one still on the old ones.
void QVStorePane::RestartMonitors() {
  if (!hooks.enableMonitor) return;
  static const QVStoreMonitorKind kinds[] = {QVStoreMonitorKind::BulkOHLCvEoD, QVStoreMonitorKind::SingleOHLCvDSets,
                                             QVStoreMonitorKind::BulkOHLCsY2Date};
  for (QVStoreMonitorKind k : kinds) hooks.enableMonitor(k, false);
  for (QVStoreMonitorKind k : kinds) hooks.enableMonitor(k, true);
}

void QVStorePane::RootConfigure() {
  ZypmsgMgr* store = m_core.Store();
  if (!store) return;
  Zypevent_Guard(L"QVStoreView::OnRootQVStoreConfigure", [&] {
    QevmsgField root(static_cast<const QevmsgObject&>(*store));
    // the store's configuration made for the dialog goes again with its Cancel
    DlgCancelUndo undo(store, {}, 0);
    // The root is put aside before DeclareItem adds Config; the other way round, the kept state
    // would already hold it and Cancel could not take it away.
    undo.Add(root, 4, 1);
    QevmsgField config = root.r_Attr().DeclareItem(L"Config");
    // Keep hands the dialog's answer through; 1 means accepted, and the monitors restart in that
    // case alone.
    if (hooks.runDialog && undo.Keep(hooks.runDialog(Dialog::RootConfig, root, config)) == 1) RestartMonitors();
  });
}

// The shared path of the three configuration commands. The dialog fixes the kind the item must
// have, and an item of another kind ends the call before anything is changed.
void QVStorePane::ConfigDialog(const QVStoreItem& item, Dialog dialog, const wchar_t* module) {
  ZypmsgMgr* store = m_core.Store();
  if (!store) return;
  Zypevent_Guard(module, [&] {
    const Kind k = KindOf(item);
    const Kind want = dialog == Dialog::CountryConfig  ? Kind::Country
                      : dialog == Dialog::MarketConfig ? Kind::Market
                                                       : Kind::Markups;
    if (k != want) return;
    QevmsgField node = NodeOf(item);
    QevmsgField parent = node.GetParent();
    // bold while the dialog runs (not for a market), restored after
    const std::uint64_t bold = m_bold;
    if (dialog != Dialog::MarketConfig) m_bold = item.pos;
    int answer = 0;
    // The bold mark is put back on both ways out; a throw goes on to the guard after that.
    try {
      answer = RunKept(dialog, parent, node, KeptRun{});
    } catch (...) {
      m_bold = bold;
      throw;
    }
    m_bold = bold;
    // An accepted dialog restarts the monitors and updates the node itself. The steps below run
    // after a Cancel as well.
    if (answer == 1) {
      RestartMonitors();
      // The node is tested again here and below because the dialog has run since it was fetched.
      if (node.IsField()) store->TriggerUPDATE(node);
    }
    // the properties pane forgets the item, and the tree updates the country (the market's one)
    if (hooks.emptyProperties) hooks.emptyProperties();
    if (node.IsField()) {
      QevmsgField shown = dialog == Dialog::MarketConfig ? node.GetParent() : node;
      if (shown.IsField()) store->TriggerUPDATE(shown);
    }
  });
}

void QVStorePane::CountryConfig(const QVStoreItem& item) {
  ConfigDialog(item, Dialog::CountryConfig, L"QVStoreView::OnCountryConfig");
}
void QVStorePane::MarketConfig(const QVStoreItem& item) {
  ConfigDialog(item, Dialog::MarketConfig, L"QVStoreView::OnMarketConfig");
}
void QVStorePane::MarkupConfig(const QVStoreItem& item) {
  ConfigDialog(item, Dialog::MarkupsConfig, L"QVStoreView::OnMarkupConfig");
}

// Makes a country or market folder in the store and then its directory. Returns the new node's
// position, or 0 when none was made. The position is noted before the directory step, so a failure
// on disk still returns it and the node stays in the store.
std::uint64_t QVStorePane::NewFolderChild(const QVStoreItem& item, bool country, const wchar_t* module) {
  ZypmsgMgr* store = m_core.Store();
  std::uint64_t made = 0;
  if (!store) return 0;
  Zypevent_Guard(module, [&] {
    QevmsgField parent = NodeOf(item);
    if (!parent.IsField()) return;
    const Kind k = KindOf(item);
    // A country may go under the root or a node marked $Folder; a market goes under a country and
    // nowhere else.
    if (country ? !(k == Kind::Root || qvs::Has(parent, L"$Folder")) : k != Kind::Country) return;
    const wchar_t* base = country ? L"Country" : L"Market";
    const std::wstring name = NewChildName(parent, base);
    if (name.empty())
      Err(module)->Message(L"Every name from %s to %s(8) is taken", base, base)
          ->Advice(L"Rename one of them and try again")
          ->Throw();
    QevmsgField node = qvs::NewChild(parent, name.c_str(), 2, module);
    // The first mark tells country from market, and $Folder is what Flush looks for when it makes
    // directories.
    node.r_Attr().DeclareItem(country ? L"$Country" : L"$Market");
    node.r_Attr().DeclareItem(L"$Folder");
    made = node.GetZypos();
    store->TriggerINSERT(parent);
    if (hooks.expand) hooks.expand(parent.GetZypos());
    std::optional<fs::path> dir;
    std::error_code ec;
    // An error while the path is worked out is cancelled here, leaving dir empty, so that it is
    // reported below in one form together with a failed creation.
    try {
      dir = m_core.GetItemDiskPath(node);
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    // Makes one level, so the parent's directory must be there already. A directory that exists
    // already is no error and is taken over.
    if (dir) fs::create_directory(*dir, ec);
    if (!dir || ec)
      Err(module)->Message(country ? L"Failed to create QVStore mapped country directory"
                                   : L"Failed to create QVStore mapped market directory")
          ->Message(L"%s", dir ? W(*dir).c_str() : name.c_str())
          ->Advice(L"Corrupted QVStore?")
          ->HResult(0, nullptr)
          ->Throw();
  });
  return made;
}

std::uint64_t QVStorePane::CountryNew(const QVStoreItem& item) {
  return NewFolderChild(item, true, L"QVStoreView::OnCountryNew");
}
std::uint64_t QVStorePane::MarketNew(const QVStoreItem& item) {
  return NewFolderChild(item, false, L"QVStoreView::OnMarketNew");
}

// Adds an empty OHLCvs set to a market or market folder and writes its cache file. Returns the new
// position, or 0 when the item does not suit. As with folders, the position stands even if the
// file fails.
std::uint64_t QVStorePane::OHLCvsNew(const QVStoreItem& item) {
  ZypmsgMgr* store = m_core.Store();
  static const wchar_t* kModule = L"QVStoreView::OnOHLCvsNew";
  std::uint64_t made = 0;
  if (!store) return 0;
  Zypevent_Guard(kModule, [&] {
    QevmsgField parent = NodeOf(item);
    // a market or a folder in one: never inside a data set's own nodes
    if (!parent.IsField() || item.isRoot || !m_core.IsMarketItem(item, true) || !qvs::Has(parent, L"$Folder") ||
        m_core.IsOHLCvsItem(item, true))
      return;
    const std::wstring name = NewChildName(parent, L"OHLCvs");
    if (name.empty())
      Err(kModule)->Message(L"Every name from OHLCvs to OHLCvs(8) is taken")
          ->Advice(L"Rename one of them and try again")
          ->Throw();
    QevmsgField node = qvs::NewChild(parent, name.c_str(), 2, kModule);
    node.r_Desc().SetPermissions(4, 0);
    node.r_Attr().DeclareItem(L"$DataSet");
    node.r_Attr().DeclareItem(L"$OHLCvs");
    // The new set has no file to load from yet, so it is marked as loaded at once, before the tree
    // is told of it.
    m_core.PageDatasetState(node, kZypPageLoaded, 0);
    made = node.GetZypos();
    store->TriggerINSERT(parent);
    if (hooks.expand) hooks.expand(parent.GetZypos());
    if (hooks.postCommand) hooks.postCommand(ID_OHLCVS_EDIT);
    // The manager for the set's own file is owned here: it is saved once, so that the file exists,
    // and freed at the end of the block.
    std::unique_ptr<ZypmsgMgr> cache(m_core.MakeOHLCvZypmsgMgr(parent, name.c_str()));
    if (!cache) qvs::Pending(kModule)->Throw();
    if (!cache->Save()) qvs::Pending(kModule)->Throw();
  });
  return made;
}

// Writes the paged data sets and the attachments. Unlike Save, it does not save the store itself.
void QVStorePane::SaveAllBroadcast() {
  ZypmsgMgr* store = m_core.Store();
  if (!store) return;
  Zypevent_Guard(L"QVStoreView::OnSaveAllBroadcast", [&] {
    m_core.PageDatasetSave(*store, 0, false);
    m_core.SaveAttachmentMgr();
  });
}

// The Filename row is there even without an open store; the other rows need one. The description
// is looked up without making a Config node.
std::vector<std::pair<std::wstring, std::wstring>> QVStorePane::RootProperties() const {
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  rows.emplace_back(L"Filename", W(m_core.StoreDir()));
  ZypmsgMgr* store = m_core.Store();
  if (!store) return rows;
  const QevmsgField config = store->r_Attr().SelectItem(L"Config");
  if (config.IsField() && config.r_Attr().Exists(L"Description"))
    rows.emplace_back(L"Description", config.r_Attr().SelectItem(L"Description").c_wstr());
  rows.emplace_back(L"Size", SizeText(store->Sizeof()));
  return rows;
}

// Another kind gives no rows and leaves tag as it was. The heading is repeated in each row, which
// is how rows belong to a group.
std::vector<PropRow> QVStorePane::CountryProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  if (KindOf(item) != Kind::Country) return rows;
  const QevmsgField n = NodeOf(item);
  if (tag) *tag = L"Datastore Country";
  const std::wstring h = plat::wformat(L"Datastore Country - %s", n.c_name());
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Datastore Country path"});
  if (n.r_Attr().Exists(L"Description"))
    rows.push_back({h, L"Description", n.r_Attr().SelectItem(L"Description").c_wstr(),
                    L"Datastore Country description.  Refer Datastore Explorer Country Configuration Dialog"});
  return rows;
}

std::vector<PropRow> QVStorePane::MarketProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  if (KindOf(item) != Kind::Market) return rows;
  QevmsgField n = NodeOf(item);
  QevmsgField config = n.r_Attr().DeclareItem(L"Config");
  if (tag) *tag = L"Datastore Market";
  const std::wstring h = plat::wformat(L"Datastore Market - %s", n.c_name());
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Datastore Country-Market path"});
  // The description is taken from the attributes of Config first and from its children otherwise;
  // when neither has it, the row is left out.
  const QevmsgField d = config.r_Attr().Exists(L"Description") ? config.r_Attr().SelectItem(L"Description")
                                                                : config.r_Desc().SelectItem(L"Description");
  if (d.IsField())
    rows.push_back({h, L"Description", d.c_wstr(),
                    L"Datastore:Country-Market description.  Refer Datastore Explorer Country-Market Dialog for "
                    L"further details"});
  return rows;
}

// Serves two sorts of item: the set itself gets its date range, item count and units, while a node
// within it gets the prices of its period. The position of the enclosing set, compared with the
// item's own, decides which.
std::vector<PropRow> QVStorePane::OHLCvsProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  const std::uint64_t setPos = item.isRoot ? 0 : m_core.IsOHLCvsItem(item, true);
  if (!setPos) return rows;
  QevmsgField n = NodeOf(item);
  if (tag) *tag = L"Datastore Market-OHLCvs";
  const std::wstring h = plat::wformat(L"Datastore Country-Market-OHLCvs - %s", n.c_name());
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Country-Market-OHLCvs path"});
  if (n.r_Attr().Exists(L"Description") || n.r_Desc().Exists(L"Description"))
    rows.push_back({h, L"Description", L"Description",
                    L"Country-Market-OHLCvs dataset description.  Refer Datastore Market-OHLCvs Configuration Dialog"});
  if (setPos == item.pos) {
    ZypmsgMgr* store = m_core.Store();
    SafeDSetPaging paging(store, n);  // kept in memory while it is read
    COleDateTime first, last;
    std::wstring units;
    const int count = DStoreExtract_OHLCvsLimits(n, &first, &last, &units);
    // Dates are normalised before they are split into year, month and day, and padded: 5 March
    // 2020 shows as "2020-03-05".
    auto date = [](const COleDateTime& d) {
      const COleDateTime t(Normalised2DATE(static_cast<double>(d)));
      return plat::wformat(L"%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
    };
    // An empty set has no first or last date and no units, so it shows Items as 0 without those
    // rows.
    if (count) {
      rows.push_back({h, L"From", date(first), L"First Country-Market-OHLCvs item date (yyyy-mm-dd)"});
      rows.push_back({h, L"To", date(last), L"Last Country-Market-OHLCvs item date (yyyy-mm-dd)"});
    }
    rows.push_back({h, L"Items", plat::wformat(L"%i", count), L"Number of unit items in the Country-Market-OHLCvs dataset"});
    if (count)
      rows.push_back({h, L"Period Units", units,
                      L"Country-Market-OHLCvs period units (Year, Quarter, Month, Week & Day)"});
    return rows;
  }
  double v[6];
  std::int32_t share = 0;
  DStoreExtract_OHLCvs(n, v[0], v[1], v[2], v[3], v[4], v[5], share);
  // Nodes with another sort of period name get no price rows, just those added above.
  const wchar_t* unit = qvs::IsPeriodName(n.c_name(), L'D')   ? L"Day"
                        : qvs::IsPeriodName(n.c_name(), L'M') ? L"Month"
                        : qvs::IsPeriodName(n.c_name(), L'Y') ? L"Year"
                                                               : nullptr;
  if (!unit) return rows;
  // The bar opens a subgroup under the set's heading, as it does for submenus in CommandTable.
  const std::wstring h2 = h + L"|" + plat::wformat(L"Datastore OHLCvs data for %s", unit);
  static const wchar_t* names[] = {L"Open", L"High", L"Low", L"Close", L"Volume", L"Shorts"};
  static const wchar_t* descs[] = {L"Opening price for %s", L"Highest price for %s", L"Lowest price for %s",
                                   L"Closing price for %s", L"Trade volume for %s", L"Trade Shorts volume for %s"};
  // names and descs follow the order in which DStoreExtract_OHLCvs fills v, so the three must
  // change together.
  for (int i = 0; i < 6; ++i) {
    // The lowest double marks a value that is absent. It is stored and not computed, so an exact
    // comparison holds.
    const bool missing = v[i] == -std::numeric_limits<double>::max();
    // The first four are prices with two decimals, the last two are volumes without: 12.5 shows as
    // "12.50" and 3400 as "3400".
    const std::wstring value = missing ? L"No Data" : plat::wformat(i < 4 ? L"%.2f" : L"%.0f", v[i]);
    rows.push_back({h2, names[i], value, plat::wformat(descs[i], unit)});
  }
  return rows;
}

// Returns the labels for the Run AiURL submenu and notes in m_ai which command number stands for
// which entry. RunAiURL finds its template there, so this must run before such a command can do
// anything.
std::vector<std::wstring> QVStorePane::AddMenuItemsAiURLs(const QVStoreItem& item) {
  std::vector<std::wstring> tags;
  if (item.isRoot || item.pos == 0 || m_core.IsOHLCvsItem(item, false) != item.pos) return tags;
  Zypevent_Guard(L"QVStoreView::AddMenuItemsAiURLs", [&] {
    const QevmsgField set = NodeOf(item);
    // the nearest repository above the set with the built-in entries, read from a copy: a menu
    // shown writes nothing into the store
    QevmsgField repo;
    // A repository that cannot be read must not keep the menu from opening: the error is cancelled
    // and an empty one takes its place, to which the built-in entries are then added.
    try {
      repo = CManageAiURLsDlg::GetAiURLsObject(set, false);
    } catch (Zypevent* e) {
      e->Cancel(false);
      repo = QevmsgField(L"AiURLs", QevmsgData(std::int32_t{0}));
    }
    CommonChartDefs4AiURLs(repo, 0);
    const QevmsgDesc& entries = repo.r_Desc();
    // Numbers go up with the labels and not with i, because children that are not items are
    // skipped: an item, a non-item and an item take ID_AIURL_FIRST and the number after it.
    UINT id = ID_AIURL_FIRST;
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
      const QevmsgField e = entries.GetAt(i);
      if (!e.IsItem()) continue;
      // A field missing from the entry becomes empty text.
      auto text = [&](const wchar_t* name) {
        const QevmsgObject o = e.SelectObject(name);
        return o.IsVoid() ? std::wstring() : std::wstring(QevmsgField(o).c_wstr());
      };
      m_ai[id++] = AiEntry{item.pos, e.c_name(), text(L"AiURL"), text(L"ToolTip"), text(L"Description")};
      tags.push_back(e.c_name());
    }
  });
  return tags;
}

namespace {
// The AI address of a template for a market or data set node; reported when it is no web address.
std::wstring FillAiAddress(const std::wstring& tmpl, const QevmsgField& n, const wchar_t* module) {
  // The node's name serves as the stock code, and a node without ExchangeCode gives an empty
  // exchange. The throw goes to the caller's guard before its url is assigned, so that stays
  // empty.
  const QevmsgObject ex = n.r_Attr().SelectObject(L"ExchangeCode");
  const std::wstring url = AiAddress(tmpl, n.c_name(), ex.IsVoid() ? L"" : QevmsgField(ex).c_wstr());
  if (url.empty())
    Err(module)->Message(L"Ai URL [%s] is not a web address", tmpl.c_str())
        ->Advice(L"Only http and https addresses are opened")
        ->Throw();
  return url;
}
}  // namespace

// Opens the address behind a menu number for the given item and returns it, or empty text when
// nothing was opened. The template comes from m_ai, the code and exchange from the item passed
// now.
std::wstring QVStorePane::RunAiURL(UINT id, const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnRunAiURLs";
  std::wstring url;
  Zypevent_Guard(kModule, [&] {
    // Noted before the lookup, so a number without an entry is remembered as well.
    m_lastAi = id;
    const auto entry = m_ai.find(id);
    if (entry == m_ai.end()) return;
    const Kind k = KindOf(item);
    if (item.pos == 0 || (k != Kind::Market && k != Kind::OHLCvs)) return;
    url = FillAiAddress(entry->second.url, NodeOf(item), kModule);
    if (hooks.postHtml) hooks.postHtml(url);
  });
  return url;
}

// Returns the dialog's answer, or 0 when the item, the store or the hook does not allow it to run.
int QVStorePane::ManageAiURLs(const QVStoreItem& item) {
  const Kind k = KindOf(item);
  if (!m_core.Store() || item.pos == 0 || (k != Kind::Market && k != Kind::OHLCvs) || !hooks.manageAi) return 0;
  int answer = 0;
  Zypevent_Guard(L"QVStoreView::OnManageAiURLs", [&] {
    QevmsgField node = NodeOf(item);
    // the repository made for the dialog goes again with its Cancel
    DlgCancelUndo undo(m_core.Store(), {}, 0);
    // Added before GetAiURLsObject, which is called with true here and may make the repository;
    // the menu passes false, as it must not write.
    undo.Add(node, 6, 1);
    QevmsgField repo = CommonChartDefs4AiURLs(CManageAiURLsDlg::GetAiURLsObject(node, true), 0);
    const std::wstring title =
        plat::wformat(k == Kind::Market ? L"Manage Ai URL's - Market %s" : L"Manage Ai URL's - OHLCvs DSet %s",
                      node.c_name());
    answer = undo.Keep(hooks.manageAi(repo, title));
  });
  return answer;
}

// Tries out a template given as text, without going through m_ai. With on false it asks the frame
// to close the browser tabs and returns empty text. A market is not accepted here, just a set
// itself.
std::wstring QVStorePane::TestAiURL(const std::wstring& address, bool on, const QVStoreItem& selected) {
  static const wchar_t* kModule = L"QVStoreView::On_TestAiURL";
  std::wstring url;
  Zypevent_Guard(kModule, [&] {
    if (!on) {
      if (hooks.postFrame) hooks.postFrame(appmsg::kCloseBrowserTabs, 0, 0);
      return;
    }
    if (selected.isRoot || selected.pos == 0 || m_core.IsOHLCvsItem(selected, false) != selected.pos) return;
    url = FillAiAddress(address, NodeOf(selected), kModule);
    if (hooks.postHtml) hooks.postHtml(url);
  });
  return url;
}

// Runs the bulk dialog for prices or shorts on a market or a folder in one. The result tells that
// the dialog ran, not that it was accepted; a throw leaves it false.
bool QVStorePane::BulkImport(const QVStoreItem& item, UINT command) {
  ZypmsgMgr* store = m_core.Store();
  if (!store || item.isRoot || item.pos == 0 || !m_core.IsMarketItem(item, true) || KindOf(item) == Kind::OHLCvs ||
      !NodeOf(item).IsField())
    return false;
  const bool shorts = command == ID_BULK_SHORTS;
  bool ran = false;
  Zypevent_Guard(shorts ? L"QVStoreView::OnOHLCvsUpdateBulkShorts" : L"QVStoreView::OnMarketUpdateEoD", [&] {
    QevmsgField node = NodeOf(item);
    DlgCancelUndo formats(store, {}, 0);
    // What a Cancel has to bring back is put aside first, and the country lookup and the section
    // mark follow, so the kept state is the one from before them.
    if (shorts) {
      formats.Add(node, 0, -1);  // its bits: the section mark set below
      KeepCountryFormats(formats, node);
      QVStoreView_GetParentCountry(node);
      node.r_Desc().SetPermissions(4, 0);
    }
    QevmsgField parent = node.GetParent();
    formats.Keep(RunBold(item, shorts ? Dialog::BulkShorts : Dialog::BulkOHLCv, parent, node));
    ran = true;
  });
  return ran;
}

bool QVStorePane::PeriodUpdate(const QVStoreItem& item) {
  ZypmsgMgr* store = m_core.Store();
  if (!store || item.isRoot || item.pos == 0 || KindOf(item) != Kind::OHLCvs || !m_core.IsMarketItem(item, true))
    return false;
  bool ran = false;
  Zypevent_Guard(L"QVStoreView::OnOHLCvsPeriodUpdate", [&] {
    QevmsgField set = NodeOf(item);
    QevmsgField parent = set.GetParent();
    // The keep and prepare steps are handed to RunBold to be run there. They refer to set by
    // reference, so they must not be called after RunBold has returned.
    RunBold(item, Dialog::PeriodUpdate, parent, set,
            {.pageIn = true,
             .keep = [&](DlgCancelUndo& undo) { KeepCountryFormats(undo, set); },
             .prepare =
                 [&] {
                   QVStoreView_GetParentCountry(set);
                   set.r_Desc().SetPermissions(4, 0);
                   ZypmsgMgr_Sort(store, set);
                 }});
    ran = true;
  });
  return ran;
}

// Returns true when the split was accepted for a day node. Other kinds and a node outside an
// OHLCvs set are refused.
bool QVStorePane::StockSplit(const QVStoreItem& item) {
  ZypmsgMgr* store = m_core.Store();
  if (!store || item.isRoot || item.pos == 0 || KindOf(item) != Kind::Day) return false;
  const std::uint64_t setPos = m_core.IsOHLCvsItem(item, true);
  if (!setPos) return false;
  bool ok = false;
  Zypevent_Guard(L"QVStoreView::OnOHLCvsStockSplit", [&] {
    // The set is paged in before its node and the day's node are fetched, so both are taken from
    // the loaded state.
    m_core.PageDatasetIn(setPos);
    QevmsgField set = NodeOf(QVStoreItem{setPos, false});
    QevmsgField day = NodeOf(item);
    if (RunBold(item, Dialog::StockSplit, set, day) != 1) return;
    // Set before the preprocessing of the whole set, so it reports the accepted dialog even if
    // that next step throws.
    ok = true;
    QVStorePreprocess_OHLCvsSplits(set);
  });
  return ok;
}

// Sends the set to the active view if that reports itself as 1; SetScan asks for 2 in the same
// way. The result says that the conditions held, even when the hook for posting is unset.
bool QVStorePane::Post2Chart(const QVStoreItem& item) {
  if (KindOf(item) != Kind::OHLCvs || item.pos == 0 || !hooks.activeView || hooks.activeView() != 1) return false;
  if (hooks.postActiveView)
    hooks.postActiveView(appmsg::kPostToChart, static_cast<WPARAM>(storeid::Of(m_core.Store())), static_cast<LPARAM>(item.pos));
  return true;
}

bool QVStorePane::SetScan(const QVStoreItem& item) {
  if (item.isRoot || item.pos == 0 || !m_core.IsMarketItem(item, true) || !hooks.activeView ||
      hooks.activeView() != 2)
    return false;
  if (hooks.postActiveView)
    hooks.postActiveView(appmsg::kSetScanDataSet, static_cast<WPARAM>(storeid::Of(m_core.Store())), static_cast<LPARAM>(item.pos));
  return true;
}

// Finds the first data set whose name matches the code and appends a StkCde entry to the reply,
// with the set's name and exchange code where present. Index sets are passed over. Without a match
// it returns false and leaves the reply as it was.
bool StockDetails(ZypmsgMgr& store, const std::wstring& code, QevmsgField& reply) {
  // depth first in store order, into the root and folders only
  std::vector<QevmsgField> work{QevmsgField(static_cast<const QevmsgObject&>(store))};
  while (!work.empty()) {
    QevmsgField c = work.back();
    work.pop_back();
    // The name first: it fails at once for nearly every set, the marker lookups each search the
    // node's attributes.
    if (c.HasParent() && Wildcard(code.c_str(), c.c_name()) && (qvs::Has(c, L"$DataSet") || qvs::Has(c, L"OHLCv")) &&
        !qvs::Has(c, L"$IndexDSet") && !qvs::Has(c, L"$DSetIndex")) {
      QevmsgAttr& attrs = c.r_Attr();
      // An older StockName attribute is renamed in the store itself when DSetName is absent, so
      // that the copy below finds it under the one name.
      if (!attrs.Exists(L"DSetName") && attrs.Exists(L"StockName")) attrs.SelectItem(L"StockName").c_name(L"DSetName", 0);
      QevmsgField stk = reply.r_Desc().PushBack(L"StkCde", QevmsgData(code));
      // The attributes go in as clones, so the reply holds its own copies and the store's nodes
      // stay in place.
      for (const wchar_t* name : {L"DSetName", L"ExchangeCode"})
        if (attrs.Exists(name)) stk.r_Desc().PushBack(attrs.SelectItem(name).Clone());
      return true;
    }
    // Sets that did not match are not entered, which keeps the walk away from their period nodes.
    if (c.HasParent() && !qvs::Has(c, L"$Folder")) continue;
    const QevmsgDesc& d = c.r_Desc();
    // Pushed from last to first, so the first child comes off the list next: with children A, B,
    // C, everything under A is searched before B. Testing before the decrement makes an unsigned
    // count of 0 end the loop at once.
    for (std::uint32_t i = d.GetCount(); i-- > 0;) work.push_back(d.GetAt(i));
  }
  return false;
}

}  // namespace qvsview

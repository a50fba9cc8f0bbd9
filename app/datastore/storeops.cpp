// The data-store pane's commands on markups folders, folders and sets, the exchange files, and
// removal, flush, cache, the validity check, sorting, copy and paste.
#include <cwctype>
#include <limits>
#include <optional>
#include <system_error>

#include "app/datastore/exchange.h"
#include "app/datastore/raise.h"
#include "app/datastore/storepane.h"
#include "app/shell/viewrequests.h"
#include "datastore/TavrinDStore.h"
#include "dialogs/frame/dlgframe.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

namespace qvsview {
namespace {

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }
fs::path P(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }

// An export replaces a file only when the user says so. Asked here, not by the file chooser: the
// chooser adds the extension after the user typed the name, so only now is the real file known.
// A folder in the way is no file to replace: the write fails and says so.
bool MayReplace(Asker& asker, const std::wstring& file, const std::wstring& title) {
  // With the error-code overloads a failed look-up counts as no file, so no question is asked and
  // the export goes on to its own write, which meets the same trouble.
  std::error_code ec;
  const fs::path p = P(file);
  if (!fs::exists(p, ec) || fs::is_directory(p, ec)) return true;
  return asker.Ask(title, file + L" already exists.\nDo you want to replace it?", AskButtons::YesNo,
                   AskIcon::Warning) == AskAnswer::Yes;
}
Zypevent* Err(const wchar_t* module) { return qvs::Error(module); }

bool InsideMarker(const QevmsgField& node, const wchar_t* marker) {
  return Qevmsg_FindParentWithAttr(node, marker).IsField();
}

// The value goes through Normalised2DATE before its parts are read. Month and day are padded to
// two digits, so year 2024, month 3, day 7 gives "2024-03-07".
std::wstring DateText(const COleDateTime& d) {
  const COleDateTime t(Normalised2DATE(static_cast<double>(d)));
  return plat::wformat(L"%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
}

}  // namespace

// ---- markups folders, folders and sets ------------------------------------------------------------

std::uint64_t QVStorePane::MarkupNew(const QVStoreItem& item) {
  // The node comes first and its directory last, since the directory's path is derived from the
  // node. The result is set as soon as the node is marked, so a nonzero answer says that a node
  // was made, not that its directory was; a directory failure is raised inside the guard.
  static const wchar_t* kModule = L"QVStoreView::OnMarkupNew";
  ZypmsgMgr* store = m_core.Store();
  std::uint64_t made = 0;
  if (!store || KindOf(item) != Kind::Country) return 0;
  Zypevent_Guard(kModule, [&] {
    QevmsgField country = NodeOf(item);
    // An empty name means that no free name was left. It is refused here, before anything has been
    // added to the country.
    const std::wstring name = NewChildName(country, L"Markup");
    if (name.empty())
      Err(kModule)->Message(L"Every name from Markup to Markup(8) is taken")->Advice(L"Rename one of them and try again")
          ->Throw();
    QevmsgField node = qvs::NewChild(country, name.c_str(), 2, kModule);
    // Both markers go on before the disk path is asked for below, because a node's kind is read
    // from its marker attributes.
    node.r_Attr().DeclareItem(L"$Markup");
    node.r_Attr().DeclareItem(L"$Folder");
    made = node.GetZypos();
    store->TriggerINSERT(country);
    if (hooks.expand) hooks.expand(country.GetZypos());
    std::optional<fs::path> dir = m_core.GetItemDiskPath(node);
    std::error_code ec;
    // A directory that is already there is taken over as it is. FolderNew differs: it treats an
    // existing directory as a failure.
    if (!dir || (!fs::exists(*dir, ec) && !fs::create_directory(*dir, ec)))
      Err(kModule)->Message(L"Failed to create QVStore mapped markup directory")
          ->Message(L"%s", dir ? W(*dir).c_str() : name.c_str())
          ->Advice(L"Corrupted QVStore?")
          ->HResult(0, nullptr)
          ->Throw();
  });
  return made;
}

// Makes a folder inside a market or a markups folder, at whatever depth, in the same order as
// MarkupNew: node, marker, insert trigger, then the directory. A folder that lies in neither is
// refused silently with 0.
std::uint64_t QVStorePane::FolderNew(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnFolderNew";
  ZypmsgMgr* store = m_core.Store();
  std::uint64_t made = 0;
  if (!store || item.isRoot) return 0;
  Zypevent_Guard(kModule, [&] {
    QevmsgField parent = NodeOf(item);
    if (!parent.IsField() || !m_core.IsFolderItem(item)) return;
    // The climbing test looks at the ancestors too, so a folder nested several levels down in a
    // market still counts. The answer is used twice: to admit the parent, and to choose the
    // wording of the directory error.
    const bool market = m_core.IsMarketItem(item, true);
    if (!market && !m_core.IsMarkupItem(item, true)) return;
    const std::wstring name = NewChildName(parent, L"Folder");
    if (name.empty())
      Err(kModule)->Message(L"Every name from Folder to Folder(8) is taken")->Advice(L"Rename one of them and try again")
          ->Throw();
    QevmsgField node = qvs::NewChild(parent, name.c_str(), 2, kModule);
    node.r_Attr().DeclareItem(L"$Folder");
    made = node.GetZypos();
    store->TriggerINSERT(parent);
    if (hooks.expand) hooks.expand(parent.GetZypos());
    std::optional<fs::path> dir = m_core.GetItemDiskPath(node);
    std::error_code ec;
    // create_directory answers false without an error code when the directory exists, so a
    // leftover directory under the new name raises here as well.
    if (!dir || !fs::create_directory(*dir, ec) || ec)
      Err(kModule)->Message(market ? L"Failed to create Datastore mapped market folder"
                                   : L"Failed to create Datastore mapped markup folder")
          ->Message(L"%s", dir ? W(*dir).c_str() : name.c_str())
          ->Advice(L"Corrupted Datastore?")
          ->HResult(0, nullptr)
          ->Throw();
  });
  return made;
}

// One routine makes four kinds of set. The switch fixes the base name, the marker and the module
// name for errors, and gives an editor command to event and shade sets; for time and index sets
// editor stays 0 and the new set is not opened. An unknown command leaves before the store is
// touched.
std::uint64_t QVStorePane::SetNew(const QVStoreItem& item, UINT command) {
  const wchar_t *base = nullptr, *marker = nullptr, *module = nullptr;
  UINT editor = 0;
  switch (command) {
    case ID_EVENTSET_NEW:
      base = L"Eventset", marker = L"$EventSet", module = L"QVStoreView::OnEventsetNew", editor = ID_EDIT_EVENTSET;
      break;
    case ID_TIMESET_NEW: base = L"Timeset", marker = L"$TimeSet", module = L"QVStoreView::OnTimesetNew"; break;
    case ID_SHADESET_NEW:
      base = L"Shadeset", marker = L"$ShadeSet", module = L"QVStoreView::OnShadesetNew", editor = ID_EDIT_SHADESET;
      break;
    case ID_INDEX_NEW: base = L"IndexDSet", marker = L"$IndexDSet", module = L"QVStoreView::OnIndexDSetNew"; break;
    default: return 0;
  }
  ZypmsgMgr* store = m_core.Store();
  std::uint64_t made = 0;
  if (!store) return 0;
  Zypevent_Guard(module, [&] {
    QevmsgField parent = NodeOf(item);
    // The root is accepted besides folders, unlike in FolderNew, so a set can be made directly at
    // the top of the store.
    if (!parent.IsField() || !(KindOf(item) == Kind::Root || m_core.IsFolderItem(item))) return;
    const std::wstring name = NewChildName(parent, base);
    if (name.empty()) return;  // all ten taken: nothing is made
    QevmsgField node = qvs::NewChild(parent, name.c_str(), 2, module);
    node.r_Attr().DeclareItem(marker);
    // An index set's list gets the same permission call that EditDataSet and WebUpdate make before
    // their dialogs, so it is locked from the moment it exists.
    if (command == ID_INDEX_NEW) node.r_Desc().SetPermissions(4, 0);
    made = node.GetZypos();
    store->TriggerINSERT(parent);
    if (hooks.expand) hooks.expand(parent.GetZypos());
    // The posted command carries no position, so the new set has to be selected first for the
    // editor to find it.
    if (editor) {
      if (hooks.select) hooks.select(made);
      if (hooks.postCommand) hooks.postCommand(editor);
    }
  });
  return made;
}

// Runs a dialog under an undo keeper. The order matters: the keeper records the node and its
// parent, then the set is paged in, run.prepare does its part, the dialog runs, and a cancelled
// set may be paged out again before the keeper gets the answer. Without a dialog hook the answer
// is 0 and nothing is touched. An exception leaves by way of the destructors, so the paging hold
// ends there too.
int QVStorePane::RunKept(Dialog d, QevmsgField& parent, QevmsgField& node, const KeptRun& run) {
  if (!hooks.runDialog) return 0;
  ZypmsgMgr* store = m_core.Store();
  DlgCancelUndo undo(store, {}, 0);
  // The caller's additions go into the keeper before the page-in and the dialog, while the store
  // is still as the user left it.
  if (run.keep) run.keep(undo);
  // a set paged out holds no days in memory: the page-in below is not the dialog's writing, the
  // set goes out again on Cancel instead
  const std::uint32_t bits = run.pageIn && store ? store->PageState(node, 0, 0) : 0;
  // A set can carry the paged-out bit and still have its content loaded, so both bits are tested:
  // wasOut means that the page-in below will really bring content into memory. Calling PageState
  // with 0 and 0 sets and clears nothing; it reads the bits.
  const bool wasOut = run.pageIn && (bits & kZypPagedOut) && !(bits & kZypPageLoaded);
  if (d == Dialog::PeriodUpdate || d == Dialog::BulkOHLCv || d == Dialog::BulkShorts ||
      d == Dialog::OHLCvsWebUpdate || d == Dialog::IndexDSetWebUpdate) {
    // the imports and web updates keep their parsers' settings in the attributes of the node and
    // its parent, made as they open: those go with Cancel; what they fetched into the data sets
    // as they ran stays (their Cancel closes them)
    undo.Add(node, 16, -1);
    undo.Add(parent, 16, -1);
  } else {
    // what the dialog wrote as it opened is put back (its fields three levels into the node, the
    // names of its data sets' days, the parent's own fields)
    undo.Add(node, 3, wasOut ? -1 : 2);
    undo.Add(parent, 2, 1);
  }
  int answer = 0;
  {
    // The hold lives in this inner block so that it ends before the Cancel step below, which
    // empties the same set.
    std::optional<SafeDSetPaging> paging;  // held in memory while the dialog runs
    if (run.pageIn) {
      m_core.PageDatasetIn(node.GetZypos());
      paging.emplace(store, node);
    }
    // Runs after the page-in on purpose: EditDataSet locks the set's list here, and doing that
    // earlier would lock a list that still had to be filled.
    if (run.prepare) run.prepare();
    answer = hooks.runDialog(d, parent, node);
  }
  // Four things must hold before the set is emptied again: the user cancelled, the set was out at
  // the start, its node still exists, and nothing marked it modified. A modified set stays in
  // memory, because dropping it here would lose what was changed.
  if (answer == dlgframe::kIdCancel && wasOut && node.IsField() && !(store->PageState(node, 0, 0) & kZypPageModified)) {
    // unchanged: emptied without a write, its bits as they were; the keeper then finds the store
    // as it was and hands the days' positions out again
    m_core.PageDatasetOut(node.GetZypos(), true);
    // Setting bits and clearing ~bits fixes each of the 32 bits to its earlier value. If bits held
    // just the paged-out flag, that flag is set and the other 31 are cleared, including a loaded
    // flag left by the page-in.
    store->PageState(node, bits, ~bits);
  }
  // The keeper decides last, after the set has gone out again. Doing it the other way round would
  // have it compare a store that still holds the paged-in days.
  return undo.Keep(answer);
}

// Shows the item bold while the dialog runs. The earlier position is saved and put back, not reset
// to 0, so a nested run returns the bold mark to the outer item. The exception path restores it as
// well and passes the error on to the caller's guard.
int QVStorePane::RunBold(const QVStoreItem& item, Dialog d, QevmsgField& parent, QevmsgField& node,
                         const KeptRun& run) {
  const std::uint64_t bold = m_bold;
  m_bold = item.pos;
  int answer = 0;
  try {
    answer = RunKept(d, parent, node, run);
  } catch (...) {
    m_bold = bold;
    throw;
  }
  m_bold = bold;
  return answer;
}

void QVStorePane::FolderConfig(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnFolderConfig";
  ZypmsgMgr* store = m_core.Store();
  if (!store || item.pos == 0 || !m_core.IsFolderItem(item)) return;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    // The dialog and the undo keeper get the store's root as the parent, not the folder's own
    // parent, so the root's fields are what Cancel puts back.
    QevmsgField root(static_cast<const QevmsgObject&>(*store));
    if (RunBold(item, Dialog::FolderConfig, root, node) != 1) return;
    if (hooks.emptyProperties) hooks.emptyProperties();
    // The node is tested again because the dialog may have removed it; an update trigger needs a
    // node that still exists.
    if (node.IsField()) store->TriggerUPDATE(node);
    if (hooks.select) hooks.select(item.pos);
  });
}

// The command is turned into the kind it may act on, and the item must be of that kind. An unknown
// command becomes Kind::Other and leaves at the test below, so the dialog and module chosen for it
// in between are not used.
void QVStorePane::EditSet(const QVStoreItem& item, UINT command) {
  const Kind want = command == ID_EDIT_SHADESET   ? Kind::ShadeSet
                    : command == ID_EDIT_EVENTSET ? Kind::EventSet
                    : command == ID_EDIT_TIMESET  ? Kind::TimeSet
                                                  : Kind::Other;
  const Dialog d = want == Kind::ShadeSet ? Dialog::ShadesetEdit
                   : want == Kind::EventSet ? Dialog::EventsetEdit
                                            : Dialog::TimesetEdit;
  const wchar_t* module = want == Kind::ShadeSet   ? L"QVStoreView::OnEditShadeset"
                          : want == Kind::EventSet ? L"QVStoreView::OnEditEventset"
                                                   : L"QVStoreView::OnEditTimeset";
  ZypmsgMgr* store = m_core.Store();
  if (!store || want == Kind::Other || KindOf(item) != want) return;
  Zypevent_Guard(module, [&] {
    QevmsgField set = NodeOf(item);
    QevmsgField parent = set.GetParent();
    // The set is paged in for the dialog, since its entries may be on disk. Any answer but 1 ends
    // here; putting things back after Cancel has by then been done inside RunKept.
    if (RunBold(item, d, parent, set, {.pageIn = true, .keep = {}, .prepare = {}}) != 1) return;
    if (!set.IsField()) return;
    // The edits are in memory alone at this point. The modified mark makes a later page-out or
    // save write them to the cache file, and the loaded mark says that the content in memory is
    // the valid one.
    m_core.PageDatasetState(set, kZypPageModified | kZypPageLoaded, 0);
    store->TriggerUPDATE(set);
  });
}

// A data set's configuration dialog: the set kept in memory while it runs and shown bold; its
// list locked; an update trigger after OK, once the set may page out again.
void QVStorePane::EditDataSet(const QVStoreItem& item, Kind kind, Dialog dialog, const wchar_t* module) {
  ZypmsgMgr* store = m_core.Store();
  if (!store || item.pos == 0 || KindOf(item) != kind) return;
  Zypevent_Guard(module, [&] {
    QevmsgField set = NodeOf(item);
    QevmsgField parent = set.GetParent();
    // The list is locked in prepare, not before the call, because RunKept pages the set in first
    // and the page-in has to fill that list. The update trigger below comes after RunBold has
    // returned, when the hold on the set is over.
    const int answer =
        RunBold(item, dialog, parent, set, {.pageIn = true, .keep = {}, .prepare = [&] { set.r_Desc().SetPermissions(4, 0); }});
    if (answer == 1 && set.IsField()) store->TriggerUPDATE(set);
  });
}

void QVStorePane::EditIndexDSet(const QVStoreItem& item) {
  EditDataSet(item, Kind::IndexDSet, Dialog::IndexDSetConfig, L"QVStoreView::OnEditIndexDSet");
}

void QVStorePane::EditOHLCvs(const QVStoreItem& item) {
  EditDataSet(item, Kind::OHLCvs, Dialog::OHLCvsConfig, L"QVStoreView::OnEditOHLCvs");
}

bool QVStorePane::ViewIndexDSet(const QVStoreItem& item) {
  if (!m_core.Store() || KindOf(item) != Kind::IndexDSet) return false;
  // The request carries the store's id and the set's position as plain numbers, no handle into the
  // store. The answer is true for an index set even when no hook takes the request.
  if (hooks.postThread)
    hooks.postThread(appmsg::kReqIndexDataSetList, static_cast<WPARAM>(storeid::Of(m_core.Store())), static_cast<LPARAM>(item.pos));
  return true;
}

// Both web updates: the set's list is locked while the dialog runs, shown bold meanwhile.
void QVStorePane::WebUpdate(const QVStoreItem& item, Dialog dialog, const wchar_t* module, const wchar_t* what) {
  Zypevent_Guard(module, [&] {
    QevmsgField set = NodeOf(item);
    // Locked before the dialog starts. The parent is then looked up from the set, since both are
    // handed to the undo keeper.
    set.r_Desc().SetPermissions(4, 0);
    QevmsgField parent = set.GetParent();
    // RunKept answers 0 when there is no dialog hook, which would look like a dialog that ran, so
    // the hook is tested separately. A negative answer from the hook is taken to mean the same
    // thing: no such dialog.
    if (!hooks.runDialog || RunBold(item, dialog, parent, set) < 0)
      Err(module)->Message(plat::wformat(L"The %ls web update dialog is not available", what).c_str())->Throw();
  });
}

void QVStorePane::IndexDSetWebUpdate(const QVStoreItem& item) {
  if (!m_core.Store() || KindOf(item) != Kind::IndexDSet) return;
  WebUpdate(item, Dialog::IndexDSetWebUpdate, L"QVStoreView::OnIndexDSetWebUpdate", L"IndexDSet");
}

void QVStorePane::OHLCvsWebUpdate(const QVStoreItem& item) {
  if (!m_core.Store() || KindOf(item) != Kind::OHLCvs || item.pos == 0) return;
  WebUpdate(item, Dialog::OHLCvsWebUpdate, L"QVStoreView::OnOHLCvsWebUpdate", L"OHLCvs");
}

// Chooses the property page for an item. The periods inside an OHLCvs set share that set's
// command, so clicking a day or a month leads to the same page as the set. Kinds without a case,
// such as TradeSet and IndexInner, fall back to the root's command.
UINT QVStorePane::PropertiesCommand(const QVStoreItem& item) const {
  if (item.isRoot) return kClickRootProperties;
  switch (KindOf(item)) {
    case Kind::Country: return ID_COUNTRY_PROPS;
    case Kind::Market: return ID_MARKET_PROPS;
    case Kind::Markups: return ID_MARKUP_PROPS;
    case Kind::MarkupsFolder:
    case Kind::Folder: return ID_FOLDER_PROPS;
    case Kind::OHLCvs:
    case Kind::Day:
    case Kind::MonthYear:
    case Kind::PeriodOther: return ID_OHLCVS_PROPS;
    case Kind::IndexDSet: return ID_INDEX_PROPS;
    case Kind::ShadeSet: return ID_SHADE_PROPS;
    case Kind::EventSet: return ID_EVENT_PROPS;
    case Kind::TimeSet: return ID_TIME_PROPS;
    default: return kClickRootProperties;
  }
}

std::vector<PropRow> QVStorePane::MarkupProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  if (KindOf(item) != Kind::Markups) return rows;
  QevmsgField n = NodeOf(item);
  if (tag) *tag = L"Datastore Markups";
  const std::wstring h = plat::wformat(L"Datastore Markup - %s", n.c_name());
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Datastore Country-Markups path"});
  // Showing the properties declares the attribute when it is absent, with the text "Description",
  // so this row is present for each markups folder. FolderProperties tests for the attribute
  // instead and leaves the row out.
  QevmsgField d = n.r_Attr().DeclareItem(L"Description", QevmsgData(L"Description"));
  rows.push_back({h, L"Description", d.c_wstr(),
                  L"Datastore Country-Markups description.  Refer Datastore Explorer Markups Configuration Dialog"});
  return rows;
}

std::vector<PropRow> QVStorePane::FolderProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  // The root is turned away first, so the page is for folders below it.
  if (item.isRoot || item.pos == 0 || !m_core.IsFolderItem(item)) return rows;
  const QevmsgField n = NodeOf(item);
  if (tag) *tag = L"Datastore Folder";
  const std::wstring h = L"Datastore Folder";
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Datastore Folder path"});
  if (n.r_Attr().Exists(L"Description"))
    rows.push_back({h, L"Description", n.r_Attr().SelectItem(L"Description").c_wstr(),
                    L"Datastore Folder description.  Refer Datastore Explorer Folder Configuration Dialog"});
  return rows;
}

std::vector<PropRow> QVStorePane::SetProperties(const QVStoreItem& item, UINT command, std::wstring* tag) const {
  std::vector<PropRow> rows;
  struct Texts {
    Kind kind;
    const wchar_t *tag, *heading, *path, *type, *desc;
  };
  // The order of the rows is fixed by the index expression further down: event set 0, time set 1,
  // shade set 2. A row that is moved or inserted needs that expression changed with it.
  static const Texts kTexts[] = {
      {Kind::EventSet, L"Datastore Markups - Eventset", L"Markups Eventset - %s", L"Full Vantelo Country-Market-Eventset path",
       L"Country-Markups-Eventset type",
       L"Datastore Country-Markups-Shadeset description.  Refer Datastore Explorer Markups-Eventset Configuration Dialog"},
      {Kind::TimeSet, L"Datastore Markups - Timeset", L"Markups Timeset - %s", L"Full Vantelo Country-Market-Timeset path",
       L"Country-Markups-Timeset type",
       L"Datastore Country-Markups-Shadeset description.  Refer Datastore Explorer Markups-Timeset Configuration Dialog"},
      {Kind::ShadeSet, L"Datastore Markups - Shadeset", L"Markups Shadeset - %s",
       L"Full Vantelo Country-Markups-Shadeset path", L"Country-Markups-Shadeset type",
       L"Datastore Country-Markups-Shadeset description.  Refer Datastore Explorer Markups-Shadeset Configuration "
       L"Dialog"},
  };
  const Kind want = command == ID_EVENT_PROPS ? Kind::EventSet
                    : command == ID_TIME_PROPS ? Kind::TimeSet
                    : command == ID_SHADE_PROPS ? Kind::ShadeSet
                                                : Kind::Other;
  // Command and item have to agree: the event command on a time set gives no rows, and tag is left
  // untouched.
  if (want == Kind::Other || KindOf(item) != want) return rows;
  const Texts& t = kTexts[want == Kind::EventSet ? 0 : want == Kind::TimeSet ? 1 : 2];
  const QevmsgField n = NodeOf(item);
  if (tag) *tag = t.tag;
  // The bar separates two heading levels. An event set named Dividends gives "Markups Eventset -
  // Dividends|Datastore Markups - Eventset".
  const std::wstring h = plat::wformat(t.heading, n.c_name()) + L"|" + t.tag;
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), t.path});
  rows.push_back({h, L"Type", m_core.GetItemTypeText(item), t.type});
  if (n.r_Attr().Exists(L"Description"))
    rows.push_back({h, L"Description", n.r_Attr().SelectItem(L"Description").c_wstr(), t.desc});
  return rows;
}

std::vector<PropRow> QVStorePane::IndexDSetProperties(const QVStoreItem& item, std::wstring* tag) const {
  std::vector<PropRow> rows;
  // Accepts the index set itself or an item somewhere inside it. The position found serves as a
  // test here and again further down; the rows describe the item that was chosen, not the set
  // around it.
  const std::uint64_t setPos = item.isRoot ? 0 : m_core.IsIndexDSetItem(item, true);
  if (!setPos) return rows;
  QevmsgField n = NodeOf(item);
  if (tag) *tag = L"Datastore Market-IndexDSet";
  const std::wstring h = plat::wformat(L"Datastore Country-Market-IndexDSet - %s", n.c_name());
  rows.push_back({h, L"Path", Qevmsg_GetPath(n), L"Full Vantelo Country-Market-IndexDSet path"});
  if (n.r_Desc().Exists(L"Description"))
    rows.push_back({h, L"Description", n.r_Desc().SelectItem(L"Description").c_wstr(),
                    L"Country-Market-IndexDSet dataset description.  Refer Datastore Market-IndexDSet Configuration "
                    L"Dialog"});
  COleDateTime first, last;
  std::wstring units;
  // The count and both dates come from one call on the chosen item, so a month reports its own
  // range and not the whole set's. With a count of 0 the dates and units hold nothing to show:
  // those rows are left out, and "Items" still appears with 0.
  const int count = DStoreExtract_OHLCvsLimits(n, &first, &last, &units);
  if (count) {
    rows.push_back({h, L"From", DateText(first), L"First Country-Market-IndexDSet item date (yyyy-mm-dd)"});
    rows.push_back({h, L"To", DateText(last), L"Last Country-Market-IndexDSet item date (yyyy-mm-dd)"});
  }
  rows.push_back({h, L"Items", plat::wformat(L"%i", count), L"Number of unit items in the Country-Market-IndexDSet dataset"});
  if (count)
    rows.push_back({h, L"Period Units", units, L"Country-Market-IndexDSet period units (Year, Quarter, Month, Week & Day)"});
  // The index set itself ends here. Prices follow just for an item inside it, where one open,
  // high, low and close can stand for the whole period.
  if (setPos == item.pos) return rows;
  double v[4];
  DStoreExtract_IndexDSet(n, v[0], v[1], v[2], v[3]);
  // The name decides the period, by the letters D, M and Y in turn. A name that matches none of
  // them gets no price rows.
  const wchar_t* unit = qvs::IsPeriodName(n.c_name(), L'D')   ? L"Day"
                        : qvs::IsPeriodName(n.c_name(), L'M') ? L"Month"
                        : qvs::IsPeriodName(n.c_name(), L'Y') ? L"Year"
                                                               : nullptr;
  if (!unit) return rows;
  const std::wstring h2 = h + L"|" + plat::wformat(L"Datastore IndexDSet data for %s", unit);
  static const wchar_t* names[] = {L"Open", L"High", L"Low", L"Close"};
  static const wchar_t* descs[] = {L"Opening price for %s", L"Highest price for %s", L"Lowest price for %s",
                                   L"Closing price for %s"};
  for (int i = 0; i < 4; ++i) {
    // The lowest finite double stands for a missing price, so it is compared exactly and shown as
    // "No Data". A real price gets two decimals: 101.5 becomes "101.50".
    const bool missing = v[i] == -std::numeric_limits<double>::max();
    rows.push_back({h2, names[i], missing ? L"No Data" : plat::wformat(L"%.2f", v[i]), plat::wformat(descs[i], unit)});
  }
  return rows;
}

// ---- exchange files ------------------------------------------------------------------------------

bool QVStorePane::MarketExport(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnMarketExport";
  bool done = false;
  // The test climbs, so the command works on a market and on anything inside one. What is exported
  // depends on the item: the market itself goes out as a market file, everything else as an OHLCvs
  // file.
  if (!m_core.Store() || item.isRoot || !m_core.IsMarketItem(item, true)) return false;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    FileAsk ask;
    if (KindOf(item) == Kind::Market) {
      ask = {true, L"Kelm#Market", node.c_name(),
             L"Workspace Market Export Files (.Kelm#Market)|*.Kelm#Market|All Files (*.*)|*.*||",
             plat::wformat(L"Export Market Dataset - %s", node.c_name()), true};
    } else {
      ask = {true, L"Kelm#OHLCvs", L"",
             L"Datastore Market-OHLCvs Export Files (.Kelm#OHLCvs)|*.Kelm#OHLCvs|All Files (*.*)|*.*||",
             L"Export Market-OHLCvs Dataset", true};
    }
    const std::wstring file = AskFile(ask);
    // Cancelling the file question and refusing to replace a file both leave done false, so the
    // caller sees no difference between them.
    if (file.empty() || !MayReplace(m_asker, file, ask.title)) return;
    qvs::QVStoreExchange(m_core, m_asker).ExportMarketCommand(node, P(file));
    // Set after the export has returned: an export that throws skips this line and the answer
    // stays false. The import commands set it earlier.
    done = true;
  });
  return done;
}

bool QVStorePane::OHLCvsExport(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnOHLCvsExport";
  bool done = false;
  if (!m_core.Store() || item.isRoot || !m_core.IsMarketItem(item, true)) return false;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    // The same climbing test as MarketExport, yet a market chosen here still goes out in the
    // OHLCvs form, and the suggested file name is the node's own.
    const FileAsk ask{true, L"Kelm#OHLCvs", node.c_name(),
                      L"Workspace Market Export Files (.Kelm#OHLCvs)|*.Kelm#OHLCvs|All Files (*.*)|*.*||",
                      plat::wformat(L"Export Market-OHLCvs Dataset(s) - %s", node.c_name()), true};
    const std::wstring file = AskFile(ask);
    if (file.empty() || !MayReplace(m_asker, file, ask.title)) return;
    qvs::QVStoreExchange(m_core, m_asker).ExportOHLCvsCommand(node, P(file));
    done = true;
  });
  return done;
}

bool QVStorePane::MarketImport(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnMarketImport";
  bool done = false;
  if (!m_core.Store() || KindOf(item) != Kind::Country) return false;
  Zypevent_Guard(kModule, [&] {
    QevmsgField country = NodeOf(item);
    const std::wstring file =
        AskFile({false, L"Kelm#Market", L"",
                 L"Datastore Market import files (.Kelm#Market)|*.Kelm#Market|All Files (*.*)|*.*||",
                 L"Datastore Market-OHLCvs Import"});
    if (file.empty()) return;
    // Set before the import runs. From here on the answer is true even if the import raises, so it
    // tells that a file was chosen, not that its content arrived.
    done = true;
    qvs::QVStoreExchange(m_core, m_asker).ImportMarketCommand(P(file), country);
    if (hooks.expand) hooks.expand(country.GetZypos());
  });
  return done;
}

bool QVStorePane::OHLCvsImport(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnOHLCvsImport";
  bool done = false;
  if (!m_core.Store() || item.isRoot || !m_core.IsMarketItem(item, true)) return false;
  // The climbing test above lets through a data set or a day inside a market as well. This second
  // test narrows the target to the two kinds that can hold data sets: the market and a folder in
  // it.
  const Kind k = KindOf(item);
  if (k != Kind::Market && k != Kind::Folder) return false;
  Zypevent_Guard(kModule, [&] {
    QevmsgField container = NodeOf(item);
    const std::wstring file =
        AskFile({false, L"Kelm#OHLCvs", L"",
                 L"Datastore Market import files (.Kelm#OHLCvs)|*.Kelm#OHLCvs|All Files (*.*)|*.*||",
                 L"Datastore Market Folder-OHLCvs Import"});
    if (file.empty()) return;
    // As in MarketImport, the answer is settled once a file is chosen, before the import can fail.
    done = true;
    qvs::QVStoreExchange(m_core, m_asker).ImportOHLCvsCommand(P(file), container);
    if (hooks.expand) hooks.expand(container.GetZypos());
  });
  return done;
}

// Serves two menu commands. The shades command works on shade sets alone; the general one takes
// any node and offers the shade-set form for shade sets and the data-set form for the rest.
bool QVStorePane::ItemExport(const QVStoreItem& item, bool shadesCommand) {
  const wchar_t* module = shadesCommand ? L"QVStoreView::OnItemExportShades" : L"QVStoreView::OnItemExport";
  bool done = false;
  if (!m_core.Store() || item.isRoot || item.pos == 0) return false;
  const bool shade = KindOf(item) == Kind::ShadeSet;
  if (shadesCommand && !shade) return false;
  Zypevent_Guard(module, [&] {
    QevmsgField node = NodeOf(item);
    if (!node.IsField()) return;
    FileAsk ask;
    if (shadesCommand)
      ask = {true, L"Kelm#Shades", node.c_name(),
             L"Workspace Shades Export Files (.Kelm#Shades)|*.Kelm#Shades|All Files (*.*)|*.*||",
             plat::wformat(L"Export Shades Dataset - %s", node.c_name())};
    else if (shade)
      ask = {true, L"Kelm#Shadeset", node.c_name(),
             L"Workspace Dataset Export Files (.Kelm#Shadeset)|*.Kelm#Shadeset|All Files (*.*)|*.*||",
             plat::wformat(L"Export Shadeset - %s", node.c_name())};
    else
      ask = {true, L"Kelm#Dataset", node.c_name(),
             L"Workspace Dataset Export Files (.Kelm#Dataset)|*.Kelm#Dataset|All Files (*.*)|*.*||", L"Export Dataset"};
    ask.overwritePrompt = true;
    const std::wstring file = AskFile(ask);
    if (file.empty() || !MayReplace(m_asker, file, ask.title)) return;
    // The exchange receives the node and the path and is not told which command was used. Of the
    // choice between a Shades and a Shadeset file, the file name is all that reaches it.
    qvs::QVStoreExchange(m_core, m_asker).ExportItem(node, P(file));
    done = true;
  });
  return done;
}

bool QVStorePane::MarkupImport(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnMarkupImport";
  bool done = false;
  if (!m_core.Store() || item.isRoot || item.pos == 0 || !m_core.IsMarkupItem(item, true)) return false;
  if (KindOf(item) == Kind::OHLCvs) {
    // an OHLCv set takes its days from the period update instead
    if (hooks.postCommand) hooks.postCommand(ID_PERIOD_UPDATE);
    return false;
  }
  Zypevent_Guard(kModule, [&] {
    QevmsgField target = NodeOf(item);
    const std::wstring file = AskFile(
        {false, L"Kelm#Dataset", L"",
         L"Workspace Dataset import files (.Kelm#Dataset)|*.Kelm#Dataset|Workspace Dataset import files "
         L"(.Kelm#Shades)|*.Kelm#Shades|All Files (*.*)|*.*||",
         L"Import Dataset"});
    if (file.empty()) return;
    // Here the answer depends on the result: a file that brought in nothing gives false, although
    // the target is expanded either way.
    done = qvs::QVStoreExchange(m_core, m_asker).ImportMarkup(P(file), target) > 0;
    if (hooks.expand) hooks.expand(target.GetZypos());
  });
  return done;
}

// ---- removal ----------------------------------------------------------------------------------------

bool QVStorePane::Remove(const QVStoreItem& item) {
  // Removal goes by kind. Where an item has a file or directory, that goes first and the node is
  // dropped afterwards, so a delete that fails raises while the tree still shows the item and the
  // user can try again. Items inside a data set have no file of their own; they are dropped and
  // the set is marked modified instead.
  static const wchar_t* kModule = L"QVStoreView::OnItemRemove";
  ZypmsgMgr* store = m_core.Store();
  bool removed = false;
  if (!store || item.isRoot || item.pos == 0) return false;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    if (!node.IsField() || !node.HasParent()) return;
    const std::wstring path = Qevmsg_GetPath(node);
    const Kind k = KindOf(item);
    auto yes = [&](const std::wstring& caption, const std::wstring& text) {
      // No, Cancel and a closed question are all taken as a refusal; just Yes lets the removal go
      // on.
      return m_asker.Ask(caption, text, AskButtons::YesNoCancel, AskIcon::Question) == AskAnswer::Yes;
    };
    auto dropAndSave = [&] {
      node.Drop();
      // Set between the drop and the save: if the save raises, the node is gone from the tree all
      // the same, and the answer has to say so.
      removed = true;
      m_core.SaveAttachmentMgr();
    };
    auto mapped = [&]() -> std::optional<fs::path> {
      std::optional<fs::path> p = m_core.GetItemDiskPath(node);
      // A path outside the store's folder is answered like a node without a disk form. The callers
      // then skip the deletion and still drop the node.
      if (p && !qvs::IsInsideStore(m_core.StoreDir(), *p)) return std::nullopt;  // never outside the store
      return p;
    };
    auto deleteFile = [&](const wchar_t* failure) {
      std::optional<fs::path> file = mapped();
      std::error_code ec;
      // symlink_status looks at the link itself, so a link whose target is gone is still found,
      // and fs::remove takes the link and not its target. A file that is already missing is no
      // error: a set that was never written can be removed.
      if (file && fs::exists(fs::symlink_status(*file, ec)) && !fs::remove(*file, ec))
        Err(kModule)->Message(L"%s", failure)->Message(L"%s", W(*file).c_str())->Advice(L"Corrupted Datastore?")
            ->HResult(0, nullptr)
            ->Throw();
    };
    auto removeEmptyDir = [&](const wchar_t* question, const wchar_t* failure) {
      // A node without children is removed without a question. The child count is that of the
      // tree, not of the directory on disk.
      if (node.r_Desc().GetCount() && !yes(path, question)) return false;
      std::optional<fs::path> dir = mapped();
      std::error_code ec;
      // fs::remove takes a directory only when it is empty. If files remain in it, the call fails
      // and this raises before the node is dropped, even after the user agreed to remove a folder
      // with items.
      if (dir && fs::exists(*dir, ec) && (!fs::remove(*dir, ec) || ec))
        Err(kModule)->Message(L"%s", failure)->Message(L"%s", W(*dir).c_str())->Advice(L"Corrupted Datastore?")
            ->HResult(0, nullptr)
            ->Throw();
      return true;
    };
    // a whole set goes with its cache file, for good: the user sees which set and how much of it
    auto wholeSet = [&](const wchar_t* what) {
      int bars = 0;
      {
        // The hold ends with this inner block, before the question is shown, so the set is not
        // kept in memory while the user decides or while its file is deleted.
        SafeDSetPaging paging(store, node);  // the bars of a paged-out set are on disk
        bars = DStoreExtract_OHLCvsLimits(node, nullptr, nullptr, nullptr);
      }
      // The count shapes the wording: 1 gives "holding 1 bar", 0 and 250 give "0 bars" and "250
      // bars".
      return yes(path, plat::wformat(L"Are you sure you wish to remove the %s \"%s\" holding %i bar%s?\n", what,
                                     node.c_name(), bars, bars == 1 ? L"" : L"s") +
                           L"NOTES\t: Its data file is deleted and cannot be recovered.");
    };
    switch (k) {
      case Kind::OHLCvs:
        if (!wholeSet(L"OHLCvs data set")) return;
        deleteFile(L"Failed to delete Datastore mapped OHLCvs data item");
        dropAndSave();
        return;
      case Kind::IndexDSet:
        if (!wholeSet(L"Index data set")) return;
        deleteFile(L"Failed to delete Datastore mapped IndexDSet item");
        dropAndSave();
        return;
      case Kind::Day:
      case Kind::MonthYear: {
        // Looked up before the drop: once the node is gone, its ancestors can no longer be reached
        // from it.
        QevmsgField set = QVStoreView_GetParentOHLCvs(node);
        const wchar_t* what = qvs::IsPeriodName(node.c_name(), L'Y')   ? L"OHLCvs Yearly dataset folder"
                              : qvs::IsPeriodName(node.c_name(), L'M') ? L"OHLCvs Monthly dataset folder"
                                                                        : L"OHLCvs Daily dataset";
        const std::wstring q = plat::wformat(L"Are you sure you wish to remove this %s?\n", what) +
                               L"NOTES\t: Deleted folder content cannot be recovered.\n" +
                               L"\t: Folder contents may be restored from *.csv, *.txt\n\t  data imports";
        if (!yes(path, q)) return;
        node.Drop();
        removed = true;
        // Nothing is saved here. The mark tells the paging that memory and cache file differ, so
        // the removal reaches the disk when the set is next written.
        m_core.PageDatasetState(set, kZypPageModified, 0);
        return;
      }
      case Kind::PeriodOther:
      case Kind::IndexInner: {
        QevmsgField set;
        if (k == Kind::PeriodOther) {
          set.Seat(QVStoreView_GetParentOHLCvs(node));
        } else {
          // The same search as for an OHLCvs set, with the error raised here because the call
          // answers a void field when no ancestor carries the marker.
          set.Seat(Qevmsg_FindParentWithAttr(node, L"$IndexDSet"));
          if (!set.IsField())
            Err(L"QVStoreView_GetParentIndexDSet")->Message(L"Item has no IndexDSet parent")->Throw();
        }
        // The set is brought into memory before it is changed. The mark below makes the next
        // page-out write what memory holds, so the rest of the set has to be there.
        m_core.PageDatasetIn(set.GetZypos());
        if (!yes(path, k == Kind::PeriodOther ? L"Are you sure you wish to remove a raw OHLCvs data set?"
                                              : L"Are you sure you wish to remove a raw Index data set?"))
          return;
        // Besides the modified mark this sets kZypPageRewrite, which the removal of a day, month
        // or year does not.
        m_core.PageDatasetState(set, kZypPageModified | kZypPageRewrite, 0);
        node.Drop();
        removed = true;
        return;
      }
      case Kind::ShadeSet:
      case Kind::EventSet:
      case Kind::TimeSet:
        // These three kinds go without a question, file and node together, unlike the data sets
        // above.
        deleteFile(L"Failed to delete Datastore mapped dataset item");
        dropAndSave();
        return;
      default: break;
    }
    // a market, or a folder inside one: its directory goes with everything in it. Only these:
    // any other node inside a market has no directory of its own
    if (qvs::Has(node, L"$Market") || (qvs::Has(node, L"$Folder") && InsideMarker(node, L"$Market"))) {
      // Taken before the question, which shows it to the user. A path equal to the store's own
      // folder is neither moved nor deleted below; in that case the node alone goes.
      std::optional<fs::path> dir = mapped();
      // A market or folder without children in the tree goes without a question, and with it
      // whatever its directory still holds.
      if (node.r_Desc().GetCount() &&
          !yes(path, L"Are you sure you wish to remove a NON-empty Market folder?\n\rDeleted folder content cannot be "
                     L"recovered.  Non-Vantelo\n\rfiles contained within file structure will also be removed\n\r" +
                         (dir ? W(*dir) : std::wstring())))
        return;
      // moved aside at once, deleted behind: unlinking thousands of cache files takes seconds on
      // a busy disk
      if (dir && *dir != m_core.StoreDir() && !m_core.RemoveDirAside(*dir)) {
        std::error_code ec;
        // Reached when the directory could not be moved aside, so it is deleted in place and the
        // user waits for it. Success is judged by looking at the disk again, not by the error
        // code.
        fs::remove_all(*dir, ec);
        if (fs::exists(fs::symlink_status(*dir, ec))) {
          const auto again = fs::remove_all(*dir, ec);
          // remove_all answers how many entries it removed, or the largest uintmax_t on error. A
          // second pass that removed nothing or failed raises here, which keeps the node in the
          // tree; one that removed 3 leftover entries is accepted.
          if (again == 0 || again == static_cast<std::uintmax_t>(-1))
            Err(kModule)->Message(L"Failed to delete Datastore mapped Market folder")->Message(L"%s", W(*dir).c_str())
                ->Advice(L"Corrupted Datastore?")
                ->HResult(0, nullptr)
                ->Throw();
        }
      }
      dropAndSave();
      return;
    }
    if (k == Kind::Markups || k == Kind::MarkupsFolder) {
      // The drop depends on the answer: false means that the user refused, and then neither the
      // directory nor the node is touched. A failed delete does not return at all; it throws.
      if (removeEmptyDir(L"Are you sure you wish to remove a NON-empty Markup folder?",
                         L"Failed to delete Datastore mapped Markup directory"))
        dropAndSave();
      return;
    }
    if (k == Kind::Country) {
      if (removeEmptyDir(L"Are you sure you wish to remove a NON-empty Country folder?",
                         L"Failed to delete Datastore Country directory"))
        dropAndSave();
      return;
    }
    // anything else: asked, dropped and saved; nothing on disk
    if (!yes(path, node.r_Desc().GetCount() ? L"Are you sure you wish to remove a NON-empty unknown folder?"
                                            : L"Are you sure you wish to remove a unknown item?"))
      return;
    // The text for the closing message has to be worked out now, since the node is gone after
    // dropAndSave. The tree path stands in when there is no disk path.
    std::wstring where = path;
    try {
      if (std::optional<fs::path> p = m_core.GetItemDiskPath(node)) where = W(*p);
    } catch (Zypevent* e) {
      // GetItemDiskPath raises for a name that cannot name a file. The path is wanted for a
      // message alone, so the event is cancelled and the removal goes on.
      e->Cancel(false);
    }
    dropAndSave();
    Zypevent::MakeEvent(Zypevent::kInfo)
        ->Module_(L"%s", kModule)
        ->Message(L"Deleted unknown folder %s", where.c_str())
        ->Advice(L"Usually a result of legacy bug")
        ->Cancel(true);
  });
  return removed;
}

// ---- flush, cache, check and sort -----------------------------------------------------------------

namespace {
// The kinds whose content lives in a cache file of its own. Flushing, caching and the page-state
// tests all rest on this list, so a new kind of paged set has to be added here to take part in
// them.
bool IsPagedKind(Kind k) {
  return k == Kind::OHLCvs || k == Kind::IndexDSet || k == Kind::ShadeSet || k == Kind::EventSet || k == Kind::TimeSet;
}
}  // namespace

// Serves two opposite commands: with cache set the content is brought into memory, without it the
// content is written out and dropped from memory. The answer is true when the paging call came
// back without raising.
bool QVStorePane::FlushSet(const QVStoreItem& item, bool cache) {
  const wchar_t* module = cache ? L"QVStoreView::OnItemCacheOHLCvs" : L"QVStoreView::OnItemFlush";
  ZypmsgMgr* store = m_core.Store();
  bool done = false;
  if (!store || item.pos == 0) return false;
  const Kind k = KindOf(item);
  if (!IsPagedKind(k)) return false;
  Zypevent_Guard(module, [&] {
    QevmsgField set = NodeOf(item);
    QevmsgField parent = set.GetParent();
    std::optional<fs::path> file = m_core.GetItemDiskPath(set);
    std::error_code ec;
    // A data set whose cache file is missing gets a new one before it is paged either way. Shade,
    // event and time sets skip this step, as does a set without a disk path.
    if ((k == Kind::OHLCvs || k == Kind::IndexDSet) && file && !fs::exists(*file, ec)) {
      // Marked modified because the file about to be made does not hold what memory holds; without
      // the mark a page-out could take the new file for up to date.
      m_core.PageDatasetState(set, kZypPageModified, 0);
      std::unique_ptr<ZypmsgMgr> made(k == Kind::OHLCvs ? m_core.MakeOHLCvZypmsgMgr(parent, set.c_name())
                                                        : m_core.MakeIndexDSetZypmsgMgr(parent, set.c_name()));
      // Null stands for a cancelled question as well as for a failure. An event is pending in the
      // second case alone, so it is fetched conditionally and settled here, and the command ends
      // with false.
      if (!made) {
        if (Zypevent* e = Zypevent::GetZypevent()) e->Cancel(true);
        return;
      }
      // The new cache is owned by this block and destroyed at its end, before the paging below
      // works on the same file.
      if (!made->Save()) qvs::Pending(module)->Throw();
    }
    if (cache)
      m_core.PageDatasetIn(item.pos);
    else
      m_core.PageDatasetOut(item.pos, true);
    done = true;
  });
  return done;
}

bool QVStorePane::IsPagedOut(const QVStoreItem& item) const {
  // The kind test comes first, so the store is asked about nodes that can page and not about a
  // folder or the root. Setting 0 and clearing 0 reads the bits without changing them.
  return IsPagedKind(KindOf(item)) && (m_core.Store()->PageState(NodeOf(item), 0, 0) & kZypPagedOut);
}

bool QVStorePane::IsLoaded(const QVStoreItem& item) const {
  // Not simply the opposite of IsPagedOut: these are two separate bits, and RunKept allows for a
  // set that has both.
  return IsPagedKind(KindOf(item)) && (m_core.Store()->PageState(NodeOf(item), 0, 0) & kZypPageLoaded);
}

// Answers true when there is nothing to check, that is without a store or for an item that is no
// longer a node. A failure is raised inside the guard after ok has become false, so it is reported
// and returned.
bool QVStorePane::AssertValid(const QVStoreItem& item) {
  static const wchar_t* kModule = L"QVStoreView::OnItemAssertValid";
  ZypmsgMgr* store = m_core.Store();
  bool ok = true;
  if (!store) return true;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    if (!node.IsField()) return;
    if (item.isRoot || !node.HasParent()) {
      // The root, or a node without a parent, stands for the whole store, so the store checks
      // itself instead of a single subtree.
      ok = store->AssertValid();
    } else {
      ok = node.AssertValid();
      // An OHLCvs set that passes is also sorted, so this check can change the order of its items.
      // A set that failed is not sorted.
      if (ok && KindOf(item) == Kind::OHLCvs) ok = ZypmsgMgr_Sort(store, node);
    }
    if (!ok) qvs::Pending(kModule)->Throw();
  });
  return ok;
}

// Changes the sort bits of the root or a folder and returns the new value, or 0 when the item
// cannot be sorted. The sorting itself is not done here.
std::uint32_t QVStorePane::Sort(const QVStoreItem& item, UINT command) {
  static const wchar_t* kModule = L"QVStoreView::OnItemSort";
  std::uint32_t bits = 0;
  if (!m_core.Store()) return 0;
  const Kind k = KindOf(item);
  if (k != Kind::Root && !m_core.IsFolderItem(item)) return 0;
  Zypevent_Guard(kModule, [&] {
    QevmsgField node = NodeOf(item);
    // Declared with 17 when absent, which is 0x10 + 1: folders first, by name.
    QevmsgField sort = node.r_Attr().DeclareItem(L"DSort", QevmsgData(static_cast<std::uint32_t>(17)));
    bits = sort.c_uint();
    switch (command) {
      // Name (1) and access time (4) exclude each other, so setting one clears the other; kinds
      // (0x20) and folders first (0x10) are switches of their own. From 17, sorting by access
      // gives 20, and sorting by name again gives 17. From 17, the kinds switch gives 49 and the
      // folders switch gives 1.
      case ID_SORT_ALPHA: bits = (bits & ~4u) | 1u; break;
      case ID_SORT_ACCESS: bits = (bits & ~1u) | 4u; break;
      case ID_SORT_TYPES: bits ^= 0x20u; break;
      case ID_SORT_FOLDERS: bits ^= 0x10u; break;
      default: return;
    }
    sort.SetData(QevmsgData(bits));
  });
  return bits;
}

bool QVStorePane::SortChecked(const QVStoreItem& item, UINT command) const {
  if (!Enabled(command, item)) return false;
  const QevmsgField node = NodeOf(item);
  const QevmsgField sort = node.IsField() ? node.r_Attr().SelectItem(L"DSort") : QevmsgField();
  // Read without declaring, so drawing a menu does not write to the store. The 17 must match the
  // default in Sort, or the menu would tick something other than what the next command starts
  // from.
  const std::uint32_t bits = sort.IsField() ? sort.c_uint() : 17u;
  switch (command) {
    case ID_SORT_ALPHA: return bits & 1u;
    case ID_SORT_ACCESS: return bits & 4u;
    case ID_SORT_TYPES: return bits & 0x20u;
    case ID_SORT_FOLDERS: return bits & 0x10u;
  }
  return false;
}

// Answers whether a menu command applies to an item. SortChecked, Copy and Paste ask it too, so a
// change here also changes what those methods accept and not just how the menu looks.
bool QVStorePane::Enabled(UINT command, const QVStoreItem& item) const {
  if (!m_core.Store()) return false;
  const Kind k = KindOf(item);
  // Leaves the root out even though it can hold items, which is why paste and the sort commands
  // name Kind::Root beside it. Copy does not, so the whole store cannot be copied.
  const bool folder = !item.isRoot && item.pos && m_core.IsFolderItem(item);
  switch (command) {
    case ID_ITEM_REMOVE:
    case ID_COUNTRY_REMOVE: return k != Kind::Root && k != Kind::Vacant;
    case ID_ITEM_FLUSH:
    case ID_ITEM_CACHE: return IsPagedKind(k);
    case ID_EDIT_COPY:
      return folder || k == Kind::OHLCvs || k == Kind::IndexDSet || k == Kind::EventSet || k == Kind::TradeSet ||
             k == Kind::ShadeSet;
    case ID_EDIT_CUT: return false;
    case ID_EDIT_PASTE: return k == Kind::Root || folder;
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: return k == Kind::Root || folder;
    case ID_ITEM_EXPORT: return k != Kind::Root && k != Kind::Vacant && item.pos;
    case ID_SHADES_EXPORT: return k == Kind::ShadeSet;
    case ID_MARKUP_IMPORT:
    // The test climbs, so an item nested inside a markups folder accepts an import as well as the
    // folder itself.
    case ID_MARKUP_IMPORT2: return k != Kind::Root && item.pos && m_core.IsMarkupItem(item, true);
  }
  // A command without a case above is enabled as soon as a store is attached. Its own handler has
  // to refuse an item it cannot work on, and a command that needs a restriction in the menu needs
  // a case.
  return true;
}

// ---- copy and paste -------------------------------------------------------------------------------

QevmsgField QVStorePane::Copy(const QVStoreItem& item) {
  QevmsgField tree;
  // Tested again here, so a call that does not come from the menu follows the same rule. A refused
  // item, or one that is no longer a node, gives a void tree.
  if (!Enabled(ID_EDIT_COPY, item)) return tree;
  Zypevent_Guard(L"QVStoreView::OnItemEditCopy", [&] {
    QevmsgField node = NodeOf(item);
    if (node.IsField()) tree = qvs::QVStoreExchange(m_core, m_asker).ClipboardTree(node);
  });
  return tree;
}

std::vector<std::uint64_t> QVStorePane::Paste(const QVStoreItem& item, const QevmsgField& clip) {
  // Collects the positions of the items made. It stays empty when the target is refused, and also
  // when the exchange raises, because the assignment below is then not reached.
  std::vector<std::uint64_t> made;
  if (!Enabled(ID_EDIT_PASTE, item)) return made;
  Zypevent_Guard(L"QVStoreView::OnItemEditPaste", [&] {
    QevmsgField target = NodeOf(item);
    if (!target.IsField()) return;
    made = qvs::QVStoreExchange(m_core, m_asker).Paste(clip, target);
    // The target is expanded when something was added; a paste that made nothing leaves the tree's
    // display as it was.
    if (!made.empty() && hooks.expand) hooks.expand(target.GetZypos());
  });
  return made;
}

}  // namespace qvsview

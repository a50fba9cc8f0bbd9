// The event, shade and time set editors and the page-file renames of their sets.
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/openaddress.h"

#include <map>

#include "datastore/storenames.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace setrename {
// The strings are matched to StoreRenameKind's fields by position, so swapping two of them still
// compiles and only shows up as a wrong text or suffix. The header's extern declaration gives this
// const external linkage. OnOK reaches the record through kEvents.rename, RenameEventset uses it
// directly.
const StoreRenameKind kEventset{L"QVStoreEventsetDlg::RenameEventset",
                                L".KelmEvents",
                                nullptr,
                                nullptr,
                                L"Both old and new Eventset's exist, corruption?",
                                L"Perhaps manually remove new Eventset file and try again",
                                L"New Eventset exists, corruption?",
                                L"Perhaps manually remove new Eventset paging file and try again",
                                L"Equivalent Eventset paging file rename failed",
                                L"Datastore Eventset dataset renamed"};
const StoreRenameKind kShadeset{L"QVStoreShadesetDlg::RenameShadeset",
                                L".KelmShades",
                                nullptr,
                                nullptr,
                                L"Both old and new Shadeset's exist, corruption?",
                                L"Perhaps manually remove new Shadeset file and try again",
                                L"New Shadeset exists, corruption?",
                                L"Perhaps manually remove new Shadeset paging file and try again",
                                L"Equivalent Shadeset paging file rename failed",
                                L"Datastore Shadeset dataset renamed"};
// The time editor moves its page file as the other two do: a later set of the old name would
// otherwise find the stale items.
const StoreRenameKind kTimeset{L"CTimelinesDlg::RenameTimeset",
                               L".KelmTimes",
                               nullptr,
                               nullptr,
                               L"Both old and new Timeset's exist, corruption?",
                               L"Perhaps manually remove new Timeset file and try again",
                               L"New Timeset exists, corruption?",
                               L"Perhaps manually remove new Timeset paging file and try again",
                               L"Equivalent Timeset paging file rename failed",
                               L"Datastore Timeset dataset renamed"};
}  // namespace setrename

namespace {

// The address of a web search engine's home page.

const DatedSetKind kEvents{L"QVStoreEventsetDlg", 2011, L"Eventset Data Edit Dialog", 2053, L"Events name ", 2052, 2051,
                           2055, 2054, L"Event Series Item Details", 2050, 2028, 2029, false, &setlist::kMenu2004,
                           {100, 100, 100, 200}, L"Eventset name already exists", L"<Description>", false, true, true,
                           &setrename::kEventset, L"OnEventItemEdit"};
// The two zeros after the tag id mean that shade items carry no reference address, and the true
// after them turns on the colour swatch and its button. MakeDef, DoDataExchange, LoadItem and
// WriteItem branch on these same fields, so a change here alters both the dialog layout and what
// is stored.
const DatedSetKind kShades{L"QVStoreShadesetDlg", 2002, L"Shadeset Data Edit Dialog", 2021, L"Shades name ", 2022, 2023,
                           2024, 2014, L"Item Details", 2019, 0, 0, true, &setlist::kMenu2002, {120, 100, 100, 300},
                           L"Shades name already exists", L"Description", false, false, false, &setrename::kShadeset,
                           L"OnShadeItemEdit"};
// Shares its control ids and menu with kEvents; the dialog number, the texts, the rename record
// and the dump on opening set it apart.
const DatedSetKind kTimes{L"CTimelinesDlg", 2012, L"Timeset Data Edit Dialog", 2053, L"Timeset name:", 2052, 2051, 2055,
                          2054, L"Time Series Item Details", 2050, 2028, 2029, false, &setlist::kMenu2004,
                          {100, 100, 100, 200}, L"Events name already exists", L"<Description>", true, true, true,
                          &setrename::kTimeset, L"OnEventItemEdit"};

// Builds the layout from the kind's ids and texts. Controls with id 0 are not addressed by the
// code here; a control that is read or written later needs its own id.
DlgDef MakeDef(const DatedSetKind& k) {
  std::vector<CtlDef> c{
      {0, CtlKind::Label, k.nameLabel},
      {k.nameId, CtlKind::Edit, L"", 127, 0, true},
      {0, CtlKind::Label, L"Description:"},
      {k.descId, CtlKind::Edit, L"", 127, 0, true},
      {0, CtlKind::Label, L"Web Reference:"},
      {k.webId, CtlKind::Edit, L"", 255},
      {k.webTestId, CtlKind::Button, L"Test"},
      {0, CtlKind::Label, L"Shades data series item"},
      {k.listId, CtlKind::List},
      {0, CtlKind::Group, k.group},
      {0, CtlKind::Label, L"Tag:"},
      {k.tagId, CtlKind::Edit, L"", 63},
      {0, CtlKind::Label, L"Begin:"},
      {DatedSetDlg::kBegin, CtlKind::Date},
      {0, CtlKind::Label, L"End:"},
      {DatedSetDlg::kEnd, CtlKind::Date},
  };
  // A urlId of 0 doubles as the "no address" flag. DoDataExchange tests the same field, so the box
  // is exchanged just where it was created.
  if (k.urlId) {
    c.push_back({0, CtlKind::Label, L"Ref URL:"});
    c.push_back({k.urlId, CtlKind::Edit, L"", 255});
    c.push_back({k.urlTestId, CtlKind::Button, L"Test"});
  }
  c.push_back({0, CtlKind::Label, L"Comments:"});
  c.push_back({DatedSetDlg::kComments, CtlKind::Edit, L"", 127});
  if (k.colour) {
    c.push_back({0, CtlKind::Label, L"Color"});
    c.push_back({DatedSetDlg::kSwatch, CtlKind::Label, L"            "});
    c.push_back({DatedSetDlg::kColourButton, CtlKind::Button, L"..."});
  }
  c.push_back({SetListDlg::kAction, CtlKind::Button, L"Action"});
  c.push_back({1, CtlKind::Button, L"OK"});
  c.push_back({2, CtlKind::Button, L"Cancel"});
  return DlgDef{k.idd, k.caption, std::move(c), DlgKeys::Frame};
}

}  // namespace

// Without a set, m_set stays void, and OnInitDialog takes that as the sign to start a new one. The
// kind is held by reference, so it must outlive the dialog; the constants above do. The colour
// chooser can be replaced after construction.
DatedSetDlg::DatedSetDlg(const DatedSetKind& kind, const QevmsgField& parent, const QevmsgField* set) : m_kind(kind) {
  m_parent.Seat(parent);
  if (set) m_set.Seat(*set);
  m_begin = m_end = plat::ole_today();
  chooseColour = ChooseGdiColour;
}

// The layouts are built once, on the first call, and the returned reference stays valid
// afterwards. They are keyed by the address of the kind, not its content: a copy of kEvents would
// not be found and at() would throw, so a fourth kind needs an entry here.
const DlgDef& DatedSetDlg::Def() const {
  static const std::map<const DatedSetKind*, DlgDef> defs{
      {&kEvents, MakeDef(kEvents)}, {&kShades, MakeDef(kShades)}, {&kTimes, MakeDef(kTimes)}};
  return defs.at(&m_kind);
}

QVStoreEventsetDlg::QVStoreEventsetDlg(const QevmsgField& parent, const QevmsgField* set)
    : DatedSetDlg(kEvents, parent, set) {}
QVStoreShadesetDlg::QVStoreShadesetDlg(const QevmsgField& parent, const QevmsgField* set)
    : DatedSetDlg(kShades, parent, set) {}
CTimelinesDlg::CTimelinesDlg(const QevmsgField& parent, const QevmsgField* set) : DatedSetDlg(kTimes, parent, set) {}

int QVStoreEventsetDlg::RenameEventset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                                       const std::wstring& newName) {
  return StoreRename(setrename::kEventset, set, folderPath, oldName, newName);
}
int QVStoreShadesetDlg::RenameShadeset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                                       const std::wstring& newName) {
  return StoreRename(setrename::kShadeset, set, folderPath, oldName, newName);
}
int CTimelinesDlg::RenameTimeset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                                 const std::wstring& newName) {
  return StoreRename(setrename::kTimeset, set, folderPath, oldName, newName);
}

// Readies the node and its attributes first, then fills the list from it, then brings the controls
// up to date. Having a parent is the test for an existing set, here and in OnOK.
bool DatedSetDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // a new set collects its items in a node of its own until OK adds it to the parent
    if (m_set.IsVoid()) m_set = QevmsgField(m_name.c_str());
    if (m_kind.dumpsOnOpen) Dump();
    if (m_kind.colour) m_set.r_Desc().SetPermissions(0, 4);
    m_description = dlgframe::DeclareAttrText(m_set, L"Description", m_kind.descDefault);
    // an existing set is written by OK only (a new set's node is the dialog's own until then)
    if (!m_set.HasParent()) m_set.r_Attr().DeclareItem(L"Color", QevmsgData(kDefaultColour), 0);
    m_webRef = dlgframe::DeclareAttrText(m_set, L"WebRef", kSearchHome);
    // An existing set's own name replaces whatever the caller put in m_name; a new set keeps the
    // caller's name. The copy in m_oldName is what OnOK compares with to tell a rename from a
    // plain edit.
    if (m_set.HasParent()) m_name = m_set.c_name();
    m_oldName = m_name;
  });
  Guard(L"OnInitDialog", [&] {
    InitList();
    if (m_kind.dumpsOnOpen) Dump();
  });
  ReadCaption();
  DoStatusUpdate();
  ShowSwatch();
  RunPosted();
  return true;
}

// With save true the controls are read into the members, with false the members are shown. The
// chain stops at the first box that fails, so members before it may already have changed while the
// dates and later boxes have not.
bool DatedSetDlg::DoDataExchange(bool save) {
  bool ok = Exchange(save, m_kind.nameId, m_name) && Exchange(save, m_kind.descId, m_description) &&
            Exchange(save, m_kind.webId, m_webRef) && Exchange(save, m_kind.tagId, m_tag);
  if (!ok) return false;
  if (save) {
    m_begin = Ctl().GetDateTime(kBegin);
    m_end = Ctl().GetDateTime(kEnd);
  } else {
    Ctl().SetDateTime(kBegin, m_begin);
    Ctl().SetDateTime(kEnd, m_end);
  }
  if (m_kind.urlId && !Exchange(save, m_kind.urlId, m_url)) return false;
  return Exchange(save, kComments, m_comments);
}

// The order must match that of Cells: tag, begin, end, comments.
std::vector<ListColumn> DatedSetDlg::Columns() const {
  return {{L"Series Item Tag", m_kind.widths[0]},
          {L"Begin Time", m_kind.widths[1]},
          {L"End Time", m_kind.widths[2]},
          {L"Comments", m_kind.widths[3]}};
}

std::vector<std::wstring> DatedSetDlg::Cells(const QevmsgField& item) const {
  return {item.c_name(), setlist::DateItemCell(item, L"Begin"), setlist::DateItemCell(item, L"End"),
          setlist::TextOf(item, L"Comments")};
}

// Dates are stored as whole numbers of the form YYYYMMDD and held in the members as OLE dates,
// which count days from 30 December 1899. A Begin of 20240115 thus sets m_begin to 45306. A URL or
// comment the item lacks leaves the member unchanged.
void DatedSetDlg::LoadItem(QevmsgField& item) {
  m_tag = item.c_name();
  // a stored number that names no date leaves the picker as it was
  QevmsgField b(item.SelectObject(L"Begin")), e(item.SelectObject(L"End"));
  if (b.IsField()) setlist::OleFromYmd(b.c_int(), m_begin);
  if (e.IsField()) setlist::OleFromYmd(e.c_int(), m_end);
  if (m_kind.urlId && item.Exists(L"URL")) m_url = setlist::TextOf(item, L"URL");
  if (item.Exists(L"Comments")) m_comments = setlist::TextOf(item, L"Comments");
}

// Suggests values for the next item. In an empty list both dates become today; otherwise dates,
// address and comments are carried over from the last item, so a series can be typed with few
// changes. The tag is left alone.
void DatedSetDlg::PrefillAppend(const QevmsgField* last) {
  if (!last) {
    m_begin = m_end = plat::ole_today();
    return;
  }
  QevmsgField b(last->SelectObject(L"Begin")), e(last->SelectObject(L"End"));
  if (b.IsField()) setlist::OleFromYmd(b.c_int(), m_begin);
  if (e.IsField()) setlist::OleFromYmd(e.c_int(), m_end);
  if (m_kind.urlId && last->Exists(L"URL")) m_url = setlist::TextOf(*last, L"URL");
  if (last->Exists(L"Comments")) m_comments = setlist::TextOf(*last, L"Comments");
}

// The reverse of LoadItem: an m_begin of 45306 is stored as 20240115. The final 1 makes
// DeclareItem replace an existing value, where 0 would keep it. The tag is not written here; the
// base class gets it through ItemName.
void DatedSetDlg::WriteItem(QevmsgField& item) {
  item.DeclareItem(L"Begin", QevmsgData(setlist::YmdFromOle(m_begin)), 1);
  item.DeclareItem(L"End", QevmsgData(setlist::YmdFromOle(m_end)), 1);
  if (m_kind.urlId) item.DeclareItem(L"URL", QevmsgData(m_url), 1);
  item.DeclareItem(L"Comments", QevmsgData(m_comments), 1);
}

void DatedSetDlg::OnOtherCommand(int id) {
  // The urlId test matters for shades, whose urlTestId is 0: without it a command with id 0 would
  // count as an address test.
  if (id == m_kind.webTestId || (m_kind.urlId && id == m_kind.urlTestId)) {
    // Reads the boxes first, so that the address tried is the one typed and not the one stored.
    if (!DoDataExchange(true)) return;
    const std::wstring& text = id == m_kind.webTestId ? m_webRef : m_url;
    // The colour flag stands for the shade editor here, whose handler is reported under a
    // different function name.
    const wchar_t* fn = id == m_kind.webTestId ? (m_kind.colour ? L"OnBtnClickedWebRef" : L"OnBtnClickedEventsWebRef")
                                               : L"OnBtnClickedItemWebRef";
    if (!text.empty()) OpenStoredAddress(text, Questions(), *opener, Module(fn));
    DoDataExchange(false);
  } else if (m_kind.colour && id == kColourButton) {
    Guard(L"OnBtnClickedColor", [&] { PickColour(); });
  }
}

// Typed text is saved first because the closing exchange writes the members back over the boxes.
void DatedSetDlg::PickColour() {
  if (!DoDataExchange(true)) return;
  // The 0 keeps a colour already stored and adds the default where there is none, so the chooser
  // starts from a defined value.
  QevmsgField colour(m_set.r_Attr().DeclareItem(L"Color", QevmsgData(kDefaultColour), 0));
  std::uint32_t value = colour.c_uint();
  // The chooser edits the local copy, so a cancelled choice leaves the stored colour alone.
  // Calling an empty std::function would throw, hence the first test.
  if (!chooseColour || !chooseColour(value)) return;
  // the colour reaches the set at once; Cancel keeps it
  m_set.r_Attr().DeclareItem(L"Color", QevmsgData(value), 1);
  // Must follow the write above, since ShowSwatch reads the colour from the set.
  ShowSwatch();
  DoStatusUpdate();
  Populate();
  DoDataExchange(false);
}

// Looks the colour up without declaring it. A set without one is shown in the default 0xE1E1E1, a
// light grey with 225 in each channel, and is not changed by being displayed.
void DatedSetDlg::ShowSwatch() {
  if (!m_kind.colour) return;
  QevmsgField colour(m_set.r_Attr().SelectObject(L"Color"));
  Ctl().SetSwatch(kSwatch, colour.IsField() ? colour.c_uint() : kDefaultColour);
}

bool DatedSetDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  bool ok = true;
  // Two results are needed: a refusal returns normally from the body and shows in ok, while ran
  // reports whether Guard got through the body.
  const bool ran = Guard(L"OnOK", [&] {
    const bool isNew = !m_set.HasParent();
    // Reports the reason and clears ok but does not leave the body, so the caller has to return
    // right after it.
    auto refuse = [&](const std::wstring& text) {
      ok = false;
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(L"OnOK").c_str())->Message(L"%s", text.c_str())->Cancel(true);
    };
    // An existing set is checked just when its name changes, ignoring case. Going from "Holidays"
    // to "holidays" skips both the check and the page file move, yet the new spelling is still
    // written further down.
    std::wstring why;
    // the set's page file is named after it
    if ((isNew || !plat::iequals(m_oldName, m_name)) && !qvs::IsSafePathName(m_name, &why)) {
      refuse(L"Name[" + m_name + L"] cannot name a page file: " + why);
      return;
    }
    if (isNew) {
      if (m_parent.Exists(m_name.c_str())) {
        refuse(m_kind.duplicate);
        return;
      }
      // The name goes in before the node is added, so that the parent receives it under its final
      // name.
      m_set.c_name(m_name.c_str(), 0);
      QevmsgField added = m_parent.r_Desc().PushBack(m_set);
      if (added.IsVoid()) Zypevent::ThrowZypevent();
      // From here on the writes must reach the node in the tree, so m_set moves to the one
      // PushBack returned.
      m_set.Seat(added);
    } else if (!plat::iequals(m_oldName, m_name) && !m_folderPath.empty()) {
      // without a folder there is no page file to move (the caller writes the set anew)
      try {
        StoreRename(*m_kind.rename, &m_set, m_folderPath, m_oldName, m_name);
      } catch (Zypevent* e) {
        // A failed move ends OK before the name, the attributes or m_oldName are touched, so a
        // second try still compares with the name the set had.
        ok = false;
        e->Cancel(true);
        return;
      }
    }
    // Covers the cases that did not go through StoreRename: a change of case, or a rename without
    // a folder.
    m_set.c_name(m_name.c_str(), 0);
    m_oldName = m_name;
    dlgframe::WriteAttrText(m_set, L"Description", m_description);
    dlgframe::WriteAttrText(m_set, L"WebRef", m_webRef);
    // Gives an existing set its default colour if it has none; the 0 protects a colour picked
    // earlier.
    m_set.r_Attr().DeclareItem(L"Color", QevmsgData(kDefaultColour), 0);
    m_set.Delete(L"Description");
    if (m_kind.dumpsOnOK) Dump();
  });
  return ok && ran;
}

// The name and folder are set before DoModal because OnInitDialog reads the name and OnOK the
// folder. With an empty folderPath a rename changes the node but moves no page file.
int EditEventset(const QevmsgField& parent, const QevmsgField& set, const std::wstring& name,
                 const std::wstring& folderPath, wxWindow* owner) {
  QVStoreEventsetDlg dlg(parent, &set);
  dlg.m_name = name;
  dlg.m_folderPath = folderPath;
  return dlg.DoModal(owner);
}

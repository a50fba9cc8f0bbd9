// The index and OHLCv data-set property dialogs.
#include "dialogs/sets/dsetdlgs.h"

#include <cwctype>

#include "datastore/TavrinDStore.h"
#include "datastore/storenames.h"
#include "dialogs/common/dlgcommon.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "uihelpers/texthelpers.h"
#include "uihelpers/zypclipboard.h"

namespace dsethosts {
// Bare host names without a scheme, since SetDefaultURLs also searches stored addresses for them
// and must find them whatever scheme was typed.
const wchar_t* const kSearch = L"www.duckduckgo.com";
const wchar_t* const kWiki = L"www.wikipedia.org";
const wchar_t* const kForum = L"hotcopper.com.au";
const wchar_t* const kFinance = L"finance.yahoo.com";
const wchar_t* const kExchange = L"www.asx.com.au";
}  // namespace dsethosts

// What sets the index and the stock dialog apart. The two instances below fill it by position, and
// nearly every field has the same type, so a field inserted in the middle shifts the texts without
// a compile error. The key fields are names in stored data: changing one makes existing values
// unreachable under the new name.
struct DSetKeys {
  const wchar_t* className;
  int idd;
  const wchar_t* caption;
  // The text that AddressFor replaces with the code. It is stored literally in the default
  // addresses, so they remain right when the code changes.
  const wchar_t* placeholder;
  const wchar_t* codeLabel;
  const wchar_t* exchangeLabel;
  const wchar_t* currencyLabel;
  const wchar_t* nameLabel;
  const wchar_t* noteCode;
  const wchar_t* exchangeDefault;
  const wchar_t* nameDefault;
  // The key that earlier held the name; it is renamed to "DSetName" on opening and again at OK.
  const wchar_t* oldNameKey;
  const wchar_t* commentsKey;
  const wchar_t* commentsDefault;
  const wchar_t* hpageKey;
  const wchar_t* wikiKey;
  const wchar_t* ref1Key;
  const wchar_t* ref2Key;
  const wchar_t* ref3Key;
  const wchar_t* ref4Key;
  // Travels with copied settings as their kind. OwnBlock compares it, along with className, before
  // a paste.
  const wchar_t* blockName;
  const wchar_t* duplicate;
  // Put into the question asked before the data is erased.
  const wchar_t* eraseWord;
  const StoreRenameKind* rename;
};

namespace {

// The texts go by position, as in the rename records of the set editors. Used both by
// RenameIndexDSet and, through kIndex.rename, by OnOK.
const StoreRenameKind kIndexRename{L"QVStoreIndexDSetDlg::RenameIndexDSet",
                                   L".QVIndexDSet",
                                   nullptr,
                                   nullptr,
                                   L"Both old and new IndexDSet's exist, corruption?",
                                   L"Perhaps manually remove new IndexDSet file and try again",
                                   L"New IndexDSet exists, corruption?",
                                   L"Perhaps manually remove new IndexDSet paging file and try again",
                                   L"Equivalent IndexDSet dataset paging file rename failed",
                                   L"Datastore IndexDSet dataset renamed"};
const StoreRenameKind kStockRename{L"QVStoreOHLCvsetDlg::RenameOHLCvsDSet",
                                   L".KelmOHLCvs",
                                   nullptr,
                                   nullptr,
                                   L"Both old and new OHLCvs dataset's exist, corruption?",
                                   L"Perhaps manually remove new OHLCvs file and try again",
                                   L"New OHLCvs dataset exists, corruption?",
                                   L"Perhaps manually remove new OHLCvs paging file and try again",
                                   L"Equivalent OHLCvs dataset paging file rename failed",
                                   L"Datastore OHLCvs dataset renamed"};

// Its address also identifies the dialog: Def compares with &kIndex to choose the layout. The four
// reference keys are stored as Blog1, Blog2, Stat1 and Stat2, in the order of m_ref1 to m_ref4.
const DSetKeys kIndex{L"QVStoreIndexDSetDlg",
                      2055,
                      L"Datastore Market-IndexDSet Configuration Dialog",
                      L"<IndexCode>",
                      L"Index code: ",
                      L"Source:",
                      L"Units:",
                      L"Index Name:",
                      L"3.  Index code will be automatically substituted for \"<IndexCode>\" sequence.",
                      L"<Source>",
                      L"<Index name>",
                      L"IndexName",
                      L"IndexComments",
                      L"<Index comments>",
                      L"IndexHPageURL",
                      L"IndexWikiURL",
                      L"IndexBlog1URL",
                      L"IndexBlog2URL",
                      L"IndexStat1URL",
                      L"IndexStat2URL",
                      L"IndexDSetConfig",
                      L"IndexDSet name already exists",
                      L"Index",
                      &kIndexRename};
const DSetKeys kStock{L"QVStoreOHLCvsetDlg",
                      2015,
                      L"Datastore Market-OHLCvs Configuration Dialog",
                      L"<stockcode>",
                      L"Stock code: ",
                      L"Exchange:",
                      L"Currency:",
                      L"Stock Name:",
                      L"3.  Stock code will be automatically substituted for \"<stockcode>\" sequence.",
                      L"<Exchange>",
                      L"<Stock name>",
                      L"StockName",
                      L"StockComments",
                      L"<Stock comments>",
                      L"StockHPageURL",
                      L"StockWikiURL",
                      L"StockBlog1URL",
                      L"StockBlog2URL",
                      L"StockStat1URL",
                      L"StockStat2URL",
                      L"OHLCvsConfig",
                      L"OHLCvs stock name already exists",
                      L"OHLCvs",
                      &kStockRename};

// Both dialogs use the same controls and ids and differ in labels, caption and the third note.
// DoDataExchange relies on this to serve both with one table.
DlgDef MakeDef(const DSetKeys& k) {
  using D = DSetPropsDlg;
  return DlgDef{k.idd,
                k.caption,
                {
                    {0, CtlKind::Label, k.codeLabel},
                    {D::kCode, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, k.exchangeLabel},
                    {D::kExchange, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, k.currencyLabel},
                    {D::kCurrency, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, L"ISIN:"},
                    {D::kIsin, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, k.nameLabel},
                    {D::kName, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, L"Comments:"},
                    {D::kComments, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Group, L"Web Reference URL's"},
                    {0, CtlKind::Label, L"Home Page:"},
                    {D::kHPage, CtlKind::Edit, L"", 255},
                    {D::kHPageTest, CtlKind::Button, L"Test"},
                    {0, CtlKind::Label, L"Wiki Page:"},
                    {D::kWiki, CtlKind::Edit, L"", 255},
                    {D::kWikiTest, CtlKind::Button, L"Test"},
                    {0, CtlKind::Label, L"Webref#1 URL:"},
                    {D::kRef1, CtlKind::Edit, L"", 255},
                    {D::kRef1Test, CtlKind::Button, L"Test"},
                    {0, CtlKind::Label, L"Webref#2 URL:"},
                    {D::kRef2, CtlKind::Edit, L"", 255},
                    {D::kRef2Test, CtlKind::Button, L"Test"},
                    {0, CtlKind::Label, L"Webref#3 URL:"},
                    {D::kRef3, CtlKind::Edit, L"", 255},
                    {D::kRef3Test, CtlKind::Button, L"Test"},
                    {0, CtlKind::Label, L"Webref#4 URL:"},
                    {D::kRef4, CtlKind::Edit, L"", 255},
                    {D::kRef4Test, CtlKind::Button, L"Test"},
                    {0, CtlKind::Group, L""},  // the destructive button stands apart from the URL rows
                    {D::kCopy, CtlKind::Button, L"Copy"},
                    {D::kPaste, CtlKind::Button, L"Paste"},
                    {D::kErase, CtlKind::Button, L"Erase all Data Sets..."},
                    {0, CtlKind::Note,
                     std::wstring(L"NOTES:\n1.  Reference URL's will be assigned to UI Ribbon bar External Reference "
                                  L"URL buttons\n2.  Dataset name or stock code MUST correspond to exchange allocated "
                                  L"code.\n") +
                         k.noteCode},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::Frame};
}

// The path must bring its own leading slash: a host and "/asx/x" give the scheme, the host and
// "/asx/x", with nothing added between them.
std::wstring Https(const wchar_t* host, const std::wstring& pathAndQuery) {
  return std::wstring(L"https://") + host + pathAndQuery;
}

// Ignores case, so an address typed in capitals is still recognised.
bool Contains(const std::wstring& text, const std::wstring& part) { return CString_FindNocase(text, part) >= 0; }

// Moves both ends inward past white space: "  ABC " has a = 2 and b = 5 and gives "ABC". For a
// text of blanks a reaches b at the end, and the result is empty.
std::wstring Trim(const std::wstring& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::iswspace(s[a])) ++a;
  while (b > a && std::iswspace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Connects the dialogs to the desktop clipboard behind the SettingsClipboard interface, so that
// they need not know the clipboard format.
class DesktopClipboard : public SettingsClipboard {
 public:
  void Copy(const wchar_t* blockName, const wchar_t* kind, const QevmsgField& settings) override {
    QVDialog_Copy2Clipboard(nullptr, blockName, kind, settings);
  }
  bool Read(QevmsgField& block) override {
    // the format number is ours only once this process registered it by copying
    const UINT format = QVDialog_ClipboardFormat();
    return format != 0 && Zypmsg_Clipboard2Paste(nullptr, format, block);
  }
};

}  // namespace

// One object, created at the first call and shared by the callers, which get a reference and must
// not delete it.
SettingsClipboard& DesktopSettingsClipboard() {
  static DesktopClipboard clipboard;
  return clipboard;
}

// Without a node m_node stays void until OnInitDialog creates one. The keys are kept by reference
// and must outlive the dialog, as the two constants do.
DSetPropsDlg::DSetPropsDlg(const DSetKeys& keys, const QevmsgField& parent, const QevmsgField* node) : m_keys(keys) {
  m_parent.Seat(parent);
  if (node) m_node.Seat(*node);
}

QVStoreIndexDSetDlg::QVStoreIndexDSetDlg(const QevmsgField& parent, const QevmsgField* node)
    : DSetPropsDlg(kIndex, parent, node) {}
QVStoreOHLCvsetDlg::QVStoreOHLCvsetDlg(const QevmsgField& parent, const QevmsgField* node)
    : DSetPropsDlg(kStock, parent, node) {}

int QVStoreIndexDSetDlg::RenameIndexDSet(QevmsgField* node, const std::wstring& folderPath,
                                         const std::wstring& oldCode, const std::wstring& newCode) {
  return StoreRename(kIndexRename, node, folderPath, oldCode, newCode);
}
int QVStoreOHLCvsetDlg::RenameOHLCvsDSet(QevmsgField* node, const std::wstring& folderPath,
                                         const std::wstring& oldCode, const std::wstring& newCode) {
  return StoreRename(kStockRename, node, folderPath, oldCode, newCode);
}

// Both layouts are built on the first call. The choice goes by the address of the keys, and
// whatever is not kIndex gets the stock layout, so a third set of keys needs its own case here.
const DlgDef& DSetPropsDlg::Def() const {
  static const DlgDef index = MakeDef(kIndex), stock = MakeDef(kStock);
  return &m_keys == &kIndex ? index : stock;
}

const wchar_t* DSetPropsDlg::ClassName() const { return m_keys.className; }

// Loads the node's attributes into the members, declaring defaults on the way, then adjusts the
// addresses and shows the result. A new node starts without a name, so the code box opens empty.
bool DSetPropsDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    if (m_node.IsVoid()) m_node = QevmsgField(L"");
    const std::wstring p = m_keys.placeholder;
    m_exchange = dlgframe::DeclareAttrText(m_node, L"ExchangeCode", m_keys.exchangeDefault);
    m_currency = dlgframe::DeclareAttrText(m_node, L"CurrencyCode", L"");
    m_isin = dlgframe::DeclareAttrText(m_node, L"ISIN", L"");
    // Has to come before the next line: declared first, the default would take the place of the
    // name stored under the old key.
    QevmsgRefactor_Rename(m_node.r_Attr(), m_keys.oldNameKey, L"DSetName");
    m_dsetName = dlgframe::DeclareAttrText(m_node, L"DSetName", m_keys.nameDefault);
    m_comments = dlgframe::DeclareAttrText(m_node, m_keys.commentsKey, m_keys.commentsDefault);
    m_hpage = dlgframe::DeclareAttrText(m_node, m_keys.hpageKey, (std::wstring(L"http://") + dsethosts::kSearch).c_str());
    m_wiki = dlgframe::DeclareAttrText(m_node, m_keys.wikiKey, Https(dsethosts::kWiki, L"").c_str());
    // The defaults contain the placeholder and not the code, for instance "/asx/<stockcode>". The
    // code is filled in when an address is tested.
    m_ref1 = dlgframe::DeclareAttrText(m_node, m_keys.ref1Key, Https(dsethosts::kForum, L"/asx/" + p).c_str());
    m_ref2 = dlgframe::DeclareAttrText(m_node, m_keys.ref2Key, L"");
    m_ref3 = dlgframe::DeclareAttrText(m_node, m_keys.ref3Key, Https(dsethosts::kFinance, L"/q?s=" + p + L".AX").c_str());
    m_ref4 = dlgframe::DeclareAttrText(m_node, m_keys.ref4Key,
                                       Https(dsethosts::kExchange, L"/asx/markets/company/" + p).c_str());
    // a new data set is not in the tree yet: its market is the parent's
    if (m_currency.empty()) DStoreExtract_CurrencyCode(m_node.HasParent() ? m_node : m_parent, m_currency);
    QevmsgRefactor_Delete(m_node.r_Attr(), L"Overwrite");
    m_code = m_node.c_name();
    // Kept as the code at opening, so that OnOK can tell a rename from an edit of the other
    // fields.
    m_oldCode = m_code;
  });
  ReadCaption();
  // Must follow the loading above, because it depends on the exchange and the four addresses.
  SetDefaultURLs();
  DoStatusUpdate();
  return true;
}

// Brings reference addresses of this one exchange to their present form. It changes members and
// boxes; the node gets the result at OK. With the defaults from OnInitDialog nothing changes:
// neither company address has a share-price path, m_ref3 is not empty, and m_ref1 already has the
// forum path with the placeholder.
void DSetPropsDlg::SetDefaultURLs() {
  if (!plat::iequals(m_exchange, L"ASX")) return;
  const std::wstring p = m_keys.placeholder, h = dsethosts::kExchange, f = dsethosts::kForum;
  const std::wstring company = Https(dsethosts::kExchange, L"/markets/company/" + p);
  // Recognises the older company pages by their share-price path, with or without "/asx" before
  // it.
  auto oldCompany = [&](const std::wstring& s) { return Contains(s, h + L"/share-price") || Contains(s, h + L"/asx/share-price"); };
  if (oldCompany(m_ref4))
    m_ref4 = company;
  else if (oldCompany(m_ref3) || m_ref3.empty())
    m_ref3 = company;
  // The forum address goes to one slot at most. An m_ref2 that already points into the forum is
  // renewed; failing that, m_ref1 is set unless it has the forum path with the placeholder. A
  // forum address with a fixed code in m_ref2 therefore turns into one that follows the code.
  const std::wstring forum = Https(dsethosts::kForum, L"/asx/" + p);
  if (Contains(m_ref2, f + L"/asx"))
    m_ref2 = forum;
  else if (!Contains(m_ref1, f + L"/asx/" + p))
    m_ref1 = forum;
  DoDataExchange(false);
}

// Pairs each box with its member, so one loop serves both directions. It stops at the first
// failure, when boxes earlier in the table have already been exchanged. A new field needs a row
// here, a control in MakeDef, and its load and store in OnInitDialog and OnOK.
bool DSetPropsDlg::DoDataExchange(bool save) {
  const std::pair<int, std::wstring*> boxes[] = {
      {kCode, &m_code},         {kExchange, &m_exchange}, {kCurrency, &m_currency}, {kIsin, &m_isin},
      {kName, &m_dsetName},     {kComments, &m_comments}, {kHPage, &m_hpage},       {kWiki, &m_wiki},
      {kRef1, &m_ref1},         {kRef2, &m_ref2},         {kRef3, &m_ref3},         {kRef4, &m_ref4}};
  for (const auto& [id, member] : boxes)
    if (!Exchange(save, id, *member)) return false;
  return true;
}

// Shows the members in the boxes and so overwrites unsaved typing; save the boxes first if it is
// called while the user edits.
void DSetPropsDlg::DoStatusUpdate() {
  DoDataExchange(false);
  // without the folder the page file cannot follow a new code
  Ctl().Enable(kCode, !m_folderPath.empty());
  Ctl().SetTitle(m_caption + L" - " + m_code);
}

// Gives the address behind a Test button, or an empty text for another id. For the code "A&B" a
// stored "/q?s=<stockcode>.AX" becomes "/q?s=A%26B.AX". The member keeps its placeholder, since
// the replacement is made in the returned text.
std::wstring DSetPropsDlg::AddressFor(int testId) const {
  const std::wstring* text = nullptr;
  bool fill = true;
  switch (testId) {
    // The home and wiki pages are used as typed, so a placeholder in them is not filled in.
    case kHPageTest: text = &m_hpage, fill = false; break;
    case kWikiTest: text = &m_wiki, fill = false; break;
    case kRef1Test: text = &m_ref1; break;
    case kRef2Test: text = &m_ref2; break;
    case kRef3Test: text = &m_ref3; break;
    case kRef4Test: text = &m_ref4; break;
    default: return {};
  }
  // With no code yet, the placeholder stays visible in the address instead of vanishing from it.
  if (!fill || m_code.empty()) return *text;
  // a code holding "&", "/" or blanks must not reshape the address around it
  return CString_ReplaceNC(*text, m_keys.placeholder, PercentEncode(m_code).c_str());
}

void DSetPropsDlg::OnCommand(int id) {
  // Ties each Test button to the function name it is reported under. The same ids are handled in
  // AddressFor, so a new button has to be added in both places.
  static const std::pair<int, const wchar_t*> tests[] = {
      {kHPageTest, L"OnBtnClickedHPageURL"}, {kWikiTest, L"OnBtnClickedWikiURL"}, {kRef1Test, L"OnBtnClickedBlog1URL"},
      {kRef2Test, L"OnBtnClickedBlog2URL"},  {kRef3Test, L"OnBtnClickedStat1URL"}, {kRef4Test, L"OnBtnClickedStat2URL"}};
  for (const auto& [test, function] : tests) {
    if (id != test) continue;
    // Reads the boxes so that the address and code being tried are those on screen, saved or not.
    if (!DoDataExchange(true)) return;
    const std::wstring address = AddressFor(id);
    if (!address.empty()) OpenStoredAddress(address, Questions(), *opener, Module(function));
    DoDataExchange(false);
    return;
  }
  if (id == kErase) OnBtnClickedEraseDSets();
  else if (id == kCopy) OnWebUpdateCopy();
  else if (id == kPaste) OnWebUpdatePaste();
}

// Empties the data set as soon as the question is answered with Yes, without waiting for OK.
void DSetPropsDlg::OnBtnClickedEraseDSets() {
  if (!DoDataExchange(true)) return;
  const std::wstring w = m_keys.eraseWord;
  const std::wstring text = L"Are you sure you wish to remove all " + w +
                            L" data sets?\nNOTES\t: All data associated with this " + w +
                            L" data\n\t  series will also be erased.\n\t: Meta data associated with the whole " + w +
                            L" series\n\t  managed through this and other related dialogs will\n\t  be retained.";
  // Both No and Cancel leave the data untouched, as does closing the question with another answer.
  if (Questions().Ask(m_node.c_name(), text, AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes) return;
  Guard(L"OnBtnClickedEraseDSets", [&] {
    // With a store, the node is paged in before the cut and paged out after it, by the same
    // position. Without one, just the node in memory is cut.
    const std::uint64_t pos = m_node.GetZypos();
    if (m_store) {
      m_store->PageIn(pos);
      m_store->PageState(m_node, 1, 0);
    }
    // the price records go; the attributes (names, codes, addresses) stay
    if (!m_node.Truncate(0, false)) Zypevent::ThrowZypevent();
    if (m_store) m_store->PageOut(pos, false);
  });
}

// Copies what data sets of one market have in common: exchange, currency and the four reference
// addresses. The code, name, ISIN, comments, home page and wiki address stay out, so a paste into
// another data set does not overwrite its identity. The addresses go with their placeholder and
// will follow the target's code.
void DSetPropsDlg::OnWebUpdateCopy() {
  if (!DoDataExchange(true)) return;
  Guard(L"OnWebUpdateCopy", [&] {
    QevmsgField block(m_keys.blockName);
    dlgframe::WriteText(block, L"ExchangeCode", m_exchange);
    dlgframe::WriteText(block, L"CurrencyCode", m_currency);
    dlgframe::WriteText(block, m_keys.ref1Key, m_ref1);
    dlgframe::WriteText(block, m_keys.ref2Key, m_ref2);
    dlgframe::WriteText(block, m_keys.ref3Key, m_ref3);
    dlgframe::WriteText(block, m_keys.ref4Key, m_ref4);
    clipboard->Copy(m_keys.className, m_keys.blockName, block);
  });
}

// Both the class and the kind must match, so settings copied in the index dialog are not accepted
// by the stock dialog, or the other way round. Case is ignored.
bool DSetPropsDlg::OwnBlock(const QevmsgField& block) const {
  return plat::iequals(block.c_name(), m_keys.className) && plat::iequals(block.c_wstr(), m_keys.blockName);
}

void DSetPropsDlg::OnWebUpdatePaste() {
  Guard(L"OnWebUpdatePaste", [&] {
    QevmsgField block(L"");
    // Leaves before the members are touched when the clipboard has nothing usable or the block
    // belongs to another dialog.
    if (!clipboard->Read(block) || !OwnBlock(block)) return;
    // Saves what is typed in the other boxes, which the final exchange would otherwise reset to
    // the old member values.
    DoDataExchange(true);
    // A key missing from the block leaves its member as it was; one present with an empty text
    // clears it. The node itself changes at OK.
    auto take = [&](const wchar_t* key, std::wstring& member) {
      QevmsgField f(block.SelectObject(key));
      if (f.IsField()) member = f.c_wstr();
    };
    take(L"ExchangeCode", m_exchange);
    take(L"CurrencyCode", m_currency);
    take(m_keys.ref1Key, m_ref1);
    take(m_keys.ref2Key, m_ref2);
    take(m_keys.ref3Key, m_ref3);
    take(m_keys.ref4Key, m_ref4);
    DoDataExchange(false);
  });
}

std::vector<MenuEntry> DSetPropsDlg::OnContextMenu(int hitRow, bool keyboard) {
  (void)hitRow, (void)keyboard;
  std::wstring paste = L"Paste";
  QevmsgField block(L"");
  // Names the kind of settings on the clipboard even when they belong to another dialog. In that
  // case MenuEnabled disables the entry, and the label lets the user see why.
  if (clipboard->Read(block)) paste += std::wstring(L" - ") + block.c_wstr();
  return {{kCopy, L"Copy"}, {kPaste, paste}};
}

// Repeats the tests that OnWebUpdatePaste makes, so an enabled Paste entry is one that would be
// accepted. Other entries stay enabled.
bool DSetPropsDlg::MenuEnabled(int id) {
  if (id != kPaste) return true;
  QevmsgField block(L"");
  return clipboard->Read(block) && OwnBlock(block);
}

// Checks the code, then adds or renames the node, and writes the attributes last, so a refused
// code or failed rename leaves them as they were.
bool DSetPropsDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // Trimmed before the checks, so that "ABC " is not taken for a code different from "ABC".
  m_code = Trim(m_code);
  bool ok = true;
  // As in the set editors, ok records a refusal and ran whether Guard got through the body; OK
  // succeeds when both are true.
  const bool ran = Guard(L"OnOK", [&] {
    auto refuse = [&](const std::wstring& text) {
      ok = false;
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(L"OnOK").c_str())->Message(L"%s", text.c_str())->Cancel(true);
    };
    std::wstring why;
    // A node without a parent still counts as existing when there is a store, so it is not added
    // to the parent a second time.
    const bool isNew = !m_store && !m_node.HasParent();
    // the page file is named after the code
    if ((isNew || !plat::iequals(m_oldCode, m_code)) && !qvs::IsSafePathName(m_code, &why)) {
      refuse(L"Code[" + m_code + L"] cannot name a page file: " + why);
      return;
    }
    if (isNew) {
      // Just new data sets are compared with their siblings here; a changed code goes to
      // StoreRename.
      if (m_parent.Exists(m_code.c_str())) {
        refuse(m_keys.duplicate);
        return;
      }
      // Named before it is added, so that the parent receives it under its code.
      m_node.c_name(m_code.c_str(), 0);
      QevmsgField added = m_parent.r_Desc().PushBack(m_node);
      if (added.IsVoid()) Zypevent::ThrowZypevent();
      // The attributes below must land on the node in the tree, so m_node moves to the one
      // PushBack returned.
      m_node.Seat(added);
    } else if (!plat::iequals(m_oldCode, m_code)) {
      try {
        // Reached when the codes differ by more than case. Going from "abc" to "ABC" skips it, and
        // the new spelling is written by the c_name call below.
        StoreRename(*m_keys.rename, &m_node, m_folderPath, m_oldCode, m_code);
      } catch (Zypevent* e) {
        // m_oldCode still has the former code at this point, so another OK compares with the right
        // one.
        ok = false;
        e->Cancel(true);
        return;
      }
    }
    m_node.c_name(m_code.c_str(), 0);
    m_oldCode = m_code;
    dlgframe::WriteAttrText(m_node, L"ExchangeCode", m_exchange);
    dlgframe::WriteAttrText(m_node, L"CurrencyCode", m_currency);
    dlgframe::WriteAttrText(m_node, L"ISIN", m_isin);
    // Done before the write, so that the name ends up under the new key alone and not beside an
    // old one.
    QevmsgRefactor_Rename(m_node.r_Attr(), m_keys.oldNameKey, L"DSetName");
    dlgframe::WriteAttrText(m_node, L"DSetName", m_dsetName);
    dlgframe::WriteAttrText(m_node, m_keys.commentsKey, m_comments);
    dlgframe::WriteAttrText(m_node, m_keys.hpageKey, m_hpage);
    dlgframe::WriteAttrText(m_node, m_keys.wikiKey, m_wiki);
    dlgframe::WriteAttrText(m_node, m_keys.ref1Key, m_ref1);
    dlgframe::WriteAttrText(m_node, m_keys.ref2Key, m_ref2);
    dlgframe::WriteAttrText(m_node, m_keys.ref3Key, m_ref3);
    dlgframe::WriteAttrText(m_node, m_keys.ref4Key, m_ref4);
    m_node.Delete(L"Description");
    // Comes after the last change to the node, so that the store is told about the finished state.
    if (m_store) m_store->PageState(m_node, 1, 0);
  });
  // False when the code was refused, the rename failed or Guard did not complete the body.
  return ok && ran;
}

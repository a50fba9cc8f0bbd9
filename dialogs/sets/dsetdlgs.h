// The property dialogs of an index data set and of a stock's OHLCv data set: one body, two tables
// of keys. Codes, exchange, currency, names, comments and six reference addresses, the address
// templates' Test buttons, the erase of the price records, the rename of the page file with the
// code, and a block of web settings copied to and pasted from the clipboard.
#pragma once
#include <string>

#include "dialogs/config/storedlgs.h"
#include "dialogs/sets/openaddress.h"

class ZypmsgMgr;

// The web-settings block on the clipboard; tests pass a fake.
class SettingsClipboard {
 public:
  virtual ~SettingsClipboard() = default;
  virtual void Copy(const wchar_t* blockName, const wchar_t* kind, const QevmsgField& settings) = 0;
  // The block on the clipboard: false unless this process has copied one (the format is ours
  // only then) and the clipboard offers it.
  virtual bool Read(QevmsgField& block) = 0;
};
SettingsClipboard& DesktopSettingsClipboard();

// The hosts of the default addresses (one table; the paths, query keys and placeholders are fixed).
namespace dsethosts {
extern const wchar_t* const kSearch;     // a web search site (home page, plain http)
extern const wchar_t* const kWiki;       // a wiki site
extern const wchar_t* const kForum;      // a share forum with pages under "/asx/"
extern const wchar_t* const kFinance;    // a finance site answering "/q?s=" queries
extern const wchar_t* const kExchange;   // the stock exchange's site
}  // namespace dsethosts

struct DSetKeys;

class DSetPropsDlg : public TavrinDlg {
 public:
  static constexpr int kCode = 2064, kExchange = 2080, kCurrency = 2088, kIsin = 2115, kName = 2066,
                       kComments = 2067, kHPage = 2069, kHPageTest = 2075, kWiki = 2076, kWikiTest = 2077,
                       kRef1 = 2068, kRef1Test = 2073, kRef2 = 2072, kRef2Test = 2074, kRef3 = 2082,
                       kRef3Test = 2083, kRef4 = 2085, kRef4Test = 2086, kErase = 2173, kCopy = 32796,
                       kPaste = 32797;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override;
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_code; }
  void OnCommand(int id) override;
  std::vector<MenuEntry> OnContextMenu(int hitRow, bool keyboard) override;
  bool MenuEnabled(int id) override;

  // Rewrites the two outside sites' links of an "ASX" data set to their current form.
  void SetDefaultURLs();
  // The address a Test button opens: references 1 to 4 with the code (percent-encoded) in place
  // of the placeholder, the home and wiki pages as typed.
  std::wstring AddressFor(int testId) const;
  void OnBtnClickedEraseDSets();
  void OnWebUpdateCopy();
  void OnWebUpdatePaste();

  // Set by the caller: the store that holds the data set (paging calls), the disk folder of the
  // data set's parent (empty: the code cannot change).
  ZypmsgMgr* m_store = nullptr;
  std::wstring m_folderPath;
  AddressOpener* opener = &DesktopOpener();
  SettingsClipboard* clipboard = &DesktopSettingsClipboard();

  std::wstring m_code, m_exchange, m_currency, m_isin, m_dsetName, m_comments, m_hpage, m_wiki, m_ref1, m_ref2,
      m_ref3, m_ref4;
  const std::wstring& OldCode() const { return m_oldCode; }
  QevmsgField& Node() { return m_node; }

 protected:
  DSetPropsDlg(const DSetKeys& keys, const QevmsgField& parent, const QevmsgField* node);

 private:
  bool OwnBlock(const QevmsgField& block) const;
  const DSetKeys& m_keys;
  QevmsgField m_parent, m_node;
  std::wstring m_oldCode;
};

class QVStoreIndexDSetDlg : public DSetPropsDlg {
 public:
  QVStoreIndexDSetDlg(const QevmsgField& parent, const QevmsgField* node);
  static int RenameIndexDSet(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldCode,
                             const std::wstring& newCode);
};

class QVStoreOHLCvsetDlg : public DSetPropsDlg {
 public:
  QVStoreOHLCvsetDlg(const QevmsgField& parent, const QevmsgField* node);
  static int RenameOHLCvsDSet(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldCode,
                              const std::wstring& newCode);
};

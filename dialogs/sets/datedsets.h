// The editors of a store's dated item sets (events, shades, times): the list editor with a tag,
// a begin and an end date, a reference address (events and times) and comments per item, and the
// renames that move a set's page file with its name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/config/storedlgs.h"
#include "dialogs/sets/openaddress.h"
#include "dialogs/sets/setlist.h"

namespace setrename {
extern const StoreRenameKind kEventset, kShadeset, kTimeset;
}

// The platform's colour chooser on a GDI colour value (0x00BBGGRR); false when cancelled.
bool ChooseGdiColour(std::uint32_t& colour);

// What sets the three editors apart.
struct DatedSetKind {
  const wchar_t* className;
  int idd;
  const wchar_t* caption;
  int nameId;
  const wchar_t* nameLabel;
  int descId, webId, webTestId, listId;
  const wchar_t* group;
  int tagId;
  int urlId, urlTestId;  // 0: no reference address per item
  bool colour;
  const SetListMenu* menu;
  int widths[4];
  const wchar_t* duplicate;
  const wchar_t* descDefault;
  bool dumpsOnOpen, dumpsOnAction, dumpsOnOK;
  const StoreRenameKind* rename;
  const wchar_t* editFunction;
};

class DatedSetDlg : public SetListDlg {
 public:
  static constexpr int kBegin = 2016, kEnd = 2017, kComments = 2027, kColourButton = 2018, kSwatch = 2025;
  static constexpr std::uint32_t kDefaultColour = 0xE1E1E1;

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return m_kind.className; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }
  int ListId() const override { return m_kind.listId; }
  const SetListMenu& Menu() const override { return *m_kind.menu; }
  const DatedSetKind& Kind() const { return m_kind; }

  // Set by the caller before the dialog runs: the name (a new set's), and the disk folder of the
  // set's markup folder, where its page file lies (empty: no file is moved).
  std::wstring m_name;
  std::wstring m_folderPath;
  // The platform's colour chooser (initial colour in, the choice out; false when cancelled) and
  // what opens addresses.
  std::function<bool(std::uint32_t& colour)> chooseColour;
  AddressOpener* opener = &DesktopOpener();

  // The detail members.
  std::wstring m_tag, m_url, m_comments, m_description, m_webRef;
  double m_begin = 0, m_end = 0;
  const std::wstring& OldName() const { return m_oldName; }

 protected:
  DatedSetDlg(const DatedSetKind& kind, const QevmsgField& parent, const QevmsgField* set);
  std::vector<ListColumn> Columns() const override;
  std::vector<std::wstring> Cells(const QevmsgField& item) const override;
  void LoadItem(QevmsgField& item) override;
  void PrefillAppend(const QevmsgField* last) override;
  void WriteItem(QevmsgField& item) override;
  std::wstring ItemName() const override { return m_tag; }
  bool DumpsOnAction() const override { return m_kind.dumpsOnAction; }
  const wchar_t* EditFunction() const override { return m_kind.editFunction; }
  void OnOtherCommand(int id) override;

 private:
  void PickColour();
  void ShowSwatch();
  const DatedSetKind& m_kind;
  QevmsgField m_parent;
  std::wstring m_oldName;
};

class QVStoreEventsetDlg : public DatedSetDlg {
 public:
  // set null: a new set, added to parent at OK.
  QVStoreEventsetDlg(const QevmsgField& parent, const QevmsgField* set);
  static int RenameEventset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                            const std::wstring& newName);
};

class QVStoreShadesetDlg : public DatedSetDlg {
 public:
  QVStoreShadesetDlg(const QevmsgField& parent, const QevmsgField* set);
  static int RenameShadeset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                            const std::wstring& newName);
};

class CTimelinesDlg : public DatedSetDlg {
 public:
  CTimelinesDlg(const QevmsgField& parent, const QevmsgField* set);
  static int RenameTimeset(QevmsgField* set, const std::wstring& folderPath, const std::wstring& oldName,
                           const std::wstring& newName);
};

// For the explorer's event edit: runs the event-set editor of set (in the markup folder parent)
// modally; after OK the caller marks the set modified and fires its update trigger. Answers
// dlgframe::kIdOk, kIdCancel or -1.
int EditEventset(const QevmsgField& parent, const QevmsgField& set, const std::wstring& name,
                 const std::wstring& folderPath, wxWindow* owner = nullptr);

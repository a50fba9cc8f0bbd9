// The properties pages of the axes as data: groups of items, each bound to a stored item, with the
// options of the bit-mask items. The kinds build their page from their nodes; one renderer fills
// the properties pane with it, and tests read it without a pane.
#pragma once
#include <string>
#include <vector>

#include "halvex/tree.h"
#include "platform/types.h"
#include "uicontrols/props/propsmodel.h"

#include "uicontrols/props/propitems.h"

class CZypropertiesWnd;

enum class AxisItemKind { Text, Bnum, Pen, PenCrx, Font, Int, Double };

struct AxisPageOption {
  const wchar_t* text;
  DWORD mask;
};

struct AxisPageItem {
  AxisItemKind kind = AxisItemKind::Text;
  std::wstring label, description;
  QevmsgField node;  // the stored item it edits
  std::vector<AxisPageOption> options;
  // The options as the pane's bit-mask item holds them, shown on the item's current value.
  zprops::BnumOptions Options(std::wstring* shown = nullptr) const;
};

struct AxisPageGroup {
  std::wstring label, description;
  std::vector<AxisPageItem> items;
  const AxisPageItem* Find(const std::wstring& label) const;
};

struct AxisPage {
  std::wstring comboTag;  // empty: the pane's tag is left alone
  std::vector<AxisPageGroup> groups;
  std::size_t returned = 0;  // the group the page returns
  const AxisPageItem* Find(const std::wstring& label) const;
};

// Option lists shared by several pages.
namespace axisopt {
extern const std::vector<AxisPageOption> kPrimaryAnno, kSecondaryAnno, kTertiaryAnno;
std::vector<AxisPageOption> Annotation(DWORD grid, DWORD internal, DWORD external, DWORD check);
}  // namespace axisopt

// Adds the page's groups under parent; the returned group, or null for an empty page.
CMFCPropertyGridProperty* RenderAxisPage(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, AxisPage& page);

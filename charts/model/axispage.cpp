/*
 * Turns an axis's property page, held as plain data, into rows of the properties pane. A page
 * holds groups, a group holds items, and each item refers to the stored value it edits;
 * RenderAxisPage walks them in order and picks the pane call by item kind. The Find methods and
 * Options read the same data without a pane.
 */
#include "charts/model/axispage.h"

#include "uicontrols/props/zypropertieswnd.h"

zprops::BnumOptions AxisPageItem::Options(std::wstring* shown) const {
  zprops::BnumOptions o;
  for (const AxisPageOption& opt : options) o.AddOptionBMask(opt.text, opt.mask);
  o.SetBMask(node.c_uint(), shown);
  return o;
}

const AxisPageItem* AxisPageGroup::Find(const std::wstring& label) const {
  for (const AxisPageItem& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

// The first group holding the label wins, by exact comparison. The pointer leads into the page's
// own vectors and is invalid once they change.
const AxisPageItem* AxisPage::Find(const std::wstring& label) const {
  for (const AxisPageGroup& g : groups)
    if (const AxisPageItem* i = g.Find(label)) return i;
  return nullptr;
}

namespace axisopt {
std::vector<AxisPageOption> Annotation(DWORD grid, DWORD internal, DWORD external, DWORD check) {
  return {{L"Grid", grid}, {L"Internal Tics", internal}, {L"External Tics", external}, {L"Checks", check}, {L"None", 0}};
}
// Each kind of mark has its own byte, and each list lies one bit above the one before: grid 0x1,
// 0x2, 0x4.
const std::vector<AxisPageOption> kPrimaryAnno = Annotation(0x1, 0x100, 0x10000, 0x1000000);
const std::vector<AxisPageOption> kSecondaryAnno = Annotation(0x2, 0x200, 0x20000, 0x2000000);
const std::vector<AxisPageOption> kTertiaryAnno = Annotation(0x4, 0x400, 0x40000, 0x4000000);
}  // namespace axisopt

CMFCPropertyGridProperty* RenderAxisPage(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, AxisPage& page) {
  if (!pane) return nullptr;
  if (!page.comboTag.empty()) pane->SetComboTag(page.comboTag.c_str());
  CMFCPropertyGridProperty* result = nullptr;
  for (std::size_t gi = 0; gi < page.groups.size(); ++gi) {
    AxisPageGroup& group = page.groups[gi];
    CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(parent, group.label.c_str(), group.description.c_str());
    // A returned index past the last group matches nothing and leaves the result null.
    if (gi == page.returned) result = g;
    for (AxisPageItem& item : group.items) {
      const wchar_t* l = item.label.c_str();
      const wchar_t* d = item.description.c_str();
      switch (item.kind) {
        case AxisItemKind::Bnum: {
          auto* p = dynamic_cast<CMFCPropertyGridBnumProperty*>(pane->AddItem_BNUM(g, item.node, l, d));
          // The cast gives null if the pane made no bit-mask row; the options are then skipped.
          if (p) {
            for (const AxisPageOption& o : item.options) p->AddOptionBMask(o.text, o.mask);
            p->SetBMask(item.node.c_uint());
          }
          break;
        }
        case AxisItemKind::Pen: pane->AddItem_PEN(g, item.node, l, d); break;
        case AxisItemKind::PenCrx: pane->AddItem_PENcrx(g, item.node, l, d); break;
        case AxisItemKind::Font: pane->AddItem_FONTcrx(g, item.node, l, d); break;
        // Text, Int and Double items all take this general row.
        default: pane->AddItem(g, item.node, l, d); break;
      }
    }
  }
  return result;
}

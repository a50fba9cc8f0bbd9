// The oscillator label: holders declared from the row, loads and pastes brought into what the
// kernel can take, edits clamped, the caption, the page and the pop-up.
#include "charts/series/oscillators/frame/osclabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <wx/menu.h>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/oscillators/frame/oscseries.h"
#include "platform/messages.h"
#include "charts/model/chartwnd.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

// Turns one OscRow into a working label: the row's lists say what exists, the holders keep the
// values, and the methods here move values between the node, the page, the kernel and the screen.
// CreateGridProps has to run first, since it seats the node and binds the holders that pages,
// edits and pastes work on. Values then leave by two routes: ParamValues hands them to the
// calculation, and CaptionPieces formats them with the cached values for DoDraw. Most steps offer
// the row's hook the first say and apply the row's own data when it declines.
wxMenu* MakeLabelMenu(std::span<const LabelMenuItem> items);

namespace {

// One printf conversion of a caption piece, fed from its argument letter.
std::wstring FormatOne(const std::wstring& spec, char arg, const GraphLabelOsc& label) {
  // The last character of the spec is the conversion letter, and it decides which C type has to be
  // passed. Param 0 holding 14 gives "14.00" through "%.2f" and "14" through "%d".
  const wchar_t conv = spec.back();
  double v = 0.0;
  // The advisor mark is a character, not a number, so it goes through the spec only for a %c. With
  // another conversion the bare mark is returned and width or precision in the spec is ignored.
  if (arg == 'm') {
    const wchar_t mark = label.MakeEAsummary();
    if (conv == L'c') return plat::wformat(spec.c_str(), static_cast<int>(mark));
    return std::wstring(1, mark);
  }
  // One digit names params 0 to 9 and a letter from a to f names cached values 0 to 5. An argument
  // outside both ranges leaves v at 0.
  if (arg >= '0' && arg <= '9')
    v = label.Param(arg - '0');
  else if (arg >= 'a' && arg <= 'f')
    v = label.Cached(arg - 'a');
  // Integer conversions need an int in the variable argument list, where a double would be
  // undefined behaviour. The cast drops the fraction, so 12.9 prints as 12 under %d.
  switch (conv) {
    case L'i':
    case L'd':
    case L'u':
    case L'x':
    case L'c': return plat::wformat(spec.c_str(), static_cast<int>(v));
    default: return plat::wformat(spec.c_str(), v);
  }
}

// Walks the format once, copying plain text and sending each conversion to FormatOne with the next
// letter of args. For "M(%d,%d)" with args "01" and params 12 and 26 the result is "M(12,26)".
std::wstring FormatPiece(const OscCaptionPiece& piece, const GraphLabelOsc& label) {
  std::wstring out;
  const wchar_t* f = piece.fmt ? piece.fmt : L"";
  const char* args = piece.args ? piece.args : "";
  for (std::size_t i = 0; f[i];) {
    if (f[i] != L'%') {
      out += f[i++];
      continue;
    }
    // A doubled percent sign is a literal one and uses up no argument letter, so the letters after
    // it stay matched to their conversions.
    if (f[i + 1] == L'%') {
      out += L'%';
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    while (f[j] && !std::wcschr(L"diuxXeEfgGcs", f[j])) ++j;
    // A percent sign with no conversion letter after it ends the piece: the text built so far is
    // kept and the rest dropped.
    if (!f[j]) break;
    const std::wstring spec(f + i, j - i + 1);
    // Once the letters run out '?' is passed, which FormatOne formats as 0, so a short args string
    // never reads past its end.
    out += FormatOne(spec, *args ? *args++ : '?', label);
    i = j + 1;
  }
  return out;
}

}  // namespace

// An index outside the row's variants falls back to the row's own label: with three variants 0 to
// 2 are taken and 3 becomes -1. The label and its holders keep pointers into the row, so the row
// must outlive the label.
GraphLabelOsc::GraphLabelOsc(OscSeriesCore& series, const OscRow& row, int variant)
    : GraphLabel(&series.Series(),
                 variant >= 0 && variant < static_cast<int>(row.variants.size())
                     ? row.variants[static_cast<std::size_t>(variant)].tag
                     : row.shortName,
                 nullptr),
      m_row(&row),
      m_variant(variant >= 0 && variant < static_cast<int>(row.variants.size()) ? variant : -1),
      m_core(&series),
      m_holders(&row.params, &row.styles) {
  m_nOrder = m_variant >= 0 ? row.variants[static_cast<std::size_t>(m_variant)].order : row.labelOrder;
}

GraphLabelOsc::~GraphLabelOsc() { delete m_overlayMenu; }

// Answers null while the label has no series, even though m_core is still set, so callers have to
// test the result.
OscSeriesCore* GraphLabelOsc::Core() const { return GetDSeries() ? m_core : nullptr; }

OscParamValues GraphLabelOsc::ParamValues() const {
  // Slots past the row's params stay 0, and the `series` array is not filled here. The bound on
  // kOscMaxParams keeps the index inside the fixed array.
  OscParamValues out;
  for (int i = 0; i < m_holders.ParamCount() && i < kOscMaxParams; ++i) {
    // Never hand the kernel a value it cannot take, whatever reached the holder.
    out.v[static_cast<std::size_t>(i)] = OscHolders::FixLoaded(m_row->params[static_cast<std::size_t>(i)], Param(i));
  }
  return out;
}

// --- nodes -----------------------------------------------------------------------------------

void GraphLabelOsc::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // A variant may have a node of its own; otherwise the labels of a series share the node named by
  // the short name.
  const wchar_t* own = VariantRow() && VariantRow()->node ? VariantRow()->node : m_row->shortName;
  // The node is seated only once, so a repeated call declares on the same field. The base's items
  // come next, then the holders', and the hook runs last because it may rely on both.
  if (!m_nodeOsc.IsField()) m_nodeOsc.Seat(parent.DeclareItem(own, QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOsc);
  m_holders.Declare(m_nodeOsc);
  if (m_row->hooks.labelDeclared) m_row->hooks.labelDeclared(*this);
}

// --- edits and paste -------------------------------------------------------------------------

int GraphLabelOsc::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  // An item without this label's marker belongs to the base. The page puts the same marker on the
  // row's items, which is how their edits find their way here.
  if (!f.r_Attr().Exists(Marker().c_str())) return GraphLabel::UpdateGridProps(item, code);
  if (m_row->hooks.labelEdit) {
    int result = 0;
    if (m_row->hooks.labelEdit(*this, item, result)) return result;
  }
  const wchar_t* name = f.c_name();
  // Looks the item up by key among the params, then among the styles. The answer is 1 when one of
  // them took the edit and 0 for an unknown key.
  if (const int pi = m_row->ParamIndex(name); pi >= 0) {
    const OscParam& p = m_row->params[static_cast<std::size_t>(pi)];
    m_holders.EditParam(pi, item);
    // A period changes the calculated columns, so the series is recalculated; a level or factor
    // does so only when its row asks for it. Other edits need no more than the repaint below.
    if (p.isPeriod || p.recalcOnEdit) {
      if (GraphDSeries* s = GetDSeries()) s->RecalcLayout(2, 1);
    }
    InvalidateParentWnd();
    return 1;
  }
  if (const int si = m_row->StyleIndex(name); si >= 0) {
    m_holders.EditStyle(si, item);
    InvalidateParentWnd();
    return 1;
  }
  return 0;
}

// A tree of another kind is passed over silently, while a label tree of another type is reported
// on standard output. The value must match the short name or one of the pasteAlso names, ignoring
// case.
void GraphLabelOsc::PasteGridProps(QevmsgField& tree, int flag) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  bool ours = iequals(tree.c_wstr(), m_row->shortName);
  for (const wchar_t* also : m_row->pasteAlso) ours = ours || iequals(tree.c_wstr(), also);
  if (!ours) {
    Qevmsg_fwprintf(stdout, L"%s: not a %s label: %s=%s\n", m_row->labelClass ? m_row->labelClass : L"GraphLabel",
                    m_row->shortName, tree.c_name(), tree.c_wstr());
    std::fflush(stdout);
    return;
  }
  PasteFiltered(tree, flag);
  if (m_row->hooks.afterPaste) m_row->hooks.afterPaste(*this, tree, flag);
}

// With flag 0 an item stays in the copy only if it is marked pasteAlways, which by default keeps
// styles and drops params. Deleting from a clone leaves the caller's tree whole for the afterPaste
// hook.
void GraphLabelOsc::PasteFiltered(QevmsgField& tree, int flag) {
  // The base copies every item the two nodes share: drop what this paste must keep first.
  QevmsgField copy = tree.Clone();
  for (const OscParam& p : m_row->params)
    if (!p.pasteAlways && !flag) copy.Delete(p.key);
  for (const OscStyle& s : m_row->styles)
    if (!s.pasteAlways && !flag) copy.Delete(s.key);
  GraphLabel::PasteGridProps(copy, flag);
  // Has to follow the base's paste, which may just have brought in a period the kernel cannot
  // take.
  m_holders.FixLoaded();
}

// --- caption ---------------------------------------------------------------------------------

std::vector<OscCaptionText> GraphLabelOsc::CaptionPieces() const {
  std::vector<OscCaptionText> out;
  // A hook that answers false should leave `out` empty, because the row's pieces are appended to
  // the same vector.
  if (m_row->hooks.caption && m_row->hooks.caption(*this, out)) return out;
  const OscLabelVariant* variant = VariantRow();
  // A variant without a caption of its own uses the row's. A negative colourStyle takes the label
  // font's colour, otherwise it is the index of a style.
  for (const OscCaptionPiece& p : variant && !variant->caption.empty() ? variant->caption : m_row->caption)
    out.push_back({p.commas ? std::wstring(CString_FormatwithCommas(FormatPiece(p, *this))) : FormatPiece(p, *this),
                   p.colourStyle < 0 ? GetLabelFont().textColor : Colour(p.colourStyle)});
  return out;
}

std::wstring GraphLabelOsc::CaptionText() const {
  std::wstring text;
  for (const OscCaptionText& p : CaptionPieces()) text += p.text;
  return text;
}

// Draws the pieces from left to right and leaves m_rect as the box around them. Nothing is drawn
// unless at least one of the two bits in 0x201 is set.
void GraphLabelOsc::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  if (m_row->captionDropsBackground) GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  // The right edge doubles as the writing position, so it starts at the left edge. With left at 10
  // and pieces 30 and 20 wide, they are drawn at 10 and 40 and the box ends at 60.
  m_rect.right = m_rect.left;
  int height = 0;
  for (const OscCaptionText& p : CaptionPieces()) {
    DoDraw_String(gr, p.text, CPoint{m_rect.right, m_rect.top}, font, COLORREF2ARGB(p.colour));
    const CRect box = GDIp_MeasureString(gr, p.text, font);
    m_rect.right += box.Width();
    height = std::max(height, box.Height());
  }
  m_rect.bottom = m_rect.top + height;
}

// --- menu ------------------------------------------------------------------------------------

std::vector<LabelMenuItem> GraphLabelOsc::MenuItems() const {
  // An entry is dropped when its command is the own command of a variant other than this one. The
  // row's own label (-1) therefore loses all variants' commands. Command 0 is exempt, since it is
  // also the default of a variant without a command.
  std::vector<LabelMenuItem> items;
  for (const LabelMenuItem& item : m_row->menu) {
    bool other = false;
    for (std::size_t v = 0; v < m_row->variants.size(); ++v)
      other |= static_cast<int>(v) != m_variant && item.command != 0 && item.command == m_row->variants[v].ownCommand;
    if (!other) items.push_back(item);
  }
  return items;
}

wxMenu* GraphLabelOsc::DoContextMenu(wxWindow*, const CPoint&) {
  // A row with an overlay pop-up keeps both and shows the one the series' overlay flag chooses.
  if (!m_row->overlayMenu.empty() && IsOverlay()) {
    // Built once and reused for later pop-ups. The label owns this menu and deletes it in its
    // destructor, so a caller must not.
    if (!m_overlayMenu) m_overlayMenu = MakeLabelMenu(m_row->overlayMenu);
    return m_overlayMenu;
  }
  if (m_row->menu.empty()) return nullptr;
  if (m_row->variants.empty()) return LoadMenu(m_row->menu);
  const std::vector<LabelMenuItem> items = MenuItems();
  return LoadMenu(items);
}

void GraphLabelOsc::OnObjectCopy() { Copy2Clipboard(L"GraphLabel", m_row->shortName, r_GridProps()); }

int GraphLabelOsc::OnUpdateObjectPaste(std::wstring* commandText) {
  if (m_row->variants.empty()) return GraphLabel::OnUpdateObjectPaste(commandText);
  // Variants share the row's name on the clipboard, so a label copied from one variant can be
  // pasted onto another.
  const int enable = LastCopiedKind() == L"GraphLabel" && iequals(LastCopiedType().c_str(), m_row->shortName) ? 1 : 0;
  if (commandText && enable) *commandText = plat::wformat(L"Paste (%s Label)", m_row->shortName);
  return enable;
}

bool GraphLabelOsc::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  // Cleared before the hook runs, so a command without a check mark reports false. The return
  // value tells whether the command is available here.
  checked = false;
  if (m_row->hooks.menuUpdate && m_row->hooks.menuUpdate(*this, command, checked)) return true;
  const GraphDSeries* s = GetDSeries();
  if ((m_row->overlay || m_row->propertiesPost) && command == m_row->propertiesCommand) return s != nullptr;
  if (command == 32827 || command == 32828) {
    if (!s || !s->SignalsOffered()) return false;
    checked = (command == 32827 ? s->GetBuySignals() : s->GetSellSignals()) != 0;
    return true;
  }
  return false;
}

void GraphLabelOsc::OnLabelContextRange(UINT command) {
  // The hook is asked before the series is tested, so it may be called for a label that has no
  // series.
  if (m_row->hooks.menuCommand && m_row->hooks.menuCommand(*this, command)) return;
  GraphDSeries* s = GetDSeries();
  if (!s) return;
  if ((m_row->overlay || m_row->propertiesPost) && command == m_row->propertiesCommand) {
    // The chart's "Activates property grid" opens this label's page.
    if (ChartWnd* w = GetParentWnd())
      if (HWND h = w->GetSafeHwnd()) PostMessage(h, WM_COMMAND, 32991, 0);
    return;
  }
  if (command == 32827 && s->SignalsOffered()) {
    s->SetBuySignals(!s->GetBuySignals());
    InvalidateParentWnd();
  } else if (command == 32828 && s->SignalsOffered()) {
    s->SetSellSignals(!s->GetSellSignals());
    InvalidateParentWnd();
  }
}

// --- page ------------------------------------------------------------------------------------

CMFCPropertyGridProperty* GraphLabelOsc::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                            CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  // A variant's page replaces the row's only when it has a name.
  const OscPage& page = VariantRow() && VariantRow()->page.name ? VariantRow()->page : m_row->page;
  // A page kept for one calculation type: under any other only the common items.
  if (m_row->pageCalcType && (!GetDSeries() || GetDSeries()->GetCalcType() != m_row->pageCalcType)) {
    LatchWithZypropsWnd_Common(pane, parent);
    return parent;
  }
  if (page.name) pane->SetComboTag(page.name);
  if (page.refs.caption) {
    CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, page.refs.caption, page.refs.description);
    LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, m_row->RefsEntry());
    if (refs) refs->SetExpanded(false);
  }
  QevmsgField marker(L"attrs");
  // UpdateGridProps looks for this same attribute name, so both must keep taking it from Marker().
  marker.r_Attr().DeclareItem(Marker().c_str(), QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  for (std::size_t g = 0; g < page.groups.size(); ++g) {
    if (!page.groups[g].caption) continue;  // a group this page leaves out
    CMFCPropertyGridProperty* group = nullptr;
    // The heading is made on first use, so a group in which no param or style has a caption adds
    // nothing to the page.
    auto open = [&] {
      if (!group) group = pane->AddGroup_HEADING(parent, page.groups[g].caption, page.groups[g].description);
      return group;
    };
    for (std::size_t i = 0; i < m_row->params.size(); ++i) {
      const OscParam& p = m_row->params[i];
      if (p.group != static_cast<int>(g) || !p.caption) continue;
      pane->AddItem(open(), m_holders.ParamItem(static_cast<int>(i)), p.caption, p.description, attrs);
    }
    for (std::size_t i = 0; i < m_row->styles.size(); ++i) {
      const OscStyle& s = m_row->styles[i];
      if (s.group != static_cast<int>(g) || !s.caption) continue;
      QevmsgField& item = m_holders.StyleItem(static_cast<int>(i));
      switch (s.kind) {
        case OscStyleKind::kPen: pane->AddItem_PEN(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kPenCrx: pane->AddItem_PENcrx(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kColor: pane->AddItem_COLOR(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kText: pane->AddItem(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kFont: pane->AddItem_FONTcrx(open(), item, s.caption, s.description, attrs); break;
        default: pane->AddItem_BRUSHcrx(open(), item, s.caption, s.description, attrs); break;
      }
    }
  }
  // The order of these calls is the order on the page: the label's groups, the series' part, the
  // hook's groups and the common ones last.
  if (GraphDSeries* s = GetDSeries()) s->LatchWithZypropsWnd_Label(pane, parent);
  if (m_row->hooks.labelPage) m_row->hooks.labelPage(*this, pane, parent);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

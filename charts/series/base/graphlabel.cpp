// Label base and the focus-label holder.
#include "charts/series/base/graphlabel.h"

#include <cstdio>

#include "charts/model/axismenus.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphstatics.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/storedrecord.h"
#include "charts/series/base/graphdseries.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/zypclipboard.h"

using plat::iequals;

// Made in labelmenu_wx.cpp: the only place that needs the window library's menus.
wxMenu* MakeLabelMenu(std::span<const LabelMenuItem> items);

namespace {

// The font a label starts with, until CreateGridProps binds it to the shared record. In GDI a
// negative height asks for the character height, not the cell height.
LOGFONTcrx DefaultLabelFont() {
  LOGFONTcrx f{};
  f.lf.lfHeight = -14;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  const wchar_t* face = L"Arial";
  // The face name is copied unit by unit because the record holds 16-bit characters while wchar_t
  // may be wider. The record was zeroed above, so the text stays terminated without copying the
  // final zero.
  for (int i = 0; face[i]; ++i) f.lf.lfFaceName[i] = static_cast<char16_t>(face[i]);
  f.marker = 3300;
  f.textColor = 0x000000;
  f.pointSize = 7;
  f.dpi = 0;
  return f;
}

LOGBRUSHcrx DefaultContextBrush() {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = 0x000000;
  b.opacity = 30;
  b.enabled = 1;
  return b;
}

// Copies the values of every pasted item that the node also holds, level by level; answers how
// many values matched (and, unless dryRun, were copied).
int PasteMatching(const QevmsgField& from, QevmsgField& into, bool dryRun = false) {
  int matched = 0;
  for (std::uint32_t i = 0; i < from.r_Desc().GetCount(); ++i) {
    QevmsgField src = from.r_Desc().GetAt(i);
    QevmsgField dst = into.SelectObject(src.c_name());
    // Names the target lacks are skipped with everything below them, so a paste never adds items
    // to a label.
    if (!dst.IsField()) continue;
    // Only items without children are copied and counted. Pasting A and B{C, D} into a node that
    // holds A and B{C} gives 2, for A and C.
    if (src.r_Desc().GetCount() > 0) {
      matched += PasteMatching(src, dst, dryRun);
    } else {
      if (!dryRun) dst.SetData(src.c_data());
      ++matched;
    }
  }
  return matched;
}

}  // namespace

GraphLabel::GraphLabel(GraphDSeries* series, const wchar_t* tag, const RECT* rect)
    : m_fontLabel(DefaultLabelFont()),
      m_brushContext(DefaultContextBrush()),
      m_strTag(tag ? tag : L""),
      m_guid(zprops::NewGuid()),
      m_pOwnerSeries(series) {
  m_strObjectType = L"Label";
  m_strUniqueTag = m_strTag;
  if (rect) m_rect = *rect;
  // SetEALocks with 0, 0 alters no lock bit and returns the series' flags, so a new label starts
  // with the locks its series already has.
  if (series) m_stateFlags = static_cast<std::int32_t>(StateFlags() | series->SetEALocks(0, 0));
}

GraphLabel::GraphLabel(GraphObject* markup, const wchar_t* tag, const RECT* rect)
    : m_fontLabel(DefaultLabelFont()),
      m_brushContext(DefaultContextBrush()),
      m_strTag(tag ? tag : L""),
      m_guid(zprops::NewGuid()),
      m_pOwnerMarkup(markup) {
  m_strUniqueTag = m_strTag;
  if (rect) m_rect = *rect;
  if (markup) m_stateFlags = static_cast<std::int32_t>(StateFlags() | markup->StateFlags());
}

GraphLabel::~GraphLabel() {
  m_props.Release();
}

wxMenu* GraphLabel::DoContextMenu(wxWindow*, const CPoint&) { return nullptr; }

// The menu is built from the entries of the first call and then kept; entries passed later are
// ignored.
wxMenu* GraphLabel::LoadMenu(std::span<const LabelMenuItem> items) {
  if (!m_pMenu) m_pMenu = MakeLabelMenu(items);
  return m_pMenu;
}

GraphObject* GraphLabel::GetOwnerDSeries() const { return m_pOwnerSeries; }

// The label holds its owners as plain pointers, so an owner that goes away must be dropped here.
// The other methods test these pointers for null and then work without the owner.
void GraphLabel::DropOwner(GraphObject* owner) {
  if (owner && owner == m_pOwnerSeries) m_pOwnerSeries = nullptr;
  if (owner && owner == m_pOwnerMarkup) m_pOwnerMarkup = nullptr;
}

void GraphLabel::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeLabel.IsField()) m_nodeLabel.Seat(parent);
  // Kept for UpdateGridProps, which needs the parent to find the reference links of this label's
  // tag.
  m_pParentObject = root;
  if (GraphObject* r = root ? root->GetRootObject() : nullptr) {
    QevmsgField& globals = r->r_GridPropsGlobal();
    if (!globals.IsVoid()) {
      QevmsgField item = globals.DeclareItem(L"GraphLabel", QevmsgData(L"", hvx::kWText2));
      // A shared node that holds a GraphAxisPeriod item is emptied first, so the font and brush
      // are then declared in a fresh node.
      if (item.Exists(L"GraphAxisPeriod")) item.Truncate(0);
      LOGFONTcrx def = m_fontLabel.Get();
      // Font and brush are bound to one "GraphLabel" node in the root's global settings, so every
      // label under that root shares them and an edit through one label shows in all.
      m_fontLabel.Bind(LOGFONTcrxDeclareItem(item, L"LOGFONTLabel", def));
      m_brushContext.Bind(item.DeclareItem(L"LOGBRUSHContext", m_brushContext));
    }
  }
  GraphObject::CreateGridProps(root, m_nodeLabel);
}

void GraphLabel::ResetGridProps(GraphObject* root, QevmsgField& field) {
  GraphObject::ResetGridProps();
  CreateGridProps(root, field);
}

void GraphLabel::PasteGridProps(QevmsgField& field, int flag) {
  // Accepts either the "GraphLabel" node itself or a node that holds one directly below it;
  // anything else is left without effect.
  QevmsgField from = iequals(field.c_name(), L"GraphLabel") ? field : field.SelectObject(L"GraphLabel");
  if (!from.IsField()) return;
  QevmsgField& own = r_GridProps();
  if (own.IsField()) PasteMatching(from, own);
  GraphObject::PasteGridProps(from, flag);
}

// Runs the matching copy on the label's own node. With dryRun nothing is written and only the
// count is returned, which suits a check made before offering a paste.
int GraphLabel::PasteOwnNodes(const QevmsgField& from, bool dryRun) {
  QevmsgField& own = r_GridProps();
  if (!own.IsField() || !from.IsField()) return 0;
  return PasteMatching(from, own, dryRun);
}

int GraphLabel::CountPastable(const QevmsgField&) { return -1; }

int GraphLabel::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (iequals(name, L"LOGFONTLabel")) {
    if (!m_fontLabel.Item().IsSame(item)) m_fontLabel.Set(RecordOf<LOGFONTcrx>(item.c_data()));
    // The font is shared between labels, so the root window is redrawn and not just this label's
    // pane. The context brush below is treated the same way.
    InvalidateRootWnd();
    return 1;
  }
  if (iequals(name, L"LOGBRUSHContext")) {
    if (!m_brushContext.Item().IsSame(item)) m_brushContext.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
    InvalidateRootWnd();
    return 1;
  }
  // The owning series gets the item before the link names are tried, and its nonzero answer ends
  // the search.
  if (m_pOwnerSeries && m_pOwnerSeries->UpdateGridProps(item, code)) return 1;
  if (iequals(name, L"Wiki") || iequals(name, L"UTube1")) {
    // The links are stored under the reference node for this label's tag, not in the label's own
    // node. The item counts as handled even when that node cannot be had.
    QevmsgField refs = CreateGridProps_OHLCvRefURLs(m_pParentObject, m_strTag.c_str());
    if (refs.IsField()) refs.DeclareItem(name).SetData(item.c_data());
    return 1;
  }
  return 0;
}

void GraphLabel::DoDraw(CDC*, plat::Graphics&) {
  // A redraw makes the saved pixels stale; putting them back later would paint an old picture over
  // the new one, so they are discarded.
  if (m_pBackground) m_pBackground->Empty();
}

CMFCPropertyGridProperty* GraphLabel::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  return m_pOwnerSeries ? m_pOwnerSeries->LatchWithZypropsWnd(pane, parent) : parent;
}

CMFCPropertyGridProperty* GraphLabel::LatchWithZypropsWnd_Common(CZypropertiesWnd* pane,
                                                                CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  CMFCPropertyGridProperty* group = pane->AddGroup(parent, L"", L"Labels", L"Common labelling cosmetics");
  pane->AddItem_FONTcrx(group, m_fontLabel.Item(), L"Label Font",
                        L"Common font used across all labels for overlays, oscillators and indicators");
  pane->AddItem_BRUSHcrx(group, m_brushContext.Item(), L"Context Brush",
                         L"Common Context Brush used for background of Label with context for cursors");
  return group;
}

// Without force, a list already loaded for the same target and label is left alone. With force it
// is released first and built again, which is needed when its contents have changed.
void GraphLabel::DoLabelProperties(ZypeerTarget* target, unsigned code, int force) {
  if (force)
    m_props.Release();
  else if (m_props.IsLoaded(target, m_guid))
    return;
  CZypropertiesWnd* pane = m_props.CreatePropList(target, m_guid, code);
  if (!pane) return;
  LatchWithZypropsWnd(pane, nullptr);
}

int GraphLabel::IsOverlay() const { return m_pOwnerSeries ? m_pOwnerSeries->IsOverlay() : 0; }

wchar_t GraphLabel::MakeEAsummary() const {
  // The lock bits of both owners are joined before the mark is chosen: 0x200 from the markup and
  // 0x80 from the series make 0x280, the double dagger. All three bits give the dagger, no bit a
  // blank, and any other mix a bullet.
  std::uint32_t bits = 0;
  if (m_pOwnerMarkup) bits |= m_pOwnerMarkup->StateFlags() & 0x380u;
  if (m_pOwnerSeries) bits |= m_pOwnerSeries->StateFlags() & 0x380u;
  if (bits == 0) return L' ';
  if (bits == 0x380u) return L'\u2020';
  if (bits == 0x280u) return L'\u2021';
  return L'\u2022';
}

// A record without a face name falls back to the canvas's font. Without a canvas the font is made
// for 96 dpi.
plat::FontHandle GraphLabel::LabelFont(CDC* dc) const {
  const LOGFONTcrx f = m_fontLabel.Get();
  if (f.lf.lfFaceName[0] == 0 && dc) return dc->font();
  return plat::Font::fromRecord(f, dc ? dc->dpi() : 96);
}

void GraphLabel::DoDraw_String(plat::Graphics& gr, std::wstring_view text, CPoint at, const plat::FontHandle& font,
                               plat::ARGB colour) {
  // labels sit on the chart's white; a pale pen colour is darkened until its text reads
  const COLORREF readable = plat::ReadableOn(plat::ARGB2COLORREF(colour), RGB(255, 255, 255), kLabelContrast);
  // A COLORREF carries no alpha, so the top byte of the original colour is kept and only the three
  // colour bytes are replaced.
  colour = (colour & 0xFF000000u) | (plat::COLORREF2ARGB(readable) & 0x00FFFFFFu);
  gr.drawString(text, font, plat::PointF{static_cast<float>(at.x), static_cast<float>(at.y)}, colour);
}

// Saves the pixels under the label and then, for a focus label with a series, lays the context
// brush over them. UndoLegendContext is the counterpart that puts them back.
void GraphLabel::AllocLegendContext(CDC* dc, plat::Graphics* gr) {
  ChartWnd* wnd = nullptr;
  if (!dc) {
    // wnd is set only when the canvas is borrowed here, and the release at the end depends on it;
    // a canvas passed in stays with the caller.
    wnd = GetParentWnd();
    dc = wnd ? wnd->GetDC() : nullptr;
    if (!dc) return;
  }
  if (!m_pBackground) m_pBackground = std::make_unique<CBitmapExt>();
  // The save must come before the fill, or a later restore would bring back the tinted background.
  m_pBackground->SaveFromDC(dc, &m_rect);
  if (m_bFocus && m_pOwnerSeries) {
    plat::GpBrush brush;
    GDIp_SetBrush(brush, m_brushContext.Get());
    if (gr) {
      gr->fillRectangle(brush, m_rect.left, m_rect.top, m_rect.width(), m_rect.height());
    } else {
      plat::Graphics g(*dc);
      g.fillRectangle(brush, m_rect.left, m_rect.top, m_rect.width(), m_rect.height());
    }
  }
  if (wnd) wnd->ReleaseDC(dc);
}

// A zero restore only throws the saved pixels away, for when the area is about to be painted
// anyway. Otherwise they are drawn on the given canvas or on one borrowed from the parent window.
// Either way the saved copy is emptied.
void GraphLabel::UndoLegendContext(CDC* dc, int restore) {
  if (!HasBackground()) return;
  if (restore) {
    if (dc) {
      m_pBackground->Restore2DC(dc);
    } else if (ChartWnd* wnd = GetParentWnd()) {
      if (CDC* back = wnd->GetDC()) {
        m_pBackground->Restore2DC(back);
        wnd->ReleaseDC(back);
      }
    }
  }
  m_pBackground->Empty();
}

void GraphLabel::OnObjectCopy() { Copy2Clipboard(L"GraphLabel", m_strTag.c_str(), r_GridProps()); }

int GraphLabel::OnUpdateObjectPaste(std::wstring* text) {
  const std::wstring& kind = LastCopiedKind();
  const std::wstring& tag = LastCopiedType();
  int enable = kind == L"GraphLabel" && tag == m_strTag ? 1 : 0;
  // Offered only when something of the copied tree would land in this label.
  const QevmsgField& copied = zcharts::Statics().lastCopiedTree;
  // Only a count of exactly 0 disables the command. The base answer of -1 means the label cannot
  // tell, and then the matching kind and tag are enough.
  if (enable && copied.IsField() && CountPastable(copied) == 0) enable = 0;
  ItemPasteText(kind, tag, text);
  return enable;
}

void GraphLabel::OnObjectPaste() {
  ChartWnd* wnd = GetParentWnd();
  QevmsgField pasted;
  if (!Zypmsg_Clipboard2Paste(wnd ? wnd->GetSafeHwnd() : nullptr, ClipboardFormat(), pasted)) return;
  if (pasted.IsVoid()) return;
  // The clipboard tree is accepted when it is named "GraphLabel" or when its text equals this
  // label's tag; other trees are ignored.
  if (!iequals(pasted.c_name(), L"GraphLabel") && !iequals(pasted.c_wstr() ? pasted.c_wstr() : L"", m_strTag))
    return;
  PasteGridProps(pasted, 0);
  // Layout is recalculated before the window is invalidated, so the repaint already uses the
  // pasted settings.
  if (m_pOwnerSeries) m_pOwnerSeries->RecalcLayout(2, 1);
  InvalidateParentWnd();
}

// --- SafeLegendCLabel ------------------------------------------------------------------------

SafeLegendCLabel::~SafeLegendCLabel() { Release(); }

void SafeLegendCLabel::WriteTag() {
  if (m_pFocus && m_item.IsField()) m_item.SetData(QevmsgData(m_pFocus->GetUniqueTag(), hvx::kWText2));
}

// A label with a series takes the focus at once only if none holds it. Otherwise it waits as
// pending until Commit, because the old label's background must be put back first. The holder
// keeps one reference on each label it stores.
SafeLegendCLabel& SafeLegendCLabel::operator=(GraphLabel* label) {
  if (!label || label == m_pFocus || !label->GetDSeries()) return *this;
  if (m_pPending) {
    m_pPending->Release();
    m_pPending = nullptr;
  }
  label->AddRef();
  if (m_pFocus) {
    m_pPending = label;
  } else {
    m_pFocus = label;
    m_pFocus->SetFocus(1);
    WriteTag();
  }
  return *this;
}

void SafeLegendCLabel::Commit(CDC* dc, plat::Graphics*, int restore) {
  // The old focus label's saved background is dealt with even when no label is pending, so the
  // next AllocContext takes a fresh copy.
  if (m_pFocus) m_pFocus->UndoLegendContext(dc, restore);
  if (!m_pPending) return;
  if (m_pFocus) {
    m_pFocus->SetFocus(0);
    m_pFocus->Release();
  }
  // The reference taken when the label became pending passes to the focus pointer, so no further
  // AddRef is made here.
  m_pFocus = m_pPending;
  m_pPending = nullptr;
  m_pFocus->SetFocus(1);
  WriteTag();
}

void SafeLegendCLabel::AllocContext(CDC* dc, plat::Graphics* gr) {
  // A label that still has its background saved is skipped; saving again would capture the context
  // fill as if it were the chart.
  if (!m_pFocus || m_pFocus->HasBackground()) return;
  m_pFocus->SetFocus(1);
  m_pFocus->AllocLegendContext(dc, gr);
}

void SafeLegendCLabel::Release() {
  if (m_pFocus) {
    m_pFocus->SetFocus(0);
    // The pixels are restored through the window's own canvas, and this must happen before the
    // reference is given up, since the label may not outlive it.
    m_pFocus->UndoLegendContext(nullptr, 1);
    m_pFocus->Release();
    m_pFocus = nullptr;
  }
  if (m_pPending) {
    m_pPending->Release();
    m_pPending = nullptr;
  }
}

// The right edge of the box serves as the writing position. With left 10, top 5, a title 40 wide
// and a value of 25 by 12, the value starts at 50 and the box ends at right 75, bottom 17. The
// height comes from the value alone.
void GraphLabel::DoDraw_TitleValue(plat::Graphics& gr, const plat::FontHandle& font, const std::wstring& title,
                                   plat::ARGB titleColour, const std::wstring& value, plat::ARGB valueColour) {
  m_rect.right = m_rect.left;
  DoDraw_String(gr, title, CPoint{m_rect.right, m_rect.top}, font, titleColour);
  m_rect.right += GDIp_MeasureStringWidth(gr, title, font);
  DoDraw_String(gr, value, CPoint{m_rect.right, m_rect.top}, font, valueColour);
  const CRect box = GDIp_MeasureString(gr, value, font);
  m_rect.right += box.Width();
  m_rect.bottom = m_rect.top + box.Height();
}

std::wstring GraphLabel::SeriesTitle(GraphDSeries& series) {
  std::wstring title = series.GetTag();
  // A standalone series adds its data set's state and name, each in brackets and only when not
  // empty: tag "A", state "S" and name "N" give "A(S)(N)".
  if (series.IsStandalone()) {
    if (GraphOHLCvsDSet* set = series.GetOHLCvsDSet()) {
      if (!set->GetState().empty()) title += L"(" + set->GetState() + L")";
      if (!set->GetOHLCvsDSetname().empty()) title += L"(" + set->GetOHLCvsDSetname() + L")";
    }
  }
  return title;
}

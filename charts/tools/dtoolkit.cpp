/*
 * Brings stored view records into the current layout, caches fonts and text sizes, and drives a
 * tool's declaring, editing, pasting and page display from one table of properties.
 * GraphDToolPaged asks the tool for that table through Properties() each time and passes it to the
 * dtool functions, which reach the tool's own holders through the pointers in the rows. A page
 * goes out through a PageSink, so the same rendering serves the pane and any other receiver. When
 * a tool is declared, its item node comes first, then its keys, and FinishDeclare last, once the
 * base keys are bound.
 */
#include "charts/tools/dtoolkit.h"
#include "charts/tools/toolbinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/gdirecords.h"
#include "uicontrols/props/propitems.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace dtool {

// The record starts zeroed, so fields not set here, the text colour among them, stay 0. Charset
// and pitch are cut to one byte.
LOGFONTcrx MakeFont(const wchar_t* face, int height, int weight, bool italic, int charset, int pitchAndFamily) {
  LOGFONTcrx f{};
  f.lf.lfHeight = height;
  f.lf.lfWeight = weight;
  f.lf.lfItalic = italic ? 1 : 0;
  f.lf.lfCharSet = static_cast<std::uint8_t>(charset);
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = static_cast<std::uint8_t>(pitchAndFamily);
  LOGFONT_SetFaceName(f.lf, face);
  f.marker = kLOGFONTcrxMarker;
  f.pointSize = 8;
  return f;
}

// The range is half open: day 2958465 is 31 December 9999, so 2958465.75 still passes and 2958466
// does not. The lower bound is 1 January 100.
bool UsableDate(double d) { return std::isfinite(d) && d >= -657434.0 && d < 2958466.0; }

// With bounds 100 and 200, a span of 50 to 250 becomes 102 to 200 and the result is false; 180 to
// 120 becomes 120 to 180 and the result is true, telling the caller that the ends changed places.
bool HoldSpan(double& start, double& end, double lower, double upper) {
  // Usability is tested before the range because NaN compares false with everything and would slip
  // through the next test. A start replaced here sits exactly on lower, so it is not moved on by
  // two days.
  if (!UsableDate(start)) start = lower;
  if (start < lower) start = lower + 2;
  if (!UsableDate(end)) end = upper;
  if (end > upper) end = upper;
  if (start <= end) return false;
  std::swap(start, end);
  return true;
}

void ResetView(QevmsgField& view, std::uint32_t size, std::uint32_t stored, const std::wstring& tag,
               const wchar_t* key) {
  std::vector<unsigned char> zero(size, 0);
  const std::int32_t sz = static_cast<std::int32_t>(size);
  std::memcpy(zero.data(), &sz, sizeof sz);
  view.SetData(QevmsgData(zero.data(), size, hvx::kRecord));
  // The empty record is already stored at this point, so the reset holds even when no event can be
  // made.
  if (Zypevent* e = Zypevent::MakeEvent(Zypevent::kWarning)) {
    e->Module_(L"GraphDTool::CreateGridProps")
        ->Message(L"[%s] %s record of %u bytes cannot be read; the tool starts from an empty one", tag.c_str(), key,
                  stored)
        ->Cancel(true);
  }
}

// Leaves the first 8 bytes, the two 32-bit head fields, for LoadView to fill. A field at offset 12
// of the older record lands at 20, so rec needs room for at least oldSize + 8 bytes.
void ShiftOldBytes(const unsigned char* old, unsigned char* rec, std::uint32_t oldSize) {
  std::memcpy(rec + 8, old, oldSize);
}

// Needs size to be at least 8, for the head, and oldSize to be no larger than size: a record of
// the current length without a valid head is also read as the older layout, for oldSize bytes.
ViewLoad LoadView(QevmsgField& view, std::uint32_t size, std::uint32_t oldSize,
                  const std::function<void(const unsigned char*, unsigned char*)>& convert, const std::wstring& tag,
                  const wchar_t* key) {
  if (view.IsVoid()) return ViewLoad::Current;
  const QevmsgData& d = view.c_data();
  const bool binary = hvx::IsBinaryType(d.c_type());
  // A value that is not binary counts as 0 bytes, which is also the size the warning then reports.
  const std::uint32_t stored = binary ? d.c_size() : 0;
  if (binary && stored == size) {
    std::int32_t head[2];
    std::memcpy(head, d.data(), sizeof head);
    if (head[0] == static_cast<std::int32_t>(size) && head[1] == kViewVersion) return ViewLoad::Current;
  }
  std::vector<unsigned char> rec(size, 0);
  const std::int32_t head[2] = {static_cast<std::int32_t>(size), kViewVersion};
  if (binary && (stored == oldSize || stored == size)) {
    // Only the older layout's bytes are read, however long the stored value is.
    std::vector<unsigned char> old(static_cast<const unsigned char*>(d.data()),
                                   static_cast<const unsigned char*>(d.data()) + oldSize);
    convert(old.data(), rec.data());
    // Written after convert, so the head is right whatever convert put there; ShiftOldBytes, for
    // one, leaves it zero. With the head stored, the next load takes the record as current.
    std::memcpy(rec.data(), head, sizeof head);
    view.SetData(QevmsgData(rec.data(), size, hvx::kRecord));
    return ViewLoad::Converted;
  }
  // Too short (or not a record) to be read at the older offsets: an empty record of the right size.
  ResetView(view, size, stored, tag, key);
  return ViewLoad::Reset;
}

namespace {
// A function-local static is built on first use, so a poster can be set even from another file's
// static initialisation.
std::function<void(const std::wstring&)>& Poster() {
  static std::function<void(const std::wstring&)> poster;
  return poster;
}
}  // namespace

void SetUrlPoster(std::function<void(const std::wstring&)> poster) { Poster() = std::move(poster); }

void PostUrl(const std::wstring& url) {
  if (url.empty()) return;
  if (Poster())
    Poster()(url);
  else
    CWndApp_PostHtmlURL(url.c_str(), 0);
}

// The whole record is compared byte for byte, so a change of text colour alone also makes a new
// font. The returned reference is to the member, and a later call with another record or
// resolution replaces what it refers to.
const plat::FontHandle& TextLayout::Font(const LOGFONTcrx& rec, int dpi) {
  if (!m_font || m_dpi != dpi || std::memcmp(&rec, &m_rec, sizeof rec) != 0) {
    m_font = rec.lf.lfFaceName[0] ? plat::Font::fromRecord(rec, dpi) : plat::Font::defaultFont(dpi);
    m_rec = rec;
    m_dpi = dpi;
  }
  return m_font;
}

TextSize TextLayout::Measure(const plat::Graphics& gr, const std::wstring& text, const LOGFONTcrx& rec) {
  const plat::FontHandle& f = Font(rec, const_cast<plat::Graphics&>(gr).canvas().dpi());
  // The font is compared by id, not by record, so the size follows the font that Font() actually
  // supplied. An empty text is stored as 0 by 0 without asking the canvas, but still counts in
  // m_measured.
  if (f->id() != m_fontId || text != m_text) {
    m_fontId = f->id();
    m_text = text;
    if (text.empty()) {
      m_size = {0, 0};
    } else {
      const plat::RectF r = gr.measureString(text, f);
      m_size = {static_cast<int>(r.width), static_cast<int>(r.height)};
    }
    ++m_measured;
  }
  return m_size;
}

void DrawText(plat::Graphics& gr, TextLayout& layout, const std::wstring& text, const LOGFONTcrx& rec, int x, int y) {
  if (text.empty()) return;
  const plat::FontHandle& f = layout.Font(rec, gr.canvas().dpi());
  gr.drawString(text, f, plat::PointF{static_cast<float>(x), static_cast<float>(y)},
                plat::COLORREF2ARGB(rec.textColor & 0xFFFFFFu, 255));
}

// Groups are created first, in page order, and groups[i] is the sink's handle for page.groups[i];
// a row finds its handle by its group label. A row naming a group the page lacks is left out.
void RenderPage(PageSink& sink, void* parent, const Page& page, QevmsgField& item, QevmsgAttr* attrs) {
  sink.Combo(page.combo);
  std::vector<void*> groups;
  void* at = page.topLevel ? nullptr : parent;
  for (const PageGroup& g : page.groups) groups.push_back(sink.Group(at, g.label, g.description));
  QevmsgField trend = item.IsVoid() ? QevmsgField() : QevmsgField(item.SelectObject(L"TrendItem"));
  for (const PageRow& row : page.rows) {
    std::size_t gi = 0;
    while (gi < page.groups.size() && std::wcscmp(page.groups[gi].label, row.group) != 0) ++gi;
    if (gi == page.groups.size()) continue;
    QevmsgField node = item.IsVoid() ? QevmsgField() : QevmsgField(item.SelectObject(row.key));
    if (node.IsVoid() && !trend.IsVoid()) node = QevmsgField(trend.SelectObject(row.key));
    // The node may still be void here, and what to do then is the sink's choice. Rows without the
    // attribute get null attrs, which is how their edits come back unmarked.
    sink.Item(groups[gi], row, node, row.attribute ? attrs : nullptr, page.options);
  }
}

namespace {
// Passes a page on to the property pane, which it borrows and does not own. Group handles travel
// as void pointers and are cast back to CMFCPropertyGridProperty, so a handle from another kind of
// sink must not be passed in.
class PaneSinkImpl : public PageSink {
 public:
  explicit PaneSinkImpl(CZypropertiesWnd* pane) : m_pane(pane) {}
  void Combo(const wchar_t* text) override { m_pane->SetComboTag(text); }
  void* Group(void* parent, const wchar_t* label, const wchar_t* description) override {
    return m_pane->AddGroup_HEADING(static_cast<CMFCPropertyGridProperty*>(parent), label, description);
  }
  void Item(void* group, const PageRow& row, QevmsgField& node, QevmsgAttr* attrs,
            const std::vector<std::pair<const wchar_t*, std::uint32_t>>& options) override {
    // A key found neither in the item nor in its TrendItem simply has no line on the pane.
    if (node.IsVoid()) return;
    auto* g = static_cast<CMFCPropertyGridProperty*>(group);
    switch (row.kind) {
      case PageItem::Value: m_pane->AddItem(g, node, row.caption, row.description, attrs); break;
      case PageItem::Pen: m_pane->AddItem_PENcrx(g, node, row.caption, row.description, attrs); break;
      case PageItem::PlainPen: m_pane->AddItem_PEN(g, node, row.caption, row.description, attrs); break;
      case PageItem::Brush: m_pane->AddItem_BRUSHcrx(g, node, row.caption, row.description, attrs); break;
      case PageItem::Font: m_pane->AddItem_FONTcrx(g, node, row.caption, row.description, attrs); break;
      case PageItem::Url: m_pane->AddItem_URL(g, node, row.caption, row.description, attrs); break;
      case PageItem::BMask: {
        auto* p = dynamic_cast<CMFCPropertyGridBnumProperty*>(
            m_pane->AddItem_BNUM(g, node, row.caption, row.description, attrs));
        if (p) {
          for (const auto& [text, mask] : options) p->AddOptionBMask(text, mask);
          p->SetBMask(node.c_uint());
        }
        break;
      }
    }
  }

 private:
  CZypropertiesWnd* m_pane;
};
}  // namespace

// Copies only the pointers to the texts, so the page outlives the table but not the strings, which
// are normally literals.
Page PageOf(const Props& props) {
  Page page = props.page;
  for (const Prop& p : props.rows)
    if (p.group) page.rows.push_back({p.group, p.caption, p.kind, p.key, p.description, p.attribute});
  return page;
}

std::vector<Prop> Rows(std::initializer_list<std::vector<Prop>> parts) {
  std::vector<Prop> rows;
  for (const std::vector<Prop>& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// Makes one pass per order value, keeping table order within each: rows A, B, C with orders 1, 0,
// 1 are declared as B, A, C. This fixes the order of the stored items, so changing a row's order
// changes the stored layout.
void DeclareRows(QevmsgField& item, const std::vector<Prop>& rows, bool base) {
  std::uint8_t last = 0;
  for (const Prop& p : rows) last = std::max(last, p.order);
  // The counter is wider than the 8-bit order, since an 8-bit one would wrap and never pass a last
  // value of 255.
  for (unsigned order = 0; order <= last; ++order) {
    for (const Prop& p : rows) {
      if (p.base != base || p.order != order) continue;
      std::visit(
          [&](auto* h) {
            using H = std::decay_t<decltype(*h)>;
            // Widening comes before the declare below, so that the holder is bound to a record of
            // the wide layout.
            if constexpr (std::is_same_v<H, Zypc_vBlob<LOGPENcrx>>)
              if (p.widen) LOGPEN2LOGPENcrx(item, p.key);
            if constexpr (std::is_same_v<H, Zypc_vBlob<LOGFONTcrx>>) {
              if (!p.plain) {
                LOGFONTcrx def = h->Get();
                // The holder's present value serves as the default. The return ends only this
                // row's visit and skips the plain declare below.
                h->Bind(LOGFONTcrxDeclareItem(item, p.key, def));
                return;
              }
            }
            h->Bind(item.DeclareItem(p.key, *h));
          },
          p.holder);
    }
  }
}

// Ignores case and does not stop at a match, so of two rows with the same key the later one wins.
const Prop* FindRow(const std::vector<Prop>& rows, const wchar_t* key) {
  if (!key) return nullptr;
  const Prop* row = nullptr;
  for (const Prop& p : rows)
    if (plat::iequals(key, p.key)) row = &p;
  return row;
}

namespace {
// Reads through a temporary holder bound to f. Binding the tool's own holder instead would tie it
// to the edited or pasted node rather than to the tool's item.
template <typename H>
void TakeInto(const QevmsgField& f, H& holder) {
  H copy;
  copy.Bind(f);
  holder = copy.Get();
}
}  // namespace

bool TakeEdit(const std::vector<Prop>& rows, const QevmsgField& field) {
  const Prop* row = FindRow(rows, field.c_name());
  if (row) TakeEdit(*row, field);
  return row != nullptr;
}

// Takes the value first and then clamps it: with lo 1 and hi 20, an edit of 35 is held as 20 and 0
// as 1. The default lo and hi, both 0, mean no clamp.
void TakeEdit(const Prop& row, const QevmsgField& field) {
  std::visit(
      [&](auto* h) {
        TakeInto(field, *h);
        using H = std::decay_t<decltype(*h)>;
        if constexpr (std::is_same_v<H, Zypint32>)
          if (row.hi > row.lo) *h = Clamp(h->Get(), row.lo, row.hi);
        // A negative lo turns the clamp off here: cast to unsigned, -1 would be 4294967295, above
        // hi, and std::clamp requires lo not to exceed hi.
        if constexpr (std::is_same_v<H, Zypuint32>)
          if (row.hi > row.lo && row.lo >= 0)
            *h = std::clamp<std::uint32_t>(h->Get(), static_cast<std::uint32_t>(row.lo), static_cast<std::uint32_t>(row.hi));
      },
      row.holder);
}

// Rows whose key the copied node lacks keep their present value. Rows marked WithSeries are taken
// only when withSeries is not zero.
void PasteRows(const std::vector<Prop>& rows, const QevmsgField& from, int withSeries, bool base) {
  for (const Prop& p : rows) {
    if (p.base != base || !(p.paste == Prop::Paste::Always || (p.paste == Prop::Paste::WithSeries && withSeries))) continue;
    QevmsgField f = from.SelectObject(p.key);
    if (f.IsVoid()) continue;
    if (p.widen) LOGPEN2LOGPENcrx(from, p.key);
    // The key is selected again, not read through f, because the widening above may have changed
    // the stored record.
    std::visit([&](auto* h) { TakeInto(QevmsgField(from.SelectObject(p.key)), *h); }, p.holder);
  }
}

// Draws into a group the caller has already opened. Unlike RenderPage it does not fall back to
// TrendItem, and it passes no options, so a bit-mask row would get no choices.
void RenderRows(PageSink& sink, void* group, const std::vector<Prop>& rows, const wchar_t* label, QevmsgField& item,
                QevmsgAttr* attrs) {
  for (const Prop& p : rows) {
    if (!p.group || std::wcscmp(p.group, label) != 0) continue;
    QevmsgField node = item.IsVoid() ? QevmsgField() : QevmsgField(item.SelectObject(p.key));
    const PageRow row{p.group, p.caption, p.kind, p.key, p.description, p.attribute};
    sink.Item(group, row, node, p.attribute ? attrs : nullptr, {});
  }
}

std::unique_ptr<PageSink> PaneSink(CZypropertiesWnd* pane) {
  if (!pane) return nullptr;
  return std::make_unique<PaneSinkImpl>(pane);
}

}  // namespace dtool

// --- GraphDToolPaged ---------------------------------------------------------------------------

using namespace dtool;

void GraphDToolPaged::DeclareTool(QevmsgField& node, const wchar_t* attribute) {
  DeclareItemNode(node, attribute);
  // Once the tag state is bound, declaring again leaves it as it is.
  if (!m_tagState.IsBound()) m_tagState = m_tagState.Get() | kStateDeclared;
}

// The backup comes last so that it includes the converted mark.
void GraphDToolPaged::FinishDeclare() {
  if (m_viewLoad == ViewLoad::Converted) m_tagState = m_tagState.Get() | kStateConverted;
  TakeBackup();
}

Page GraphDToolPaged::PageRows() const {
  // the table holds this tool's holders for writing; the page only reads their keys
  return PageOf(const_cast<GraphDToolPaged*>(this)->Properties());
}

// The rows point at this object's members, so they must not be kept beyond the tool. Being base
// rows, they appear on the page and take marked edits, but DeclareProps passes over them.
std::vector<Prop> GraphDToolPaged::PenRows(const wchar_t* draw, const wchar_t* edit, bool attribute) {
  return {{.key = L"PenDraw", .holder = &m_penDraw, .kind = PageItem::Pen, .group = L"Cosmetics", .caption = L"Draw Pen",
           .description = draw, .attribute = attribute, .base = true},
          {.key = L"PenEdit", .holder = &m_penEdit, .kind = PageItem::Pen, .group = L"Cosmetics", .caption = L"Edit Pen",
           .description = edit, .attribute = attribute, .base = true}};
}

Prop GraphDToolPaged::OrphanRow(const wchar_t* group, bool attribute) {
  return {.key = L"OrphanBar", .holder = &m_orphanBar, .kind = PageItem::Brush, .group = group,
          .caption = L"Orphan Tools Brush", .description = L"Brush used to annotate orphaned DTool items across bottom of chart",
          .attribute = attribute, .base = true};
}

void GraphDToolPaged::DeclareProps() { DeclareRows(m_nodeItem, Properties().rows); }

// A marked edit belongs to the tool: it is taken if the table has its key and otherwise answered
// with 0. An unmarked edit is taken only for an unmarked row of the tool's own; an unmarked
// PenEdit, a base row, goes to GraphDTool.
int GraphDToolPaged::UpdateGridProps(const QevmsgField& field, DWORD mask) {
  // Held in a local because row points into its vector.
  const Props props = Properties();
  const bool marked = field.r_Attr().Exists(props.page.attribute);
  const Prop* row = FindRow(props.rows, field.c_name());
  if (!row || !(marked || (!row->attribute && !row->base))) return marked ? 0 : GraphDTool::UpdateGridProps(field, mask);
  TakeEdit(*row, field);
  InvalidateParentWnd();
  return 1;
}

void GraphDToolPaged::PasteProps(const QevmsgField& from, int withSeries) {
  PasteRows(Properties().rows, from, withSeries);
}

// The kind is checked before anything is taken, so a copy of another kind leaves the tool
// unchanged.
void GraphDToolPaged::PasteGridProps(QevmsgField& tree, int withSeries) {
  if (!PasteAccepted(tree, PasteTypes())) return;
  PasteProps(tree, withSeries);
  GraphDTool::PasteGridProps(tree, withSeries);
}

int GraphDToolPaged::PasteWhole(const QevmsgField& tree) {
  const Props props = Properties();
  for (const Prop& p : props.rows)
    if (p.whole) std::visit([&](auto* h) { TakeFrom(tree, p.key, *h); }, p.holder);
  // A second loop, so the mark is added to the pasted text and not overwritten by it: "Trend"
  // becomes "Trend(Pasted)". Marked rows whose holder is not a text are passed over.
  for (const Prop& p : props.rows)
    if (p.marked)
      if (auto* text = std::get_if<Zypc_str<26>*>(&p.holder)) **text = (*text)->Get() + L"(Pasted)";
  return 1;
}

void GraphDToolPaged::ThrowPaste(const wchar_t* module, const wchar_t* message) {
  // Both texts go through "%s", so a percent sign in them is printed and not read as a format.
  Zypevent::MakeEvent(1)->Module_(L"%s", module)->Message(L"%s", message)->Advice(L"Corrupted paste object")->Throw();
  throw static_cast<Zypevent*>(nullptr);  // not reached: Throw(true) throws
}

void GraphDToolPaged::UpdateGridProp(const wchar_t* name, const QevmsgData& value) {
  QevmsgField item = m_nodeItem.IsField() && name ? QevmsgField(m_nodeItem.SelectObject(name)) : QevmsgField();
  if (item.IsVoid() && m_nodeBase.IsField() && name) item = QevmsgField(m_nodeBase.SelectObject(name));
  // TrendItem is the node that holds the base's keys, not a value, so it is treated like a missing
  // key.
  if (name && plat::iequals(name, L"TrendItem")) item = QevmsgField();
  toolbind::SetStoredKey(item, (std::wstring(ClassName()) + L"::UpdateGridProp").c_str(), name, value);
  InvalidateParentWnd();
}

// Built on first use and then kept in a member, because callers receive a pointer into it.
QevmsgAttr* GraphDToolPaged::PageAttrs() {
  if (m_pageAttrNode.IsVoid()) {
    m_pageAttrNode = QevmsgField(L"Page");
    m_pageAttrNode.r_Attr().DeclareItem(PageRows().attribute);
  }
  return &m_pageAttrNode.r_Attr();
}

void GraphDToolPaged::RenderPageTo(PageSink& sink, void* parent) {
  const Page page = PageRows();
  RenderPage(sink, parent, page, m_nodeItem, PageAttrs());
  if (page.context) sink.Group(page.topLevel ? nullptr : parent, L"Context", L"");
}

// The null test must stay ahead of the rendering: PaneSink returns null for a null pane, and its
// result is dereferenced at once.
CMFCPropertyGridProperty* GraphDToolPaged::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  const Page page = PageRows();
  RenderPage(*PaneSink(pane), parent, page, m_nodeItem, PageAttrs());
  if (page.context) AddContextGroup(pane, page.topLevel ? nullptr : parent);
  return nullptr;
}

// All four edges count as inside, unlike the Win32 PtInRect: with left 10 and right 20, x = 20 is
// a hit.
bool GraphDToolPaged::InObjectRect(const CPoint& p) const {
  return p.x >= m_rect.left && p.x <= m_rect.right && p.y >= m_rect.top && p.y <= m_rect.bottom;
}

// Returns 1 for a hit even when the address is empty and PostUrl therefore does nothing.
int GraphDToolPaged::UrlHit(const CPoint& p, const std::wstring& url) {
  if (!InObjectRect(p)) return 0;
  PostUrl(url);
  return 1;
}

void GraphDToolPaged::Handles(CDC* dc, std::initializer_list<CPoint> points, int radius) {
  if (!dc) return;
  SafeCDC keep(dc);
  CDCp_SetClip(dc);
  // Only the edit pen's colour is used; the handles are drawn one unit wide whatever width that
  // pen has.
  dc->selectPen(plat::GdiPen{m_penEdit.Get().lp.lopnColor & 0xFFFFFFu, 1});
  for (const CPoint& p : points) DoDraw_GHandle(dc, p.x, p.y, radius);
}

// The oscillator label: holders declared from the row, loads and pastes brought into what the
// kernel can take, edits clamped, the caption, the page and the pop-up.
#include "charts/series/oscillators/frame/osclabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/oscillators/frame/oscseries.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

using plat::iequals;

namespace {

template <typename T>
T RecordOf(const QevmsgData& d) {
  T v{};
  std::memcpy(&v, d.data(), d.c_size() < sizeof(T) ? d.c_size() : sizeof(T));
  return v;
}

bool HasRange(const OscParam& p) { return p.editMin <= p.editMax; }

// One printf conversion of a caption piece, fed from its argument letter.
std::wstring FormatOne(const std::wstring& spec, char arg, const GraphLabelOsc& label) {
  const wchar_t conv = spec.back();
  double v = 0.0;
  if (arg == 'm') {
    const wchar_t mark = label.MakeEAsummary();
    if (conv == L'c') return plat::wformat(spec.c_str(), static_cast<int>(mark));
    return std::wstring(1, mark);
  }
  if (arg >= '0' && arg <= '9')
    v = label.Param(arg - '0');
  else if (arg >= 'a' && arg <= 'f')
    v = label.Cached(arg - 'a');
  switch (conv) {
    case L'i':
    case L'd':
    case L'u':
    case L'x':
    case L'c': return plat::wformat(spec.c_str(), static_cast<int>(v));
    default: return plat::wformat(spec.c_str(), v);
  }
}

std::wstring FormatPiece(const OscCaptionPiece& piece, const GraphLabelOsc& label) {
  std::wstring out;
  const wchar_t* f = piece.fmt ? piece.fmt : L"";
  const char* args = piece.args ? piece.args : "";
  for (std::size_t i = 0; f[i];) {
    if (f[i] != L'%') {
      out += f[i++];
      continue;
    }
    if (f[i + 1] == L'%') {
      out += L'%';
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    while (f[j] && !std::wcschr(L"diuxXeEfgGcs", f[j])) ++j;
    if (!f[j]) break;
    const std::wstring spec(f + i, j - i + 1);
    out += FormatOne(spec, *args ? *args++ : '?', label);
    i = j + 1;
  }
  return out;
}

}  // namespace

GraphLabelOsc::GraphLabelOsc(OscSeriesCore& series, const OscRow& row)
    : GraphLabel(&series.Series(), row.shortName, nullptr), m_row(&row), m_core(&series) {
  m_nOrder = 2000;
  m_params.resize(row.params.size());
  for (std::size_t i = 0; i < row.params.size(); ++i) {
    const OscParam& p = row.params[i];
    m_params[i].i = static_cast<std::int32_t>(p.def);
    m_params[i].u = static_cast<std::uint32_t>(p.def < 0 ? 0 : p.def);
    m_params[i].d = p.def;
  }
  m_styles.resize(row.styles.size());
  for (std::size_t i = 0; i < row.styles.size(); ++i) {
    const OscStyle& s = row.styles[i];
    m_styles[i].pen.Set(s.pen);
    m_styles[i].penCrx.Set(s.penCrx);
    m_styles[i].colour = s.color;
    m_styles[i].brush.Set(s.brush);
  }
}

GraphLabelOsc::~GraphLabelOsc() = default;

OscSeriesCore* GraphLabelOsc::Core() const { return GetDSeries() ? m_core : nullptr; }

// --- holders ---------------------------------------------------------------------------------

double GraphLabelOsc::Param(int i) const {
  if (i < 0 || i >= static_cast<int>(m_params.size())) return 0.0;
  const ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch (m_row->params[static_cast<std::size_t>(i)].holder) {
    case OscHolder::kInt32: return s.i.Get();
    case OscHolder::kUInt32: return s.u.Get();
    default: return s.d.Get();
  }
}

void GraphLabelOsc::SetParam(int i, double v) {
  if (i < 0 || i >= static_cast<int>(m_params.size())) return;
  ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch (m_row->params[static_cast<std::size_t>(i)].holder) {
    case OscHolder::kInt32:
      s.i = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
      break;
    case OscHolder::kUInt32: s.u = static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0)); break;
    default: s.d = v; break;
  }
}

QevmsgField& GraphLabelOsc::ParamItem(int i) {
  ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch (m_row->params[static_cast<std::size_t>(i)].holder) {
    case OscHolder::kInt32: return s.i.Item();
    case OscHolder::kUInt32: return s.u.Item();
    default: return s.d.Item();
  }
}

QevmsgField& GraphLabelOsc::StyleItem(int i) {
  StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch (m_row->styles[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kPen: return s.pen.Item();
    case OscStyleKind::kPenCrx: return s.penCrx.Item();
    case OscStyleKind::kColor: return s.colour.Item();
    default: return s.brush.Item();
  }
}

OscParamValues GraphLabelOsc::ParamValues() const {
  OscParamValues out;
  for (std::size_t i = 0; i < m_params.size() && i < out.v.size(); ++i) {
    const OscParam& p = m_row->params[i];
    double v = Param(static_cast<int>(i));
    // Never hand the kernel a value it cannot take, whatever reached the holder.
    if (p.isPeriod && !(v >= p.kernelMin)) v = FixLoaded(p, v);
    out.v[i] = v;
  }
  return out;
}

double GraphLabelOsc::ClampEdit(const OscParam& p, double v) {
  if (HasRange(p)) v = std::clamp(v, p.editMin, p.editMax);
  return p.isPeriod && !(v >= p.kernelMin) ? FixLoaded(p, v) : v;
}

double GraphLabelOsc::FixLoaded(const OscParam& p, double v) {
  if (!p.isPeriod || v >= p.kernelMin) return v;
  // Below what the kernel takes: the nearest value of the edit range (its low end), else the
  // kernel's own minimum.
  return HasRange(p) ? std::max(p.editMin, p.kernelMin) : p.kernelMin;
}

LOGPEN GraphLabelOsc::Pen(int i) const {
  if (i < 0 || i >= static_cast<int>(m_styles.size())) return OscPen(0, 1, 0);
  const StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch (m_row->styles[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kPen: return s.pen.Get();
    case OscStyleKind::kPenCrx: return s.penCrx.Get().lp;
    case OscStyleKind::kColor: return OscPen(0, 1, s.colour.Get());
    default: return OscPen(0, 1, s.brush.Get().lb.lbColor);
  }
}

LOGPENcrx GraphLabelOsc::PenCrx(int i) const {
  if (i >= 0 && i < static_cast<int>(m_styles.size()) &&
      m_row->styles[static_cast<std::size_t>(i)].kind == OscStyleKind::kPenCrx)
    return m_styles[static_cast<std::size_t>(i)].penCrx.Get();
  return LOGPENcrx{Pen(i), 255, 1, 0};
}

COLORREF GraphLabelOsc::Colour(int i) const {
  if (i < 0 || i >= static_cast<int>(m_styles.size())) return GetLabelFont().textColor;
  const StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch (m_row->styles[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kColor: return s.colour.Get();
    case OscStyleKind::kBrush: return s.brush.Get().lb.lbColor;
    default: return Pen(i).lopnColor;
  }
}

LOGBRUSHcrx GraphLabelOsc::Brush(int i) const {
  if (i < 0 || i >= static_cast<int>(m_styles.size())) return OscBrush(1, 0, 0, 0, 0);
  const StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  if (m_row->styles[static_cast<std::size_t>(i)].kind == OscStyleKind::kBrush) return s.brush.Get();
  return OscBrush(0, Colour(i), 0, 255, 1);
}

// --- nodes -----------------------------------------------------------------------------------

void GraphLabelOsc::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeOsc.IsField()) m_nodeOsc.Seat(parent.DeclareItem(m_row->shortName, QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOsc);
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    const OscParam& p = m_row->params[i];
    if (p.oldKey && m_nodeOsc.Exists(p.oldKey) && !m_nodeOsc.Exists(p.key))
      QevmsgRefactor_Rename(m_nodeOsc, p.oldKey, p.key);
    ParamSlot& s = m_params[i];
    switch (p.holder) {
      case OscHolder::kInt32: s.i.Bind(m_nodeOsc.DeclareItem(p.key, s.i)); break;
      case OscHolder::kUInt32: s.u.Bind(m_nodeOsc.DeclareItem(p.key, s.u)); break;
      default: s.d.Bind(m_nodeOsc.DeclareItem(p.key, s.d)); break;
    }
    // A stored period the kernel cannot take (0, negative) would divide by zero.
    const double v = Param(static_cast<int>(i));
    const double fixed = FixLoaded(p, v);
    if (fixed != v) SetParam(static_cast<int>(i), fixed);
  }
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    const OscStyle& st = m_row->styles[i];
    if (st.oldKey && m_nodeOsc.Exists(st.oldKey) && !m_nodeOsc.Exists(st.key))
      QevmsgRefactor_Rename(m_nodeOsc, st.oldKey, st.key);
    StyleSlot& s = m_styles[i];
    switch (st.kind) {
      case OscStyleKind::kPen: s.pen.Bind(m_nodeOsc.DeclareItem(st.key, s.pen)); break;
      case OscStyleKind::kPenCrx: s.penCrx.Bind(m_nodeOsc.DeclareItem(st.key, s.penCrx)); break;
      case OscStyleKind::kColor: s.colour.Bind(m_nodeOsc.DeclareItem(st.key, s.colour)); break;
      default: s.brush.Bind(m_nodeOsc.DeclareItem(st.key, s.brush)); break;
    }
  }
  if (m_row->hooks.labelDeclared) m_row->hooks.labelDeclared(*this);
}

// --- edits and paste -------------------------------------------------------------------------

int GraphLabelOsc::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(Marker().c_str())) return GraphLabel::UpdateGridProps(item, code);
  if (m_row->hooks.labelEdit) {
    int result = 0;
    if (m_row->hooks.labelEdit(*this, item, result)) return result;
  }
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  if (const int pi = m_row->ParamIndex(name); pi >= 0) {
    const OscParam& p = m_row->params[static_cast<std::size_t>(pi)];
    if (!ParamItem(pi).IsSame(item) || p.isPeriod) {
      const double v = p.holder == OscHolder::kDouble ? d.c_double() : static_cast<double>(d.c_int64());
      SetParam(pi, ClampEdit(p, v));
    }
    if (p.isPeriod) {
      if (GraphDSeries* s = GetDSeries()) s->RecalcLayout(2, 1);
    } else {
      InvalidateParentWnd();
    }
    return 1;
  }
  if (const int si = m_row->StyleIndex(name); si >= 0) {
    if (!StyleItem(si).IsSame(item)) {
      StyleSlot& s = m_styles[static_cast<std::size_t>(si)];
      switch (m_row->styles[static_cast<std::size_t>(si)].kind) {
        case OscStyleKind::kPen: s.pen.Set(RecordOf<LOGPEN>(d)); break;
        case OscStyleKind::kPenCrx: s.penCrx.Set(RecordOf<LOGPENcrx>(d)); break;
        case OscStyleKind::kColor: s.colour = d.c_uint(); break;
        default: s.brush.Set(RecordOf<LOGBRUSHcrx>(d)); break;
      }
    }
    InvalidateParentWnd();
    return 1;
  }
  return 0;
}

void GraphLabelOsc::PasteGridProps(QevmsgField& tree, int flag) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  if (!iequals(tree.c_wstr(), m_row->shortName)) {
    std::fwprintf(stdout, L"%ls: not a %ls label: %ls=%ls\n", m_row->labelClass ? m_row->labelClass : L"GraphLabel",
                  m_row->shortName, tree.c_name(), tree.c_wstr());
    std::fflush(stdout);
    return;
  }
  PasteFiltered(tree, flag);
  if (m_row->hooks.afterPaste) m_row->hooks.afterPaste(*this, tree, flag);
}

void GraphLabelOsc::PasteFiltered(QevmsgField& tree, int flag) {
  // The base copies every item the two nodes share: drop what this paste must keep first.
  QevmsgField copy = tree.Clone();
  for (const OscParam& p : m_row->params)
    if (!p.pasteAlways && !flag) copy.Delete(p.key);
  for (const OscStyle& s : m_row->styles)
    if (!s.pasteAlways && !flag) copy.Delete(s.key);
  GraphLabel::PasteGridProps(copy, flag);
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    const double v = Param(static_cast<int>(i));
    const double fixed = FixLoaded(m_row->params[i], v);
    if (fixed != v) SetParam(static_cast<int>(i), fixed);
  }
}

// --- caption ---------------------------------------------------------------------------------

std::vector<GraphLabelOsc::Piece> GraphLabelOsc::CaptionPieces() const {
  std::vector<Piece> out;
  for (const OscCaptionPiece& p : m_row->caption)
    out.push_back({FormatPiece(p, *this), p.colourStyle < 0 ? GetLabelFont().textColor : Colour(p.colourStyle)});
  return out;
}

std::wstring GraphLabelOsc::CaptionText() const {
  std::wstring text;
  for (const Piece& p : CaptionPieces()) text += p.text;
  return text;
}

void GraphLabelOsc::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  if (m_row->captionDropsBackground) GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  m_rect.right = m_rect.left;
  int height = 0;
  for (const Piece& p : CaptionPieces()) {
    DoDraw_String(gr, p.text, CPoint{m_rect.right, m_rect.top}, font, COLORREF2ARGB(p.colour));
    const CRect box = GDIp_MeasureString(gr, p.text, font);
    m_rect.right += box.Width();
    height = std::max(height, box.Height());
  }
  m_rect.bottom = m_rect.top + height;
}

// --- menu ------------------------------------------------------------------------------------

wxMenu* GraphLabelOsc::DoContextMenu(void*, const CPoint&) {
  return m_row->menu.empty() ? nullptr : LoadMenu(m_row->menu);
}

bool GraphLabelOsc::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  const GraphDSeries* s = GetDSeries();
  if (command == 32827 || command == 32828) {
    if (!s || !s->SignalsOffered()) return false;
    checked = (command == 32827 ? s->GetBuySignals() : s->GetSellSignals()) != 0;
    return true;
  }
  return false;
}

void GraphLabelOsc::OnLabelContextRange(UINT command) {
  GraphDSeries* s = GetDSeries();
  if (!s) return;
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
  const OscPage& page = m_row->page;
  if (page.name) pane->SetComboTag(page.name);
  if (page.refs.caption) {
    CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, page.refs.caption, page.refs.description);
    LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, m_row->shortName);
    if (refs) refs->SetExpanded(false);
  }
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(Marker().c_str(), QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  for (std::size_t g = 0; g < page.groups.size(); ++g) {
    CMFCPropertyGridProperty* group = nullptr;
    auto open = [&] {
      if (!group) group = pane->AddGroup_HEADING(parent, page.groups[g].caption, page.groups[g].description);
      return group;
    };
    for (std::size_t i = 0; i < m_row->params.size(); ++i) {
      const OscParam& p = m_row->params[i];
      if (p.group != static_cast<int>(g) || !p.caption) continue;
      pane->AddItem(open(), ParamItem(static_cast<int>(i)), p.caption, p.description, attrs);
    }
    for (std::size_t i = 0; i < m_row->styles.size(); ++i) {
      const OscStyle& s = m_row->styles[i];
      if (s.group != static_cast<int>(g) || !s.caption) continue;
      QevmsgField& item = StyleItem(static_cast<int>(i));
      switch (s.kind) {
        case OscStyleKind::kPen: pane->AddItem_PEN(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kPenCrx: pane->AddItem_PENcrx(open(), item, s.caption, s.description, attrs); break;
        case OscStyleKind::kColor: pane->AddItem_COLOR(open(), item, s.caption, s.description, attrs); break;
        default: pane->AddItem_BRUSHcrx(open(), item, s.caption, s.description, attrs); break;
      }
    }
  }
  if (GraphDSeries* s = GetDSeries()) s->LatchWithZypropsWnd_Label(pane, parent);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

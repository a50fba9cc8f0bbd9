// Holders of row params and styles: declaration with upgrade, load fixes, edits.
#include "charts/series/oscillators/frame/oscholders.h"

#include <algorithm>
#include <cstring>

#include "charts/model/storedrecord.h"

namespace {

// A row whose low limit lies above its high one has no edit range. Equal limits still count as a
// range, one that admits a single value.
bool HasRange(const OscParam& p) { return p.editMin <= p.editMax; }

}  // namespace

// Keeps pointers to the row tables, not copies, so they must outlive this object and keep their
// length and order: slot i is always read together with row i. A null table gives no slots.
OscHolders::OscHolders(const std::vector<OscParam>* params, const std::vector<OscStyle>* styles)
    : m_rowParams(params), m_rowStyles(styles) {
  m_params.resize(params ? params->size() : 0);
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    // Each typed member of the slot gets the default, since the row's holder kind picks one of
    // them only later. A default of 2.5 gives 2 in the integer members, 2.5 in the double and 1 in
    // the flag.
    const OscParam& p = (*params)[i];
    m_params[i].i = static_cast<std::int32_t>(p.def);
    // A negative default becomes 0 here, because converting a negative double to an unsigned type
    // is undefined from -1 down.
    m_params[i].u = static_cast<std::uint32_t>(p.def < 0 ? 0 : p.def);
    m_params[i].d = p.def;
    m_params[i].dw = static_cast<DWORD>(p.def < 0 ? 0 : p.def);
    m_params[i].b = p.def != 0 ? 1 : 0;
  }
  m_styles.resize(styles ? styles->size() : 0);
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    const OscStyle& s = (*styles)[i];
    m_styles[i].pen.Set(s.pen);
    m_styles[i].penCrx.Set(s.penCrx);
    m_styles[i].colour = s.color;
    m_styles[i].brush.Set(s.brush);
    m_styles[i].text = s.text ? s.text : L"";
    m_styles[i].font.Set(s.font);
  }
}

// The edit range is applied first and the kernel's minimum last, so the minimum wins. With a range
// of 1 to 100 and a kernel minimum of 2, a period entered as 0 is clamped to 1 and then raised to
// 2.
double OscHolders::ClampEdit(const OscParam& p, double v) {
  if (HasRange(p)) v = std::clamp(v, p.editMin, p.editMax);
  return FixLoaded(p, v);
}

// Only periods that are too low change. A stored period of 500 stays 500 even if the edit range
// ends at 200, so loading doesn't alter a value the kernel can take. A NaN period fails the
// comparison and is replaced as well.
double OscHolders::FixLoaded(const OscParam& p, double v) {
  if (!p.isPeriod || v >= p.kernelMin) return v;
  // Below what the kernel takes: the nearest value of the edit range (its low end), else the
  // kernel's own minimum.
  return HasRange(p) ? std::max(p.editMin, p.kernelMin) : p.kernelMin;
}

// Binds each slot to its item in the node, passing the slot's present value to the declaration.
void OscHolders::Declare(QevmsgField& node) {
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    const OscParam& p = (*m_rowParams)[i];
    // The rename precedes the declaration so that a value stored under the old key is found under
    // the current one. If both keys exist, the current one is used and the old is left as it is.
    if (p.oldKey && node.Exists(p.oldKey) && !node.Exists(p.key)) QevmsgRefactor_Rename(node, p.oldKey, p.key);
    ParamSlot& s = m_params[i];
    switch (p.holder) {
      case OscHolder::kInt32: s.i.Bind(node.DeclareItem(p.key, s.i)); break;
      case OscHolder::kUInt32: s.u.Bind(node.DeclareItem(p.key, s.u)); break;
      case OscHolder::kDWord: s.dw.Bind(node.DeclareItem(p.key, s.dw)); break;
      case OscHolder::kBool: s.b.Bind(node.DeclareItem(p.key, s.b)); break;
      default: s.d.Bind(node.DeclareItem(p.key, s.d)); break;
    }
  }
  // Runs once all the parameters are bound, as it reads and corrects them through their slots.
  FixLoaded();
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    const OscStyle& st = (*m_rowStyles)[i];
    if (st.oldKey && node.Exists(st.oldKey) && !node.Exists(st.key)) QevmsgRefactor_Rename(node, st.oldKey, st.key);
    StyleSlot& s = m_styles[i];
    switch (st.kind) {
      case OscStyleKind::kPen: s.pen.Bind(node.DeclareItem(st.key, s.pen)); break;
      case OscStyleKind::kPenCrx: s.penCrx.Bind(node.DeclareItem(st.key, s.penCrx)); break;
      case OscStyleKind::kColor: s.colour.Bind(node.DeclareItem(st.key, s.colour)); break;
      case OscStyleKind::kText: s.text.Bind(node.DeclareItem(st.key, s.text)); break;
      case OscStyleKind::kFont: s.font.Bind(node.DeclareItem(st.key, s.font)); break;
      default: s.brush.Bind(node.DeclareItem(st.key, s.brush)); break;
    }
  }
}

void OscHolders::FixLoaded() {
  // A stored or pasted period the kernel cannot take (0, negative) would divide by zero.
  for (std::size_t i = 0; i < m_params.size(); ++i) {
    const double v = Param(static_cast<int>(i));
    const double fixed = FixLoaded((*m_rowParams)[i], v);
    // Written only when the value differs, so valid items are not touched.
    if (fixed != v) SetParam(static_cast<int>(i), fixed);
  }
}

// Gives every holder kind as a double, which represents all 32-bit integers exactly. An index out
// of range reads as 0.
double OscHolders::Param(int i) const {
  if (i < 0 || i >= ParamCount()) return 0.0;
  const ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch ((*m_rowParams)[static_cast<std::size_t>(i)].holder) {
    case OscHolder::kInt32: return s.i.Get();
    case OscHolder::kUInt32: return s.u.Get();
    case OscHolder::kDWord: return s.dw.Get();
    case OscHolder::kBool: return s.b.Get() ? 1.0 : 0.0;
    default: return s.d.Get();
  }
}

void OscHolders::SetParam(int i, double v) {
  if (i < 0 || i >= ParamCount()) return;
  ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch ((*m_rowParams)[static_cast<std::size_t>(i)].holder) {
    // Clamped before the cast, since casting a double outside the target's range is undefined. The
    // fraction is dropped: 14.9 is stored as 14. The unsigned cases below turn -3 into 0.
    case OscHolder::kInt32: s.i = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); break;
    case OscHolder::kUInt32: s.u = static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0)); break;
    case OscHolder::kDWord: s.dw = static_cast<DWORD>(std::clamp(v, 0.0, 4294967295.0)); break;
    case OscHolder::kBool: s.b = v != 0 ? 1 : 0; break;
    default: s.d = v; break;
  }
}

// Does not check the index, so callers must do so first, as EditParam does.
QevmsgField& OscHolders::ParamItem(int i) {
  ParamSlot& s = m_params[static_cast<std::size_t>(i)];
  switch ((*m_rowParams)[static_cast<std::size_t>(i)].holder) {
    case OscHolder::kInt32: return s.i.Item();
    case OscHolder::kUInt32: return s.u.Item();
    case OscHolder::kDWord: return s.dw.Item();
    case OscHolder::kBool: return s.b.Item();
    default: return s.d.Item();
  }
}

// Returns the value as stored, after the clamp and the holder's conversion, which may differ from
// the one entered: 500 against a range of 1 to 100 comes back as 100.
double OscHolders::EditParam(int i, const QevmsgField& item) {
  if (i < 0 || i >= ParamCount()) return 0.0;
  const OscParam& p = (*m_rowParams)[static_cast<std::size_t>(i)];
  const QevmsgData& d = item.c_data();
  // The page may have written the holder's own node already: the clamp applies either way.
  const double v = ParamItem(i).IsSame(item) ? Param(i)
                   : p.holder == OscHolder::kDouble ? d.c_double()
                   : p.holder == OscHolder::kDWord  ? static_cast<double>(d.c_uint())
                   : p.holder == OscHolder::kBool   ? (d.c_int64() != 0 ? 1.0 : 0.0)
                                                    : static_cast<double>(d.c_int64());
  SetParam(i, ClampEdit(p, v));
  return Param(i);
}

// Like ParamItem, this needs an index already checked.
QevmsgField& OscHolders::StyleItem(int i) {
  StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch ((*m_rowStyles)[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kPen: return s.pen.Item();
    case OscStyleKind::kPenCrx: return s.penCrx.Item();
    case OscStyleKind::kColor: return s.colour.Item();
    case OscStyleKind::kText: return s.text.Item();
    case OscStyleKind::kFont: return s.font.Item();
    default: return s.brush.Item();
  }
}

void OscHolders::EditStyle(int i, const QevmsgField& item) {
  // The bounds tests must stay ahead of StyleItem, which indexes unchecked. An edit made on the
  // holder's own item needs no more work, as styles have no clamp to apply.
  if (i < 0 || i >= StyleCount() || StyleItem(i).IsSame(item)) return;
  StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  const QevmsgData& d = item.c_data();
  switch ((*m_rowStyles)[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kPen: s.pen.Set(RecordOf<LOGPEN>(d)); break;
    case OscStyleKind::kPenCrx: s.penCrx.Set(RecordOf<LOGPENcrx>(d)); break;
    case OscStyleKind::kColor: s.colour = d.c_uint(); break;
    // A null string is stored as empty, because building a wstring from a null pointer is
    // undefined.
    case OscStyleKind::kText: s.text = std::wstring(d.c_wstr() ? d.c_wstr() : L""); break;
    case OscStyleKind::kFont: s.font.Set(RecordOf<LOGFONTcrx>(d)); break;
    default: s.brush.Set(RecordOf<LOGBRUSHcrx>(d)); break;
  }
}

// Makes a pen from any kind of style: pens are returned directly, while colours, fonts and brushes
// lend their colour to a plain one. Text has no colour and gets 0, as does an index out of range.
LOGPEN OscHolders::Pen(int i) const {
  if (i < 0 || i >= StyleCount()) return OscPen(0, 1, 0);
  const StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch ((*m_rowStyles)[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kPen: return s.pen.Get();
    case OscStyleKind::kPenCrx: return s.penCrx.Get().lp;
    case OscStyleKind::kColor: return OscPen(0, 1, s.colour.Get());
    case OscStyleKind::kFont: return OscPen(0, 1, s.font.Get().textColor);
    case OscStyleKind::kText: return OscPen(0, 1, 0);
    default: return OscPen(0, 1, s.brush.Get().lb.lbColor);
  }
}

LOGPENcrx OscHolders::PenCrx(int i) const {
  if (i >= 0 && i < StyleCount() && (*m_rowStyles)[static_cast<std::size_t>(i)].kind == OscStyleKind::kPenCrx)
    return m_styles[static_cast<std::size_t>(i)].penCrx.Get();
  // Other kinds are wrapped around Pen, which also handles an index out of range.
  return LOGPENcrx{Pen(i), 255, 1, 0};
}

// The fallback serves both a bad index and a text style, which carries no colour.
COLORREF OscHolders::Colour(int i, COLORREF fallback) const {
  if (i < 0 || i >= StyleCount()) return fallback;
  const StyleSlot& s = m_styles[static_cast<std::size_t>(i)];
  switch ((*m_rowStyles)[static_cast<std::size_t>(i)].kind) {
    case OscStyleKind::kColor: return s.colour.Get();
    case OscStyleKind::kBrush: return s.brush.Get().lb.lbColor;
    case OscStyleKind::kText: return fallback;
    case OscStyleKind::kFont: return s.font.Get().textColor;
    // Both pen kinds end here. Pen never calls Colour, so the two cannot recurse.
    default: return Pen(i).lopnColor;
  }
}

LOGBRUSHcrx OscHolders::Brush(int i) const {
  if (i < 0 || i >= StyleCount()) return OscBrush(1, 0, 0, 0, 0);
  if ((*m_rowStyles)[static_cast<std::size_t>(i)].kind == OscStyleKind::kBrush)
    return m_styles[static_cast<std::size_t>(i)].brush.Get();
  // A style that isn't a brush gives one in its own colour. For text, that is the default fallback
  // of Colour.
  return OscBrush(0, Colour(i), 0, 255, 1);
}

// Unlike the pen, colour and brush readers, this one and Font don't convert between kinds: another
// kind or a bad index gives an empty result.
std::wstring OscHolders::Text(int i) const {
  if (i < 0 || i >= StyleCount() || (*m_rowStyles)[static_cast<std::size_t>(i)].kind != OscStyleKind::kText) return {};
  return m_styles[static_cast<std::size_t>(i)].text.Get();
}

LOGFONTcrx OscHolders::Font(int i) const {
  if (i < 0 || i >= StyleCount() || (*m_rowStyles)[static_cast<std::size_t>(i)].kind != OscStyleKind::kFont) return {};
  return m_styles[static_cast<std::size_t>(i)].font.Get();
}

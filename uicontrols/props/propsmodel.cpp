/*
 * Turns nodes of a message tree into item descriptions for a property grid and writes edited
 * values back into the tree. SpecForNode picks the item kind from the node's attributes, while
 * PropsModel::AddValue takes it from the caller; both fill an ItemSpec that goes through
 * Grid::Make and then Grid::Insert. A value item carries the position of its field, and
 * OnPropertyChanged looks that position up in the store or tree the model holds, writes the value
 * and then notifies. BindTarget, BindWindow and Attach choose who is notified and empty the pane
 * first, so a binding has to come before the items that belong to it.
 */
#include "uicontrols/props/propsmodel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <random>

#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace zprops {

namespace {

// Used for attributes that may be absent: the caller tests the result with IsField. Required
// attributes go through SelectItem instead, followed by ThrowZypevent.
QevmsgField Attr(const QevmsgField& node, const wchar_t* name) {
  return QevmsgField(node.r_Attr().SelectObject(name));
}

// Text is built from pointer and length, so it does not depend on a terminator; other types take
// their printed form.
std::wstring TextOf(const QevmsgField& f) {
  const QevmsgData& d = f.c_data();
  return d.IsText() ? std::wstring(d.c_wstr(), d.c_wlen()) : d.ToString();
}

// A node without a type attribute matches no kind, which is how SpecForNode ends up treating it as
// a plain value.
bool IsTyp(const QevmsgField& typ, const wchar_t* kind) { return typ.IsField() && typ.c_data().c_wcscmp(kind) == 0; }

template <typename T>
bool ReadRecord(const QevmsgField& node, T& out) {
  // A block shorter than T is refused and leaves out untouched; a longer one is accepted and its
  // tail ignored. Callers rely on the false result to put in a default or to mark the record as
  // absent.
  const QevmsgData& d = node.c_data();
  if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(T)) return false;
  std::memcpy(&out, d.data(), sizeof(T));
  return true;
}

LOGFONTW FontOf(const QevmsgField& node) {
  LOGFONTW lf{};
  if (!ReadRecord(node, lf)) lf = DefaultGuiFont();
  return lf;
}

LOGFONTcrx FontcrxOf(const QevmsgField& node) {
  LOGFONTcrx f{};
  if (!ReadRecord(node, f)) f = DefaultGuiFontcrx();
  return f;
}

// The node's value as a 32-bit integer; a value with no integer reading throws a variant error.
std::int32_t SpinValue(const QevmsgField& node) {
  const QevmsgData& d = node.c_data();
  // A null value takes the numeric path as well, so an empty node does not raise the conversion
  // error below.
  if (d.IsNull() || hvx::IsNumberType(d.c_type())) return d.c_int();
  if (d.IsText()) {
    std::wstring t(d.c_wstr(), d.c_wlen());
    const wchar_t* s = t.c_str();
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not reset it on success, so a stale error would
    // reject a good number.
    errno = 0;
    const long long v = std::wcstoll(s, &end, 10);
    while (end && *end && std::iswspace(*end)) ++end;
    // The whole text must be one number, with trailing blanks allowed: "42 " gives 42, "12a" stops
    // at the a and fails, and "3000000000" parses but lies above INT32_MAX. Failures fall through
    // to the error event.
    if (end != s && end && *end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
      return static_cast<std::int32_t>(v);
  }
  // The event is thrown as a pointer, so handlers must catch Zypevent* as the destructor of
  // PropsModel does.
  Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
  ev->Module_(L"AddItem_SPIN")->Message(L"Variant conversion failed: item \"%s\" holds no 32-bit integer", node.c_name());
  ev->HResult(static_cast<HRESULT>(0x80020005));  // type mismatch
  throw ev;
}

std::wstring DateText(double ole) {
  plat::OleDateTime dt(ole);
  // An invalid date shows as an empty cell; a valid one reads day, month, year, such as "05 03
  // 2021".
  if (!dt.IsValid()) return L"";
  return plat::wformat(L"%02i %02i %04i", dt.GetDay(), dt.GetMonth(), dt.GetYear());
}

}  // namespace

// Both ; and | separate options. Empty pieces and repeats are dropped and first-seen order is
// kept, so "A;B||A" gives A, B. The comparison is exact, so "a" and "A" remain two options.
std::vector<std::wstring> SplitOptions(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::wstring piece;
  auto flush = [&] {
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(piece);
    piece.clear();
  };
  for (wchar_t c : text) {
    if (c == L';' || c == L'|')
      flush();
    else
      piece.push_back(c);
  }
  // The last option has no separator after it, so it is stored here.
  flush();
  return out;
}

LOGFONTW DefaultGuiFont() {
  LOGFONTW lf{};
  StockObject2LOGFONT(DEFAULT_GUI_FONT, lf, L"Arial");
  return lf;
}

LOGFONTcrx DefaultGuiFontcrx() {
  LOGFONTcrx f{};
  f.lf = DefaultGuiFont();
  // The marker is set here because the default record is built from zeros rather than read from a
  // node.
  f.marker = kLOGFONTcrxMarker;
  f.textColor = 0;
  f.pointSize = 0;
  f.dpi = 0;
  return f;
}

// Fills the description from the node and its attributes; the label falls back to the node's name.
// It can throw when a heading lacks its label or a spin item lacks its limits, and it may add an
// attribute to the node, hence the non-const parameter.
ItemSpec SpecForNode(QevmsgField& node) {
  ItemSpec s;
  const QevmsgField typ = Attr(node, L"#Typ");
  const QevmsgField lab = Attr(node, L"#Lab");
  const QevmsgField dsc = Attr(node, L"#Dsc");
  s.label = lab.IsField() ? TextOf(lab) : std::wstring(node.c_name());
  s.description = dsc.IsField() ? TextOf(dsc) : std::wstring();
  s.pos = node.GetZypos();
  if (IsTyp(typ, L"HEADING")) {
    s.kind = Kind::Heading;
    // OnPropertyChanged returns at once for position 0, so a heading cannot write to the tree.
    s.pos = 0;
    if (!lab.IsField()) {
      // A heading is named by its label; without one the library reports the missing item.
      node.r_Attr().SelectItem(L"#Lab");
      Zypevent::ThrowZypevent();
    }
    if (!dsc.IsField()) node.r_Attr().DeclareItem(L"#Dsc", QevmsgData(L"", hvx::kWText2), 0);
  } else if (IsTyp(typ, L"SPIN")) {
    s.kind = Kind::Spin;
    s.value = SpinValue(node);
    // The limits sit one level down, as Min and Max attributes of the Spin attribute. All three
    // are required, and a missing one throws before an item is made.
    const QevmsgField spin = node.r_Attr().SelectItem(L"Spin");
    if (!spin.IsField()) Zypevent::ThrowZypevent();
    const QevmsgField lo = spin.r_Attr().SelectItem(L"Min");
    const QevmsgField hi = spin.r_Attr().SelectItem(L"Max");
    if (!lo.IsField() || !hi.IsField()) Zypevent::ThrowZypevent();
    s.spinMin = lo.c_int();
    s.spinMax = hi.c_int();
  } else if (IsTyp(typ, L"COLOR")) {
    s.kind = Kind::Color;
    s.colour = node.c_uint();
  } else if (IsTyp(typ, L"FONT")) {
    s.kind = Kind::Font;
    s.font = FontOf(node);
  } else if (IsTyp(typ, L"FONTcrx")) {
    s.kind = Kind::FontCrx;
    s.fontcrx = FontcrxOf(node);
  } else if (IsTyp(typ, L"OPTION")) {
    s.kind = Kind::Option;
    ReadValue(node, s.value);
    const QevmsgField opt = Attr(node, L"OPTION");
    // Without an OPTION attribute the list is empty, but the item still keeps the Option kind and
    // its value.
    s.options = SplitOptions(opt.IsField() ? TextOf(opt) : std::wstring());
  } else {
    s.kind = Kind::Plain;
    ReadValue(node, s.value);
  }
  return s;
}

// Builds one level only: the direct items of the node become rows of the group, and nested lists
// are skipped. The node itself supplies the group's caption, through its heading label if it has
// one and its name otherwise.
int BuildNodeGroup(Grid& grid, QevmsgField& node) {
  ItemSpec g;
  g.kind = Kind::Group;
  const QevmsgField typ = Attr(node, L"#Typ");
  if (IsTyp(typ, L"HEADING")) {
    const ItemSpec h = SpecForNode(node);  // declares the empty description
    g.label = h.label;
    g.description = h.description;
  } else {
    g.label = node.c_name();
  }
  ItemHandle group = grid.Make(g);
  QevmsgCurs cur(node);
  for (std::uint32_t i = 0; cur.Goto(i); ++i) {
    if (cur.IsList() || !cur.IsItem()) continue;
    QevmsgField item(static_cast<const QevmsgObject&>(cur));
    // Headings become label rows inside the group; the items after one stay in this group.
    grid.Insert(group, grid.Make(SpecForNode(item)));
  }
  // The group enters the grid after its children were given to it, so the grid must accept
  // children for a parent it does not hold yet; CZypPropGrid keeps them pending for this.
  grid.Insert(nullptr, group);
  return 1;
}

// Prints a dashed line and the node to stdout, then makes the item. The item is not inserted; that
// is left to the caller.
ItemHandle CreateNodeItem(Grid& grid, QevmsgField& node) {
  Qevmsg_fwprintf(stdout, L"%s\n", std::wstring(40, L'-').c_str());
  node.Print(stdout, 2, 1);
  return grid.Make(SpecForNode(node));
}

// --- option items ------------------------------------------------------------------------------

int EnumOptions::AddOptionEnum(const wchar_t* text, std::uint32_t value) {
  // A null text counts as the empty one. Adding a text again replaces its value in place, so texts
  // stay unique and the order of the list does not change.
  const std::wstring t = text ? text : L"";
  auto it = std::find_if(m_options.begin(), m_options.end(), [&](const auto& o) { return o.first == t; });
  if (it == m_options.end())
    m_options.emplace_back(t, value);
  else
    it->second = value;
  return 0;
}

std::uint32_t EnumOptions::SetBMask(std::uint32_t value, std::wstring* select) {
  // The value is remembered even when no option has it, so that GetBMask can hand it back. With
  // options 1 and 2, SetBMask(7) returns 0 and leaves select alone, and GetBMask for a text
  // outside the list returns 7.
  m_fallback = value;
  for (const auto& o : m_options)
    if (o.second == value) {
      if (select) *select = o.first;
      return value;
    }
  return 0;
}

std::uint32_t EnumOptions::GetBMask(const std::wstring& shown) const {
  // The lookup goes by the shown text, not by value, so two options sharing a value are still told
  // apart.
  for (const auto& o : m_options)
    if (o.first == shown) return o.second;
  return m_fallback;
}

int BnumOptions::AddOptionBMask(const wchar_t* text, std::uint32_t mask) {
  const std::wstring t = text ? text : L"";
  auto it = std::find_if(m_options.begin(), m_options.end(), [&](const auto& o) { return o.first == t; });
  if (it == m_options.end())
    m_options.emplace_back(t, mask);
  else
    it->second = mask;
  // The union records which bits belong to options. SetBMask splits its argument by it, so the
  // options have to be added before the bits are set.
  m_union |= mask;
  return 0;
}

std::uint32_t BnumOptions::SetBMask(std::uint32_t bits, std::wstring* select) {
  // Bits outside the union are set aside and put back by GetBMask. With masks 1 and 2 and bits
  // 0x12, the kept part is 0x10 and the own part 2, so the second option is selected and GetBMask
  // on its text returns 0x12 again.
  m_kept = bits & ~m_union;
  const std::uint32_t own = bits & m_union;
  for (const auto& o : m_options)
    if (o.second == own) {
      // Only an option whose mask equals the whole own part is selected. With masks 1 and 2, an
      // own part of 3 matches neither, so select stays as it was and the result is 0.
      if (select) *select = o.first;
      return o.second;
    }
  return 0;
}

std::uint32_t BnumOptions::GetBMask(const std::wstring& shown) const {
  for (const auto& o : m_options)
    if (o.first == shown) return o.second | m_kept;
  return m_kept;
}

// --- texts and clamps --------------------------------------------------------------------------

std::wstring FormatBrush(const LOGBRUSHcrx& b) {
  std::wstring s;
  // The prefix is joined to the style without a space: a disabled solid brush with opacity 128
  // reads "(Disabled)Solid(128u)".
  if (b.enabled == 0) s = L"(Disabled)";
  switch (b.lb.lbStyle) {
    case 0: s += L"Solid"; break;
    case 1: s += L"Hollow"; break;
    case 2: s += L"Hatched"; break;
    case 3: s += L"Pattern"; break;
    case 5: s += L"DibPattern"; break;
    default: s += L"Unknown"; break;
  }
  s += plat::wformat(L"(%iu)", static_cast<int>(b.opacity));
  return s;
}

std::wstring FormatPen(const LOGPEN& p) {
  // The x member of the width holds the pen width, so a dashed pen of width 2 reads "2-Dash".
  std::wstring s = plat::wformat(L"%i-", p.lopnWidth.x);
  switch (p.lopnStyle) {
    case 0: s += L"Solid"; break;
    case 1: s += L"Dash"; break;
    case 2: s += L"Dot"; break;
    case 3: s += L"DashDot"; break;
    case 4: s += L"DashDotDot"; break;
    default: s += L"Unknown"; break;
  }
  return s;
}

std::uint32_t SwatchColour(std::uint32_t colour, std::uint32_t fallback) {
  // A colour with all bits set stands for no colour of its own and is replaced by the fallback;
  // other values pass unchanged.
  return colour == 0xFFFFFFFFu ? fallback : colour;
}

namespace {
// The index is the button and the entry is the style, so button 4 stands for style 0, the one
// FormatBrush calls Solid. The lookups below search the same table backwards, so both directions
// change together.
constexpr std::uint32_t kStyleOfButton[5] = {5, 2, 1, 3, 0};
constexpr std::uint64_t kHatchOfButton[6] = {3, 4, 5, 2, 0, 1};
}  // namespace

int BrushStyleButton(std::uint32_t style) {
  for (int i = 0; i < 5; ++i)
    if (kStyleOfButton[i] == style) return i;
  // A style without a button selects button 0, and reading that button back gives style 5, not the
  // style that was passed in.
  return 0;
}
std::uint32_t BrushStyleOfButton(int button) { return button >= 0 && button < 5 ? kStyleOfButton[button] : 5; }
int BrushHatchButton(std::uint64_t hatch) {
  for (int i = 0; i < 6; ++i)
    if (kHatchOfButton[i] == hatch) return i;
  return 0;
}
// The value for a button out of range equals the entry of button 0, matching what BrushHatchButton
// returns for an unknown hatch.
std::uint64_t BrushHatchOfButton(int button) { return button >= 0 && button < 6 ? kHatchOfButton[button] : 3; }

LOGBRUSHcrx WidenBrush24(const std::uint8_t* bytes) {
  // The caller must supply at least 24 readable bytes. They are copied into words first because
  // the source need not be aligned, and the hatch then widens from 32 to 64 bits, which is why the
  // short record cannot be copied straight over the long one.
  std::uint32_t w[6];
  std::memcpy(w, bytes, sizeof w);
  LOGBRUSHcrx b{};
  b.lb.lbStyle = w[0];
  b.lb.lbColor = w[1];
  b.lb.lbHatch = w[2];
  b.opacity = w[3];
  b.enabled = w[4];
  b.reserved = w[5];  // the sixth word, then four zero bytes
  return b;
}

// --- sinks ---------------------------------------------------------------------------------------

SinkOps RuntimeSinkOps() {
  // The model reaches the sinks only through this table, so another set of functions can be passed
  // to its constructor. BindTarget calls cancel and reg without testing them, so they have to be
  // filled in.
  SinkOps ops;
  ops.create = [](const wchar_t* name) { return ZypmsgSinkCreate(name); };
  ops.close = [](std::uint32_t id) { return ZypmsgSinkClose(id); };
  ops.reg = [](std::uint32_t id, ZypeerTarget* t, std::uint32_t code) { return ZypmsgSinkRegister(id, t, code); };
  ops.cancel = [](std::uint32_t id, ZypeerTarget* t, std::uint32_t code) { return ZypmsgSinkCancel(id, t, code); };
  ops.post = [](std::uint32_t id, std::uint32_t code, ZypeerTarget* t, const QevmsgField& f, std::uint64_t w,
                std::int64_t l) { return PostZypmsgSink(id, code, t, f, w, l); };
  return ops;
}

GUID NewGuid() {
  // Each thread seeds and keeps its own generator, so calls from several threads share no state
  // and need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  GUID g;
  const std::uint64_t a = rng(), b = rng();
  g.Data1 = static_cast<std::uint32_t>(a);
  g.Data2 = static_cast<std::uint16_t>(a >> 32);
  // The top four bits become 4, the version number of a random GUID: 0xABCD turns into 0x4BCD.
  g.Data3 = static_cast<std::uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
  // The top two bits become binary 10, the standard variant: 0xFF turns into 0xBF.
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

// --- the model ------------------------------------------------------------------------------------

PropsModel::PropsModel(Grid& grid, SinkOps ops) : m_grid(grid), m_ops(std::move(ops)) {}

PropsModel::~PropsModel() {
  if (m_sinkId && m_ops.close) {
    // An exception leaving a destructor would end the program, so a failed close is swallowed
    // here.
    try {
      m_ops.close(m_sinkId);
    } catch (Zypevent* ev) {
      ev->Cancel(true);
    } catch (...) {
    }
  }
}

// Removes the grid items before the fields in m_own that back them. The binding, the store and the
// notification settings stay, so items can be added again under the same binding.
void PropsModel::ResetItems() {
  m_grid.Clear();
  m_own.Truncate(0);
}

void PropsModel::SetStoreFrom(const QevmsgObject& node) {
  m_store = node.GetStore();
  m_tree.Release();
  // A node that belongs to no store is reached through the tree itself. Exactly one of m_store and
  // m_tree is then in use, and Resolve relies on that when it picks where to look.
  if (!m_store) m_tree.Seat(node);
  m_haveStore = true;
}

QevmsgField PropsModel::Resolve(std::uint64_t pos) const {
  QevmsgObject h;
  bool ok = false;
  if (m_store)
    ok = h.Connectx(m_store, pos);
  else if (m_tree.IsField())
    ok = h.Connectx(m_tree, pos);
  // A position that cannot be found is not an error for the caller: the library's error state is
  // cleared and the unconnected handle is returned, so callers test IsField before writing.
  if (!ok) Zypevent::ClearZypevent();
  return QevmsgField(h);
}

void PropsModel::BindTarget(ZypeerTarget* target, const GUID& guid, unsigned messageId) {
  ResetItems();
  m_target = target;
  // Dropping the window leaves the sink as the only way out for change notices. The store is
  // forgotten as well, and the next AddValue sets it again.
  m_window = nullptr;
  m_windowMsg = 0;
  m_sinkMsg = messageId;
  m_store = nullptr;
  m_tree.Release();
  m_haveStore = false;
  m_guid = guid;
  m_attached.reset();
  // The sink is created on the first target binding, reused by later ones and closed in the
  // destructor.
  if (!m_sinkId) {
    m_sinkId = m_ops.create ? m_ops.create(L"ZypropertiesWnd") : 0;
    if (!m_sinkId) Zypevent::ThrowZypevent();
  }
  // One target per message id.
  m_ops.cancel(m_sinkId, nullptr, messageId);
  m_ops.reg(m_sinkId, target, messageId);
}

void PropsModel::BindWindow(const GUID& guid, HWND window, unsigned message) {
  ResetItems();
  m_window = window;
  m_windowMsg = message;
  // A zero sink message turns off posting in OnPropertyChanged and also makes AddValue work
  // directly on the caller's node.
  m_sinkMsg = 0;
  m_store = nullptr;
  m_tree.Release();
  m_haveStore = false;
  m_guid = guid;
  m_attached.reset();
  if (m_sinkId) m_ops.cancel(m_sinkId, nullptr, 0);
}

void PropsModel::Attach(QevmsgField* node, HWND window, unsigned message) {
  m_guid = NewGuid();
  ResetItems();
  m_window = window;
  m_windowMsg = message;
  // Attaching ends a target binding: the attached tree's edits belong to the attaching window
  // alone, and the former target would apply them by name to its own object.
  m_target = nullptr;
  m_sinkMsg = 0;
  if (m_sinkId) m_ops.cancel(m_sinkId, nullptr, 0);
  m_attached.reset();
  m_store = nullptr;
  m_tree.Release();
  m_haveStore = false;
  // A null node is allowed: the pane stays empty, but the window and message remain bound.
  if (!node) return;
  SetStoreFrom(*node);
  // The model keeps its own field object, so the pointer passed in is not needed after the call.
  // The store was set just before, so positions in the new items can be resolved.
  m_attached = std::make_unique<QevmsgField>(*node);
  BuildNodeGroup(m_grid, *m_attached);
}

bool PropsModel::Detach(HWND window) {
  // A window other than the bound one changes nothing, so a window that lost the pane to another
  // cannot empty it.
  if (window != m_window) return false;
  m_guid = NewGuid();
  m_window = nullptr;
  m_windowMsg = 0;
  m_attached.reset();
  m_store = nullptr;
  m_tree.Release();
  m_haveStore = false;
  ResetItems();
  return true;
}

void PropsModel::Clear() { ResetItems(); }

void PropsModel::Empty() {
  m_guid = NewGuid();
  // Passing the bound window itself makes the check in Detach succeed, even when none is bound.
  Detach(m_window);
  Clear();
}

ItemHandle PropsModel::AddInfo(ItemHandle parent, const wchar_t* value, const wchar_t* label,
                               const wchar_t* description) {
  ItemSpec s;
  s.kind = Kind::Info;
  s.label = label ? label : L"";
  s.description = description ? description : L"";
  s.value = std::wstring(value ? value : L"");
  ItemHandle h = m_grid.Make(s);
  m_grid.Insert(parent, h);
  // Expanding after the insert makes the new row visible even under a collapsed parent.
  m_grid.ExpandAll();
  return h;
}

ItemHandle PropsModel::AddHeading(ItemHandle parent, const wchar_t* label, const wchar_t* description) {
  ItemSpec s;
  s.kind = Kind::Heading;
  s.label = label ? label : L"";
  s.description = description ? description : L"";
  ItemHandle h = m_grid.Make(s);
  m_grid.Insert(parent, h);
  return h;
}

ItemHandle PropsModel::AddValue(Kind kind, ItemHandle parent, QevmsgField& node, const wchar_t* label,
                                const wchar_t* description, QevmsgAttr* attributes, std::int32_t spinMin,
                                std::int32_t spinMax) {
  // ReadRecord refuses a block shorter than the full record, so the 24-byte form is widened first.
  // The result goes into the caller's node, which holds the longer record from then on.
  if (kind == Kind::Brush && hvx::IsBinaryType(node.c_type()) && node.c_data().c_size() == 24) {
    const LOGBRUSHcrx wide = WidenBrush24(node.c_data().data());
    node.SetData(QevmsgData::Bytes(&wide, sizeof wide));
  }
  QevmsgField handle = m_own.r_Desc().PushBack(node);
  if (attributes && handle.IsField()) handle.r_Attr() += *attributes;
  // Without a sink message the handle moves to the caller's node, so edits land there. With one it
  // stays on the entry in m_own, and the edited field is sent to the target by the post.
  if (m_sinkMsg == 0) handle.Seat(node);
  // The first value after a binding decides where Resolve looks. Later values do not change it, so
  // they have to belong to the same store or tree for their edits to be found.
  if (!m_haveStore) SetStoreFrom(handle);

  ItemSpec s;
  s.kind = kind;
  s.label = label ? label : L"";
  s.description = description ? description : L"";
  switch (kind) {
    case Kind::Spin:
      s.value = SpinValue(handle);
      s.spinMin = spinMin;
      s.spinMax = spinMax;
      break;
    case Kind::Color: s.colour = handle.c_uint(); break;
    case Kind::Font: s.font = FontOf(handle); break;
    case Kind::FontCrx: s.fontcrx = FontcrxOf(handle); break;
    // A pen or brush that cannot be read is marked as absent, whereas the font kinds above take a
    // default record.
    case Kind::Pen: s.hasRecord = ReadRecord(handle, s.pen); break;
    case Kind::PenCrx: s.hasRecord = ReadRecord(handle, s.pencrx); break;
    case Kind::Brush: s.hasRecord = ReadRecord(handle, s.brush); break;
    case Kind::CSV:
    case Kind::URL: s.text = TextOf(handle); break;
    case Kind::Enum: s.fallback = handle.c_uint(); break;
    case Kind::Bnum: break;
    case Kind::Date: s.value = DateText(handle.c_double()); break;
    default:
      // A kind with no case here is turned into a plain item, so the grid and the later edit both
      // treat it as one.
      s.kind = Kind::Plain;
      ReadValue(handle, s.value);
      break;
  }
  // Read after the handle was seated, so the position is that of the field an edit has to change.
  s.pos = handle.GetZypos();
  ItemHandle h = m_grid.Make(s);
  m_grid.Insert(parent, h);
  return h;
}

ItemHandle PropsModel::AddTreeView(QevmsgField* node, ItemHandle parent) {
  if (!node) return nullptr;
  ItemSpec g;
  g.kind = Kind::Group;
  g.label = node->c_name();
  // A node named Size with the value 3 is captioned "Size - 3"; the fixed caption below is used
  // only when name and value leave the label empty.
  if (!node->c_data().IsNull()) g.label += L" - " + node->c_data().ToString();
  if (g.label.empty()) g.label = L"Hierarchy Heading";
  ItemHandle group = m_grid.Make(g);

  auto plainOf = [](const QevmsgField& f, std::wstring label, const QevmsgField& dsc) {
    ItemSpec s;
    s.kind = Kind::Plain;
    s.label = std::move(label);
    s.description = dsc.IsField() ? TextOf(dsc) : std::wstring();
    ZypmsgData_var(f, s.value);
    s.pos = f.GetZypos();
    return s;
  };
  // Attributes come first, then the direct children. Only one level is shown, and an attribute's
  // description is looked up as Dsc while a child's is #Dsc.
  QevmsgCurs attrs(node->r_Attr());
  for (std::uint32_t i = 0; attrs.Goto(i); ++i) {
    if (attrs.IsList() || !attrs.IsItem() || attrs.GetAccess(1) != 0) continue;
    QevmsgField a(static_cast<const QevmsgObject&>(attrs));
    m_grid.Insert(group, m_grid.Make(plainOf(a, a.c_name(), Attr(a, L"Dsc"))));
  }
  QevmsgCurs desc(*node);
  for (std::uint32_t i = 0; desc.Goto(i); ++i) {
    if (desc.IsList() || !desc.IsItem()) continue;
    QevmsgField d(static_cast<const QevmsgObject&>(desc));
    const QevmsgField lab = Attr(d, L"#Lab");
    m_grid.Insert(group, m_grid.Make(plainOf(d, lab.IsField() ? TextOf(lab) : std::wstring(d.c_name()), Attr(d, L"#Dsc"))));
  }
  m_grid.Insert(parent, group);
  return group;
}

int PropsModel::OnPropertyChanged(std::uint64_t pos, const EditValue& edit) {
  if (pos == 0) return 0;
  QevmsgField field = Resolve(pos);
  auto writeBytes = [&](std::size_t size) {
    // Too few bytes leave the field as it was, and extra bytes are cut off, so a stored record has
    // exactly the size of its type.
    if (field.IsField() && edit.bytes.size() >= size) field.SetData(QevmsgData::Bytes(edit.bytes.data(), size));
  };
  switch (edit.kind) {
    case Kind::FontCrx: writeBytes(sizeof(LOGFONTcrx)); break;
    case Kind::Font: writeBytes(sizeof(LOGFONTW)); break;
    case Kind::PenCrx: writeBytes(sizeof(LOGPENcrx)); break;
    case Kind::Pen: writeBytes(sizeof(LOGPEN)); break;
    case Kind::Brush: writeBytes(sizeof(LOGBRUSHcrx)); break;
    case Kind::Color:
    case Kind::Bnum:
    case Kind::Enum:
      if (field.IsField()) field.SetData(QevmsgData(edit.word));
      break;
    case Kind::URL:
    case Kind::CSV:
      if (field.IsField()) field.SetData(QevmsgData(edit.text, hvx::kWText2));
      break;
    default: {
      int ok = 0;
      // An item with options writes by position through the store when there is one; otherwise the
      // value goes through the resolved field.
      if (edit.hasOptions && m_store)
        ok = QevmsgData_var(m_store, pos, edit.value);
      else
        ok = ZypmsgData_var(field, edit.value);
      // A refused value clears the library's error and returns before the notices, so nobody is
      // told of a change that did not happen.
      if (!ok) {
        Zypevent::ClearZypevent();
        return 0;
      }
      break;
    }
  }
  // The message carries only the position and is handled later, so the value must already be in
  // the tree when it is posted. BindTarget clears the window, and BindWindow and Attach clear the
  // sink message, so an edit goes out by one route.
  if (m_window && m_windowMsg) PostMessage(m_window, m_windowMsg, static_cast<WPARAM>(pos), 0);
  if (m_sinkId && m_sinkMsg && m_ops.post) m_ops.post(m_sinkId, m_sinkMsg, nullptr, field, pos, 0);
  return 0;
}

}  // namespace zprops

// What drawing tools, harmonic tools and curve fits share of their binding: the form's axis and
// series named by a stored tag, held once found, and the keys a tool takes from its series; their
// unit commands and their copies on the chart clipboard (BoundTool, the base of the three), and the
// drawing over saved pixels the drawing and harmonic tools share while moved (MovedTool).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "charts/model/axismenus.h"
#include "charts/model/chartcommands.h"
#include "halvex/holders.h"
#include "platform/text.h"

class CBitmapExt;

namespace toolbind {

// The pixels a tool being placed or dragged is drawn over, kept from the first save on.
class SavedPixels {
 public:
  SavedPixels();
  ~SavedPixels();
  // Keeps the pixels of the rectangle (normalised, then held within `clip` when given) or, without
  // one, of the whole client.
  void Save(CDC* dc, const RECT* rect, const CRect* clip = nullptr);
  // Puts the kept pixels back (none kept: nothing).
  void Restore(CDC* dc);
  bool Held() const;
  void Drop();

 private:
  std::unique_ptr<CBitmapExt> m_bitmap;
};

// Holds a reference to the form in place of the one held.
inline void HoldForm(GraphForm*& held, GraphForm* form) {
  if (form) form->AddRef();
  if (held) held->Release();
  held = form;
}

// The axis of the form the tag names, kept in `held` once found (`hold` takes it: the tool's
// attachment or a reference); its type is recorded when none was. `held` as it is when set already.
template <std::uint8_t N, typename Hold>
GraphAxis* FindAxis(GraphForm* form, GraphAxis*& held, Zypc_str<N>& tag, Zypuint32& type, Hold hold) {
  if (held || !form) return held;
  const std::wstring t = tag.Get();
  if (t.empty()) return nullptr;
  GraphAxis* a = form->SelectAxis(t.c_str());
  if (!a) return nullptr;
  hold(a);
  held = a;
  if (type.Get() == 0) type = static_cast<std::uint32_t>(a->GetType());
  return held;
}

// The series of the form the tag names, with a reference kept in `held`; true when it was found
// now (the caller then takes its keys from it).
template <std::uint8_t N>
bool FindSeries(GraphForm* form, GraphDSeries*& held, Zypc_str<N>& tag) {
  if (held || !form) return false;
  const std::wstring t = tag.Get();
  if (t.empty()) return false;
  auto* s = dynamic_cast<GraphDSeries*>(form->SelectDSeries(t.c_str()));
  if (!s) return false;
  s->AddRef();
  held = s;
  return true;
}

// Names another axis: held no longer (`drop` lets it go), its type recorded again once found.
template <std::uint8_t N, typename Drop>
void RenameAxis(GraphAxis*& held, Zypc_str<N>& tag, Zypuint32& type, const wchar_t* name, Drop drop) {
  if (held) drop(held);
  held = nullptr;
  tag = name ? name : L"";
  type = 0;
}

// Names another series: the one held is let go and the keys taken from it start again from 0.
template <std::uint8_t N>
void RenameSeries(GraphDSeries*& held, Zypc_str<N>& tag, const wchar_t* name, Zypuint32& mask, Zypuint32& unit,
                  Zypuint32& draw, Zypuint32& calc) {
  if (held) held->Release();
  held = nullptr;
  tag = name ? name : L"";
  mask = 0;
  unit = 0;
  draw = 0;
  calc = 0;
}

// A script's setting of a stored key by name: the key's item (void when there is none) takes the
// value; a missing key or another type throws a Zypevent* from `module`.
void SetStoredKey(QevmsgField item, const wchar_t* module, const wchar_t* name, const QevmsgData& value);

// The series' unit, draw style and calculation for the keys still 0 (none without a series), then
// the unit's bit in the mask.
void TakeSeriesKeys(GraphDSeries* series, Zypuint32& unit, Zypuint32& draw, Zypuint32& calc, Zypuint32& mask);

// The unit rows of a tool's pop-up, Yearly (`yearly`) to Daily (`yearly + 4`), checkable.
void AppendUnitRows(ChartMenu& popup, UINT yearly);
// The pop-up at a position (1 and on) of a tool menu; null for 0 or out of range.
const ChartMenu* PopupAt(const ChartMenu& menu, int index);

// Whether a tree read from the clipboard is a copy of the kind, or of the type, a tool takes.
bool IsCopyOf(const QevmsgField& tree, const wchar_t* kind, const std::wstring& type);
// Whether a pasted tree is a copy of the kind holding one of the types; prints it otherwise.
bool PasteAccepted(QevmsgField& tree, const wchar_t* kind, const std::vector<const wchar_t*>& types);

// The base of drawing tools, harmonic tools and curve fits over their pane item class: the tool's
// own tag (its unique tag and its stored "Tag" key), the axes and the series named by the stored tags (text holders of type code N) and the keys taken from the
// series, the unit commands of their pop-ups and their copies under the clipboard kind they are
// made with. The tool decides how it holds an axis it found and lets it go (HoldAxis, DropAxis).
template <class Base, std::uint8_t N>
class BoundTool : public Base {
 public:
  BoundTool(const wchar_t* clipKind, const wchar_t* tag) : m_clipKind(clipKind), m_tag(tag ? tag : L"") {
    m_tagKey = m_tag;
    this->m_strUniqueTag = m_tag;
  }

  // --- binding ---
  const std::wstring& GetTag() const override { return m_tag; }
  std::wstring GetDSeriesTag() const { return m_seriesTag.Get(); }
  GraphForm* GetForm() const { return m_pForm; }
  // The axes override AxisClient's where the pane item is one (drawing and harmonic tools).
  GraphAxis* GetMapAxisX() {
    return FindAxis(m_pForm, m_pAxisX, m_axisTagX, m_typeX, [this](GraphAxis* a) { HoldAxis(a); });
  }
  GraphAxis* GetMapAxisY() {
    return FindAxis(m_pForm, m_pAxisY, m_axisTagY, m_typeY, [this](GraphAxis* a) { HoldAxis(a); });
  }
  GraphDSeries* GetDSeries() {
    if (FindSeries(m_pForm, m_pSeries, m_seriesTag)) TakeKeys();
    return m_pSeries;
  }
  int IsMapped() override { return GetMapAxisX() && GetMapAxisY() ? 1 : 0; }
  void SetMapAxisX(const wchar_t* tag) override {
    RenameAxis(m_pAxisX, m_axisTagX, m_typeX, tag, [this](GraphAxis*& a) { DropAxis(std::exchange(a, nullptr)); });
    GetMapAxisX();
  }
  void SetMapAxisY(const wchar_t* tag) override {
    RenameAxis(m_pAxisY, m_axisTagY, m_typeY, tag, [this](GraphAxis*& a) { DropAxis(std::exchange(a, nullptr)); });
    GetMapAxisY();
  }
  void SetDSeries(const wchar_t* tag) override {
    RenameSeries(m_pSeries, m_seriesTag, tag, m_mask, m_unit, m_draw, m_calc);
    GetDSeries();
  }

  // Stored keys (through their holders).
  std::uint32_t Mask() const { return m_mask.Get(); }
  std::uint32_t Unit() const { return m_unit.Get(); }
  std::uint32_t DrawKey() const { return m_draw.Get(); }
  std::uint32_t CalcKey() const { return m_calc.Get(); }
  std::uint32_t TypeX() const { return m_typeX.Get(); }
  std::uint32_t TypeY() const { return m_typeY.Get(); }

  // --- clipboard ---
  // Puts a node on the chart clipboard as a copy of the tool's kind with the given type; 1.
  int Copy2Clipboard(const wchar_t* type, QevmsgField& node) {
    Base::Copy2Clipboard(m_clipKind, type, node);
    return 1;
  }
  virtual int Copy2Clipboard() = 0;
  using Base::Copy2Clipboard;
  virtual int Clipboard2Paste(QevmsgField& tree) { (void)tree; return 0; }
  using Base::Clipboard2Paste;
  // Copies the tool's stored item under its type.
  virtual void OnObjectCopy() { Copy2Clipboard(m_type.c_str(), this->r_Props()); }
  virtual int OnUpdateObjectCopy() { return 1; }
  // 1 when the last copy is of this kind and type; `text` (when given) receives the item text.
  virtual int OnUpdateObjectPaste(std::wstring* text) {
    const std::wstring& kind = Base::LastCopiedKind();
    const std::wstring& type = Base::LastCopiedType();
    ItemPasteText(kind, type, text);
    return kind == m_clipKind && type == m_type ? 1 : 0;
  }
  // Takes the cosmetics of a copy of this kind or type from the clipboard (flag 0) and repaints.
  virtual void OnObjectPaste() {
    QevmsgField tree;
    if (!Base::Clipboard2Paste(m_clipKind, tree) || !IsCopyOf(tree, m_clipKind, m_type)) return;
    this->PasteGridProps(tree, 0);
    this->InvalidateParentWnd();
  }

 protected:
  // How the tool holds an axis it found and lets one go.
  virtual void HoldAxis(GraphAxis* axis) = 0;
  virtual void DropAxis(GraphAxis* axis) = 0;
  // Holds the form and finds the axes and the series in it.
  void BindForm(GraphForm* form) {
    HoldForm(m_pForm, form);
    GetMapAxisX();
    GetMapAxisY();
    GetDSeries();
  }
  // Lets the form, the axes and the series go (from the tool's destructor, while its DropAxis is
  // still its own).
  void ReleaseBinding() {
    if (m_pForm) std::exchange(m_pForm, nullptr)->Release();
    if (m_pAxisX) DropAxis(std::exchange(m_pAxisX, nullptr));
    if (m_pAxisY) DropAxis(std::exchange(m_pAxisY, nullptr));
    if (m_pSeries) std::exchange(m_pSeries, nullptr)->Release();
  }
  // The order of the series' keys in a new item: the mask first, or (drawing tools) the unit.
  enum class KeyOrder { MaskFirst, UnitFirst };
  // Declares and binds the axes' tags with their types and the series' tag with its keys in the
  // tool's node (an older item's "Price" series is "OHLCv").
  void DeclareBinding(QevmsgField& node, KeyOrder order) {
    QevmsgField ax = node.DeclareItem(L"AxisTagX", m_axisTagX);
    m_axisTagX.Bind(ax);
    m_typeX.Bind(ax.r_Attr().DeclareItem(L"Type", m_typeX));
    QevmsgField ay = node.DeclareItem(L"AxisTagY", m_axisTagY);
    m_axisTagY.Bind(ay);
    m_typeY.Bind(ay.r_Attr().DeclareItem(L"Type", m_typeY));
    QevmsgField ds = node.DeclareItem(L"DSeriesTag", m_seriesTag);
    m_seriesTag.Bind(ds);
    if (plat::iequals(m_seriesTag.Get(), L"Price")) m_seriesTag = L"OHLCv";
    QevmsgAttr& keys = ds.r_Attr();
    if (order == KeyOrder::UnitFirst) m_unit.Bind(keys.DeclareItem(L"Unit", m_unit));
    m_mask.Bind(keys.DeclareItem(L"Mask", m_mask));
    if (order == KeyOrder::MaskFirst) m_unit.Bind(keys.DeclareItem(L"Unit", m_unit));
    m_draw.Bind(keys.DeclareItem(L"Draw", m_draw));
    m_calc.Bind(keys.DeclareItem(L"Calc", m_calc));
  }
  // The keys still 0 from the series held.
  void TakeKeys() { TakeSeriesKeys(m_pSeries, m_unit, m_draw, m_calc, m_mask); }
  // The unit commands of the pop-up, `yearly` (Yearly) to `yearly + 4` (Daily): a command toggles
  // its unit's bit of the mask; its state is checked by that bit and enabled but for the series'
  // own unit. False for another command.
  bool ToggleUnit(UINT id, UINT yearly) {
    if (id < yearly || id > yearly + 4) return false;
    m_mask = m_mask.Get() ^ (1u << (id - yearly + 1));
    return true;
  }
  template <class UI>
  bool UpdateUnit(UI& ui, UINT yearly) {
    const UINT id = ui.Id();
    if (id < yearly || id > yearly + 4) return false;
    const std::uint32_t unit = id - yearly + 1;
    ui.SetCheck((Mask() & (1u << unit)) ? 1 : 0);
    ui.Enable(unit != Unit());
    return true;
  }
  // Whether a pasted tree is a copy of this kind holding one of the types (printed otherwise).
  bool PasteAccepted(QevmsgField& tree, const std::vector<const wchar_t*>& types) {
    return toolbind::PasteAccepted(tree, m_clipKind, types);
  }

  const wchar_t* m_clipKind;
  std::wstring m_tag;
  Zypc_str<N> m_tagKey;
  std::wstring m_type;
  Zypc_str<N> m_axisTagX, m_axisTagY, m_seriesTag;
  Zypuint32 m_typeX{0}, m_typeY{0}, m_mask{0}, m_unit{0}, m_draw{0}, m_calc{0};
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  GraphDSeries* m_pSeries = nullptr;
  GraphForm* m_pForm = nullptr;
};

// A drawing or harmonic tool: drawn over the pixels it saved while it is placed or dragged, which
// it lets go of with the focus.
template <class Base, std::size_t N>
class MovedTool : public BoundTool<Base, N> {
 public:
  using BoundTool<Base, N>::BoundTool;

  virtual void DoDraw_Tool(CDC* dc, plat::Graphics& gr) { (void)dc, (void)gr; }
  // Puts the saved pixels back.
  virtual void DoDraw_Undo(CDC* dc) = 0;
  // Losing the focus drops the saved pixels and ends the edit.
  int FocusEoD(int on) override {
    if (!on) {
      m_saved.Drop();
      this->DoItemEdit(0);
    }
    this->m_bFocus = on;
    return on;
  }

 protected:
  // A move's drawing: the saved pixels put back and, while the tool has the focus, the tool drawn
  // over them on the graphics given or on new smoothed ones of the dc. Whether it was drawn.
  bool RedrawMoved(CDC* dc, plat::Graphics* gr) {
    DoDraw_Undo(dc);
    if (!this->IsFocusEoD()) return false;
    if (gr) {
      DoDraw_Tool(dc, *gr);
    } else {
      plat::Graphics g(*dc);
      g.setSmoothingMode(4);
      DoDraw_Tool(dc, g);
    }
    return true;
  }

  SavedPixels m_saved;
};

}  // namespace toolbind

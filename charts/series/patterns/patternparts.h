// What the harmonic and candlestick-reversal detectors share. Their series keep a node of their
// own under a group node, default reference addresses, bars tagged with their unit, a label made
// on first use and the same inspection box; their labels keep a node of their own, the box font
// and the two box brushes, the same page head, paste check and menus from rows with a bullish
// and a bearish pop-up.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "platform/text.h"

class CZypropertiesWnd;
class wxMenu;

// A pattern object of a detector: its name, its direction and the bars it spans.
class GraphsvrDSeriesobPattern : public GraphsvrDSeriesob {
 public:
  // trace: the object's name in script traces.
  GraphsvrDSeriesobPattern(int bullish, const wchar_t* trace);

  int GetValue_b(const std::wstring& name) override;
  // "[Bull|Bear][name][first bar's date]".
  std::wstring PythonSerialise() override;

  std::wstring name;
  std::wstring sentiment;
  std::int32_t bullish;

 protected:
  // The pattern's first bar; null once detached.
  virtual const GraphDSet* FirstBar() const = 0;
  const wchar_t* m_trace;
};

// A bar's pattern object, held with one reference: detached from its series and bars, then let go.
template <typename Pattern>
void DropPatternOf(Pattern*& pattern) {
  if (!pattern) return;
  Pattern* p = pattern;
  pattern = nullptr;
  p->Detach();
  p->Release();
}

class GraphDSeriesPatterns : public GraphDSeries {
 public:
  using GraphDSeries::GraphDSeries;

  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  // The inspection box's lines for the item under the cursor at device y (mode 11: script names).
  virtual std::vector<std::wstring> LegendLines(const GraphDSet* item, int y, int mode) const = 0;
  QevmsgField& r_Properties() { return m_nodeOwn; }

 protected:
  // The series' node: `group` (permission 4) holding one node per tag; the old node is deleted.
  void DeclareOwnNode(QevmsgField& node, const wchar_t* oldNode, const wchar_t* group);
  // The reference set with its two default addresses (kept where the user set another).
  void DefaultRefURLs(GraphObject* root, const wchar_t* set, const wchar_t* wiki, const wchar_t* video);
  // A bar of the unit given by letter (or number), appended with its index; every pass is due.
  template <typename Item>
  Item* AppendPatternBar(double date, wchar_t unit, double open, double high, double low, double close,
                         double volume);
  // The label of the series, made and bound to the series' node on first use with a form.
  template <typename Label, typename Series>
  Label* PatternLabel(Series* self);
  // "Dte=…  Y=…": the last line of the inspection box.
  std::wstring LegendDateLine(const GraphDSet* item, int y) const;
  // A script line of the inspection box: "GetValue_<kind>('<key>',<unit>,0)=<value>", "null"
  // without one.
  static std::wstring ScriptLine(wchar_t kind, const wchar_t* key, int unit, const std::wstring* value);
  // The trace of a GetObject walk: the object's serialised text, or "null".
  void TraceObject(const wchar_t* series, const wchar_t* name, int unit, std::int64_t handle,
                   const wchar_t* request, const std::wstring* serialised) const;
  int UnitOf(int unit) const { return unit == 0 ? m_nPUnits : unit; }

  QevmsgField m_nodeOwn;
};

template <typename Item>
Item* GraphDSeriesPatterns::AppendPatternBar(double date, wchar_t unit, double open, double high, double low,
                                             double close, double volume) {
  auto it = NewBarItem<Item>(date, open, high, low, close, volume);
  Item* bar = it.get();
  bar->index = static_cast<std::uint32_t>(m_items.GetCount());
  const int fromLetter = PUnitsFromLetter(unit);
  bar->nPUnits = static_cast<std::uint8_t>(fromLetter ? fromLetter : (unit & 0xFF));
  AddItem(std::move(it));
  SetNegateMask(0, 0xFFFFFFFF);
  return bar;
}

template <typename Label, typename Series>
Label* GraphDSeriesPatterns::PatternLabel(Series* self) {
  auto* label = dynamic_cast<Label*>(SelectLabel(GetTag().c_str(), 0));
  if (label || !m_pForm) return label;
  EnsureLabel(GetTag().c_str(), [&]() -> GraphPaneLabel* {
    auto* l = new Label(self);
    l->CreateGridProps(GetParentObject(), m_nodeOwn);
    return l;
  });
  return dynamic_cast<Label*>(SelectLabel(GetTag().c_str(), 0));
}

class GraphLabelPatterns : public GraphLabel {
 public:
  // tags: the three series tags of the detector; order: base of the order key (tag n adds n).
  GraphLabelPatterns(GraphDSeries* series, const wchar_t* type, std::span<const wchar_t* const> tags, int order);

  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  int IsOverlay() const override { return 1; }
  LOGFONTcrx FontBox() const { return m_fontBox.Get(); }
  LOGBRUSHcrx BrushBull() const { return m_brushBull.Get(); }
  LOGBRUSHcrx BrushBear() const { return m_brushBear.Get(); }

  // Boxes: black text in 8-point Arial; brushes of the colour at 40 % opacity.
  static LOGFONTcrx DefaultBoxFont();
  static LOGBRUSHcrx DefaultBrush(std::uint32_t colour);

  // A pop-up of the pattern switches of one direction.
  struct MaskEntry {
    const wchar_t* text;
    UINT command;
  };

 protected:
  // The label's node under the series' node, bound to the base.
  void DeclareOwnNode(GraphObject* root, QevmsgField& parent);
  // "FontBox", "BrushBull" (once "BrushBox") and "BrushBear", in that order.
  void BindBoxStyles();
  // An edit of the page: true when the item named is a box style (and its value was taken).
  bool TakeBoxStyle(const wchar_t* name, const QevmsgField& item);
  void PasteBoxStyles(QevmsgField& tree);
  // A "GraphLabel" copy whose text is the type or one of the tags; another is printed and refused.
  bool IsOwnCopy(QevmsgField& field) const;
  // The page's combo tag and reference group; returns the marker attributes of the label's rows.
  QevmsgAttr* PageHead(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, QevmsgField& marker,
                       const wchar_t* comboTag, const wchar_t* markerName, const wchar_t* refsHeading,
                       const wchar_t* refsText);
  // The menu from rows, made once: a row without text is a separator, commands 1 and 2 the
  // bullish and bearish pop-ups; marks 1 are checks, 2 radio items.
  wxMenu* MenuFromRows(const std::vector<LabelMenuItem>& rows, const std::function<wxMenu*(bool)>& popup);
  static wxMenu* MaskPopup(std::span<const MaskEntry> entries, UINT selectAll, UINT deselectAll, UINT enable);

  // The value of a holder from an edited or pasted item, bound or not.
  template <typename Holder>
  static void TakeValue(Holder& holder, const QevmsgField& item) {
    QevmsgField& bound = holder.Item();
    if (bound.IsField()) {
      if (!bound.IsSame(item)) bound.SetData(item.c_data());
      return;
    }
    Holder copy;
    copy.Bind(item);
    holder = copy.Get();
  }
  template <typename Holder>
  static bool Take(const wchar_t* name, const wchar_t* key, Holder& holder, const QevmsgField& item) {
    if (!name || !plat::iequals(name, key)) return false;
    TakeValue(holder, item);
    return true;
  }
  template <typename Holder>
  static void Paste(QevmsgField& tree, const wchar_t* key, Holder& holder) {
    QevmsgField it = tree.SelectItem(key);
    if (it.IsField()) TakeValue(holder, it);
  }

  QevmsgField m_nodeOwn;
  Zypc_vBlob<LOGFONTcrx> m_fontBox;
  Zypc_vBlob<LOGBRUSHcrx> m_brushBull;
  Zypc_vBlob<LOGBRUSHcrx> m_brushBear;

 private:
  const wchar_t* m_type;
  std::span<const wchar_t* const> m_tags;
};

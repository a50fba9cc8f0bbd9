// GraphLabelOsc: the caption label of any oscillator row. It owns the row's parameters and
// cosmetics as holders bound to its node (below the series node, named by the short name),
// brings stored and pasted periods the kernel cannot take into range, clamps edits, caches the
// values drawn last for its caption, and builds its page and pop-up from the row.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/series/base/graphlabel.h"
#include "charts/series/oscillators/frame/oscholders.h"
#include "charts/series/oscillators/frame/oscrow.h"

class OscSeriesCore;

class GraphLabelOsc : public GraphLabel {
 public:
  // variant: the index of one of the row's label variants (-1: the row's own label).
  GraphLabelOsc(OscSeriesCore& series, const OscRow& row, int variant = -1);
  ~GraphLabelOsc() override;

  // --- GraphObject / GraphLabel ---
  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOsc; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_cached.fill(0.0); }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  int IsOverlay() const override { return m_row->overlay ? 1 : GraphLabel::IsOverlay(); }
  // Copied and pasted under the row's name (variants share it).
  void OnObjectCopy() override;
  int OnUpdateObjectPaste(std::wstring* commandText) override;
  int Variant() const { return m_variant; }
  const OscLabelVariant* VariantRow() const {
    return m_variant >= 0 ? &m_row->variants[static_cast<std::size_t>(m_variant)] : nullptr;
  }
  // The pop-up's entries: the row's, less the other variants' own commands.
  std::vector<LabelMenuItem> MenuItems() const;

  const OscRow& Row() const { return *m_row; }
  OscSeriesCore* Core() const;
  // The marker attribute of the label's page items ("$LabelMACD").
  std::wstring Marker() const { return L"$Label" + std::wstring(m_row->MarkerName()); }

  // --- parameters and cosmetics (OscHolders over the row's params and styles) ---
  OscHolders& Holders() { return m_holders; }
  const OscHolders& Holders() const { return m_holders; }
  double Param(int i) const { return m_holders.Param(i); }
  std::int32_t ParamInt(int i) const { return static_cast<std::int32_t>(m_holders.Param(i)); }
  void SetParam(int i, double v) { m_holders.SetParam(i, v); }  // as given, no clamp
  OscParamValues ParamValues() const;
  LOGPEN Pen(int style) const { return m_holders.Pen(style); }
  LOGPENcrx PenCrx(int style) const { return m_holders.PenCrx(style); }
  COLORREF Colour(int style) const { return m_holders.Colour(style, GetLabelFont().textColor); }
  LOGBRUSHcrx Brush(int style) const { return m_holders.Brush(style); }

  // --- caption values and a few values of the row's own (hooks) ---
  double Cached(int i) const { return i >= 0 && i < kOscMaxCached ? m_cached[static_cast<std::size_t>(i)] : 0.0; }
  void SetCached(int i, double v) {
    if (i >= 0 && i < kOscMaxCached) m_cached[static_cast<std::size_t>(i)] = v;
  }
  double Scratch(int i) const { return i >= 0 && i < 4 ? m_scratch[static_cast<std::size_t>(i)] : 0.0; }
  void SetScratch(int i, double v) {
    if (i >= 0 && i < 4) m_scratch[static_cast<std::size_t>(i)] = v;
  }
  // The caption pieces as drawn, with the colour of each.
  std::vector<OscCaptionText> CaptionPieces() const;
  std::wstring CaptionText() const;

  // Enabled state and check mark of a pop-up command (Buy/Sell signals); false: not ours.
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  void OnLabelContextRange(UINT command) override;

 private:
  void PasteFiltered(QevmsgField& tree, int flag);
  const OscRow* m_row;
  int m_variant = -1;
  OscSeriesCore* m_core;
  QevmsgField m_nodeOsc;
  OscHolders m_holders;
  std::array<double, kOscMaxCached> m_cached{};
  std::array<double, 4> m_scratch{};
  CMenu* m_overlayMenu = nullptr;  // the row's overlay pop-up, made at its first use; owned
};

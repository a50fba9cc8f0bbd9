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
#include "charts/series/oscillators/frame/oscrow.h"

class OscSeriesCore;

class GraphLabelOsc : public GraphLabel {
 public:
  GraphLabelOsc(OscSeriesCore& series, const OscRow& row);
  ~GraphLabelOsc() override;

  // --- GraphObject / GraphLabel ---
  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOsc; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_cached.fill(0.0); }
  wxMenu* DoContextMenu(void* window, const CPoint& pt) override;

  const OscRow& Row() const { return *m_row; }
  OscSeriesCore* Core() const;
  // The marker attribute of the label's page items ("$LabelMACD").
  std::wstring Marker() const { return L"$Label" + std::wstring(m_row->shortName); }

  // --- parameters ---
  double Param(int i) const;
  std::int32_t ParamInt(int i) const { return static_cast<std::int32_t>(Param(i)); }
  void SetParam(int i, double v);  // as stored, no clamp
  OscParamValues ParamValues() const;
  QevmsgField& ParamItem(int i);
  // An edit's value clamped to the param's edit range; a load or paste brought to what the
  // kernel can take (nearest value of the edit range, kernelMin without one).
  static double ClampEdit(const OscParam& p, double v);
  static double FixLoaded(const OscParam& p, double v);

  // --- cosmetics ---
  LOGPEN Pen(int style) const;  // pens of either kind; a colour as a width-1 solid pen
  LOGPENcrx PenCrx(int style) const;
  COLORREF Colour(int style) const;  // a colour, or a pen's or brush's colour
  LOGBRUSHcrx Brush(int style) const;
  QevmsgField& StyleItem(int i);

  // --- caption values ---
  double Cached(int i) const { return m_cached[static_cast<std::size_t>(i)]; }
  void SetCached(int i, double v) {
    if (i >= 0 && i < kOscMaxCached) m_cached[static_cast<std::size_t>(i)] = v;
  }
  // The caption pieces as drawn, with the colour of each.
  struct Piece {
    std::wstring text;
    COLORREF colour;
  };
  std::vector<Piece> CaptionPieces() const;
  std::wstring CaptionText() const;

  // Enabled state and check mark of a pop-up command (Buy/Sell signals); false: not ours.
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  void OnLabelContextRange(UINT command) override;

 private:
  struct ParamSlot {
    Zypint32 i;
    Zypuint32 u;
    Zypdouble d;
  };
  struct StyleSlot {
    Zypc_vBlob<LOGPEN> pen;
    Zypc_vBlob<LOGPENcrx> penCrx;
    ZYPDWORD colour;
    Zypc_vBlob<LOGBRUSHcrx> brush;
  };
  void PasteFiltered(QevmsgField& tree, int flag);
  const OscRow* m_row;
  OscSeriesCore* m_core;
  QevmsgField m_nodeOsc;
  std::vector<ParamSlot> m_params;
  std::vector<StyleSlot> m_styles;
  std::array<double, kOscMaxCached> m_cached{};
};

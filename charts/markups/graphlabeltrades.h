// The legend labels of the trade markups: GraphLabelFolio (portfolio trades) and GraphLabelModels
// (modelled trades), one design told apart by a row. A label draws the markup's legend line,
// keeps the position switches that choose which trades are drawn, and the pens, font and brushes
// of the boxes. The cosmetics live in one node of the chart root's global properties
// ("GraphMarkupModel"), so an edit through one trade label reaches every trade label of the chart.
//
// The shared pens are kept in their wide 28-byte form: a 16-byte pen found there (stored by an
// older model label) is widened when first seen, and the model label reads its plain pen from the
// leading fields.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "charts/markups/graphmarkuptrades.h"

// What tells the two trade labels apart.
struct TradeLabelRow {
  const wchar_t* tag;         // "Folio", "Models"
  int order;                  // 30401, 30501
  bool model;
  const wchar_t* copyNode;    // "GraphLabelFolio", "GraphLabelModels"
  const wchar_t* comboTag;    // "Folio Markup Label", "Models Markup Label"
  const wchar_t* refGroup;    // "External (Folio) web references"
  const wchar_t* refDesc;
  const wchar_t* cosmetics;   // description of "Cosmetics"
  const wchar_t* fontText;
  int fontHeight;             // -16, -18
  std::span<const LabelMenuItem> menu;
  // Commands of the switches, in the order SELL, BUY, OPEN, CLOSED, MATCHED, PENDING, SUMMARY.
  UINT commands[7];
};
extern const TradeLabelRow kFolioLabelRow;
extern const TradeLabelRow kModelsLabelRow;

// One part of the legend line and its colour.
struct TradeLegendPiece {
  std::wstring text;
  COLORREF colour;
};
// Draws the legend's parts one after another from the box's top left; the box then holds them.
void DrawLegend(plat::Graphics& gr, const std::vector<TradeLegendPiece>& pieces, const plat::FontHandle& font, CRect& box);

class GraphLabelTrades : public GraphLabelMarkup {
 public:
  GraphLabelTrades(GraphMarkup* markup, const TradeLabelRow& row);

  void CreateGridProps(GraphObject* owner, QevmsgField& markupNode) override;
  void CopyGridProps(QevmsgField& tree, int flags) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  // Enabled and checked state of a command of the label's menu; false (disabled) for others.
  bool OnUpdateLabelContextRange(UINT command, bool& checked) const;
  void OnObjectCopy() override;
  // The legend line's parts in drawing order.
  std::vector<TradeLegendPiece> LegendPieces() const;

  const TradeLabelRow& Row() const { return m_row; }
  std::uint32_t GetPositions() const { return m_nPositions.Get(); }
  void SetPositions(std::uint32_t bits) { m_nPositions = bits; }
  LOGPENcrx GetPenProfit() const;
  LOGPENcrx GetPenLoss() const;
  LOGFONTcrx GetFontBox() const { return m_fontBox.Get(); }
  LOGBRUSHcrx GetBrushProfit() const { return m_brushProfit.Get(); }
  LOGBRUSHcrx GetBrushLoss() const { return m_brushLoss.Get(); }
  int GetClearRequest() const { return m_bClear; }
  void SetClearRequest(int on) { m_bClear = on; }
  // The bit of a switch command, 0 for other commands.
  std::uint32_t SwitchOf(UINT command) const;

 private:
  const TradeLabelRow& m_row;
  Zypc_vBlob<LOGPENcrx> m_penProfit;
  Zypc_vBlob<LOGPENcrx> m_penLoss;
  Zypc_vBlob<LOGFONTcrx> m_fontBox;
  Zypc_vBlob<LOGBRUSHcrx> m_brushProfit;
  Zypc_vBlob<LOGBRUSHcrx> m_brushLoss;
  Zypuint32 m_nPositions{0x206};  // SUMMARY, BUY and SELL
  int m_bClear = 0;
};

class GraphLabelFolio : public GraphLabelTrades {
 public:
  explicit GraphLabelFolio(GraphMarkup* markup) : GraphLabelTrades(markup, kFolioLabelRow) {}
};

class GraphLabelModels : public GraphLabelTrades {
 public:
  explicit GraphLabelModels(GraphMarkup* markup) : GraphLabelTrades(markup, kModelsLabelRow) {}
};

// The stored pen record of an item read within its bytes: the wide form as it is, a plain 16-byte
// pen widened (opaque, enabled).
LOGPENcrx StoredPenWide(const QevmsgData& d);

// Price by volume (PBV) and price by shorts (PBS): a horizontal histogram along the left edge of
// the price pane. The visible prices are cut into equal bands and each band gets two bars laid end
// to end: volume of rising and of falling closes (PBV), or increases and decreases of the short
// positions (PBS), of the bars that closed there within the visible dates. The bands are those of
// the shown period unit and are rebuilt when the visible prices or dates change.
// GraphLabelPBV / GraphLabelPBS own the band count, the extent and the brushes; the
// point-and-figure series takes them too (mode 0) for its own histograms.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/volume/bars/volbarlabel.h"
#include "charts/series/volume/kernels/volbars.h"

enum class PBandKind : std::uint8_t { kPBS, kPBV };
using CalcTypePBS_e = std::int32_t;
using DrawStylePBS_e = std::int32_t;
using CalcTypePBV_e = std::int32_t;
using DrawStylePBV_e = std::int32_t;

// One bar of a unit. PBS keeps the short positions and their change; R is never computed.
class PBandItem : public GraphDSet {
 public:
  double shorts = GDSET_MISSING;
  double R = GDSET_MISSING;
  double delta = 0;
};
using PBSItem = PBandItem;
using PBVItem = PBandItem;
using PBSalues = volbars::Band;
using PBValues = volbars::Band;

class GraphLabelPBands;

class GraphDSeriesPBands : public GraphDSeries {
 public:
  GraphDSeriesPBands(PBandKind kind, const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle);
  ~GraphDSeriesPBands() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  void RecalcDSetPUnits(int unit) override;
  // 1 when the visible prices or dates differ from those the bands were made for.
  int RecalcDSet_Summary() override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::vector<std::wstring> LegendLines(const PBandItem* it, int y) const;

  PBandKind Kind() const { return m_kind; }
  const wchar_t* Tag() const { return m_kind == PBandKind::kPBS ? L"PBS" : L"PBV"; }
  GraphLabelPBands* GetLabel();
  const std::vector<volbars::Band>& Bands() const { return m_bands; }
  const std::vector<PBandItem*>& UnitItems(int unit) const;
  // How many times the bands were made (a repaint without a pan makes none).
  int BandBuilds() const { return m_builds; }
  QevmsgField& r_Properties() { return m_nodeOwn; }

 protected:
  void AddBar(double date, wchar_t unit, double open, double high, double low, double close, double volume,
              double shorts);
  // PBS: the changes of the unit's short positions.
  void Deltas(int unit);

 private:
  void RenderSeriesSafe();
  PBandKind m_kind;
  QevmsgField m_nodeOwn;
  std::vector<volbars::Band> m_bands;
  double m_pmin = GDSET_MISSING, m_pmax = GDSET_MISSING, m_dmin = GDSET_MISSING, m_dmax = GDSET_MISSING;
  int m_builds = 0;
  // The unit's bars and their columns, made again after an append.
  mutable std::array<std::vector<PBandItem*>, 6> m_units;
  mutable std::array<std::vector<double>, 6> m_date, m_close, m_amount;
  mutable std::size_t m_count = ~std::size_t(0);
  void Index() const;
};

class GraphDSeriesPBS : public GraphDSeriesPBands {
 public:
  GraphDSeriesPBS(const wchar_t* tag, CalcTypePBS_e calc, DrawStylePBS_e style)
      : GraphDSeriesPBands(PBandKind::kPBS, tag, calc, style) {}
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t index) override {
    (void)index;
    AddBar(date, unit, open, high, low, close, volume, shorts);
  }
  virtual void RecalcDSet_Deltas(int unit) { Deltas(unit); }
};

class GraphDSeriesPBV : public GraphDSeriesPBands {
 public:
  GraphDSeriesPBV(const wchar_t* tag, CalcTypePBV_e calc, DrawStylePBV_e style)
      : GraphDSeriesPBands(PBandKind::kPBV, tag, calc, style) {}
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override {
    AddBar(date, unit, open, high, low, close, volume, GDSET_MISSING);
  }
};

// The label of either overlay. Mode 1: the overlay's own; mode 0: made by the point-and-figure
// series for its histograms.
class GraphLabelPBands : public GraphLabel, public LabelRangeChecks {
 public:
  GraphLabelPBands(GraphDSeries* series, PBandKind kind, int mode);
  ~GraphLabelPBands() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  bool CheckLabelRange(UINT command, bool& checked) const override;
  // Pop-up 0 (mode 1) or 1 (mode 0) of the label's menu resource.
  std::span<const LabelMenuItem> ContextMenu() const;
  std::wstring CaptionText() const;

  PBandKind Kind() const { return m_kind; }
  int Mode() const { return m_mode; }
  const wchar_t* Tag() const { return m_kind == PBandKind::kPBS ? L"PBS" : L"PBV"; }
  // The band count, always within 5 to 100 (a stored or pasted one outside is held there).
  std::int32_t BandCount() const { return volbars::ClampBands(m_nPeriods.Get()); }
  std::int32_t Extent() const { return m_nExtent.Get(); }
  LOGBRUSHcrx BrushBuy() const { return m_brushBuy.Get(); }
  LOGBRUSHcrx BrushSell() const { return m_brushSell.Get(); }
  // The bars' outline; the null pen style (new labels' default) draws none.
  static constexpr std::uint32_t kNullPen = 5;
  LOGPEN Pen() const { return m_pen.Get(); }
  std::wstring Marker() const { return std::wstring(L"$Label") + Tag(); }

 private:
  const wchar_t* CountKey() const { return m_kind == PBandKind::kPBS ? L"PeriodsPBS" : L"PeriodsPBV"; }
  const wchar_t* PenKey() const { return m_kind == PBandKind::kPBS ? L"PenPBS" : L"PenPBV"; }
  void HoldCount();
  PBandKind m_kind;
  int m_mode;
  QevmsgField m_nodeOwn;
  Zypint32 m_nPeriods{20};
  Zypint32 m_nExtent{40};
  Zypc_vBlob<LOGBRUSHcrx> m_brushBuy, m_brushSell;
  Zypc_vBlob<LOGPEN> m_pen;
};

class GraphLabelPBS : public GraphLabelPBands {
 public:
  GraphLabelPBS(GraphDSeries* series, int mode) : GraphLabelPBands(series, PBandKind::kPBS, mode) {}
};

class GraphLabelPBV : public GraphLabelPBands {
 public:
  GraphLabelPBV(GraphDSeries* series, int mode) : GraphLabelPBands(series, PBandKind::kPBV, mode) {}
};

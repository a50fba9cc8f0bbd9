// GraphDSeriesVolume: the traded volume of every bar, drawn as bars on the zero line, opposing
// bars or a line, with the short positions marked inside; with a point-and-figure source one bar
// per column. GraphLabelVolume: its cosmetics, legend line, page and pop-up.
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

class GraphDSeriesPFigure;
class GraphLabelVolume;

enum DrawStyleVolume_e : std::int32_t { DSVOLUME_LINE = 1, DSVOLUME_BARS = 2, DSVOLUME_OPPBARS = 3 };

constexpr UINT ID_VOLUME_BAR = 33952;
constexpr UINT ID_VOLUME_LINE = 33953;
constexpr UINT ID_VOLUME_OPPBARS = 33954;
constexpr UINT ID_VOLUME_SHORTS = 33956;
constexpr UINT ID_VOLUME_PROPERTIES = 33959;
constexpr UINT ID_VOLUME_OVERLAY = 33950;

class VolumeItem : public GraphDSet {
 public:
  double shorts = GDSET_MISSING;
};

class PFigureVolumeItem : public GraphDSet {
 public:
  double firstDate = GDSET_MISSING;
  double column = GDSET_MISSING;
  double total = 0, up = 0, down = 0;
  wchar_t kind = 0;
};

// The per-unit lists of a series' own items, made again after an append.
template <typename Item>
class UnitIndex {
 public:
  const std::vector<Item*>& Of(const GraphDSetList& items, int unit) const {
    if (m_count != items.GetCount()) {
      for (auto& v : m_units) v.clear();
      for (std::size_t i = 0; i < items.GetCount(); ++i) {
        auto* it = static_cast<Item*>(items[i]);
        if (it->nPUnits < m_units.size()) m_units[it->nPUnits].push_back(it);
      }
      m_count = items.GetCount();
    }
    return m_units[unit >= 0 && unit < 6 ? static_cast<std::size_t>(unit) : 0];
  }
  void Reset() { m_count = ~std::size_t(0); }

 private:
  mutable std::array<std::vector<Item*>, 6> m_units;
  mutable std::size_t m_count = ~std::size_t(0);
};

class GraphDSeriesVolume : public GraphDSeries {
 public:
  GraphDSeriesVolume(const wchar_t* tag, std::int32_t drawStyle, GraphDSeriesPFigure* source = nullptr);
  ~GraphDSeriesVolume() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t flag) override;
  void AppendIntoOHLCv(GraphDSeries* target) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  std::wstring GetDrawType_s(std::int32_t style) override;
  double GetValue_d(const wchar_t* name, int unit, int index) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* name) override;
  virtual void RecalcDSetPUnits_PFigure(int unit);
  virtual CPoint DoDrawLegend_PFigure(CDC* dc, CPoint pt, const SLegendSize* size, int mode);

  double DoDraw_Bars(CDC* dc, plat::Graphics& gr, GraphLabelVolume* label);
  double DoDraw_Lines(CDC* dc, plat::Graphics& gr, GraphLabelVolume* label);
  double DoDraw_OppBars(CDC* dc, plat::Graphics& gr, GraphLabelVolume* label);
  void DoDraw_PFigure(CDC* dc, plat::Graphics& gr);

  GraphLabelVolume* GetLabel();
  GraphDSeriesPFigure* Source() const { return m_source; }
  const std::vector<PFigureVolumeItem>& Columns(int unit) const {
    return m_columns[unit >= 0 && unit < 6 ? static_cast<std::size_t>(unit) : 0];
  }
  const std::vector<VolumeItem*>& UnitItems(int unit) const { return m_index.Of(m_items, unit); }
  // Any short position in the current unit's items: the label's Shorts has something to draw.
  bool HasShorts() const;
  // The legend lines of an item (null: none under the cursor) at a client y.
  std::vector<std::wstring> LegendLines(const VolumeItem* it, int mode, int y);
  QevmsgField& r_Properties() { return m_nodeVolume; }

 private:
  // The items of the current unit that the bar passes draw: inside the date axis' scaled limits,
  // dated, before the replay cursor; every item of the unit gets the device x -1 first.
  template <typename Fn>
  void ForEachDrawn(bool needVolume, Fn&& fn);
  void RenderDateSeriesSafe();

  QevmsgField m_nodeVolume;
  GraphDSeriesPFigure* m_source = nullptr;
  std::array<std::vector<PFigureVolumeItem>, 6> m_columns;
  UnitIndex<VolumeItem> m_index;
};

class GraphLabelVolume : public GraphLabel, public LabelRangeChecks {
 public:
  explicit GraphLabelVolume(GraphDSeries* series);
  ~GraphLabelVolume() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  void ClearState() override { m_dLastVolume = m_dLastShorts = 0; }
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void OnLabelContextRange(UINT command) override;
  bool CheckLabelRange(UINT command, bool& checked) const override;
  // Pop-up 0 ("VolumeLabel(0)") or, for an overlay, 1 ("VolumeOverlayLabel(0)") of menu 4035.
  static std::span<const LabelMenuItem> ContextMenu(bool overlay);
  // The caption as drawn: "Volume<mark>" and " <last volume with separators>".
  std::wstring CaptionText() const;

  LOGPEN PenBarsUp() const { return m_penBarsUp.Get(); }
  LOGPEN PenBarsDown() const { return m_penBarsDown.Get(); }
  LOGPEN PenLinesUp() const { return m_penLinesUp.Get(); }
  LOGPEN PenLinesDown() const { return m_penLinesDown.Get(); }
  LOGBRUSHcrx BrushUp() const { return m_brushUp.Get(); }
  LOGBRUSHcrx BrushDown() const { return m_brushDown.Get(); }
  COLORREF ColorLineUp() const { return m_colorLineUp.Get(); }
  COLORREF ColorLineDown() const { return m_colorLineDown.Get(); }
  std::int32_t LineWidth() const { return m_nLineWidth.Get(); }
  int Shorts() const { return m_bShorts.Get(); }
  void SetShorts(int on) { m_bShorts = on ? 1 : 0; }
  double LastVolume() const { return m_dLastVolume; }
  double LastShorts() const { return m_dLastShorts; }
  void SetLast(double volume) { m_dLastVolume = volume; }
  void SetLastShorts(double shorts) { m_dLastShorts = shorts; }

 private:
  GraphDSeriesVolume* Series() const { return dynamic_cast<GraphDSeriesVolume*>(GetDSeries()); }
  QevmsgField m_nodeOwn;
  ZYPDWORD m_colorLineUp{0}, m_colorLineDown{0};
  Zypint32 m_nLineWidth{1};
  Zypc_vBlob<LOGBRUSHcrx> m_brushUp, m_brushDown;
  ZYPBOOL m_bShorts{0};
  Zypc_vBlob<LOGPEN> m_penBarsUp, m_penBarsDown, m_penLinesUp, m_penLinesDown;
  double m_dLastVolume = 0.0;
  double m_dLastShorts = 0.0;
  wxMenu* m_overlayMenu = nullptr;
};

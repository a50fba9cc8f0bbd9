// Shades: coloured bands over date ranges of a pane. GraphFormShades holds one pane's shades and
// paints them right after the background; GraphShadeItem is one band. The chart controls fill a
// container tagged "Private" from shade messages (append, remove, update).
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "charts/model/graphformlist.h"
#include "charts/model/graphobject.h"
#include "uihelpers/coletime.h"

class GraphAxis;
class GraphOHLCvsDSet;
class GraphForm;

class GraphShadeItem : public GraphObject {
 public:
  GraphShadeItem(std::uint64_t seriesTag, const wchar_t* itemTag, bool isPrivate);
  ~GraphShadeItem() override;

  // Declares the item named by the tag (a 40-byte record) under `tree` and binds to it.
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override;
  // 1 for "ItemTag", "Description", "Begin" and "End"; nothing changes.
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd(pane, parent);
  }

  void Attach2Form(GraphForm* form);
  int SetEoD(int enabled) { return m_nEnabled = enabled; }
  int IsEoD() const { return m_nEnabled; }
  std::uint64_t GetSeriesTag() const { return m_nSeriesTag; }
  const std::wstring& GetItemTag() const { return m_strItemTag; }
  const LOGPEN* GetLogPen() const { return &m_pen; }
  const LOGBRUSHcrx* GetLogBrush() const { return &m_brush; }
  COLORREF& Colorref() { return m_colour; }
  double& ValueXmin() { return m_begin; }
  double& ValueXmax() { return m_end; }
  double& ValueYmin() { return m_yMin; }
  double& ValueYmax() { return m_yMax; }
  EPUnits& PeriodUnits() { return m_ePUnits; }
  void SetMapAxisX(GraphAxis* axis) { m_pAxisX = axis; }
  void SetMapAxisY(GraphAxis* axis) { m_pAxisY = axis; }
  LOGFONTcrx GetFont() const { return m_font.Get(); }
  // Forgets the last drawn band (the item is not in view).
  void ClearBand();

 private:
  bool m_bPrivate;
  int m_nEnabled = 1;
  EPUnits m_ePUnits{};
  std::uint64_t m_nSeriesTag;
  std::wstring m_strItemTag;
  std::uint8_t m_stored[40] = {};
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  GraphForm* m_pForm = nullptr;
  double m_begin;
  double m_end;
  double m_yMin;
  double m_yMax;
  COLORREF m_colour = 0;
  LOGPEN m_pen{};
  LOGBRUSHcrx m_brush{};
  Zypc_vBlob<LOGFONTcrx> m_font;
};

class GraphFormShades : public GraphObject {
 public:
  using ItemList = GraphFormList<GraphShadeItem*>;

  GraphFormShades(const wchar_t* tag, bool isPrivate);
  ~GraphFormShades() override;

  // Declares "DSeriesShades" whatever the tag: every shades container of a chart shares it.
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override;
  int UpdateGridProps(const QevmsgField&, DWORD) override { return 0; }
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd*, CMFCPropertyGridProperty*) {
    return nullptr;
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd(pane, parent);
  }
  virtual int GetCount() const { return static_cast<int>(m_items.GetCount()); }

  void Attach2Form(GraphForm* form);
  int AppendItem(std::uint64_t seriesTag, const wchar_t* itemTag, double begin, double end, double yMin,
                 double yMax, COLORREF colour, int enabled);
  // Items of the series whose tag matches the pattern (case-sensitive); their stored nodes stay.
  int RemoveItem(std::uint64_t seriesTag, const wchar_t* pattern);
  // The item tag is a pattern for the removal; the appended item takes it as its tag.
  int UpdateItem(std::uint64_t seriesTag, const wchar_t* itemTag, double begin, double end, double yMin,
                 double yMax, COLORREF colour, int enabled);
  // The first item whose last drawn band holds the point.
  GraphShadeItem* GetItem(const CPoint& pt) const;

  const std::wstring& GetTag() const { return m_strTag; }
  const LOGPEN* GetLogPen() const { return &m_pen; }
  const LOGBRUSHcrx* GetLogBrush() const { return &m_brush; }
  LOGFONTcrx GetFont() const { return m_font.Get(); }
  EPUnits& PeriodUnits() { return m_ePUnits; }
  EPUnits PeriodUnits() const { return m_ePUnits; }
  void SetMapAxisX(GraphAxis* axis) { m_pAxisX = axis; }
  void SetMapAxisY(GraphAxis* axis) { m_pAxisY = axis; }
  double ValueXmin() const { return m_ext[0]; }
  double ValueXmax() const { return m_ext[1]; }
  double ValueYmin() const { return m_ext[2]; }
  double ValueYmax() const { return m_ext[3]; }
  GraphForm* GetGraphForm() const { return m_pForm; }
  ItemList::Pos EnumItems() const { return m_items.GetHeadPosition(); }
  GraphShadeItem* GetNextItem(ItemList::Pos& pos) const { return m_items.GetNext(pos); }

 private:
  bool m_bPrivate;
  EPUnits m_ePUnits{};
  std::wstring m_strTag;
  ItemList m_items;
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  GraphForm* m_pForm = nullptr;
  double m_ext[4];
  LOGPEN m_pen{};
  LOGBRUSHcrx m_brush{};
  Zypc_vBlob<LOGFONTcrx> m_font;
};

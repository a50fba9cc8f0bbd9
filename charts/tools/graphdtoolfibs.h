// The Fibonacci tools: fans from a trend line, time zones after a base date, and retracement
// levels between two horizontal lines. Their points are dates and prices in view records of their
// own; fans and zones keep a labelling font they do not draw with.
#pragma once
#include <cstdint>

#include "charts/tools/dtoolkit.h"

#pragma pack(push, 1)
struct DToolViewFibiFans {
  std::int32_t size;
  std::int32_t version;
  double X1, Y1, X2, Y2;
  double reserved[5];
};
struct DToolViewFibiHorz {
  std::int32_t size;
  std::int32_t version;
  double X;
  double reserved[5];
};
struct DToolViewFibiVert {
  std::int32_t size;
  std::int32_t version;
  double XA1, XA2, YA;  // line 1: the 100 % level
  double XB1, XB2, YB;  // line 2: the 0 % level
};
#pragma pack(pop)
static_assert(sizeof(DToolViewFibiFans) == 80);
static_assert(sizeof(DToolViewFibiHorz) == 56);
static_assert(sizeof(DToolViewFibiVert) == 56);

// What the three share: the level pen (a 16-byte pen) and the labelling font.
class GraphDToolFibi : public GraphDToolPaged {
 public:
  LOGPEN PenFibs() const { return m_penFibs.Get(); }
  LOGFONTcrx FontFibs() const { return m_fontFibs.Get(); }

 protected:
  GraphDToolFibi(const wchar_t* dtoolsTag, const wchar_t* tag, const LOGPEN& pen);
  // What the three pages say.
  struct FibsTexts {
    const wchar_t *combo, *attribute, *group, *draw, *edit, *fibsCaption, *fibs, *font;
    bool plainFont;
  };
  dtool::Props FibsProps(const FibsTexts& texts);
  void FibsPen(plat::GpPen& pen) const;

  Zypc_vBlob<LOGPEN> m_penFibs;
  Zypc_vBlob<LOGFONTcrx> m_fontFibs;
};

class GraphDToolFibiFans : public GraphDToolFibi {
 public:
  GraphDToolFibiFans(const wchar_t* dtoolsTag, const wchar_t* tag);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  dtool::Props Properties() override;
  int ContextPopupIndex() const override { return 4; }
  CRect ToolBounds() override;
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;

  DToolViewFibiFans View() const { return m_view.Get(); }
  DToolViewFibiFans* r_View() { return m_view.r_data(); }
  // The far date's three fan levels (38.2, 50, 61.8 %) from the earlier point.
  static void Levels(const DToolViewFibiFans& v, double out[3]);

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolFibiFans"; }
  void HoldPoints(double lower, double upper) override;
  std::vector<std::pair<double*, double*>> PointRefs() override;
  std::vector<std::pair<double, double>> PointValues() override;

 private:
  Zypc_vBlob<DToolViewFibiFans> m_view;
  CPoint m_grab{0, 0}, m_last{0, 0};
  DToolViewFibiFans m_grabView{};
};

class GraphDToolFibiHorz : public GraphDToolFibi {
 public:
  GraphDToolFibiHorz(const wchar_t* dtoolsTag, const wchar_t* tag);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  dtool::Props Properties() override;
  int ContextPopupIndex() const override { return 3; }
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;
  CRect ToolBounds() override;

  DToolViewFibiHorz View() const { return m_view.Get(); }
  DToolViewFibiHorz* r_View() { return m_view.r_data(); }
  // The device x of the zones drawn at the last paint.
  const std::vector<int>& ZonesDrawn() const { return m_zones; }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolFibiHorz"; }
  void HoldPoints(double lower, double upper) override;

 private:
  bool NearBase(const CPoint& p);
  Zypc_vBlob<DToolViewFibiHorz> m_view;
  std::vector<int> m_zones;
};

class GraphDToolFibiVert : public GraphDToolFibi {
 public:
  GraphDToolFibiVert(const wchar_t* dtoolsTag, const wchar_t* tag);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  dtool::Props Properties() override;
  int ContextPopupIndex() const override { return 2; }
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;
  void OnDToolContextRange(UINT id) override;
  void OnUpdateDToolContextRange(ChartCmdUI& ui) override;
  void MoveToPoint(const CPoint& p) override;
  CRect ToolBounds() override;
  int DeviceXmin() { return GetMapAxisX()->World2devX(ValueXmin(), 0); }
  int DeviceXmax() { return GetMapAxisX()->World2devX(ValueXmax(), 0); }

  DToolViewFibiVert View() const { return m_view.Get(); }
  DToolViewFibiVert* r_View() { return m_view.r_data(); }
  // The labels drawn at the last paint, in level order.
  const std::vector<std::wstring>& Labels() const { return m_labels; }
  // How many level lines (between the two rails) the last paint drew.
  int InnerLevelsDrawn() const { return m_inner; }
  // How often the labels were measured or laid out anew (they are kept while unchanged).
  int LabelLayouts() const { return m_labelLayouts; }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolFibiVert"; }
  void HoldPoints(double lower, double upper) override;
  std::vector<std::pair<double*, double*>> PointRefs() override;
  std::vector<std::pair<double, double>> PointValues() override;

 private:
  Zypc_vBlob<DToolViewFibiVert> m_view;
  std::vector<std::wstring> m_labels;
  dtool::TextLayout m_labelFont;
  double m_labelsFor[2] = {0, 0};
  int m_inner = 0;
  int m_labelLayouts = 0;
};

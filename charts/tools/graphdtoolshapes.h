// The circle, ellipse and block: a fixed-pixel shape centred on one date and price, outlined or
// filled by kind, with five handles; all behaviour lives in GraphDToolShape and branches on kind.
#pragma once
#include <cstdint>

#include "charts/tools/dtoolkit.h"

#pragma pack(push, 1)
// One-byte packing leaves no gaps, so the layout is 4 + 4 + 16 + 40 = 64 bytes. The record is held
// as a blob, so field order and offsets matter as much as the total.
struct DToolViewShape {
  std::int32_t size;
  std::int32_t version;
  double X, Y;
  double reserved[5];
};
#pragma pack(pop)
// Stops the build when the size changes. A new double has to come out of reserved: reserved[4]
// plus one double is still 64. It does not notice two fields changing places.
static_assert(sizeof(DToolViewShape) == 64);

class GraphDToolShape : public GraphDToolPaged {
 public:
  GraphDToolShape(const wchar_t* dtoolsTag, const wchar_t* tag);

  // Each kind class overrides one of these to return 1; a plain GraphDToolShape answers 0 to all
  // three.
  virtual int IsCircle() const { return 0; }
  virtual int IsEllipse() const { return 0; }
  virtual int IsBlock() const { return 0; }

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  int UpdateGridProps(const QevmsgField& field, DWORD mask) override;
  dtool::Props Properties() override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // The first flag that is set decides, so an ellipse gives 12; with none set the result is 0.
  int ContextPopupIndex() const override { return IsCircle() ? 11 : IsEllipse() ? 12 : IsBlock() ? 13 : 0; }
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;
  CRect ToolBounds() override;
  void MoveToPoint(const CPoint& p) override;

  // The extent in device pixels.
  int DeviceXmin();
  int DeviceXmax();
  int DeviceYmin();
  int DeviceYmax();

  DToolViewShape View() const { return m_view.Get(); }
  // View() returns a copy, so changing its result leaves the tool alone; this one hands out the
  // pointer from r_data().
  DToolViewShape* r_View() { return m_view.r_data(); }
  std::int32_t Width() const { return m_width.Get(); }
  std::int32_t Height() const { return m_height.Get(); }
  std::int32_t Radius() const { return m_radius.Get(); }
  std::wstring URL() const { return m_url.Get(); }
  LOGBRUSHcrx Brush() const { return m_brush.Get(); }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolShape"; }
  void HoldPoints(double lower, double upper) override;
  const wchar_t* KindAttribute() const;
  // The list does not depend on the kind: a circle names blocks and ellipses too.
  std::vector<const wchar_t*> PasteTypes() const override { return {L"Circle", L"Block", L"Ellipse"}; }

 private:
  Zypc_vBlob<DToolViewShape> m_view;
  ZYPDWORD m_bmask{256};
  Zypint32 m_height{30}, m_width{20}, m_radius{15};
  Zypc_vBlob<LOGFONTcrx> m_font;
  Zypc_vBlob<LOGBRUSHcrx> m_brush;
  Zypc_str<26> m_text1{L"Bar Message1"}, m_text2{L"Bar Message2"}, m_url;
  int m_gx = 0, m_gy = 0, m_gw = 0, m_gh = 0;
};

class GraphDToolCircle : public GraphDToolShape {
 public:
  // m_type is set in the body, after the base constructor. While that constructor runs, virtual
  // calls resolve to GraphDToolShape, so IsCircle() still gives 0 there and kind-dependent set-up
  // cannot rely on it.
  GraphDToolCircle(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolShape(dtoolsTag, tag) { m_type = L"Circle"; }
  int IsCircle() const override { return 1; }
};

class GraphDToolEllipse : public GraphDToolShape {
 public:
  GraphDToolEllipse(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolShape(dtoolsTag, tag) { m_type = L"Ellipse"; }
  int IsEllipse() const override { return 1; }
};

class GraphDToolBlock : public GraphDToolShape {
 public:
  GraphDToolBlock(const wchar_t* dtoolsTag, const wchar_t* tag) : GraphDToolShape(dtoolsTag, tag) { m_type = L"Block"; }
  int IsBlock() const override { return 1; }
};

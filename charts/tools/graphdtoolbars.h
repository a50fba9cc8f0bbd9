// The period bar and the support-and-resistance bar: a stretch of time at one price, with texts
// aligned left, centred or right, an optional fill; the period bar also has a reference address.
#pragma once
#include <cstdint>

#include "charts/tools/dtoolkit.h"

#pragma pack(push, 1)
struct DToolViewBar {
  std::int32_t size;
  std::int32_t version;
  double X1, X2, Y;
  double reserved[5];
};
#pragma pack(pop)
static_assert(sizeof(DToolViewBar) == 72);
using DToolViewPBar = DToolViewBar;
using DToolViewSRBar = DToolViewBar;

namespace dtool {
// Label alignment bits.
constexpr std::uint32_t kAlignLeft = 128, kAlignCenter = 256, kAlignRight = 512;
// The left x of a text w wide on a bar from xs to xe: centre wins over right, anything else left.
int AlignedX(std::uint32_t mask, int xs, int xe, int w);
}  // namespace dtool

// What the two bars share: the record, the dates held within the series, the handles.
class GraphDToolBar : public GraphDToolPaged {
 public:
  int RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double, double, double&, double&) override {}  // leaves the caller's limits
  double ValueXmin() override;
  double ValueXmax() override;
  CRect ToolBounds() override;
  void MoveToPoint(const CPoint& p) override;

  DToolViewBar View() const { return m_view.Get(); }
  DToolViewBar* r_View() { return m_view.r_data(); }
  std::uint32_t BMask() const { return m_bmask.Get(); }
  std::int32_t Height() const { return m_height.Get(); }
  LOGBRUSHcrx Brush() const { return m_brush.Get(); }
  LOGFONTcrx Font() const { return m_font.Get(); }
  // The left x of each text at the last paint (upper, lower); INT32_MIN for a text not drawn.
  int TextX(int i) const { return m_textX[i]; }

 protected:
  GraphDToolBar(const wchar_t* dtoolsTag, const wchar_t* tag);
  std::vector<std::pair<double*, double*>> PointRefs() override;
  std::vector<std::pair<double, double>> PointValues() override;
  void HoldPoints(double lower, double upper) override;
  void PlaceNew(DToolViewBar& v);

  Zypc_vBlob<DToolViewBar> m_view;
  ZYPDWORD m_bmask{256};
  Zypint32 m_height{12};
  Zypc_vBlob<LOGFONTcrx> m_font;
  Zypc_vBlob<LOGBRUSHcrx> m_brush;
  dtool::TextLayout m_text[2];
  int m_textX[2] = {INT32_MIN, INT32_MIN};
};

class GraphDToolPBar : public GraphDToolBar {
 public:
  GraphDToolPBar(const wchar_t* dtoolsTag, const wchar_t* tag);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  int Clipboard2Paste(QevmsgField& tree) override;
  dtool::Props Properties() override;
  int ContextPopupIndex() const override { return 6; }
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;

  std::wstring Text1() const { return m_text1.Get(); }
  std::wstring Text2() const { return m_text2.Get(); }
  std::wstring URL() const { return m_url.Get(); }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolPBar"; }

 private:
  Zypc_str<26> m_text1{L"Bar Message1"}, m_text2{L"Bar Message2"}, m_url;
};

class GraphDToolSRBar : public GraphDToolBar {
 public:
  GraphDToolSRBar(const wchar_t* dtoolsTag, const wchar_t* tag);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int withSeries) override;
  int Clipboard2Paste(QevmsgField& tree) override;
  dtool::Props Properties() override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  int ContextPopupIndex() const override { return 5; }
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;

  std::wstring Text() const { return m_label.Get(); }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolSRBar"; }

 private:
  // Device geometry: start and end x, the band's top, its centre row.
  struct Geo {
    int xs, xe, top, yc, h;
  };
  Geo Geometry();
  Zypc_str<26> m_label{L"Bar Message"};
};

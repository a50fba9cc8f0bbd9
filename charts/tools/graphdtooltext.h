// The tag and the notes: a message in a framed box with a pointer to a tip, a font, a fill and a
// reference address that a double click in the message opens. The tag's box is the size of its
// message, anchored under its point; the note's box has a fixed pixel size and six handles.
// Scripts place tags: GraphDToolTag::Create, then UpdateGridProp of "TagText" and "TagView".
#pragma once
#include <cstdint>
#include <string>

#include "charts/tools/dtoolkit.h"

class GraphFormDTools;

#pragma pack(push, 1)
struct DToolViewTag {
  std::int32_t size;
  std::int32_t version;
  double X, Y;        // the message's anchor: the middle of its top edge
  double TipX, TipY;  // the pointer's tip
  double reserved[3];
};
struct DToolViewNotes {
  std::int32_t size;
  std::int32_t version;
  double reserved1[3];
  double TipX, TipY;  // the pointer's tip
  double X, Y;        // the box centre
  double reserved2[3];
};
#pragma pack(pop)
static_assert(sizeof(DToolViewTag) == 64);
static_assert(sizeof(DToolViewNotes) == 88);

class GraphDToolTag : public GraphDToolPaged {
 public:
  GraphDToolTag(const wchar_t* dtoolsTag, const wchar_t* tag);

  // A new tag as scripts make one: a unique tag from the form's container (by default "DTools"),
  // mapped to the form's main series and its axes, handed to the container (which keeps it).
  // Null when the form has no such container or no main series. Its text and view are then set
  // by UpdateGridProp ("TagText", "TagView"; a "TagView" value is a 64-byte record).
  static GraphDToolTag* Create(GraphForm* form, const wchar_t* containerTag = L"DTools");

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  int Clipboard2Paste(QevmsgField& tree) override;
  dtool::Props Properties() override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  int ContextPopupIndex() const override { return 7; }
  int RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& low, double& high) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;
  CRect ToolBounds() override;
  void MoveToPoint(const CPoint& p) override;
  // Appends a record of the tool's data-set list, widening the cached extents when asked.
  void AppendDSet(double date, int widenX, double value, int widenY);

  DToolViewTag View() const { return m_view.Get(); }
  DToolViewTag* r_View() { return m_view.r_data(); }
  std::wstring Text() const { return m_text.Get(); }
  std::wstring URL() const { return m_url.Get(); }
  std::int32_t Height() const { return m_height.Get(); }
  LOGFONTcrx Font() const { return m_font.Get(); }
  LOGBRUSHcrx Brush() const { return m_brush.Get(); }
  // The message drawn at the last paint ("?" for an empty one) and how often texts were measured.
  const std::wstring& Shown() const { return m_shown; }
  int Measurements() const { return m_layout.Measurements(); }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolTag"; }
  void HoldPoints(double lower, double upper) override;

 private:
  Zypc_vBlob<DToolViewTag> m_view;
  Zypint32 m_height{12};
  Zypc_vBlob<LOGFONTcrx> m_font;
  Zypc_vBlob<LOGBRUSHcrx> m_brush;
  Zypc_str<26> m_text{L"Tag Message"}, m_url;
  dtool::TextLayout m_layout;
  std::wstring m_shown;
};

class GraphDToolNotes : public GraphDToolPaged {
 public:
  GraphDToolNotes(const wchar_t* dtoolsTag, const wchar_t* tag);

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  int Clipboard2Paste(QevmsgField& tree) override;
  dtool::Props Properties() override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  int ContextPopupIndex() const override { return 14; }
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;
  CRect ToolBounds() override;
  void MoveToPoint(const CPoint& p) override;

  DToolViewNotes View() const { return m_view.Get(); }
  DToolViewNotes* r_View() { return m_view.r_data(); }
  std::wstring Text() const { return m_text.Get(); }
  std::int32_t Width() const { return m_width.Get(); }
  std::int32_t Height() const { return m_height.Get(); }
  LOGFONTcrx Font() const { return m_font.Get(); }
  const std::wstring& Shown() const { return m_shown; }
  int Measurements() const { return m_layout.Measurements(); }

 protected:
  const wchar_t* ClassName() const override { return L"GraphDToolNotes"; }
  void HoldPoints(double lower, double upper) override;

 private:
  struct Box {
    int cx, cy, left, top, right, bottom;
  };
  Box Geometry();
  Zypc_vBlob<DToolViewNotes> m_view;
  Zypint32 m_height{24}, m_width{50};
  Zypc_vBlob<LOGFONTcrx> m_font;
  Zypc_vBlob<LOGBRUSHcrx> m_brush;
  Zypc_str<26> m_text{L"Notes Message"}, m_url;
  dtool::TextLayout m_layout;
  std::wstring m_shown;
  int m_gx = 0, m_gy = 0, m_gw = 0, m_gh = 0;
};

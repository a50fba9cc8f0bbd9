// The straight-line drawing tools: the trend line, and the two-line channel, wedge and flag.
// Their points are dates and prices kept in a little-endian view record of their own.
#pragma once
#include <cstdint>

#include "charts/tools/dtoolkit.h"

#pragma pack(push, 1)
struct DToolViewLine {
  std::int32_t size;
  std::int32_t version;
  double X1, X2, Y1, Y2;
  double reserved[4];
};
// The channel's and the wedge's record: line A, then line B.
struct DToolViewChannel {
  std::int32_t size;
  std::int32_t version;
  double XA1, XA2, YA1, YA2;
  double XB1, XB2, YB1, YB2;
  double reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(DToolViewLine) == 72);
static_assert(sizeof(DToolViewChannel) == 104);
using DToolViewWedge = DToolViewChannel;

class GraphDToolLine : public GraphDToolPaged {
 public:
  GraphDToolLine(const wchar_t* dtoolsTag, const wchar_t* tag);

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  // The base's pens: a paste takes the base's keys, the points stay.
  dtool::Props Properties() override;
  // Scripts set the base's keys only.
  void UpdateGridProp(const wchar_t* name, const QevmsgData& value) override { GraphDTool::UpdateGridProp(name, value); }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  int RecalcDSetPUnits(int unit) override;
  int ContextPopupIndex() const override { return 1; }
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;

  DToolViewLine View() const { return m_view.Get(); }
  DToolViewLine* r_View() { return m_view.r_data(); }

 protected:
  std::vector<std::pair<double*, double*>> PointRefs() override;
  std::vector<std::pair<double, double>> PointValues() override;
  void HoldPoints(double lower, double upper) override;
  const wchar_t* ClassName() const override { return L"GraphDToolLine"; }

 private:
  Zypc_vBlob<DToolViewLine> m_view;
  // The line as it was when its body was grabbed: a drag moves it from there by the pointer's
  // offset from the grab, so rounding to the bars does not add up move after move.
  DToolViewLine m_grab{};
};

// Two lines, A and B, each between two points; their space may be filled.
class GraphDToolTwinLines : public GraphDToolPaged {
 public:
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  dtool::Props Properties() override;
  // Scripts set the base's keys only.
  void UpdateGridProp(const wchar_t* name, const QevmsgData& value) override { GraphDTool::UpdateGridProp(name, value); }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd*, CMFCPropertyGridProperty* parent) override {
    return parent;
  }
  int RecalcDSetPUnits(int unit) override;
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int mode) override;
  double ValueXmin() override;
  double ValueXmax() override;

  DToolViewChannel View() const { return m_view.Get(); }
  DToolViewChannel* r_View() { return m_view.r_data(); }
  LOGBRUSHcrx FillBrush() const { return m_fill.Get(); }

 protected:
  GraphDToolTwinLines(const wchar_t* dtoolsTag, const wchar_t* tag);
  std::vector<std::pair<double*, double*>> PointRefs() override;
  std::vector<std::pair<double, double>> PointValues() override;
  void HoldPoints(double lower, double upper) override;
  // The type attribute, the reference set's name and its default article.
  virtual const wchar_t* Attribute() const = 0;
  virtual const wchar_t* RefSet() const = 0;
  virtual const wchar_t* RefArticle() const = 0;
  // The key of the view record.
  virtual const wchar_t* ViewKey() const { return L"WedgeView"; }
  // A new tool's layout while it is placed, the mouse at (date, price).
  virtual void PlaceNew(DToolViewChannel& v, double date, double price) = 0;
  // Whether the space between the lines is filled now.
  virtual bool FillsNow() const = 0;
  // Whether the fill polygon runs from each line's left end to its right end by device x.
  virtual bool FillByDeviceX() const { return false; }
  virtual bool PastesFill() const { return false; }
  // What the page says: its combo, its group, the pens and the fill; whether it shows the orphan
  // brush.
  struct PageTexts {
    const wchar_t *combo, *group, *draw, *edit, *fill;
    bool orphan;
  };
  virtual PageTexts Texts() const = 0;
  void LoadDefaults();

  Zypc_vBlob<DToolViewChannel> m_view;
  Zypc_vBlob<LOGBRUSHcrx> m_fill;
};

class GraphDToolChannel : public GraphDToolTwinLines {
 public:
  GraphDToolChannel(const wchar_t* dtoolsTag, const wchar_t* tag);
  int ContextPopupIndex() const override { return 10; }

 protected:
  const wchar_t* Attribute() const override { return L"$DToolChannel"; }
  const wchar_t* ViewKey() const override { return L"ChannelView"; }
  const wchar_t* RefSet() const override { return L"Channel"; }
  const wchar_t* RefArticle() const override { return L"https://en.wikipedia.org/wiki/Price_channels"; }
  void PlaceNew(DToolViewChannel& v, double date, double price) override;
  bool FillsNow() const override { return !m_bItemEdit; }
  PageTexts Texts() const override;
  const wchar_t* ClassName() const override { return L"GraphDToolChannel"; }
};

class GraphDToolWedge : public GraphDToolTwinLines {
 public:
  GraphDToolWedge(const wchar_t* dtoolsTag, const wchar_t* tag);
  int ContextPopupIndex() const override { return m_kind == 2 ? 8 : m_kind == 4096 ? 9 : 0; }
  // Copies nothing for a kind other than the wedge's and the flag's.
  int Copy2Clipboard() override;
  using GraphDTool::Copy2Clipboard;
  int GetKind() const { return m_kind; }
  // Appends a record of the tool's data-set list, widening the cached extents when asked.
  void AppendDSet(double date, int widenX, double value, int widenY);

 protected:
  const wchar_t* Attribute() const override { return m_kind == 4096 ? L"$DToolFlag" : L"$DToolWedge"; }
  const wchar_t* RefSet() const override { return m_kind == 4096 ? L"Flag" : L"Wedge"; }
  const wchar_t* RefArticle() const override;
  void PlaceNew(DToolViewChannel& v, double date, double price) override;
  bool FillsNow() const override { return !IsFocusEoD(); }
  bool FillByDeviceX() const override { return true; }
  std::vector<const wchar_t*> PasteTypes() const override { return {L"Flag", L"Wedge"}; }
  bool PastesFill() const override { return true; }
  PageTexts Texts() const override;
  const wchar_t* ClassName() const override { return L"GraphDToolWedge"; }

  int m_kind = 2;
};

class GraphDToolFlag : public GraphDToolWedge {
 public:
  GraphDToolFlag(const wchar_t* dtoolsTag, const wchar_t* tag);
};

// The bullish and the bearish harmonic tool: twins built from one template and a table of what
// tells them apart (type attribute, kinds, fill colour, fit state, page texts). After every
// change each moves B, C and D onto the nearest ratio level of its group and keeps later drags
// of those points within the span of their levels; it draws the figure, its labels and levels,
// the two filled triangles and three cross links, and fills its property page.
#pragma once
#include <cstdint>

#include "charts/tools/graphhtool.h"

namespace htool {

// One section of the property page: a kind in one direction.
struct SectionRow {
  const wchar_t* refSet;
  const wchar_t* combo;
  const wchar_t* refDescription;
  const wchar_t* calcDescription;
};

// What the two tools differ in.
struct TwinTable {
  const wchar_t* attribute;  // type attribute of the tool's item
  std::int32_t first;        // the direction's kinds are first .. first + 8; first is Gartley
  COLORREF fill;
  bool bullish;
  const wchar_t* initialType;  // pattern type name before the first synchronisation
  SectionRow sections[9];
};

extern const TwinTable kBullishTwin;
extern const TwinTable kBearishTwin;

// The default addresses: the article shared by every section, and the video of a kind (1..9).
const wchar_t* DefaultArticle();
const wchar_t* DefaultVideo(int kind);

// Hands the pattern detector the maker of its fitted tools (the container's kinds are the
// catalogue's, htoolkinds.h).
void RegisterHTools();

}  // namespace htool

template <typename Algo>
class GraphHToolTwin : public GraphHTool {
 public:
  GraphHToolTwin(const htool::TwinTable& twin, const wchar_t* htoolsTag, const wchar_t* tag, HToolItem_e kind);
  ~GraphHToolTwin() override = default;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  // Seats the tool's item on a new entry of node, without looking for an entry of its tag: for a
  // container whose tags are new by construction, where looking through every earlier tool
  // would make filling it quadratic. CreateGridProps then keeps this item.
  void DeclareNewItem(QevmsgField& node);
  void PasteGridProps(QevmsgField& node, int flag) override;
  QevmsgField& r_Props() override { return m_nodeItem; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  // The page into any sink: the kind's section, then "Cosmetics".
  void RenderPageTo(dtool::PageSink& sink, void* parent);
  // One kind's section in the pane; each returns its (empty) "Calculations" group.
  CMFCPropertyGridProperty* LatchWithZypropsWnd_GARTLEY(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 0);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_BUTTERFLY(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 1);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_BAT(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 2);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_CRAB(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 3);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_SHARK(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 4);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_CYPHER(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 5);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_ABeCD(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 6);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Pattern5_0(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 7);
  }
  CMFCPropertyGridProperty* LatchWithZypropsWnd_HaS(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
    return LatchSection(pane, parent, 8);
  }
  int RecalcDSet() override;
  const ChartMenu* DoContextMenu() override { return htool::HarmonicToolsPopup(1); }
  void DoDraw_Tool(CDC* dc, plat::Graphics& gr) override;
  void DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& p) override;
  void MoveToPoint(const CPoint& p) override;
  int DoItemEdit(int on) override;
  int DoItemEscape() override;
  int EditHitTest(int flags, const CPoint& p) override;
  int ContextHitTest(int flags, const CPoint& p, int flag) override;
  int Copy2Clipboard() override { return GraphHTool::Copy2Clipboard(L"GraphHTools", m_nodeItem); }
  using GraphHTool::Copy2Clipboard;
  int IsBullish() override { return m_twin.bullish ? 1 : 0; }

  // Loads the stored kind's table (a kind of the other direction loads Gartley, the kind stays).
  void SynchroniseGridProps();
  // Sets the kind of a new tool before it is placed (no page, no layout).
  void StartKind(int kind) override;
  // Takes over a completed fit: its unit alone in "Mask", its kind, its five points.
  int RecalcDSet_Autofit(const Algo& fit);
  // The signed length of a reference leg from the current prices.
  double RecalcDSet_RefLeg(std::int32_t leg) const;
  // The level of the group nearest to price (the earlier entry on ties); 0 for an empty group.
  static double RecalcDSet_BCorD(double price, const _AlgoDef* first);
  // Extends the tool's extents by a date and a value.
  void AppendDSet(double date, int widenX, double value, int widenY);

  int EditPoint() const { return m_editPoint; }
  // The drag windows of B, C and D (lower, upper) from the last recalculation.
  double WindowLow(int group) const { return m_window[group][0]; }
  double WindowHigh(int group) const { return m_window[group][1]; }
  // The per-cent figure a label shows: the ratio the leg ending at a point measures.
  double LinkPercent(char letter) const;
  bool InDirection(int kind) const { return kind >= m_twin.first && kind <= m_twin.first + 8; }
  const htool::TwinTable& Twin() const { return m_twin; }

 protected:
  void SeatItem(const QevmsgField& item);
  // The five drawn points (with the half-bar shift).
  bool DrawnPoints(CPoint (&pts)[5]);
  // Builds section index (0 Gartley .. 8 HaS) and returns its "Calculations" group.
  void* Section(dtool::PageSink& sink, void* parent, int index);
  CMFCPropertyGridProperty* LatchSection(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, int index);

  const htool::TwinTable& m_twin;
  QevmsgField m_nodeItem;
  QevmsgField m_backup;
  QevmsgField m_pageAttrs;  // the tool's attribute, carried by the page's items
  Algo m_fit;
  int m_editPoint = 1;
  double m_anchorDate = 0, m_anchorPrice = 0;
  double m_window[3][2] = {};
};

class GraphHToolBullish : public GraphHToolTwin<HToolBullishAlgo> {
 public:
  GraphHToolBullish(const wchar_t* htoolsTag, const wchar_t* tag, HToolItem_e kind = HToolNone);
};

class GraphHToolBearish : public GraphHToolTwin<HToolBearishAlgo> {
 public:
  GraphHToolBearish(const wchar_t* htoolsTag, const wchar_t* tag, HToolItem_e kind = HToolNone);
};

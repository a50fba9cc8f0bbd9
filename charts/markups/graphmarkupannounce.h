// GraphMarkupAnnounce and GraphMarkupTimelines: the entries of one announcements or time set as
// captioned callout boxes centred on their date ranges. Both are one implementation with a row of
// names per kind. They register with nobody: the chart tab appends the entries (AppendItem), and
// every entry is written under the markup's node, so the saved chart rebuilds them
// (CreateGridProps). Time lines skip drawing boxes outside the window (they stay hittable) and
// open a double-clicked reference in the system browser.
// Threads: user-interface thread only.
#pragma once
#include "charts/markups/graphmarkupboxes.h"

struct DatedSetRow {
  GraphMarkup::Kind kind;
  const wchar_t* type;          // "Announcements", "Timelines"
  const wchar_t* setMarker;     // "$Announcements", "$Timelines"
  const wchar_t* itemMarker;    // "$Announcement", "$Timeline"
  const wchar_t* editMarker;    // "$MarkupAnnounce", "$MarkupTimelines"
  const wchar_t* submenu;       // of menu 4053
  const wchar_t* detailsText;   // description of the page's heading
  const BoxLabelRow& label;
  LPARAM browserFlag;           // 0 the program's browser tab, 1 the system browser
  bool cull;                    // boxes outside the window are not drawn
};
extern const DatedSetRow kAnnounceRow;
extern const DatedSetRow kTimelinesRow;

class GraphMarkupDatedSet : public GraphMarkup {
 public:
  ~GraphMarkupDatedSet() override;

  void CreateGridProps(GraphObject* owner, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  QevmsgField& r_Props() override { return m_nodeSet; }
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  void Attach2Form(GraphForm* form) override;
  void SummariseLimitsX(double from, double to, double& least, double& greatest) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  void* SelectItem(const CPoint& pt, int type) override;
  int GetCount() const override { return static_cast<int>(m_entries.size()); }
  const std::wstring& GetSetName() const override { return m_strName; }

  int AppendItem(const wchar_t* name, double begin, double end, const wchar_t* url, const wchar_t* desc,
                 const wchar_t* comments);
  int RemoveItem(int flag, const wchar_t* wildcard);
  int UpdateItem(unsigned, const wchar_t*, double, double, double, double, unsigned, int) { return 1; }
  LOGPEN GetLogPen() const { return m_pen; }
  LOGBRUSHcrx GetLogBrush() const { return m_brush; }

  const DatedSetRow& Row() const { return m_row; }
  const SBoxItemList& Items() const { return m_entries; }
  SBoxItemList& Items() { return m_entries; }
  SBoxItem* GetSelected() const { return m_pSelected; }
  GraphLabelBoxes* Label() const;

 protected:
  GraphMarkupDatedSet(const DatedSetRow& row, const wchar_t* name);

 private:
  void Bind(SBoxItem& item, QevmsgField& node, bool overwrite, double begin, double end, const wchar_t* url,
            const wchar_t* desc, const wchar_t* comments);

  const DatedSetRow& m_row;
  QevmsgField m_nodeSet;
  std::wstring m_strName;
  SBoxItemList m_entries;
  SBoxItem* m_pSelected = nullptr;
  LOGPEN m_pen{0, {1, 0}, 0};
  LOGBRUSHcrx m_brush{{0, 0, 0}, 40, 1, 0};
};

class GraphMarkupAnnounce : public GraphMarkupDatedSet {
 public:
  explicit GraphMarkupAnnounce(const wchar_t* name) : GraphMarkupDatedSet(kAnnounceRow, name) {}
};

class GraphMarkupTimelines : public GraphMarkupDatedSet {
 public:
  explicit GraphMarkupTimelines(const wchar_t* name) : GraphMarkupDatedSet(kTimelinesRow, name) {}
};

// GraphMarkupEvents: the events of one event set of an explorer pane, as callout boxes centred on
// each event's date range with a pointer towards a fixed window row. It registers with the pane
// ("WSEventsReg") and is told the set's records through its own sink (code 2844); Edit and Delete
// ask the pane to edit or delete the selected event. One item per record: set tags need not be
// unique, so events are never merged by name; each keeps the record's place ("EventPos") so that
// a delete removes that one event.
// Threads: user-interface thread; On_WSEvents swaps over to it.
#pragma once
#include "charts/markups/graphmarkupboxes.h"

class GraphMarkupEvents : public GraphMarkup {
  DECLARE_ZYPEER_MAPS(GraphMarkupEvents, GraphMarkup)

 public:
  explicit GraphMarkupEvents(const wchar_t* name);
  ~GraphMarkupEvents() override;

  // --- GraphObject / GraphMarkup ---
  void CreateGridProps(GraphObject* owner, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  QevmsgField& r_Props() override { return m_nodeSet; }
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  void Attach2Form(GraphForm* form) override;
  void* SelectItem(const CPoint& pt, int type) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  void SummariseLimitsX(double from, double to, double& least, double& greatest) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  int GetCount() const override { return static_cast<int>(m_events.size()); }
  void OnObjectEdit() override;
  void OnObjectDelete() override;
  void OnUpdateObjectEdit(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  void OnUpdateObjectDelete(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  const std::wstring& GetSetName() const override { return m_strName; }
  virtual int On_WSEventsRegCatch(ZypeerMsg* msg);

  // --- own ---
  const std::wstring& SetEventsDataPath(const wchar_t* path);
  const std::wstring& SetEventsWildcard(const wchar_t* wildcard);
  std::wstring GetEventsDataPath() const { return m_strDataPath.Get(); }
  std::wstring GetEventsWildcard() const { return m_strWildcard.Get(); }
  int Register4WSEvents();
  // A new item of the name, or the item already made for the record at `pos` (nonzero).
  SBoxItem* CreateItem(const wchar_t* name, std::uint64_t pos = 0);
  int AppendItem(const wchar_t* name, double begin = 0, double end = 0, const wchar_t* url = nullptr,
                 const wchar_t* desc = nullptr, const wchar_t* comments = nullptr);
  int UpdateItem(unsigned, const wchar_t*, double, double, double, double, unsigned, int) { return 1; }
  int RemoveItem(int flag, const wchar_t* wildcard);
  int On_WSEvents(QevmsgField* record, std::uint64_t wParam, std::int64_t lParam);
  // Applies one notification record (already on the user-interface thread).
  void ApplyRecord(QevmsgField* record);

  const SBoxItemList& Items() const { return m_events; }
  SBoxItemList& Items() { return m_events; }
  SBoxItem* GetSelected() const { return m_pSelected; }
  const std::wstring& GetSetDescription() const { return m_strDescription; }
  const std::wstring& GetSetWebRef() const { return m_strWebRef; }
  GraphLabelBoxes* Label() const;
  LOGPEN GetLogPen() const { return m_pen; }
  LOGBRUSHcrx GetLogBrush() const { return m_brush; }

 private:
  QevmsgField m_nodeSet;
  std::wstring m_strName;
  std::wstring m_strWebRef;
  std::wstring m_strDescription;
  SBoxItemList m_events;
  SBoxItem* m_pSelected = nullptr;
  LOGPEN m_pen{0, {1, 0}, 0};
  LOGBRUSHcrx m_brush{{0, 0, 0}, 40, 1, 0};
  Zypc_str<hvx::kWText> m_strDataPath;
  Zypc_str<hvx::kWText> m_strWildcard;
  std::wstring m_strCache;
};

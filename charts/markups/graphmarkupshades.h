// GraphMarkupShades: the shades of one shade set of the chart stack's "Shadesy" node, each a bar
// across the whole value axis over its dates. It reads the shades from the set's node at each
// recalculation; the set node also carries the cosmetics ("PenShade", "FontShade",
// "BrushShade"), so every chart shading the set shades it alike. It carries the registration,
// edit and delete messages but sends none: nothing registers it and no shade can be selected.
// Threads: user-interface thread; On_WSShades swaps over to it.
#pragma once
#include <string>
#include <vector>

#include "charts/markups/graphmarkup.h"

struct SShadeItem {
  std::wstring name;
  double begin = MARKUP_MISSING;
  double end = MARKUP_MISSING;
  Zypdouble value{MARKUP_MISSING};
  std::wstring url;
  std::wstring comments;
  CRect box{0, 0, 0, 0};  // never filled: shades are not hit
  int shown = 1;
  int inView = 0;
  CRect drawn{0, 0, 0, 0};  // where the last paint put the bar
};

class GraphLabelShades;

class GraphMarkupShades : public GraphMarkup, public ChartShadeSet {
  DECLARE_ZYPEER_MAPS(GraphMarkupShades, GraphMarkup)

 public:
  explicit GraphMarkupShades(const wchar_t* name);
  ~GraphMarkupShades() override;

  // --- GraphMarkup ---
  using GraphMarkup::CreateGridProps;
  virtual void CreateGridProps(GraphObject* owner, QevmsgField& gridProps, QevmsgField& setNode);
  static int DeleteGridProps(GraphObject* owner, QevmsgField& gridProps, const wchar_t* wildcard);
  void DropGridProps() override;
  QevmsgField& r_Props() override { return m_nodeProps; }
  void Attach2Form(GraphForm* form) override;
  int RecalcDSet() override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  void* SelectItem(const CPoint& pt, int type) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  int ObjectEoD(int on) override;
  void SummariseLimitsX(double from, double to, double& least, double& greatest) override;
  int GetCount() const override { return static_cast<int>(m_shades.size()); }
  bool IsShade() const override { return true; }
  void OnObjectEdit() override;
  void OnObjectDelete() override;
  void OnUpdateObjectEdit(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  void OnUpdateObjectDelete(ChartCmdUI& ui) override { ui.Enable(m_pSelected != nullptr); }
  void OnUpdateLabelContextRange(ChartCmdUI& ui) override;
  const std::wstring& GetSetName() const override { return m_strName; }
  virtual int On_WSShadesRegCatch(ZypeerMsg* msg);

  // --- ChartShadeSet ---
  void SetContextMenuId(UINT id) override {
    m_menuId = id;
    SetObjectID(id);
  }
  void CreateSetProps(GraphObject* parent, QevmsgField& node, QevmsgField& item) override {
    CreateGridProps(parent, node, item);
  }

  // --- own ---
  SShadeItem* CreateItem(const wchar_t* name);
  int AppendItem(const wchar_t* name, double = 0, double = 0, const wchar_t* = nullptr, const wchar_t* = nullptr,
                 const wchar_t* = nullptr);
  int UpdateItem(unsigned, const wchar_t*, double, double, double, double, unsigned, int) { return 1; }
  int RemoveItem(int flag, const wchar_t* wildcard);
  void SetShadesDataPath(const wchar_t* path) { m_strDataPath = path ? path : L""; }
  void SetShadesWildcard(const wchar_t* w) { m_strWildcard = w ? w : L""; }
  // Builds the registration and posts it; nothing in the program calls it.
  int Register4WSShades_NLR();
  int On_WSShades(QevmsgField* record, std::uint64_t wParam, std::int64_t lParam);
  void ApplyRecord(QevmsgField* record);

  const std::vector<SShadeItem>& Items() const { return m_shades; }
  QevmsgField& SetNode() { return m_nodeSet; }
  GraphLabelShades* Label() const;
  const std::wstring& GetSetDescription() const { return m_strDescription; }
  const std::wstring& GetSetWebRef() const { return m_strWebRef; }
  LOGPEN GetLogPen() const { return m_pen; }
  LOGBRUSHcrx GetLogBrush() const { return m_brush; }

 private:
  QevmsgField m_nodeSet;
  QevmsgField m_nodeProps;
  std::wstring m_strName;
  std::wstring m_strWebRef;
  std::wstring m_strDescription;
  std::vector<SShadeItem> m_shades;
  SShadeItem* m_pSelected = nullptr;
  LOGPEN m_pen{0, {1, 0}, 0};
  LOGBRUSHcrx m_brush{{0, 0, 0}, 40, 1, 0};
  std::wstring m_strDataPath;
  std::wstring m_strWildcard;
};

class GraphLabelShades : public GraphLabelMarkup {
 public:
  GraphLabelShades(GraphMarkupShades* markup, const wchar_t* tag);
  virtual void CreateGridProps_ShadeSet(GraphObject* owner, QevmsgField& markupNode, QevmsgField& setNode);
  void PasteGridProps(QevmsgField& tree, int flags) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group) override;
  wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt) override;
  int IsOverlay() const override { return 1; }
  int IsMarkup() const override { return 0; }
  // The entries of menu 4073 the label keeps: of the three set entries only its markup's own id.
  std::vector<LabelMenuItem> MenuEntries() const;

  LOGPEN GetPenShade() const { return m_penShade.Get(); }
  LOGFONTcrx GetFontShade() const { return m_fontShade.Get(); }
  LOGBRUSHcrx GetBrushShade() const { return m_brushShade.Get(); }
  GraphMarkupShades* Shades() const { return static_cast<GraphMarkupShades*>(m_pOwnerMarkup); }

 private:
  Zypc_vBlob<LOGPEN> m_penShade;
  Zypc_vBlob<LOGFONTcrx> m_fontShade;
  Zypc_vBlob<LOGBRUSHcrx> m_brushShade;
};

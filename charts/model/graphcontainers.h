// The per-pane containers of drawing tools, harmonic tools and curve fits. Each owns the node of
// the chart's property tree in which its items are stored, builds the items from it when attached
// to a form (by the type attribute of each stored item, through a registry of kinds that the tool
// and curve families fill), names new items, removes items from the pane and the stored tree,
// forwards layout, recalculation bits and painting, draws the focused item last and finds the
// item under the mouse.
//
// Stored items that cannot be mapped to the pane's axes when loaded are skipped but kept in the
// tree (an axis may be attached later), with one warning per load.
// Threads: user-interface thread only.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "charts/model/graphformitems.h"
#include "charts/model/graphformlist.h"
#include "charts/model/graphobject.h"

class GraphForm;

// The kinds a container can build, keyed by the type attribute of a stored item. Lookups follow
// the fixed table order first, then kinds registered under other attributes, in registration
// order; a kind without a builder does not count.
template <typename Item>
class GraphItemKinds {
 public:
  // (container tag, item tag) -> a new item with reference count 1, or null.
  using Factory = std::function<Item*(const wchar_t* containerTag, const wchar_t* itemTag)>;

  explicit GraphItemKinds(std::initializer_list<const wchar_t*> table) {
    for (const wchar_t* a : table) m_kinds.emplace_back(a, Factory());
  }
  // Sets (or with an empty factory removes) the builder of an attribute; returns the previous one.
  Factory Register(const wchar_t* attribute, Factory f) {
    for (auto& [name, builder] : m_kinds)
      if (name == attribute) return std::exchange(builder, std::move(f));
    m_kinds.emplace_back(attribute, std::move(f));
    return Factory();
  }
  // The builder for the first known attribute the item carries; null when none.
  const Factory* Find(const QevmsgAttr& attrs) const {
    for (const auto& [name, builder] : m_kinds)
      if (builder && attrs.Exists(name.c_str())) return &builder;
    return nullptr;
  }
  // An attribute older trees carry for a kind's: the container renames it before it builds the
  // item. Renames apply in the order they were registered.
  void RenameOnLoad(const wchar_t* older, const wchar_t* attribute) { m_renames.emplace_back(older, attribute); }
  const std::vector<std::pair<std::wstring, std::wstring>>& Renames() const { return m_renames; }

 private:
  std::vector<std::pair<std::wstring, Factory>> m_kinds;
  std::vector<std::pair<std::wstring, std::wstring>> m_renames;  // (older, attribute)
};

// What the three containers share.
class GraphFormItems : public GraphObject {
 public:
  using ItemList = GraphFormList<GraphPaneItem*>;

  ~GraphFormItems() override;

  // Declares "<Kind>[tag]" (an older "Trends[tag]" is renamed) and binds the container to it.
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override;
  int UpdateGridProps(const QevmsgField&, DWORD) override { return 0; }
  // Passes the bits to every item; records none on the container.
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  int RecalcLayout(DWORD mask, int final) override;
  // Items in list order; a focused item is kept for DoDraw_Focus (the last one wins).
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd*, CMFCPropertyGridProperty*) {
    return nullptr;
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
    return LatchWithZypropsWnd(pane, parent);
  }
  virtual int GetCount() const { return static_cast<int>(m_items.GetCount()); }

  // Takes a reference to the form, registers under it and loads the stored items.
  void Attach2Form(GraphForm* form);
  // The first of prefix[0], prefix[1], ... no stored item uses yet; empty when all are taken.
  std::wstring GetUniqueItemTag(const wchar_t* prefix) const;
  // Draws the focused item on top of everything; 1 when there was one.
  int DoDraw_Focus(CDC* dc, plat::Graphics& gr);

  const std::wstring& GetTag() const { return m_strTag; }
  EPUnits& PeriodUnits() { return m_ePUnits; }
  EPUnits PeriodUnits() const { return m_ePUnits; }
  GraphForm* GetGraphForm() const { return m_pForm; }
  GraphPaneItem* GetFocusItem() const { return m_pFocus; }
  double ValueXmin() const { return m_ext[0]; }
  double ValueXmax() const { return m_ext[1]; }
  double ValueYmin() const { return m_ext[2]; }
  double ValueYmax() const { return m_ext[3]; }
  ItemList::Pos EnumItems() const { return m_items.GetHeadPosition(); }
  GraphPaneItem* GetNextItem(ItemList::Pos& pos) const { return m_items.GetNext(pos); }

 protected:
  GraphFormItems(const wchar_t* tag, const wchar_t* kindName, const wchar_t* tagFormat, int tagCount);

  // Appends the item with a reference, lets it declare its stored item and attaches it.
  void AttachItemBase(GraphPaneItem* item);
  GraphPaneItem* SelectItemBase(const wchar_t* tag) const;
  GraphPaneItem* SelectItemBase(int mode, const CPoint& pt, int context) const;
  // Takes the matching items out and releases them; returns how many.
  template <typename Match>
  int DropItems(Match match);
  // Deletes the stored items that match; the sweep goes on with the item that took a deleted
  // one's place. Returns the count.
  template <typename Match>
  int DeleteStored(Match match);

  // Kind hooks.
  virtual void MigrateStored(QevmsgAttr& attrs) = 0;
  virtual GraphPaneItem* BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) = 0;
  virtual void BeforeDeclare(GraphPaneItem*) {}
  virtual void AttachBuilt(GraphPaneItem* item, bool loading) = 0;
  virtual void AfterLoad() {}
  virtual bool DrawsFocus() const { return true; }

  EPUnits m_ePUnits{};
  std::wstring m_strTag;
  ItemList m_items;
  GraphPaneItem* m_pFocus = nullptr;
  GraphForm* m_pForm = nullptr;
  double m_ext[4];

 private:
  void LoadStored();
  const wchar_t* m_kindName;
  const wchar_t* m_tagFormat;
  int m_tagCount;
};

class GraphFormDTools : public GraphFormItems {
 public:
  using Kinds = GraphItemKinds<GraphPaneDTool>;
  static Kinds& KindRegistry();

  explicit GraphFormDTools(const wchar_t* tag);

  int RecalcLayout(DWORD mask, int final) override;
  // Refreshes the value extents from the tools; when they moved, raises 0x2000000 for the stack
  // owner (it widens the dates shown to them) and returns 1.
  virtual int RecalcLayout_FormDTools();

  void AttachItem(GraphPaneDTool* tool);
  GraphPaneDTool* SelectItem(const wchar_t* tag) const {
    return static_cast<GraphPaneDTool*>(SelectItemBase(tag));
  }
  GraphPaneDTool* SelectItem(int mode, const CPoint& pt, int context) const {
    return static_cast<GraphPaneDTool*>(SelectItemBase(mode, pt, context));
  }
  // Both patterns ignore case; null stands for "*". Returns the stored items deleted.
  int RemoveItem(const wchar_t* tagPattern, const wchar_t* dtoolsPattern);
  // Every tool of the kind of `like` (the kind its stored item names), `like` too; none when its
  // kind is unknown. Returns the stored items deleted.
  int RemoveKind(GraphPaneDTool& like);

 protected:
  void MigrateStored(QevmsgAttr& attrs) override;
  GraphPaneItem* BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) override;
  void AttachBuilt(GraphPaneItem* item, bool loading) override;
  void AfterLoad() override;

 private:
  template <typename Match>
  int RemoveWhere(Match match);
  bool m_bExtentsStale = true;
};

class GraphFormHTools : public GraphFormItems {
 public:
  using Kinds = GraphItemKinds<GraphPaneHTool>;
  static Kinds& KindRegistry();

  explicit GraphFormHTools(const wchar_t* tag);

  void AttachItem(GraphPaneHTool* tool);
  GraphPaneHTool* SelectItem(const wchar_t* tag) const {
    return static_cast<GraphPaneHTool*>(SelectItemBase(tag));
  }
  GraphPaneHTool* SelectItem(int mode, const CPoint& pt, int context) const {
    return static_cast<GraphPaneHTool*>(SelectItemBase(mode, pt, context));
  }
  // Case-sensitive pattern, for the listed tools and the stored items alike.
  int RemoveItem(const wchar_t* pattern);

 protected:
  void MigrateStored(QevmsgAttr& attrs) override;
  GraphPaneItem* BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) override;
  void AttachBuilt(GraphPaneItem* item, bool loading) override;
};

class GraphFormDCurves : public GraphFormItems {
 public:
  using Kinds = GraphItemKinds<GraphPaneDCurve>;
  static Kinds& KindRegistry();

  explicit GraphFormDCurves(const wchar_t* tag);

  // Curves are all drawn in the ordinary pass; the tag boxes start empty at every paint.
  void DoDraw(CDC* dc, plat::Graphics& gr) override;

  void AttachItem(GraphPaneDCurve* curve);
  GraphPaneDCurve* SelectItem(const wchar_t* tag) const {
    return static_cast<GraphPaneDCurve*>(SelectItemBase(tag));
  }
  GraphPaneDCurve* SelectItem(int mode, const CPoint& pt, int context) const {
    return static_cast<GraphPaneDCurve*>(SelectItemBase(mode, pt, context));
  }
  // The curves with that tag (every curve for "*") and their stored items.
  int RemoveItem(const wchar_t* tag);
  // Moves rect up past the tag boxes already placed this paint; returns the total shift.
  int RecalcDCurveTag(GraphPaneDCurve* curve, CRect& rect);

 protected:
  void MigrateStored(QevmsgAttr& attrs) override;
  GraphPaneItem* BuildStored(const QevmsgAttr& attrs, const wchar_t* itemTag) override;
  void BeforeDeclare(GraphPaneItem* item) override;
  void AttachBuilt(GraphPaneItem* item, bool loading) override;
  bool DrawsFocus() const override { return false; }

 private:
  GraphFormList<CRect> m_tagRects;
};

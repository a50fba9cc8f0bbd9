// GraphMarkup: the base of the chart markups -- overlays of dated records on one pane (events,
// shades, announcements, time lines, dividends, portfolio and model trades). It holds what every
// kind shares: the pane, the two axes it maps through, the price data set, its settings node
// ("Markup"), the extent of its items, the hover legend's saved background, the selection of the
// last hit test and the peer-message frame with which the registering kinds talk to the
// explorer panes (registration, edit and delete requests, notifications, returned messages).
//
// Identity on the pane: GetTag() is the label user tag ("LabelUserTag", empty by default); that is
// what the pane compares. Each kind's own name (the set's) is GetSetName(), kept apart on purpose:
// one virtual for both would make a lookup by set name find markups whose tag is empty.
//
// Threads: user-interface thread only; notifications arrive on pump threads and swap over to it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "charts/markups/markupitems.h"
#include "charts/model/chartcommands.h"
#include "charts/model/graphformitems.h"
#include "charts/series/base/graphlabel.h"
#include "halvex/holders.h"

class GraphDSeries;
class GraphForm;
class ZypeerMsg;
class wxMenu;
class wxWindow;

// The missing value of item extents and values.
constexpr double MARKUP_MISSING = -1.7976931348623157e308;

// One record of the base list: an X and a Y value, each with its flag.
struct SMarkupItem {
  double x = MARKUP_MISSING;
  int xSet = 0;
  double y = MARKUP_MISSING;
  int ySet = 0;
};

// A width and a height in device pixels (the legend box).
struct CSize {
  int cx = 0;
  int cy = 0;
  CSize() = default;
  CSize(int w, int h) : cx(w), cy(h) {}
};

// The names one registering kind uses on the wire.
struct MarkupMessageNames {
  const wchar_t* reg;
  const wchar_t* edit;
  const wchar_t* del;
  std::uint32_t code;
  const wchar_t* pathField;
  const wchar_t* regKey;
  const wchar_t* editKey;
  const wchar_t* delKey;
};
extern const MarkupMessageNames kEventsMessages;
extern const MarkupMessageNames kShadesMessages;

// Made in labelmenu_wx.cpp.
wxMenu* MakeLabelMenu(std::span<const LabelMenuItem> items);

// The wait cursor while a notification is applied (none without a window application).
class MarkupWaitCursor {
 public:
  MarkupWaitCursor();
  ~MarkupWaitCursor();
  MarkupWaitCursor(const MarkupWaitCursor&) = delete;
  MarkupWaitCursor& operator=(const MarkupWaitCursor&) = delete;

 private:
  bool m_on = false;
};

// One submenu of the markups' context menu 4053.
struct MarkupSubmenu {
  const wchar_t* name;
  std::span<const LabelMenuItem> items;
};
// The submenus of menu 4053 in order: "Events(2)", "Announcements(1)", "Timelines(4)",
// "Modelling(3)", "Portfolio(5)".
std::span<const MarkupSubmenu> MarkupMenu4053();
const MarkupSubmenu* MarkupMenu4053(const wchar_t* name);
// The menus the markups' labels show on a right click, named after their resources: portfolio
// and model trades ("4027", "4052"), events, announcements and time lines ("4029" to "4031"),
// dividends ("4054") and shades ("4073").
std::vector<MarkupSubmenu> MarkupLabelMenus();
// Each file's labels' menus, gathered by MarkupLabelMenus.
void AppendTradeLabelMenus(std::vector<MarkupSubmenu>& out);
void AppendBoxLabelMenus(std::vector<MarkupSubmenu>& out);
void AppendDivnLabelMenus(std::vector<MarkupSubmenu>& out);
void AppendShadeLabelMenus(std::vector<MarkupSubmenu>& out);

class GraphMarkup : public GraphPaneMarkup {
 public:
  enum class Kind { Events, Announce, Timelines, Folio, Models, Divns, Shades };
  ~GraphMarkup() override;

  // --- GraphObject ---
  void CreateGridProps(GraphObject* owner, QevmsgField& parent) override;
  int UpdateGridProps(const QevmsgField& item, DWORD flags) override;
  int RecalcLayout(DWORD flags, int commit) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  int ObjectEoD(int on) override;
  void CopyGridProps(QevmsgField&, int) override {}
  int DoRecalcMask(DWORD) override { return 0; }
  int IsValid(int) const override { return 1; }

  // --- GraphPaneMarkup ---
  const std::wstring& GetTag() const final;
  void Attach2Form(GraphForm* form) override;
  void SetMapAxisX(GraphAxis* axis) final { m_pAxisX = axis; }
  void SetMapAxisY(GraphAxis* axis) final { m_pAxisY = axis; }
  int& PeriodUnits() final { return m_nPUnits; }
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) final;
  void* SelectItem(const CPoint&, int) override { return nullptr; }
  void SetReplayCursor(int mode, double date) final {
    m_nReplayMode = mode;
    m_dReplayDate = date;
  }

  // --- own slots ---
  virtual void DropGridProps() {}
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane, CMFCPropertyGridProperty* g) {
    return LatchWithZypropsWnd(pane, g);
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_FromLabel(CZypropertiesWnd* pane,
                                                                  CMFCPropertyGridProperty* g) {
    return LatchWithZypropsWnd(pane, g);
  }
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd*, CMFCPropertyGridProperty* g) {
    return g;
  }
  virtual int RecalcDSet() { return 1; }
  virtual void AppendDSet(double x, int xSet, double y, int ySet);
  virtual void SummariseLimitsX(double from, double to, double& least, double& greatest);
  // The kind's submenu of menu 4053 (loaded once and kept); the base has none.
  virtual wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt);
  // Places a legend box of the size near the point inside the pane, saves what lies under it.
  virtual CPoint DoDrawLegend(CDC* dc, plat::Graphics& gr, CPoint pt, CSize size);
  virtual void UndoLegend(CDC* dc);
  virtual void GDIp_SetClip(plat::Graphics& gr);
  virtual int SetDrawStyle(int style);
  virtual int SetCalcType(int type);
  virtual int GetBuySignals() const { return m_bBuySignals; }
  virtual int SetBuySignals(int on);
  virtual int GetSellSignals() const { return m_bSellSignals; }
  virtual int SetSellSignals(int on);
  virtual CSize GetLegendSize() const { return CSize(0, 0); }
  virtual int GetCount() const { return static_cast<int>(m_items.size()); }
  virtual bool IsFolio() const { return false; }
  virtual bool IsModel() const { return false; }
  virtual bool IsShade() const { return false; }
  virtual void OnObjectCopy() {}
  virtual void OnUpdateObjectCopy(ChartCmdUI&) {}
  virtual void OnObjectPaste() {}
  virtual void OnUpdateObjectPaste(ChartCmdUI&) {}
  virtual void OnObjectDelete() {}
  virtual void OnUpdateObjectDelete(ChartCmdUI&) {}
  virtual void OnObjectEdit() {}
  virtual void OnUpdateObjectEdit(ChartCmdUI&) {}
  // The label's range commands (the shades label's set entries).
  virtual void OnLabelContextRange(UINT) {}
  virtual void OnUpdateLabelContextRange(ChartCmdUI&) {}
  // The set's or data's own name (each kind's GetTag of old); the base's is its object name.
  virtual const std::wstring& GetSetName() const { return m_strUniqueTag; }

  // --- non-virtual ---
  Kind GetKind() const { return m_kind; }
  const std::wstring& GetLabelTag() const;
  const std::wstring& GetMarkupType() const { return m_strType; }
  int GetDrawStyle() const { return m_nPlotStyle; }
  int GetCalcType() const { return m_nCalcStyle; }
  GraphAxis* GetMapAxisX() const { return m_pAxisX; }
  GraphAxis* GetMapAxisY() const { return m_pAxisY; }
  GraphForm* GetForm() const { return m_pForm; }
  GraphDSeries* GetDSeries() const { return m_pSeries; }
  GraphOHLCvsDSet* GetOHLCvsDSet() const { return m_pDSet; }
  unsigned& BarSize() { return m_nBarSize; }
  unsigned& BarGap() { return m_nBarGap; }
  unsigned BarCenterOS() const { return (m_nBarSize + m_nBarGap + 1) / 2; }
  double Client2valueY(int y) const;
  double ValueXmin() const { return m_ext[0]; }
  double ValueXmax() const { return m_ext[1]; }
  double ValueYmin() const { return m_ext[2]; }
  double ValueYmax() const { return m_ext[3]; }
  int GetSelectionType() const { return m_nSelectType; }
  const GUID& PropsIdentity() { return m_props.m_guid; }
  void RenewPropsIdentity();
  // The chart control's menu id of the markup (the shades' object id, the trade lists' entries).
  UINT& MenuId() { return m_menuId; }
  const CBitmapExt* LegendBackground() const { return m_pLegendBack.get(); }
  int GetReplayMode() const { return m_nReplayMode; }

 protected:
  GraphMarkup(Kind kind, const wchar_t* type, const wchar_t* name, int calcStyle, int plotStyle, GraphDSeries* series);

  // --- the message frame shared by the registering kinds ---
  // A new message of the frame: "MFC" to "MFC", stamped as this markup's, with "wParam" (the
  // owner tag), "lParam", "SinkID", "ZypsysID" and the path; the caller adds the key fields.
  ZypeerMsg* BuildMarkupMsg(const wchar_t* name, const MarkupMessageNames& names, const std::wstring& path);
  // Writes the banner and the message to the standard output, then posts it; 1.
  int PostMarkupMsg(ZypeerMsg* msg, const char* banner);
  // The notification path: 0 (go on, on the user-interface thread) or the swap result to return.
  int SwapToUiThread();
  // A returned message: 0 when it is not a wrapped return of this markup's; else the markup is put in
  // error with the text (or its own when null; left alone without `markError`), the advice lines are
  // added to the message's event, which is cancelled with the report flag, and 1 is returned.
  int CatchReturned(ZypeerMsg* msg, const wchar_t* errorText, const std::vector<std::wstring>& advice, bool report,
                    bool markError = true);
  // Recalculates, clears the error and invalidates after a notification.
  void AfterNotification();

  // The callout under the point, of a list drawn with a summary callout (trades, dividends): the
  // summary first, then the list from its last item; `selected` and the list position (the
  // summary's is the last item's) follow it. Null when none, and nothing stays selected.
  template <typename Item, typename List>
  Item* SelectCallout(Item*& selected, Item& summary, const List& items, const CPoint& pt, int type) {
    Item* before = selected;
    selected = nullptr;
    m_nSelectType = 0;
    auto hit = [&](const Item& it) { return it.enabled && it.drawn && markupitem::Inside(it.box, pt); };
    Item* found = nullptr;
    int pos = -1;
    if (hit(summary)) {
      found = &summary;
      pos = static_cast<int>(items.size()) - 1;
    } else {
      for (int i = static_cast<int>(items.size()) - 1; i >= 0 && !found; --i)
        if (hit(*items[static_cast<std::size_t>(i)])) {
          found = &*items[static_cast<std::size_t>(i)];
          pos = i;
        }
    }
    m_nListPos = found ? pos : -1;
    if (!found) return nullptr;
    selected = found;
    CalloutSelected(found != before, found->webRef, type);
    return found;
  }
  // A callout chosen: the properties' identity renewed when the choice changed; type 1 opens its
  // web address, 2 and 4 are kept as the selection type.
  void CalloutSelected(bool changed, const std::wstring& webRef, int type);

  Kind m_kind;
  GraphDSeries* m_pSeries = nullptr;
  GraphOHLCvsDSet* m_pDSet = nullptr;
  int m_nPUnits = 0;
  mutable std::wstring m_strType;  // the kind word until GetTag writes the label tag over it
  mutable std::wstring m_strLabelTag;
  std::vector<SMarkupItem> m_items;
  GraphAxis* m_pAxisX = nullptr;
  GraphAxis* m_pAxisY = nullptr;
  GraphForm* m_pForm = nullptr;
  double m_ext[4] = {MARKUP_MISSING, MARKUP_MISSING, MARKUP_MISSING, MARKUP_MISSING};
  Zypint32 m_nPlotStyle;
  Zypint32 m_nCalcStyle;
  int m_bBuySignals = 0;
  int m_bSellSignals = 0;
  LOGPEN m_penBuy{0, {1, 0}, 0x00FF00};
  LOGPEN m_penSell{0, {1, 0}, 0x0000FF};
  Zypc_str<hvx::kWText> m_strLabelUserTag;
  std::unique_ptr<CBitmapExt> m_pLegendBack;
  unsigned m_nBarSize = 6;
  unsigned m_nBarGap = 1;
  int m_nListPos = -1;
  int m_nSelectType = 0;
  int m_nReplayMode = 0;
  double m_dReplayDate = 0;
  UINT m_menuId = 0;
};

// The legend label of a markup kind: its order among the pane's labels and its menu.
class GraphLabelMarkup : public GraphLabel {
 public:
  GraphLabelMarkup(GraphMarkup* markup, const wchar_t* tag, int order);
  int IsMarkup() const override { return 1; }
  GraphMarkup* Markup() const { return static_cast<GraphMarkup*>(m_pOwnerMarkup); }
};

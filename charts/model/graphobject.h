// GraphObject: the root of every chart object (controls, forms, axes, series, labels, markups,
// tools, data sets, cursors). It makes a chart object a peer target with a place in a tree of
// chart objects, a reference count, a rectangle, state flags, a recalculation mask, a paint state,
// two property-node handles, a unique tag and sink registrations. SafePaintMode holds an object
// for the length of a paint.
//
// Threads: user-interface thread only; nothing here is locked, the process-wide values included.
// Failures: the sink operations pass on the peer runtime's Zypevent*; SetRecalcMask and the
// destructor report what their steps throw and recover.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "charts/model/chartwnd.h"
#include "halvex/holders.h"
#include "halvex/tree.h"
#include "peer/core/zypeertarget.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdihelpers.h"

class wxMenu;
class wxWindow;
using CMenu = wxMenu;

class GraphObject;

// Kept per root object. The period axes record in it, per axis side, the widest label band and
// the axis that holds it.
struct SGraphRegistry {
  struct Side {
    std::int32_t band = 0;
    GraphObject* axis = nullptr;
  };
  std::array<Side, 8> side{};  // indexed by the axis's side number
};

// State flags.
constexpr std::uint32_t GOBJ_ENABLED = 0x1;
constexpr std::uint32_t GOBJ_EALOCKED = 0x80;
constexpr std::uint32_t GOBJ_EACREATED = 0x100;
constexpr std::uint32_t GOBJ_EAPREREQ = 0x200;
constexpr std::uint32_t GOBJ_TEMPLATE = 0x10000;
// Paint state bits.
constexpr std::uint32_t GPAINT_RUNNING = 0x1;
constexpr std::uint32_t GPAINT_PENDING = 0x2;
constexpr std::uint32_t GPAINT_VISUALSOFF = 0x4;
constexpr std::uint32_t GPAINT_SUPPRESSED = 0x8;
// The sink code of an edit made in the properties pane.
constexpr std::uint32_t GOBJ_PROPSCODE = 3057;

class GraphObject : public ZypeerTarget {
 public:
  GraphObject();
  explicit GraphObject(int scanning);
  explicit GraphObject(GraphObject* parent);
  GraphObject(ChartWnd* wnd, const RECT* rect, int scanning);
  ~GraphObject() override;
  GraphObject(const GraphObject&) = delete;
  GraphObject& operator=(const GraphObject&) = delete;

  const ZYP_SNKMAP* GetZypeerSnkMap() const override;

  // --- tree ---
  virtual void CreateGridProps(GraphObject* parent, QevmsgField& node);
  virtual QevmsgField CreateGridProps_OHLCvRefURLs(GraphObject* from, const wchar_t* name);
  virtual QevmsgField CreateGridProps_DToolRefURLs(GraphObject* from, const wchar_t* name);
  virtual QevmsgField CreateGridProps_DCurveRefURLs(GraphObject* from, const wchar_t* name);
  virtual QevmsgField CreateGridProps_HToolRefURLs(GraphObject* from, const wchar_t* name);
  virtual QevmsgField CreateGridProps_RToolRefURLs(GraphObject* from, const wchar_t* name);
  virtual void CopyGridProps(QevmsgField& node, int flag);
  virtual void PasteGridProps(QevmsgField& node, int flag);
  virtual int UpdateGridProps(const QevmsgField& item, DWORD flag);

  // --- references ---
  virtual std::uint32_t AddRef();
  // At 0 the object deletes itself; the argument is not used.
  virtual std::uint32_t Release(int flag = 0);
  virtual std::uint32_t GetRefCount();

  virtual void ClearEALocks();
  // Prints to standard output (UTF-8) while script debugging is on for this object or its root.
  virtual void PythonDebugMsg(const wchar_t* format, ...) const;
  virtual std::wstring PythonSerialise();
  virtual int PYCB_VisualsEoD(int on);
  virtual int PYCB_GetPaintEoD();
  virtual int PYCB_Invalidate(int on);

  // --- layout ---
  virtual void MoveObject(const RECT* rect);
  virtual int RecalcLayout(DWORD mask, int flag);
  virtual std::uint32_t SetRecalcMask(DWORD set, DWORD clear);
  virtual std::uint32_t SetNegateMask(DWORD set, DWORD clear);
  virtual std::uint32_t GetRecalcSummary();
  virtual int DoRecalcMask(DWORD mask);
  virtual int ContextHitTest(const CPoint& pt);
  virtual bool ModifyStyle(DWORD remove, DWORD add);
  virtual int Copy2Clipboard(const wchar_t* kind, const wchar_t* type, QevmsgField& node);
  // The tree the clipboard holds for a copy: named by the kind, valued by the type, with the
  // node's attributes and descendants.
  static QevmsgField CopyTree(const wchar_t* kind, const wchar_t* type, QevmsgField& node);
  virtual void DoDraw(CDC* dc, plat::Graphics& gr);
  virtual std::uint32_t SetPaintState(DWORD set, DWORD clear);
  virtual const CRect& GetObjectRect() const;
  virtual CRect& SetObjectRect(const RECT& rect);
  virtual QevmsgField& r_Props();
  virtual QevmsgField& r_GridProps();
  virtual int ObjectEoD(int on);
  virtual int IsVisualsEoD();
  virtual int ObjectinError(int error, const wchar_t* text);
  virtual int FocusEoD(int on);
  virtual int IsValid(int flag) const;

  // --- tree and windows ---
  GraphObject* GetParentObject() const { return m_pParentObject; }
  GraphObject* GetRootObject();
  ChartWnd* GetRootWnd();
  ChartWnd* GetParentWnd();
  ChartWnd* GetWnd() const { return m_pParentWnd; }
  void SetWnd(ChartWnd* wnd) { m_pParentWnd = wnd; }
  GraphObject* GetChartObject();
  std::uint32_t GetChartSinkID();
  // The window's canvas for drawing outside painting; give it back with ReleaseDC on the window.
  CDC* GetSafeHDC();
  SGraphRegistry* GetRegistry();

  // --- identity and flags ---
  const std::wstring& GetUniqueTag();
  std::uint32_t SetEALocks(std::uint32_t set, std::uint32_t clear);
  std::uint64_t GetObjectID() const { return m_nObjectID; }
  std::uint64_t SetObjectID(std::uint64_t id) { return m_nObjectID = id; }
  const std::wstring& GetObjectType() const { return m_strObjectType; }
  const std::wstring& GetUniqueKey() const { return m_strUniqueKey; }
  const std::wstring& GetObjectinErrorText() const { return m_strError; }
  int GetPythonDebug() const { return m_bPythonDebug; }
  int SetPythonDebug(int on) { return m_bPythonDebug = on; }
  // The stored mask without the negated bits; the result is stored.
  std::uint32_t GetRecalcMask() { return m_dwRecalcMask &= ~m_dwNegateMask; }
  std::uint32_t GetNegateMask() const { return m_dwNegateMask; }
  std::uint32_t GetStyle() const { return m_dwStyle; }
  std::uint32_t IsEAprerequisite() const { return StateFlags() & 0x300u; }
  int IsFocusEoD() const { return m_bFocus; }
  std::uint32_t IsLocked(std::uint32_t mask) const { return StateFlags() & mask; }
  std::uint32_t IsObjectEoD() const { return StateFlags() & 0x201u; }
  int IsObjectinError() const { return m_bInError; }
  int IsScanning() const { return m_bScanning; }
  std::uint32_t IsTemplate();
  int PaintModeEoD(int on) { return m_bPaintMode = on; }
  int IsPaintMode() const { return m_bPaintMode; }
  int GetPendingRedraw() const { return m_bPendingRedraw; }
  std::uint32_t GetLayoutProgress() const { return m_dwLayoutProgress; }
  void SetLayoutProgress(std::uint32_t bits) { m_dwLayoutProgress = bits; }
  QevmsgField& r_GridPropsGlobal() { return m_nodeGlobal; }
  operator const CRect&() const { return m_rect; }
  std::uint32_t StateFlags() const { return static_cast<std::uint32_t>(m_stateFlags.Get()); }
  Zypint32& r_StateFlags() { return m_stateFlags; }
  SafeZypropsConfig& r_PropsConfig() { return m_props; }

  // --- painting ---
  std::uint32_t GetPaintState(std::uint32_t mask) const { return m_dwPaintState & mask; }
  bool IsPaintModeEoD() const { return (m_dwPaintState & (GPAINT_VISUALSOFF | GPAINT_SUPPRESSED)) == 0; }
  int InvalidateParentWnd();
  int InvalidateRootWnd();
  int InvalidateChartWnd();

  // --- properties ---
  void ResetGridProps();
  CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvRefURLs(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group,
                                                             const std::wstring& name);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_DToolRefURLs(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group,
                                                             const std::wstring& name);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_DCurveRefURLs(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* group,
                                                              const std::wstring& name);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_HToolRefURLs(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group,
                                                             const std::wstring& name);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_RToolRefURLs(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group,
                                                             const std::wstring& name);
  // The stored addresses of a group entry are handed on only as text; opening one goes through
  // CWndApp_OpenExternalURL, which takes http and https alone.
  static bool OpenRefURL(const QevmsgField& entry, const wchar_t* item);
  bool AssertValidObject(const QevmsgObject& node) const;

  // --- sinks ---
  std::uint32_t CreateObjectCtrlSink();
  int RegisterObjectCtrlSink(std::uint32_t code);
  std::uint32_t RegisterCStackCtrlSink(int on);
  std::uint32_t RegisterPChartCtrlSink(int on);
  std::uint32_t GetCStackSink() const { return m_nCStackSink; }
  std::uint32_t GetPChartSink() const { return m_nPChartSink; }
  std::uint32_t GetObjectSink() const { return m_nObjectSink; }

  // --- clipboard ---
  // The format "GraphObjectCBFormat", registered on first use.
  static UINT ClipboardFormat();
  static const std::wstring& LastCopiedKind();
  static const std::wstring& LastCopiedType();
  // Reads the tree on the clipboard (validated by the clipboard layer) into `tree` when its root
  // is named `kind`; 0 (tree untouched) otherwise.
  int Clipboard2Paste(const wchar_t* kind, QevmsgField& tree);

  // The bits of SetRecalcMask whose step is running (process-wide).
  static std::uint32_t ReentryBits();

 protected:
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t wParam, std::int64_t lParam);

  static const ZYP_SNKMAP ZypeerSnkMap;
  typedef GraphObject ThisZypClass;

  SafeZypropsConfig m_props;
  std::uint32_t m_nCStackSink = 0;
  std::uint32_t m_nPChartSink = 0;
  std::uint32_t m_nObjectSink = 0;
  Zypint32 m_stateFlags{1};
  ChartWnd* m_pParentWnd = nullptr;
  GraphObject* m_pParentObject = nullptr;
  QevmsgField m_nodeGlobal;
  QevmsgField m_nodeOwn;
  std::uint32_t m_nRefCount = 1;
  CRect m_rect{0, 0, 10, 10};
  std::uint32_t m_dwStyle = 0;
  std::uint32_t m_dwRecalcMask = 0;
  std::uint32_t m_dwNegateMask = 0;
  std::uint32_t m_dwPaintState = 0;
  std::unique_ptr<SGraphRegistry> m_pRegistry;
  std::wstring m_strObjectType;
  std::wstring m_strUniqueTag;
  std::wstring m_strUniqueKey;
  CMenu* m_pMenu = nullptr;  // the loaded context menu, owned; deleted with the object
  int m_nSubMenu = 0;
  int m_bInError = 0;
  int m_bFocus = 0;
  std::uint64_t m_nObjectID = 0;
  int m_bScanning = 0;
  int m_bPythonDebug = 0;
  int m_bPaintMode = 0;
  std::wstring m_strError;
  int m_bVisuals = 1;
  int m_bPendingRedraw = 1;
  std::uint32_t m_dwLayoutProgress = 0;

 private:
  static const ZYP_SNKMAP_ENTRY _ZypeerSnkEntries[];
  using RefURLDeclare = QevmsgField (GraphObject::*)(GraphObject*, const wchar_t*);
  QevmsgField DeclareRefURLs(GraphObject* from, const wchar_t* group, const wchar_t* name);
  CMFCPropertyGridProperty* LatchRefURLs(RefURLDeclare declare, CZypropertiesWnd* pane,
                                         CMFCPropertyGridProperty* group, const std::wstring& name,
                                         const wchar_t* youtubeLabel);
};

// Holds a chart object for a scope with its paint-mode flag set.
class SafePaintMode {
 public:
  SafePaintMode() = default;
  explicit SafePaintMode(GraphObject* obj) { *this = obj; }
  SafePaintMode(const SafePaintMode&) = delete;
  SafePaintMode& operator=(const SafePaintMode&) = delete;
  ~SafePaintMode() { *this = nullptr; }
  SafePaintMode& operator=(GraphObject* obj);
  operator GraphObject*() const { return m_pObject; }
  GraphObject* operator->() const { return m_pObject; }

 private:
  GraphObject* m_pObject = nullptr;
};

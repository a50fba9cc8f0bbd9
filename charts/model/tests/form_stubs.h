// Stand-ins for the series, labels, markups, tools and curve fits a pane holds: they record what
// the pane asks of them in one shared log, and map only through the axis tags of a test's pane.
#pragma once
#include <cfloat>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformitems.h"
#include "charts/model/ohlcvsdset.h"

namespace formtest {

// What the stubs were asked, in order ("draw TLine[0]", "save TLine[0]", "rewind S1", ...).
inline std::vector<std::wstring>& Log() {
  // A static inside an inline function is one object for the whole program, so the stubs and the
  // tests share it. Entries outlive a test, which is why fixtures clear the log in SetUp.
  static std::vector<std::wstring> log;
  return log;
}
inline void Note(const std::wstring& what, const std::wstring& tag) { Log().push_back(what + L" " + tag); }

// The axis tags that resolve when a stub maps itself.
inline std::set<std::wstring>& KnownAxes() {
  // Returned by reference, so a test can add or remove tags; such a change lasts into later tests
  // unless it is undone.
  static std::set<std::wstring> axes{L"Date", L"Price"};
  return axes;
}

// The lowest finite double, which the stubs return for an extent they do not have.
constexpr double kNone = -DBL_MAX;

// The parts every tool and curve stub shares: its stored item with the type attribute, its Y-axis
// tag, a hit box, extents and a destruction flag.
template <typename Base>
class StubItemCore : public Base {
 public:
  // Null arguments become empty strings, because a std::wstring must not be built from a null
  // pointer.
  StubItemCore(const wchar_t* containerTag, const wchar_t* tag, const wchar_t* kind)
      : m_ctag(containerTag ? containerTag : L""), m_tag(tag ? tag : L""), m_kind(kind ? kind : L"") {}
  ~StubItemCore() override {
    // The flag belongs to the test and has to outlive the stub.
    if (destroyed) *destroyed = true;
  }
  const std::wstring& GetTag() const override { return m_tag; }
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override {
    // The item is declared and seated once; a stub that already has a node keeps it, whatever tree
    // is passed later.
    if (!this->m_nodeOwn.IsField()) {
      QevmsgField item = tree.DeclareItem(m_tag.c_str(), QevmsgData(m_tag));
      item.r_Attr().DeclareItem(m_kind.c_str());
      this->m_nodeOwn.Seat(item);
    }
    QevmsgField own(this->m_nodeOwn);
    GraphObject::CreateGridProps(parent, own);
    // The default goes in and the node's value comes back, so an axis tag already stored there, as
    // AddStored does, replaces Price.
    axisY = own.DeclareItem(L"AxisTagY", QevmsgData(axisY)).c_wstr();
  }
  // Looks up the tag alone, so a stub can count as mapped while its GetMapAxis methods return
  // null. With the default set, Price gives 1 and an unlisted tag gives 0.
  int IsMapped() override { return KnownAxes().count(axisY) != 0; }
  int EditHitTest(int, const CPoint& pt) override { return Holds(pt); }
  int ContextHitTest(int, const CPoint& pt, int) override { return Holds(pt); }
  void DoDraw_Save(CDC*, plat::Graphics&, const RECT*) override { Note(L"save", m_tag); }
  void DoDraw(CDC*, plat::Graphics&) override { Note(L"draw", m_tag); }
  int RecalcLayout(DWORD mask, int final) override {
    ++layouts;
    // A test sets layoutResult to make the stub report a change; the base layout still runs, and
    // its bits are merged in.
    return layoutResult | GraphObject::RecalcLayout(mask, final);
  }
  const std::wstring& Kind() const { return m_kind; }

  bool Holds(const CPoint& pt) const {
    // Right and bottom edges are outside: a box of 10, 10, 20, 20 holds (10, 10) and (19, 19) but
    // not (20, 20). The default box of zeros therefore holds no point.
    return pt.x >= hit.left && pt.x < hit.right && pt.y >= hit.top && pt.y < hit.bottom;
  }

  std::wstring m_ctag, m_tag, m_kind;
  std::wstring axisY = L"Price";
  CRect hit{0, 0, 0, 0};
  // Borrowed: tools and curves take no reference to the form, unlike StubSeries and StubMarkup.
  GraphForm* form = nullptr;
  int layouts = 0;
  int layoutResult = 0;
  bool* destroyed = nullptr;
};

// A tool whose four extents a test can set; each stays kNone until then.
class StubDTool : public StubItemCore<GraphPaneDTool> {
 public:
  using StubItemCore::StubItemCore;
  const std::wstring& GetDToolsTag() const override { return m_ctag; }
  void Attach2Form(GraphForm* f) override { form = f; }
  GraphAxis* GetMapAxisX() override { return nullptr; }
  GraphAxis* GetMapAxisY() override { return nullptr; }
  double ValueXmin() override { return xmin; }
  double ValueXmax() override { return xmax; }
  double ValueYmin(int) override { return ymin; }
  double ValueYmax(int) override { return ymax; }
  double xmin = kNone, xmax = kNone, ymin = kNone, ymax = kNone;
};

// A tool without extents: all four answers are fixed at kNone.
class StubHTool : public StubItemCore<GraphPaneHTool> {
 public:
  using StubItemCore::StubItemCore;
  const std::wstring& GetHToolsTag() const override { return m_ctag; }
  void Attach2Form(GraphForm* f) override { form = f; }
  GraphAxis* GetMapAxisX() override { return nullptr; }
  GraphAxis* GetMapAxisY() override { return nullptr; }
  double ValueXmin() override { return kNone; }
  double ValueXmax() override { return kNone; }
  double ValueYmin(int) override { return kNone; }
  double ValueYmax(int) override { return kNone; }
};

// A curve is attached to its container and reaches the form through it; a null container clears
// both pointers.
class StubDCurve : public StubItemCore<GraphPaneDCurve> {
 public:
  using StubItemCore::StubItemCore;
  void Attach2Form(GraphFormDCurves* c) override {
    container = c;
    form = c ? c->GetGraphForm() : nullptr;
  }
  void SetDSeries(const wchar_t* tag) override {
    series = tag ? tag : L"";
    // The log entry joins both tags, as in "series C1=S1"; a null tag leaves nothing after the
    // equals sign.
    Note(L"series", m_tag + L"=" + series);
  }
  GraphFormDCurves* container = nullptr;
  std::wstring series;
};

// A series that notes what the pane asks of it.
class StubSeries : public GraphPaneSeries {
 public:
  explicit StubSeries(const wchar_t* tag) : m_tag(tag) {}
  ~StubSeries() override {
    if (m_pForm) m_pForm->Release();
    if (m_pDSet) m_pDSet->Release();
    if (destroyed) *destroyed = true;
  }
  const std::wstring& GetTag() const override { return m_tag; }
  void Attach2Form(GraphForm* form) override {
    // The new reference is taken before the old one is given back, so attaching the same form
    // again cannot free it in between. Null detaches.
    if (form) form->AddRef();
    if (m_pForm) m_pForm->Release();
    m_pForm = form;
  }
  // The axes are borrowed, so these pointers are good only while something else keeps the axis
  // alive.
  void SetMapAxisX(GraphAxis* axis) override { m_x = axis; }
  void SetMapAxisY(GraphAxis* axis) override { m_y = axis; }
  GraphAxis* GetMapAxisX() override { return m_x; }
  GraphAxis* GetMapAxisY() override { return m_y; }
  double ValueXmin() override { return kNone; }
  double ValueXmax() override { return kNone; }
  double ValueYmin(int) override { return kNone; }
  double ValueYmax(int) override { return kNone; }
  GraphObject* GetGraphForm() override { return m_pForm; }
  void SetPUnits(EPUnits units) override { m_units = units; }
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) override {
    // Same order as in Attach2Form, for the same reason: the set passed in may be the one already
    // held.
    if (set) set->AddRef();
    if (m_pDSet) m_pDSet->Release();
    m_pDSet = set;
  }
  // Lets a test pass the series off as already filled without giving it records.
  int GetCount_() const override { return items; }
  void DoDrawSplits(CDC*, plat::Graphics&, LOGPENcrx&, LOGFONTcrx&, DWORD) override {
    Note(L"splits", m_tag);
  }
  void DoDraw(CDC*, plat::Graphics&) override { Note(L"draw", m_tag); }
  void* SelectItem(const CPoint& pt, int) override {
    return pt.x >= hit.left && pt.x < hit.right && pt.y >= hit.top && pt.y < hit.bottom ? this : nullptr;
  }
  // The replay calls return 0 through Step, so a nonzero result from the form cannot have come
  // from a series.
  double PYCB_Rewind(EPUnits) override { return Step(L"rewind"); }
  double PYCB_FastForward(EPUnits) override { return Step(L"forward"); }
  double PYCB_SetCursorPos(double, EPUnits) override { return Step(L"setpos"); }
  int PYCB_Step(EPUnits, int) override { return static_cast<int>(Step(L"step")); }
  // The mode becomes part of the word, so mode 2 on series S logs "replay2 S"; the position is not
  // noted.
  void SetReplayCursor(int mode, double) override { Note(L"replay" + std::to_wstring(mode), m_tag); }
  void SetLimitEA(double, double) override { Note(L"limits", m_tag); }

  // Notes the call and what the form's cursor stood on at that moment.
  double Step(const wchar_t* what) {
    Note(what, m_tag);
    // Sampled while the form's call is still running, which shows whether its cursor has moved
    // yet. Without a watch nothing is added.
    if (watch) seenCursor.push_back(watch());
    return 0;
  }

  std::wstring m_tag;
  GraphForm* m_pForm = nullptr;
  GraphOHLCvsDSet* m_pDSet = nullptr;
  GraphAxis* m_x = nullptr;
  GraphAxis* m_y = nullptr;
  EPUnits m_units{};
  int items = 0;
  CRect hit{0, 0, 0, 0};
  std::function<double()> watch;
  std::vector<double> seenCursor;
  bool* destroyed = nullptr;
};

// The advisor series with its shade bars.
class StubAdvisor : public StubSeries, public GraphPaneShadeBars {
 public:
  using StubSeries::StubSeries;
  // Returns the running count, so the first call gives 1 and a test can tell it from the 0 given
  // when no advisor is found.
  int PYCB_ShadeBarClear(EPUnits) override { return ++clears; }
  // The added bit shows that the answer passed through the stub: mask 1 comes back as 0x101.
  std::uint32_t PYCB_ShadeBarMask(EPUnits, std::uint32_t mask) override { return mask | 0x100; }
  int PYCB_ShadeBarUpdate(EPUnits, int offset, int, double) override { return offset + 1; }
  int clears = 0;
};

// A legend box of a fixed height; drawing notes its place.
class StubLabel : public GraphPaneLabel {
 public:
  StubLabel(const wchar_t* name, int order, int height, GraphObject* owner = nullptr)
      : m_name(name), m_order(order), m_owner(owner) {
    // The box starts at the origin, 60 wide; DoDraw logs whatever left and top it has been given
    // by then.
    m_rect = CRect(0, 0, 60, height);
  }
  int GetOrder() const override { return m_order; }
  GraphObject* GetOwnerDSeries() const override { return m_owner; }
  GraphObject* GetOwnerMarkup() const override { return nullptr; }
  void DropOwner(GraphObject* owner) override {
    // Another object's departure leaves the owner alone. The pointer is borrowed, so it must be
    // cleared before the owner dies.
    if (m_owner == owner) m_owner = nullptr;
  }
  void DoDraw(CDC*, plat::Graphics&) override {
    Note(L"label", m_name + L"@" + std::to_wstring(m_rect.left) + L"," + std::to_wstring(m_rect.top));
  }
  std::wstring m_name;
  int m_order;
  GraphObject* m_owner;
};

// Holds its form and record set by reference as StubSeries does, but borrows its axes and offers
// nothing to hit.
class StubMarkup : public GraphPaneMarkup {
 public:
  explicit StubMarkup(const wchar_t* tag) : m_tag(tag) {}
  ~StubMarkup() override {
    if (m_pForm) m_pForm->Release();
    if (m_pDSet) m_pDSet->Release();
  }
  const std::wstring& GetTag() const override { return m_tag; }
  void Attach2Form(GraphForm* form) override {
    if (form) form->AddRef();
    if (m_pForm) m_pForm->Release();
    m_pForm = form;
  }
  void SetMapAxisX(GraphAxis* axis) override { m_x = axis; }
  void SetMapAxisY(GraphAxis* axis) override { m_y = axis; }
  // Returned by reference, so the caller can write the units straight into m_units.
  int& PeriodUnits() override { return m_units; }
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) override {
    if (set) set->AddRef();
    if (m_pDSet) m_pDSet->Release();
    m_pDSet = set;
    // Counts null sets too, so a test can see that the call came even when no set was latched.
    ++dsetAttaches;
  }
  void* SelectItem(const CPoint&, int) override { return nullptr; }
  void SetReplayCursor(int mode, double) override { Note(L"replay" + std::to_wstring(mode), m_tag); }
  void DoDraw(CDC*, plat::Graphics&) override { Note(L"markup", m_tag); }
  std::wstring m_tag;
  GraphForm* m_pForm = nullptr;
  GraphOHLCvsDSet* m_pDSet = nullptr;
  GraphAxis* m_x = nullptr;
  GraphAxis* m_y = nullptr;
  int m_units = 0;
  int dsetAttaches = 0;
};

// Registers stub builders for some type attributes for a scope, then puts the previous ones back.
template <typename Container, typename Stub>
class ScopedKinds {
 public:
  explicit ScopedKinds(std::initializer_list<const wchar_t*> attrs) {
    for (const wchar_t* a : attrs) {
      std::wstring kind = a;
      // Register hands back the previous factory, which is kept for the destructor. The lambda
      // copies kind because the factory is called long after this loop's string is gone.
      m_prev.emplace_back(a, Container::KindRegistry().Register(a, [kind](const wchar_t* c, const wchar_t* t) {
        return new Stub(c, t, kind.c_str());
      }));
    }
  }
  ~ScopedKinds() {
    for (auto& [a, f] : m_prev) Container::KindRegistry().Register(a.c_str(), f);
  }

 private:
  std::vector<std::pair<std::wstring, typename Container::Kinds::Factory>> m_prev;
};

// Adds a stored item of a kind to a container's node.
inline QevmsgField AddStored(QevmsgField& box, const wchar_t* name, const wchar_t* attr, const wchar_t* axisY = L"Price") {
  QevmsgField item = box.r_Desc().PushBack(name, QevmsgData(name));
  // With a null attr the item is stored without a type attribute.
  if (attr) item.r_Attr().DeclareItem(attr);
  item.DeclareItem(L"AxisTagY", QevmsgData(axisY));
  return item;
}

inline std::vector<std::wstring> StoredNames(const QevmsgField& box) {
  std::vector<std::wstring> names;
  // Names come in stored order with repeats kept; an empty node gives an empty vector.
  for (std::uint32_t i = 0; i < box.r_Desc().GetCount(); ++i) names.push_back(box.r_Desc().GetAt(i).c_name());
  return names;
}

}  // namespace formtest

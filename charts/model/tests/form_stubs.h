// Stand-ins for the series, labels, markups, tools and curve fits a pane holds: they record what
// the pane asks of them in one shared log, and map only through the axis tags of a test's pane.
#pragma once
#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformitems.h"

namespace formtest {

// What the stubs were asked, in order ("draw TLine[0]", "save TLine[0]", "rewind S1", ...).
inline std::vector<std::wstring>& Log() {
  static std::vector<std::wstring> log;
  return log;
}
inline void Note(const std::wstring& what, const std::wstring& tag) { Log().push_back(what + L" " + tag); }

// The axis tags that resolve when a stub maps itself.
inline std::set<std::wstring>& KnownAxes() {
  static std::set<std::wstring> axes{L"Date", L"Price"};
  return axes;
}

constexpr double kNone = -DBL_MAX;

// The parts every tool and curve stub shares: its stored item with the type attribute, its Y-axis
// tag, a hit box, extents and a destruction flag.
template <typename Base>
class StubItemCore : public Base {
 public:
  StubItemCore(const wchar_t* containerTag, const wchar_t* tag, const wchar_t* kind)
      : m_ctag(containerTag ? containerTag : L""), m_tag(tag ? tag : L""), m_kind(kind ? kind : L"") {}
  ~StubItemCore() override {
    if (destroyed) *destroyed = true;
  }
  const std::wstring& GetTag() const override { return m_tag; }
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override {
    if (!this->m_nodeOwn.IsField()) {
      QevmsgField item = tree.DeclareItem(m_tag.c_str(), QevmsgData(m_tag));
      item.r_Attr().DeclareItem(m_kind.c_str());
      this->m_nodeOwn.Seat(item);
    }
    QevmsgField own(this->m_nodeOwn);
    GraphObject::CreateGridProps(parent, own);
    axisY = own.DeclareItem(L"AxisTagY", QevmsgData(axisY)).c_wstr();
  }
  int IsMapped() override { return KnownAxes().count(axisY) != 0; }
  int EditHitTest(int, const CPoint& pt) override { return Holds(pt); }
  int ContextHitTest(int, const CPoint& pt, int) override { return Holds(pt); }
  void DoDraw_Save(CDC*, plat::Graphics&, const RECT*) override { Note(L"save", m_tag); }
  void DoDraw(CDC*, plat::Graphics&) override { Note(L"draw", m_tag); }
  int RecalcLayout(DWORD mask, int final) override {
    ++layouts;
    return layoutResult | GraphObject::RecalcLayout(mask, final);
  }
  const std::wstring& Kind() const { return m_kind; }

  bool Holds(const CPoint& pt) const {
    return pt.x >= hit.left && pt.x < hit.right && pt.y >= hit.top && pt.y < hit.bottom;
  }

  std::wstring m_ctag, m_tag, m_kind;
  std::wstring axisY = L"Price";
  CRect hit{0, 0, 0, 0};
  GraphForm* form = nullptr;
  int layouts = 0;
  int layoutResult = 0;
  bool* destroyed = nullptr;
};

class StubDTool : public StubItemCore<GraphPaneDTool> {
 public:
  using StubItemCore::StubItemCore;
  const std::wstring& GetDToolsTag() const override { return m_ctag; }
  void Attach2Form(GraphForm* f) override { form = f; }
  double ValueXmin() override { return xmin; }
  double ValueXmax() override { return xmax; }
  double ValueYmin(EPUnits) override { return ymin; }
  double ValueYmax(EPUnits) override { return ymax; }
  double xmin = kNone, xmax = kNone, ymin = kNone, ymax = kNone;
};

class StubHTool : public StubItemCore<GraphPaneHTool> {
 public:
  using StubItemCore::StubItemCore;
  const std::wstring& GetHToolsTag() const override { return m_ctag; }
  void Attach2Form(GraphForm* f) override { form = f; }
  double ValueXmin() override { return kNone; }
  double ValueXmax() override { return kNone; }
  double ValueYmin() override { return kNone; }
  double ValueYmax() override { return kNone; }
};

class StubDCurve : public StubItemCore<GraphPaneDCurve> {
 public:
  using StubItemCore::StubItemCore;
  void Attach2Form(GraphFormDCurves* c) override {
    container = c;
    form = c ? c->GetGraphForm() : nullptr;
  }
  void SetDSeries(const wchar_t* tag) override {
    series = tag ? tag : L"";
    Note(L"series", m_tag + L"=" + series);
  }
  GraphFormDCurves* container = nullptr;
  std::wstring series;
};

// Registers stub builders for some type attributes for a scope, then puts the previous ones back.
template <typename Container, typename Stub>
class ScopedKinds {
 public:
  explicit ScopedKinds(std::initializer_list<const wchar_t*> attrs) {
    for (const wchar_t* a : attrs) {
      std::wstring kind = a;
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
  if (attr) item.r_Attr().DeclareItem(attr);
  item.DeclareItem(L"AxisTagY", QevmsgData(axisY));
  return item;
}

inline std::vector<std::wstring> StoredNames(const QevmsgField& box) {
  std::vector<std::wstring> names;
  for (std::uint32_t i = 0; i < box.r_Desc().GetCount(); ++i) names.push_back(box.r_Desc().GetAt(i).c_name());
  return names;
}

}  // namespace formtest

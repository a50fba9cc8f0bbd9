// What the axis tests share: a series stand-in that maps through an axis, a pane stand-in,
// and a chart tree (root object with its globals and a form node) the axes bind into.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "charts/model/axis.h"
#include "halvex/store.h"
#include "halvex/tree.h"
#include "platform/canvas.h"

namespace axistest {

class StubSeries : public GraphObject, public AxisClient {
 public:
  StubSeries(const wchar_t* tag, GraphAxis* x, GraphAxis* y) : mapX(x), mapY(y) { m_strUniqueTag = tag; }
  GraphObject* AxisClientObject() override { return this; }
  GraphAxis* GetMapAxisX() override { return mapX; }
  GraphAxis* GetMapAxisY() override { return mapY; }
  double ValueXmin() override { return xmin; }
  double ValueXmax() override { return xmax; }
  double ValueYmin(int) override { return ymin; }
  double ValueYmax(int) override { return ymax; }
  double VPortYmin() override { return vmin; }
  double VPortYmax() override { return vmax; }
  int GetDSetprecision() override { return precision; }
  GraphObject* GetGraphForm() override { return form; }

  GraphAxis* mapX;
  GraphAxis* mapY;
  double xmin = axis::kNoValue, xmax = axis::kNoValue, ymin = axis::kNoValue, ymax = axis::kNoValue;
  double vmin = axis::kNoValue, vmax = axis::kNoValue;
  int precision = -1;
  GraphObject* form = nullptr;
};

class StubPane : public GraphObject, public AxisPane {
 public:
  GraphAxis* SelectAxis(const wchar_t* tag) override {
    auto it = axes.find(tag);
    return it == axes.end() ? nullptr : it->second;
  }
  bool AdjacentAxesOn() const override { return adjacent; }
  bool OpposingAxesOn() const override { return opposing; }
  std::map<std::wstring, GraphAxis*> axes;
  bool adjacent = false, opposing = false;
};

// A root object with its "Globals" and a form node under it, in a store without a file (so
// writes show as modifications).
struct ChartTree {
  ChartTree() : store(L"Chart") {
    rootNode.Seat(store);
    root.CreateGridProps(nullptr, rootNode);
    formNode.Seat(rootNode.DeclareItem(L"Form"));
  }
  ZypmsgMgr store;
  QevmsgField rootNode;
  GraphObject root;
  QevmsgField formNode;
};

// The calls of one operation on a recording canvas.
inline std::vector<plat::CanvasCall> Calls(const plat::RecordingCanvas& rc, const std::string& op) {
  std::vector<plat::CanvasCall> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}

}  // namespace axistest

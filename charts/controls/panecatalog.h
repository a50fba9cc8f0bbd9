// Every chart pane kind's pop-ups and the commands its table routes, read from the tables the
// panes themselves build their pop-ups and routes from (a pane of each kind made without a
// window). The command registry makes its pane rows from this; nothing here keeps a list of its
// own.
//
// Threads: user-interface thread only (built once, on first use).
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

// One entry of a pane's pop-up: a command (or a family made as the pop-up opens), where it is
// ("Chart|Markups|Event Series..."), and what the pane's table makes of it on a fresh pane.
struct PaneCatalogEntry {
  UINT id = 0;
  UINT last = 0;  // the family's last id; id when one
  std::wstring caption;
  std::wstring path;  // the pop-up, its sub-menus and the caption, joined by '|'
  bool checkable = false;
  bool routed = false;    // a route of the pane's table holds it
  bool runs = false;      // and that route carries something out
  bool enabled = false;   // what the route's update handler says on a fresh pane
};

// A route of a pane's command table.
struct PaneCatalogRoute {
  UINT first = 0;
  UINT last = 0;
  bool runs = false;
};

struct PaneCatalogKind {
  std::wstring kind;  // "Price", the indicator's type ("MACD", "Volume"), "PFigure"; an item's pop-up
  bool item = false;  // the pop-up of an item under the mouse (a tool, a curve), on any pane: no routes
  std::vector<PaneCatalogEntry> offered;
  std::vector<PaneCatalogRoute> routes;
};

// Every pane kind, the price pane first, then the indicator panes, volume, shorts and the
// point-and-figure pane; last the pop-ups of the items under the mouse ("Drawing tool Trend(1)"),
// the axes', the markups' and the markup labels' among them.
const std::vector<PaneCatalogKind>& ChartPaneCatalog();

// Every chart pane kind once: its type name, the Add Chart command that adds it, the older names
// stored trees may carry, its maker, and which tabs offer it. The command registry, the price
// chart's tab and the point-and-figure tab read this table; nothing else lists the kinds.
#pragma once
#include <span>
#include <vector>

class ChartCtrl;

// Makes a pane window of a kind under a name (one reference), or null.
using ChartPaneMaker = ChartCtrl* (*)(const wchar_t* name);

struct ChartPaneKind {
  const wchar_t* type;          // the name the pane registers under and its stored node carries
  const wchar_t* legacyName;    // an older type or node name that now takes the type's (or null)
  const wchar_t* legacyWindow;  // the window name a node of the older name gets
  unsigned addCommand;          // the Add Chart command; 0: none
  const wchar_t* advisorAxis;   // the value axis of the advisor series; null: none
  bool priceChart;
  bool markups;                 // end-of-day shades on "Period" and "Markups" instead of an advisor series
  bool stackPane;               // a pane of the price chart's stack (shades are a markup; PFigure its tab's own)
  bool inPFigure;               // the point-and-figure tab's Chart Stack adds it
  ChartPaneMaker make;          // null: no window of its own (shades) or made by its tab (the price chart)
};

// The price chart first, then the stack's panes, then shades and the point-and-figure pane.
std::span<const ChartPaneKind> ChartPaneKinds();
// The panes a price chart's Add Chart lists, by name in any case.
std::vector<const ChartPaneKind*> AddablePaneKinds();
// The kind an Add Chart command adds; null for any other id.
const ChartPaneKind* FindPaneKindByCommand(unsigned addCommand);

// Every drawing-tool kind once: the bit the tabs and panes arm it by, the type attribute its stored
// item carries, the tag base of new items, its caption and icon, its maker, and how the chart tabs
// offer it (the command that arms it and its place on the ribbon). The container's kinds, the
// panes' placing and the chart tabs' rows read this table; adding a tool is a row and its class.
#pragma once
#include <cstdint>
#include <span>

class GraphPaneDTool;

// The drop-down of the chart's Drawing group a tool is an entry of; None: a button of its own.
enum class DToolMenu : std::uint8_t { None, Lines, Fibonacci, Bars, Words };

struct DToolKind {
  std::uint32_t bit;
  const wchar_t* attribute;       // the type attribute of the stored item
  const wchar_t* olderAttribute;  // the attribute older trees carry (the tool renames it); null: none
  const wchar_t* tagBase;         // a new item's tag is this and a number
  const wchar_t* caption;
  const char* icon;
  GraphPaneDTool* (*make)(const wchar_t* containerTag, const wchar_t* itemTag);
  // how the chart tabs offer it
  std::uint32_t command;  // the command that arms it (a number stored files and scripts know)
  const wchar_t* help;    // what it does, the status bar's text
  const wchar_t* button;  // a button's own text where shorter than the caption; null: the caption
  DToolMenu menu;
  bool pointAndFigure;    // a button of the point-and-figure page too
  bool visibleOnly;       // armed on the panes shown only
  std::uint8_t place;     // its position in the Drawing group, from 1
  const wchar_t* armer;   // the name reports give its arming ("Trend": OnBtnDToolTrend)
  // an attribute still older trees carry, which the container renames to this row's before it
  // builds the item; null: none
  const wchar_t* renamedOnLoad;
  bool paneNew;  // the one the panes' chart pop-up arms on its own pane ("New Flag")
};

// In the order the container looks for a stored item's kind.
std::span<const DToolKind> DToolKinds();
// The row of a bit; null for none.
const DToolKind* FindDToolKind(std::uint32_t bit);
// The row of a command; null for none.
const DToolKind* FindDToolCommand(std::uint32_t command);
// The row whose attribute (or older attribute) is this; null for none.
const DToolKind* FindDToolAttribute(const wchar_t* attribute);
// The row the panes' chart pop-up arms.
const DToolKind& PaneNewDTool();

// Every curve-fit kind once: the bit the tabs and panes arm it by, the type attribute its stored
// item carries, the tag base of new items, its caption and icon, its maker, and how the chart tabs
// offer it (the command that arms it, an entry of the Curve Fits drop-down in table order). The
// container's kinds, the panes' placing and the chart tabs' rows read this table; adding a fit is
// a row and its class.
#pragma once
#include <cstdint>
#include <span>

class GraphPaneDCurve;

struct DCurveKind {
  std::uint32_t bit;
  const wchar_t* attribute;  // the type attribute of the stored item
  // an attribute older trees carry, which the container renames to this row's before it builds
  // the item; null: none
  const wchar_t* renamedOnLoad;
  const wchar_t* tagBase;  // a new item's tag is this and a number
  const wchar_t* caption;
  const char* icon;
  GraphPaneDCurve* (*make)(const wchar_t* containerTag, const wchar_t* itemTag);
  std::uint32_t command;  // the command that arms it (a number stored files and scripts know)
  const wchar_t* help;    // what it does, the status bar's text
  const wchar_t* armer;   // the name reports give its arming ("Linear": OnBtnDCurveLinear)
};

// In the order the container looks for a stored item's kind and the drop-down lists them.
std::span<const DCurveKind> DCurveKinds();
// The row of a bit; null for none.
const DCurveKind* FindDCurveKind(std::uint32_t bit);
// The row of a command; null for none.
const DCurveKind* FindDCurveCommand(std::uint32_t command);

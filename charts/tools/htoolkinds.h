// Every harmonic-tool kind once. A side (bullish, bearish) is one tool class: the type attribute
// its stored item carries, the tag base of new items, its maker and the Harmonics group's
// drop-down that lists its patterns. A kind is one pattern of a side as the chart tabs offer it:
// its number, caption, the command that arms it and the name reports give the arming. The
// container's kinds, the panes' placing and the chart tabs' rows read these tables.
#pragma once
#include <cstdint>
#include <span>

class GraphPaneHTool;

struct HToolSide {
  std::uint32_t first;       // its kinds are first .. first + 8, Gartley to HaS
  bool bullish;
  const wchar_t* attribute;  // the type attribute of the stored item
  // an attribute older trees carry, which the container renames to this row's before it builds
  // the item; null: none
  const wchar_t* renamedOnLoad;
  const wchar_t* tagBase;    // a new item's tag is this and a number
  GraphPaneHTool* (*make)(const wchar_t* containerTag, const wchar_t* itemTag);
  // the Harmonics group's drop-down of the side, whose icon its kinds show too
  std::uint32_t menu;
  const wchar_t* caption;
  const wchar_t* help;
  const char* icon;
  // what each of its kinds does, the status bar's text, then the tooltip's title after a newline
  const wchar_t* kindPrompt;
};

struct HToolKind {
  std::uint32_t kind;
  const wchar_t* caption;
  std::uint32_t command;  // the command that arms it (a number stored files and scripts know)
  const wchar_t* armer;   // the name reports give its arming ("BullGartley": OnBtnHToolBullGartley)
};

// In the order the container looks for a stored item's side.
std::span<const HToolSide> HToolSides();
// Bullish then bearish, each in pattern order.
std::span<const HToolKind> HToolKinds();
// The side a kind (1 to 9, 11 to 19) belongs to; null for none.
const HToolSide* FindHToolSide(std::uint32_t kind);
// The row of a kind; null for none.
const HToolKind* FindHToolKind(std::uint32_t kind);
// The row of a command; null for none.
const HToolKind* FindHToolCommand(std::uint32_t command);

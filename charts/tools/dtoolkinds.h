// Every drawing-tool kind once: the bit the tabs and panes arm it by, the type attribute its stored
// item carries, the tag base of new items, its caption and icon, and its maker. The container's
// kinds, the panes' placing and the ribbon read this table; adding a tool is a row and its class.
#pragma once
#include <cstdint>
#include <span>

class GraphPaneDTool;

struct DToolKind {
  std::uint32_t bit;
  const wchar_t* attribute;       // the type attribute of the stored item
  const wchar_t* olderAttribute;  // the attribute older trees carry (the tool renames it); null: none
  const wchar_t* tagBase;         // a new item's tag is this and a number
  const wchar_t* caption;
  const char* icon;
  GraphPaneDTool* (*make)(const wchar_t* containerTag, const wchar_t* itemTag);
};

// In the order the container looks for a stored item's kind.
std::span<const DToolKind> DToolKinds();
// The row of a bit; null for none.
const DToolKind* FindDToolKind(std::uint32_t bit);
// The row whose attribute (or older attribute) is this; null for none.
const DToolKind* FindDToolAttribute(const wchar_t* attribute);

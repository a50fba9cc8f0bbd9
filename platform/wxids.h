// Command numbers as wx ids: the one rule every window, menu, ribbon button and key uses, so a
// command keeps its wx id from the place that offers it to the handler that reads it back.
// wx refuses window and menu ids from 0x7FFF up: commands from there go down by 16384. The
// commands wx has ids of its own for (new, open, save, close, cut, copy, paste, about, exit, the
// first nine recent files) take those, so that the toolkit's standard keys and handlers reach
// them; the other commands from 0xE100 on (New Window, the recent files after the ninth) go down
// by twice 16384, each named here so that it reads back as itself.
#pragma once
#include <wx/defs.h>

namespace wxids {

struct OwnWxId {
  unsigned int command;
  int wx;
};
inline constexpr OwnWxId kOwnWxIds[] = {
    {57600, wxID_NEW},    {57601, wxID_OPEN},        {57602, wxID_CLOSE}, {57603, wxID_SAVE},
    {57604, wxID_SAVEAS}, {57606, wxID_PRINT_SETUP}, {57632, wxID_CLEAR}, {57634, wxID_COPY},
    {57635, wxID_CUT},    {57637, wxID_PASTE},       {57664, wxID_ABOUT}, {57665, wxID_EXIT},
    // the recent files
    {57616, wxID_FILE1}, {57617, wxID_FILE2}, {57618, wxID_FILE3}, {57619, wxID_FILE4}, {57620, wxID_FILE5},
    {57621, wxID_FILE6}, {57622, wxID_FILE7}, {57623, wxID_FILE8}, {57624, wxID_FILE9},
    // wx has no id of its own for these
    {57625, 57625 - 2 * 16384}, {57626, 57626 - 2 * 16384}, {57627, 57627 - 2 * 16384}, {57628, 57628 - 2 * 16384},
    {57629, 57629 - 2 * 16384}, {57630, 57630 - 2 * 16384}, {57631, 57631 - 2 * 16384},  // recent files 10-16
    {57648, 57648 - 2 * 16384},                                                              // New Window
};
inline constexpr unsigned int kShiftFrom = 0x7FFF;
inline constexpr int kShift = 16384;

}  // namespace wxids

constexpr int CommandWxId(unsigned int command) {
  for (const wxids::OwnWxId& o : wxids::kOwnWxIds)
    if (o.command == command) return o.wx;
  return command < wxids::kShiftFrom ? static_cast<int>(command) : static_cast<int>(command) - wxids::kShift;
}

constexpr unsigned int CommandFromWxId(int id) {
  for (const wxids::OwnWxId& o : wxids::kOwnWxIds)
    if (o.wx == id) return o.command;
  if (id >= static_cast<int>(wxids::kShiftFrom)) return static_cast<unsigned int>(id);  // posted under its own number
  return id >= static_cast<int>(wxids::kShiftFrom) - wxids::kShift ? static_cast<unsigned int>(id + wxids::kShift)
                                                                     : static_cast<unsigned int>(id);
}

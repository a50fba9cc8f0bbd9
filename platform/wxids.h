// Command numbers as wx ids. wx refuses window and menu ids from 0x7FFF up: commands from there go
// down by 16384; the three edit commands take wx's own ids (wxID_CUT, wxID_COPY, wxID_PASTE) so
// that the toolkit's standard keys reach them.
#pragma once

constexpr int CommandWxId(unsigned int command) {
  switch (command) {
    case 57634: return 5032;  // copy
    case 57635: return 5031;  // cut
    case 57637: return 5033;  // paste
  }
  return command < 0x7FFF ? static_cast<int>(command) : static_cast<int>(command) - 16384;
}

constexpr unsigned int CommandFromWxId(int id) {
  switch (id) {
    case 5032: return 57634;
    case 5031: return 57635;
    case 5033: return 57637;
  }
  if (id >= 0x7FFF) return static_cast<unsigned int>(id);  // a command posted under its own number
  return id >= 0x7FFF - 16384 ? static_cast<unsigned int>(id + 16384) : static_cast<unsigned int>(id);
}

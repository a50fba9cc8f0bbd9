// For GUI tests: with VANTELO_SHOT_DIR set, a window as the screen shows it goes to
// <dir>/<name>.png (for the pictures looked at by people; nothing compares them).
#pragma once
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/window.h>

#include "platform/testing/wxtest.h"

inline void ShotIfAsked(wxWindow& view, const char* name) {
  const char* dir = std::getenv("VANTELO_SHOT_DIR");
  if (!dir) return;
  // taken once the view has painted itself on the screen
  bool painted = false;
  auto mark = [&](wxPaintEvent& e) {
    painted = true;
    e.Skip();
  };
  view.Bind(wxEVT_PAINT, mark);
  view.Refresh();
  EXPECT_TRUE(PumpUntil([&] { return painted; }));
  view.Unbind(wxEVT_PAINT, mark);
  // the children (buttons, pickers) draw after their parent
  for (int i = 0; i < 20; ++i) PumpOnce();
  const wxRect rect = view.GetScreenRect();
  wxBitmap bmp(rect.width, rect.height);
  wxMemoryDC mem(bmp);
  wxScreenDC screen;
  mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  mem.SelectObject(wxNullBitmap);
  EXPECT_TRUE(bmp.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
}

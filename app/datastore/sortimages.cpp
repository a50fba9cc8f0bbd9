#include "app/datastore/sortimages.h"

#include <wx/dcmemory.h>

namespace {

wxBitmap Draw(UINT command) {
  wxBitmap bmp(16, 16, 24);
  {
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    const wxColour ink(40, 40, 40);
    switch (command) {
      case 145:  // groups of kinds: three bands of two rows each
        for (int i = 0; i < 3; ++i) {
          static const wxColour band[] = {wxColour(214, 160, 40), wxColour(60, 120, 200), wxColour(60, 160, 80)};
          dc.SetPen(*wxTRANSPARENT_PEN);
          dc.SetBrush(wxBrush(band[i]));
          dc.DrawRectangle(1, 1 + i * 5, 4, 4);
          dc.SetPen(wxPen(ink));
          dc.DrawLine(7, 2 + i * 5, 15, 2 + i * 5);
          dc.DrawLine(7, 4 + i * 5, 13, 4 + i * 5);
        }
        break;
      case 146: {  // "A" over "Z" beside a downward arrow
        dc.SetPen(wxPen(ink));
        // A
        dc.DrawLine(1, 7, 4, 0);
        dc.DrawLine(4, 0, 7, 7);
        dc.DrawLine(2, 5, 6, 5);
        // Z
        dc.DrawLine(1, 9, 7, 9);
        dc.DrawLine(7, 9, 1, 15);
        dc.DrawLine(1, 15, 8, 15);
        // arrow
        dc.SetPen(wxPen(wxColour(30, 90, 180), 2));
        dc.DrawLine(12, 1, 12, 13);
        dc.DrawLine(9, 10, 12, 14);
        dc.DrawLine(15, 10, 12, 14);
        break;
      }
      case 147:  // a folder above two items
        dc.SetPen(wxPen(wxColour(150, 110, 20)));
        dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
        dc.DrawRectangle(1, 2, 5, 2);
        dc.DrawRectangle(1, 3, 13, 6);
        dc.SetPen(wxPen(ink));
        dc.DrawLine(3, 11, 15, 11);
        dc.DrawLine(3, 14, 13, 14);
        break;
      case 148:  // a clock
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(wxColour(250, 250, 240)));
        dc.DrawCircle(8, 8, 7);
        dc.SetPen(wxPen(wxColour(30, 90, 180), 2));
        dc.DrawLine(8, 8, 8, 3);
        dc.DrawLine(8, 8, 12, 8);
        break;
      default: break;
    }
  }
  // the magenta background becomes transparent
  wxImage img = bmp.ConvertToImage();
  img.SetMaskColour(255, 0, 255);
  return wxBitmap(img);
}

}  // namespace

wxBitmap SortCommandBitmap(UINT command) {
  if (command < 145 || command > 148) return wxBitmap();
  return Draw(command);
}

void ShowSortImage(wxToolBar* bar, int toolId, UINT command) {
  if (!bar || !bar->FindById(toolId)) return;
  const wxBitmap image = SortCommandBitmap(command);
  if (!image.IsOk()) return;
  bar->SetToolNormalBitmap(toolId, image);
  bar->Refresh();
  bar->Update();
}

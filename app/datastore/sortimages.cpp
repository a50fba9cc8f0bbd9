#include "app/datastore/sortimages.h"

#include "platform/ui/icons.h"

namespace {

// The explorers' sort orders, commands 145 to 148: groups of kinds, by name, folders first, by
// the time last used.
const char* const kSortIcons[] = {"sort-kinds", "sort-alpha", "sort-folders-first", "sort-access-time"};

}  // namespace

wxBitmap SortCommandBitmap(UINT command) {
  if (command < 145 || command > 148) return wxBitmap();
  return icons::Get(kSortIcons[command - 145], 16).GetBitmap(wxSize(16, 16));
}

void ShowSortImage(wxToolBar* bar, int toolId, UINT command) {
  if (!bar || !bar->FindById(toolId)) return;
  const wxBitmap image = SortCommandBitmap(command);
  if (!image.IsOk()) return;
  bar->SetToolNormalBitmap(toolId, image);
  bar->Refresh();
  bar->Update();
}

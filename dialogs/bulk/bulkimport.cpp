/*
 * Finds the market above a start folder, declares the dialog's settings block on it, and writes
 * the Overwrite choice into that block as 1 or 0.
 */
#include "dialogs/bulk/bulkimport.h"

#include "dialogs/common/dlgcommon.h"
#include "dialogs/import/dayrecords.h"
#include "halvex/event.h"

void BulkImport_FindSettings(const QevmsgField& start, const wchar_t* dlgClass, QevmsgField& market,
                             QevmsgField& block) {
  try {
    market.Seat(DIRerididad_GetParentMarket(start));
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  // A lookup that raised was cancelled above, so it ends here like a void market, with `block`
  // left as the caller passed it.
  if (!market.IsField()) return;
  block.Seat(market.r_Attr().DeclareItem(dlgClass));
  if (block.IsField()) ImportSettings_Upgrade(block);
}

void BulkImport_WriteOverwrite(QevmsgField& block, bool overwrite) {
  if (!block.IsField()) return;
  QevmsgRefactor_Move(block, L"Overwrite");
  if (block.DeclareItem(L"Overwrite", QevmsgData(std::uint32_t(overwrite ? 1 : 0)), 1).IsVoid())
    Zypevent::ThrowZypevent();
}

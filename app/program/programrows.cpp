/*
 * Fills the command registry by calling the four features' own row functions in turn.
 */
#include "app/program/programrows.h"

#include "app/charts/chartrows.h"
#include "app/datastore/dsetrows.h"
#include "app/portfolio/foliorows.h"
#include "app/scripting/scanrows.h"

void AddProgramRows() {
  charts::AddChartTabRows();
  scanrows::AddScanRows();
  foliorows::AddFolioRows();
  dsetrows::AddDSetRows();
}

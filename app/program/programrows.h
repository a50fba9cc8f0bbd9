// The program's features' command rows, added to the registry at start before the frame reads them
// for its ribbon, keys and tab pop-up: the chart tabs', the scanner's, the transaction lists' and
// the data-set lists'.
//
// Threads: the user-interface thread only.
#pragma once

void AddProgramRows();

// HalvexMFC: drawing, clipboard, broadcast, calendar and text-pattern helpers.
#pragma once
#include "halvex/halvex.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/gdihelpers.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/pendialogs.h"
#include "uihelpers/stringparser.h"
#include "uihelpers/texthelpers.h"
#include "uihelpers/wndbcast.h"
#include "uihelpers/zypclipboard.h"

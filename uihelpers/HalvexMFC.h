// HalvexMFC: drawing, clipboard, broadcast, calendar and text-pattern helpers.
#pragma once
#include "halvex/halvex.h"
#include "uihelpers/coletime.h"
#include "uihelpers/stringparser.h"
#include "uihelpers/texthelpers.h"

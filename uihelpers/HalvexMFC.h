// HalvexMFC: drawing, clipboard, broadcast, calendar and text-pattern helpers.
#pragma once
#include "halvex/halvex.h"

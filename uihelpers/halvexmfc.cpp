#include "uihelpers/HalvexMFC.h"

#include "uicontrols/ZypmsgMFC.h"

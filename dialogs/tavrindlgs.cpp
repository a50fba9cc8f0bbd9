#include "dialogs/TavrinDlgs.h"

#include "wizard/TavrinWizard.h"

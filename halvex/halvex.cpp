#include "halvex/halvex.h"

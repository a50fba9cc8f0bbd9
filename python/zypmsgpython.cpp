#include "python/ZypmsgPython.h"

#include "charts/ZypmsgCharts.h"

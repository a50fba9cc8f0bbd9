// ZypmsgCharts: chart objects, series, chart controls, tools and markups.
#pragma once

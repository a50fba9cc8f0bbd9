// Registration order of a form's child targets (axes, series, markups, panes).
#pragma once

constexpr short kFormChildOrder = -127;

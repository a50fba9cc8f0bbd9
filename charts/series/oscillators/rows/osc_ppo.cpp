// The PPO row: MACD's plan in percent of the long average; crossings restart after a bar
// without values, the window keeps flat limits, and a smoothing edit recalculates at once.
#include "charts/series/oscillators/rows/osc_macd.h"

const OscRow& OscRow_PPO() {
  static const OscRow row = OscMacdPlan(true);
  return row;
}
OSC_REGISTER_ROW(OscRow_PPO);

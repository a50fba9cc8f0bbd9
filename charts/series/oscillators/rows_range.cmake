# Range, level and volatility rows: VORTEX, ATR, CCI, WmR, RSI, StochRSI, Aroon, ADX, Stochastic, Fisher, STDEV.

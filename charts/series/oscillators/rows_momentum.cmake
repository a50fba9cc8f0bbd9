# Momentum, rate-of-change and trend rows: PMO, TRIX, KST, TSI, Ratio, Coppock, ROC, SLOPE, DPO.

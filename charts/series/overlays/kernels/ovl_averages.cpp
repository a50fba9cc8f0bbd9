// The two averages every moving-average overlay draws: one running sum, one recurrence.
#include "charts/series/overlays/kernels/ovlkernels.h"

namespace osc::avg {

void Sma(const double* close, std::size_t n, int period, double* out) {
  const std::size_t p = period < 1 ? 1u : static_cast<std::size_t>(period);
  double sum = 0.0;
  // The partial windows first, then the full ones without a test per bar.
  const std::size_t head = n < p ? n : p;
  for (std::size_t i = 0; i < head; ++i) {
    sum += close[i];
    out[i] = sum / static_cast<double>(i + 1);
  }
  const double inv = 1.0 / static_cast<double>(p);
  for (std::size_t i = head; i < n; ++i) {
    sum += close[i] - close[i - p];
    out[i] = sum * inv;
  }
}

void Ema(const double* close, std::size_t n, int period, double* out) {
  if (n == 0) return;
  const double alpha = 2.0 / ((period < 1 ? 1.0 : static_cast<double>(period)) + 1.0);
  const double beta = 1.0 - alpha;
  double v = close[0];
  out[0] = v;
  // beta v + alpha c: the product with the close lies off the chain from one bar to the next.
  for (std::size_t i = 1; i < n; ++i) {
    v = beta * v + alpha * close[i];
    out[i] = v;
  }
}

}  // namespace osc::avg

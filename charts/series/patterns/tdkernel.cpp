/*
 * Marks runs of falling and rising closes in three passes over the same bars. Setup compares each
 * close with an earlier one from a ring and must run first, since it clears whole Marks entries
 * and writes the kFirst and kLast characters that start the other passes. Countdown and Combo read
 * those characters and write only their own fields, so either may follow the other. Buy and sell
 * sides keep separate state, and bars with a missing close leave it untouched.
 */
#include "charts/series/patterns/tdkernel.h"

#include <algorithm>
#include <vector>

namespace tdemark {

namespace {

// A NaN fails this comparison too, so it is skipped like a missing close.
bool Valid(double c) { return c > kMissing; }

// The closes added last, in a ring. TrimAdd answers the close `keep` additions before the new
// one, or the first close added while there were fewer (the new one when none was).
class Window {
 public:
  // A window never holds more closes than the pass has bars.
  Window(std::uint32_t keep, std::size_t bars) : m_keep(keep), m_ring(std::min<std::size_t>(keep, bars)) {}
  void Add(double c) {
    // The ring is empty when `keep` is 0; TrimAdd then answers the new close itself, which is
    // neither above nor below it, so nothing counts.
    if (m_ring.empty()) return;
    m_ring[m_at] = c;
    if (++m_at == m_ring.size()) m_at = 0;
    if (m_filled < m_keep) ++m_filled;
  }
  double TrimAdd(double c) {
    // Once the ring is full, m_at is both the oldest close and the next slot to overwrite, so it
    // must be read before Add. With keep 2, closes 5, 6, 7, 8 answer 5, 5, 5, 6.
    const double ref = m_filled == m_keep ? (m_keep ? m_ring[m_at] : c) : m_filled ? m_ring[0] : c;
    Add(c);
    return ref;
  }

 private:
  std::uint32_t m_keep;
  std::uint32_t m_filled = 0;
  std::size_t m_at = 0;
  std::vector<double> m_ring;
};

struct SetupSide {
  std::uint32_t count = 0;
  std::size_t first = 0;
  bool open = false;
};

}  // namespace

void Setup(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t length) {
  length = HoldTarget(length);
  Window window(lookback, close.size());
  SetupSide buy, sell;
  std::size_t last = 0;
  bool any = false;
  auto resetBoth = [&] { buy = SetupSide{}, sell = SetupSide{}; };
  for (std::size_t i = 0; i < close.size() && i < marks.size(); ++i) {
    marks[i] = Marks{};
    const double c = close[i];
    if (!Valid(c)) continue;
    const double ref = window.TrimAdd(c);
    last = i;
    any = true;
    // Equal closes fail both this test and the sell test, so they end either run.
    if (ref > c) {
      marks[i].setupBuy = Glyph(++buy.count);
      if (!buy.open) {
        buy.open = true;
        buy.first = i;
      } else if (buy.count >= length) {
        // The first bar held count 1 until now; kFirst therefore appears only once a setup is
        // complete. With lookback 1 and length 3, closes 5, 4, 3, 2 leave the last three bars as
        // O, 2, C.
        marks[buy.first].setupBuy = kFirst;
        marks[i].setupBuy = kLast;
        resetBoth();
      }
    } else {
      buy.count = 0;
      buy.open = false;
    }
    if (c > ref) {
      marks[i].setupSell = Glyph(++sell.count);
      if (!sell.open) {
        sell.open = true;
        sell.first = i;
      } else if (sell.count >= length) {
        marks[sell.first].setupSell = kFirst;
        marks[i].setupSell = kLast;
        resetBoth();
      }
    } else {
      sell.count = 0;
      sell.open = false;
    }
  }
  if (!any) return;
  // A run still open here reaches the last valid bar, because a break would have closed it. If it
  // is one bar long, kLast overwrites kBuildup.
  if (buy.open) {
    marks[buy.first].setupBuy = kBuildup;
    marks[last].setupBuy = kLast;
  }
  if (sell.open) {
    marks[sell.first].setupSell = kBuildup;
    marks[last].setupSell = kLast;
  }
}

void Countdown(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t target) {
  target = HoldTarget(target);
  struct Side {
    Window window;
    bool armed = false, active = false;
    std::uint32_t count = 0;
    double ref = 0;
  } buy{Window(lookback, close.size())}, sell{Window(lookback, close.size())};
  for (std::size_t i = 0; i < close.size() && i < marks.size(); ++i) {
    Marks& m = marks[i];
    m.countBuy = m.countSell = 0;
    const double c = close[i];
    if (!Valid(c)) continue;
    // A new setup restarts the count and reference even while a countdown is running, and stops
    // the opposite one.
    if (m.setupBuy == kFirst) {
      buy.armed = true;
      buy.count = 0;
      buy.ref = c;
      sell.active = false;
    } else if (m.setupBuy == kLast) {
      buy.active = true;
    }
    if (m.setupSell == kFirst) {
      sell.armed = true;
      sell.count = 0;
      sell.ref = c;
      buy.active = false;
    } else if (m.setupSell == kLast) {
      sell.active = true;
    }
    if (buy.active) {
      const double oldest = buy.window.TrimAdd(c);
      if (oldest > c) {
        m.countBuy = Glyph(++buy.count);
        // Disarming also stops feeding the window, which keeps its old closes for the next setup.
        if (buy.count >= target) buy.armed = buy.active = false, buy.count = 0;
      } else if (c > buy.ref) {
        buy.active = false;  // a close above the setup's first close ends a buy countdown
      } else {
        m.countBuy = kPlus;
      }
    } else if (buy.armed) {
      // Closes are gathered from the setup's first bar on, so the countdown has earlier ones to
      // compare with when kLast activates it.
      buy.window.Add(c);
    }
    if (sell.active) {
      const double oldest = sell.window.TrimAdd(c);
      if (c > oldest) {
        m.countSell = Glyph(++sell.count);
        if (sell.count >= target) sell.armed = sell.active = false, sell.count = 0;
      } else if (!(sell.ref > c)) {
        m.countSell = kPlus;  // below its reference a sell countdown goes on, the bar unmarked
      }
    } else if (sell.armed) {
      sell.window.Add(c);
    }
  }
}

void Combo(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t target) {
  target = HoldTarget(target);
  struct Side {
    Window window;  // kept over the whole pass: a new run compares with the last one's bars
    bool active = false;
    std::uint32_t count = 0;
    double ref = 0;
  } buy{Window(lookback, close.size())}, sell{Window(lookback, close.size())};
  for (std::size_t i = 0; i < close.size() && i < marks.size(); ++i) {
    Marks& m = marks[i];
    m.comboBuy = m.comboSell = 0;
    const double c = close[i];
    if (!Valid(c)) continue;
    // Counting starts on the setup's first bar without waiting for kLast, and the opposite side
    // keeps running.
    if (m.setupBuy == kFirst) buy.active = true, buy.count = 0, buy.ref = c;
    if (m.setupSell == kFirst) sell.active = true, sell.count = 0, sell.ref = c;
    if (buy.active) {
      // On the very first run the window is empty, so the starting bar compares with itself and
      // gets kPlus.
      const double oldest = buy.window.TrimAdd(c);
      if (oldest > c) {
        m.comboBuy = Glyph(++buy.count);
        if (buy.count >= target) buy.active = false, buy.count = 0;
      } else if (c > buy.ref) {
        buy.active = false;
      } else {
        m.comboBuy = kPlus;
      }
    }
    if (sell.active) {
      const double oldest = sell.window.TrimAdd(c);
      if (c > oldest) {
        m.comboSell = Glyph(++sell.count);
        if (sell.count >= target) sell.active = false, sell.count = 0;
      } else if (!(sell.ref > c)) {
        m.comboSell = kPlus;
      }
    }
  }
}

}  // namespace tdemark

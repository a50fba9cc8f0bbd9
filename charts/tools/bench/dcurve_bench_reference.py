#!/usr/bin/python3
"""The reference timings beside charts_dcurve_bench, on the same data shapes: numpy.polyfit of
10,000 points at degree 1 and 9 and on ln y, and scipy.optimize.least_squares on the LPPL model
(A to D by numpy.linalg.lstsq) over the benchmark's own ten years of weekdays from the same grid of starts
(--lppl: that fit alone).
Needs Debian's python3-numpy and python3-scipy."""
import statistics
import sys
import time

import numpy as np
from scipy.optimize import least_squares


def best_of(fn, runs):
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best * 1e3


def times_of(fn, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t) * 1e3)
    return times


def main():
    if "--lppl" not in sys.argv[1:]:
        polyfits()
    lppl()


def polyfits():
    n = 10000
    x = np.arange(n, dtype=float) * 1.4 + 36000
    t = (x - x.mean()) / (0.5 * (x[-1] - x[0]))
    y = 50 + 10 * np.sin(np.arange(n) / 20.0) + 0.01 * np.arange(n)
    print(f"numpy.polyfit degree 1, 10k points: {best_of(lambda: np.polyfit(t, y, 1), 50):.3f} ms")
    print(f"numpy.polyfit degree 1 on ln y, 10k points: {best_of(lambda: np.polyfit(t, np.log(y), 1), 50):.3f} ms")
    print(f"numpy.polyfit degree 9, 10k points: {best_of(lambda: np.polyfit(t, y, 9), 50):.3f} ms")


def lppl():
    # The benchmark's series itself: weekday closes of a run-up with the same seeded noise.
    days, first = 2610, 36000.0
    tc_true = first + days * 7.0 / 5 + 40
    seed, dates, logs = 99, [], []
    day = 0
    while len(dates) < days:
        date = first + day
        day += 1
        if (int(date) - 2) % 7 >= 5:
            continue
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        noise = (seed >> 8) / float(1 << 24) - 0.5
        d = tc_true - date
        c = np.exp(5 - 0.05 * d ** 0.5 + 0.004 * d ** 0.5 * np.cos(9 * np.log(d))) * (1 + 0.01 * noise)
        dates.append(date)
        logs.append(np.log(c))
    dates, logs = np.array(dates), np.array(logs)
    tc_lo, tc_hi = dates[-1] + 1, dates[-1] + 60
    lower, upper = np.array([tc_lo, 0.1, 5.0]), np.array([tc_hi, 0.9, 15.0])

    evals = [0]

    def residuals(p):
        evals[0] += 1
        tc, z, w = p
        dd = tc - dates
        ld = np.log(dd)
        dz = np.exp(z * ld)
        xm = np.column_stack([np.ones_like(dd), dz, dz * np.cos(w * ld), dz * np.sin(w * ld)])
        beta, *_ = np.linalg.lstsq(xm, logs, rcond=None)
        return logs - xm @ beta

    def fit():
        # The grid's three best cells as starts, as the program does.
        cells = []
        for it in range(6):
            for iz in range(5):
                for iw in range(6):
                    p = np.array([tc_lo + it / 5 * (tc_hi - tc_lo), 0.1 + iz / 4 * 0.8, 5 + iw / 5 * 10])
                    p = np.clip(p, lower + 1e-9, upper - 1e-9)
                    cells.append((float(np.sum(residuals(p) ** 2)), p))
        cells.sort(key=lambda c: c[0])
        best = None
        for _, p0 in cells[:3]:
            r = least_squares(residuals, p0, bounds=(lower, upper), x_scale=[tc_hi - tc_lo, 0.8, 10.0])
            rss = float(np.sum(r.fun ** 2))
            best = rss if best is None else min(best, rss)
        return best

    rss = fit()
    count = evals[0]
    times = times_of(fit, 5)
    print(f"scipy least_squares LPPL, ten years daily: best {min(times):.1f} ms, median {statistics.median(times):.1f} ms, "
          f"rss {rss:.15g}, {count} model evaluations")


if __name__ == "__main__":
    main()

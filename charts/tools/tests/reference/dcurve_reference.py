#!/usr/bin/python3
"""Writes the reference values the curve-fit tests compare with (CI runs no Python).

polyfit.csv: weekday dates and closes, and the least-squares polynomials of degree 1 to 9 in
t = (date - middle of the range) / half its span evaluated at every point (numpy.polyfit), plus
the exponential exp(polyfit(t, ln y, 1)).

lppl.csv and lppl_best.csv: a seeded bubble (250 weekdays, tc = end + 30, z = 0.5, w = 9, 1 %
noise) and the best least-squares fit scipy.optimize.least_squares finds for the same model
(A to D by numpy.linalg.lstsq for every candidate) within the same bounds (tc from the day after
the last point to end + 60, 0.1 <= z <= 0.9, 5 <= w <= 15), started from every cell of the same
coarse grid.

Run from this directory with Debian's python3-numpy and python3-scipy: /usr/bin/python3 dcurve_reference.py
"""
import csv
import math

import numpy as np
from scipy.optimize import least_squares


def weekdays(count, first):
    out, day = [], 0
    while len(out) < count:
        d = first + day
        if (int(d) - 2) % 7 < 5:
            out.append(float(d))
        day += 1
    return np.array(out)


def polyfit_reference():
    dates = weekdays(300, 44200.0)
    i = np.arange(300)
    y = 50 + 10 * np.sin(i / 20.0) + 0.05 * i + 1.5 * np.sin(i * 1.37) * np.cos(i * 0.11)
    lo, hi = dates[0], dates[-1]
    mid, half = 0.5 * (lo + hi), 0.5 * (hi - lo)
    t = (dates - mid) / half
    cols = {}
    for deg in range(1, 10):
        cols[f"f{deg}"] = np.polyval(np.polyfit(t, y, deg), t)
    cols["fexp"] = np.exp(np.polyval(np.polyfit(t, np.log(y), 1), t))
    with open("polyfit.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["date", "y"] + list(cols))
        for k in range(len(dates)):
            w.writerow([repr(dates[k]), repr(y[k])] + [repr(cols[c][k]) for c in cols])


def design(dates, tc, z, w):
    d = tc - dates
    ld = np.log(d)
    dz = np.exp(z * ld)
    return np.column_stack([np.ones_like(d), dz, dz * np.cos(w * ld), dz * np.sin(w * ld)])


def lppl_reference():
    dates = np.array([44000.0 + k for k in range(250)])
    end = dates[-1]
    tc_true, z_true, w_true = end + 30, 0.5, 9.0
    A, B, C, D = 5.0, -0.08, 0.008, 0.006
    rng = np.random.default_rng(20261213)
    logs = np.log(np.exp(design(dates, tc_true, z_true, w_true) @ np.array([A, B, C, D])) *
                  (1 + 0.01 * rng.standard_normal(len(dates))))
    tc_lo, tc_hi = dates[-1] + 1, end + 60
    lower, upper = np.array([tc_lo, 0.1, 5.0]), np.array([tc_hi, 0.9, 15.0])

    def residuals(p):
        x = design(dates, *p)
        beta, *_ = np.linalg.lstsq(x, logs, rcond=None)
        return logs - x @ beta

    best = None
    for it in range(6):
        for iz in range(5):
            for iw in range(6):
                p0 = np.array([tc_lo + it / 5 * (tc_hi - tc_lo), 0.1 + iz / 4 * 0.8, 5 + iw / 5 * 10])
                p0 = np.clip(p0, lower + 1e-9, upper - 1e-9)
                r = least_squares(residuals, p0, bounds=(lower, upper), x_scale=[tc_hi - tc_lo, 0.8, 10.0],
                                  xtol=1e-12, ftol=1e-12, gtol=1e-12)
                rss = float(np.sum(r.fun ** 2))
                if best is None or rss < best[0]:
                    best = (rss, *r.x)
    with open("lppl.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["date", "log"])
        for k in range(len(dates)):
            w.writerow([repr(dates[k]), repr(logs[k])])
    with open("lppl_best.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["rss", "tc", "z", "w", "start", "end", "extension_end"])
        w.writerow([repr(v) for v in best] + [repr(dates[0]), repr(end), repr(end + 60)])


if __name__ == "__main__":
    polyfit_reference()
    lppl_reference()

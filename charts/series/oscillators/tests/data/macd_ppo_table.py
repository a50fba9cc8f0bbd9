#!/usr/bin/env python3
"""MACD and PPO over 600 daily bars, computed step by step from the written rules alone (no
code shared with the C++ kernels), for the frame's comparison test.

The bars have weekend gaps and a few longer ones, a close of 0, a flat stretch and jumps.
Writes macd_ppo_table.csv beside this script: one line per bar, empty fields for missing values.
Run it again only when the rules change; the output is committed.
"""
import csv
import math
import os

L, H, G = 12, 26, 9


def bars():
    out = []
    date = 45292.0  # a Monday
    price = 100.0
    seed = 20261212
    for i in range(600):
        seed = (seed * 1103515245 + 12345) % 2**31
        r = seed / 2**31 - 0.5
        if 200 <= i < 230:
            close = 87.5  # a flat stretch
        elif i in (321, 322):
            close = 0.0   # no price: takes no part
        else:
            price = max(1.0, price * (1.0 + 0.02 * r + 0.004 * math.sin(i / 17.0)))
            if i in (150, 400):
                price *= 1.25  # jumps
            if i == 480:
                price *= 0.7
            close = price
        out.append((date, close))
        date += 3.0 if date % 7 == 4.0 else 1.0  # Friday to Monday
        if i in (90, 91, 450):
            date += 10.0  # holidays: longer gaps
    return out


def run(rows, percent, carry):
    """Averages with the warm-up weight 2/(i+1), the signal warming up over the long period;
    crossings of the line and the signal with the state and the age since the last one."""
    aL, aH, aG = 2.0 / (L + 1), 2.0 / (H + 1), 2.0 / (G + 1)
    i = 0
    e1 = e2 = s = 0.0
    res = []
    for _, c in rows:
        if not c > 0:
            res.append([None, None, None, None])
            continue
        i += 1
        w = 2.0 / (i + 1)
        if i == 1:
            e1 = c
            e2 = c
        else:
            e1 = e1 * (1 - w) + c * w if i <= L else c * aL + e1 * (1 - aL)
            e2 = e2 * (1 - w) + c * w if i <= H else c * aH + e2 * (1 - aH)
        m = (e1 - e2) / e2 * 100.0 if percent else e1 - e2
        s = s * (1 - w) + m * w if i <= H else s * (1 - aG) + m * aG
        res.append([e1, e2, m, s])
    # Crossings over the items in order, each with the one before it.
    state = age = 0
    seen = False
    prev = None
    for r in res:
        bos, bage = (state if carry else 0), 0
        if prev is not None and prev[2] is not None and prev[3] is not None:
            if seen:
                age += 1
            if r[2] is not None and r[3] is not None:
                if prev[2] < prev[3] and r[2] > r[3]:
                    state, seen, age = 1, True, 0
                if prev[2] > prev[3] and r[2] < r[3]:
                    state, seen, age = -1, True, 0
            bos, bage = state, age
        r.extend([bos, bage])
        prev = r
    return res


def main():
    rows = bars()
    macd = run(rows, False, True)
    ppo = run(rows, True, False)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "macd_ppo_table.csv")
    fmt = lambda v: "" if v is None else repr(v)
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["date", "close", "macd_e1", "macd_e2", "macd", "macd_signal", "macd_bos", "macd_bosage",
                    "ppo_e1", "ppo_e2", "ppo", "ppo_signal", "ppo_bos", "ppo_bosage"])
        for (d, c), a, b in zip(rows, macd, ppo):
            w.writerow([fmt(d), fmt(c)] + [fmt(v) for v in a] + [fmt(v) for v in b])


if __name__ == "__main__":
    main()

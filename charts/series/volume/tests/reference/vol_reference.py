#!/usr/bin/env python3
"""Reference tables for the volume-oscillator kernels, written apart from the C++ kernels.

Fixtures (written beside this script):
  vol_main.csv  the oscillators' 600-bar daily fixture (gaps, zero and missing closes, missing
                highs and lows, a flat stretch, jumps) with volumes of its own: varied, a run of
                zero volumes, single zero and missing volumes, a missing volume inside the flat
                stretch;
  vol_edge.csv  40 hand-made bars: flat bars, equal typical prices, zero and missing volumes, a
                close of 0, a bar closing at its high, at its low and in its middle, a fall, a rise.
Every indicator is computed straight from its calculation rules with plain windows (lists
re-scanned on every bar, no running state), in exact fractions up to the final conversion.

Rules that differ from a first reading of the indicators, as this program keeps them: a bar
with a missing volume takes part in nothing (Chaikin, CMF, OBV, EFI, MFI, PVO); Chaikin is the
slow mean minus the fast one; an MFI window without any flow has no value; the PVO's signal is
seeded by its first PVO.

Output: <indicator>.csv  set,bar,<columns...>, sets named <fixture>/<parameters>.
Run again after a change and commit the script with its output:  python3 vol_reference.py
"""
import math
import os
import sys
from fractions import Fraction as Q

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "oscillators", "tests", "reference"))
import osc_reference as osc  # noqa: E402  (the price fixture, its generator and the number format)

ZERO_VOLUME = set(range(60, 64)) | {130, 377}
MISSING_VOLUME = {40, 210, 333}


def main_fixture():
    b = osc.make_fixture()
    rng = osc.Rng(53053053)
    for t in range(len(b)):
        v = float(int(50000 + 450000 * rng.uniform()))
        if t in ZERO_VOLUME:
            v = 0.0
        if t in MISSING_VOLUME:
            v = None
        b.volume[t] = v
    return b


def edge_fixture():
    rows = [
        # high, low, close, volume
        (50.0, 50.0, 50.0, 1000.0),    # flat: range 0
        (50.0, 50.0, 50.0, 1200.0),    # flat again: equal typical price
        (51.0, 49.0, 51.0, 1500.0),    # closes at its high
        (52.0, 50.0, 50.0, 900.0),     # closes at its low
        (52.0, 50.0, 51.0, 1100.0),    # closes in the middle
        (52.0, 50.0, 51.0, None),      # no volume
        (53.0, 51.0, 52.5, 0.0),       # zero volume
        (53.0, 51.0, 0.0, 800.0),      # close 0
        (54.0, 52.0, 53.5, 1300.0),
        (54.00005, 54.0, 54.0, 700.0),  # a range below 0.0001
        (None, 52.0, 53.0, 1000.0),    # no high
        (55.0, 53.0, None, 1000.0),    # no close
        (55.0, 53.0, 54.0, 2000.0),
    ]
    c = 54.0
    for i in range(12):                # a steady fall
        c -= 0.8
        rows.append((c + 0.4, c - 0.4, c, 1000.0 + 50.0 * i))
    while len(rows) < 40:              # a steady rise
        c += 0.6
        rows.append((c + 0.3, c - 0.3, c + 0.1, 1500.0 - 20.0 * len(rows)))
    b = osc.Bars()
    date = 45300.0
    for h, l, cl, v in rows:
        while (int(date) - 45292) % 7 >= 5:
            date += 1
        b.date.append(date)
        b.open.append(cl if cl else 50.0)
        b.high.append(h)
        b.low.append(l)
        b.close.append(cl)
        b.volume.append(v)
        date += 1
    return b


def present(v):
    return v is not None


def column(n):
    return [None] * n


def out(v):
    return None if v is None else float(v)


# ---- OBV -----------------------------------------------------------------------------------------

def obv(b, _):
    n = len(b)
    res = {"obv": column(n), "calc": column(n)}
    taken = [t for t in range(n) if b.close[t] is not None and b.close[t] > 0
             and b.volume[t] is not None and b.volume[t] >= 0]
    total = Q(0)
    for k, t in enumerate(taken):
        if k == 0:
            res["obv"][t] = 0.0
            continue
        p = taken[k - 1]
        if b.close[t] > b.close[p]:
            total += Q(b.volume[t])
        elif b.close[t] < b.close[p]:
            total -= Q(b.volume[t])
        res["obv"][t] = res["calc"][t] = float(total)
    return res


# ---- Chaikin oscillator and money flow -----------------------------------------------------------

def usable_hlcv(b, t):
    return all(present(x) for x in (b.high[t], b.low[t], b.close[t], b.volume[t]))


def multiplier(h, l, c, flat_value, flat_limit):
    h, l, c = Q(h), Q(l), Q(c)
    if abs(h - l) > flat_limit:
        return ((c - l) - (h - c)) / (h - l)
    return Q(flat_value)


def chaikin(b, p):
    fast, slow = (max(1, x) for x in p)
    n = len(b)
    res = {"ad": [0.0] * n, "chaikin": column(n)}
    line = []  # (bar, ad) of the usable bars
    ad = Q(0)
    for t in range(n):
        if not usable_hlcv(b, t):
            continue
        ad += multiplier(b.high[t], b.low[t], b.close[t], 0, Q(1, 10000)) * Q(b.volume[t])
        line.append(ad)
        res["ad"][t] = float(ad)
        if len(line) > 1:
            s = line[-slow:]
            f = line[-fast:]
            res["chaikin"][t] = float(sum(s) / len(s) - sum(f) / len(f))
    return res


def cmf(b, period):
    period = max(1, period)
    n = len(b)
    res = {"cmf": column(n), "mfv": column(n)}
    window = []  # (volume, mfv)
    for t in range(n):
        if not usable_hlcv(b, t):
            continue
        h, l = Q(b.high[t]), Q(b.low[t])
        m = Q(1) if h == l else multiplier(b.high[t], b.low[t], b.close[t], 1, 0)
        mfv = m * Q(b.volume[t])
        res["mfv"][t] = float(mfv)
        window.append((Q(b.volume[t]), mfv))
        w = window[-period:]
        v = sum(x[0] for x in w)
        if v > 0:
            res["cmf"][t] = float(sum(x[1] for x in w) / v)
    return res


# ---- EFI -----------------------------------------------------------------------------------------

def efi(b, period):
    a = Q(2, max(1, period) + 2)
    n = len(b)
    res = {"force": column(n), "efi": column(n)}
    prev = None  # (close, efi)
    for t in range(n):
        c, v = b.close[t], b.volume[t]
        if c is None or v is None or c <= 0 or v <= 0:
            continue
        if prev is None:
            force, e = Q(0), Q(0)
        else:
            force = (Q(c) - prev[0]) * Q(v)
            e = prev[1] + a * (force - prev[1])
        res["force"][t], res["efi"][t] = float(force), float(e)
        prev = (Q(c), e)
    return res


# ---- MFI -----------------------------------------------------------------------------------------

def mfi(b, period):
    period = max(1, period)
    n = len(b)
    res = {"typical": column(n), "positive": column(n), "negative": column(n), "mfi": column(n)}
    usable = []  # (typical, positive, negative)
    for t in range(n):
        vals = (b.high[t], b.low[t], b.close[t], b.volume[t])
        if any(x is None or x <= 0 for x in vals):
            continue
        # the typical price is a stored double: equal decimal prices compare equal
        typ = Q((b.high[t] + b.low[t] + b.close[t]) / 3.0)
        pos = neg = Q(0)
        if usable:
            raw = typ * Q(b.volume[t])
            if typ > usable[-1][0]:
                pos = raw
            elif typ < usable[-1][0]:
                neg = raw
        usable.append((typ, pos, neg))
        res["typical"][t], res["positive"][t], res["negative"][t] = float(typ), float(pos), float(neg)
        w = usable[-period:]
        p = sum(x[1] for x in w)
        q = sum(x[2] for x in w)
        limit = Q(1, 1000)
        if p <= limit and q <= limit:
            continue  # no flow at all: no share of it
        ratio = p / q if q > limit else Q(1000000)
        res["mfi"][t] = float(100 - Q(100) / (ratio + 1))
    return res


# ---- PVO -----------------------------------------------------------------------------------------

def pvo(b, p):
    low, high, sig = (max(1, x) for x in p)
    n = len(b)
    res = {"fast": column(n), "slow": column(n), "pvo": column(n), "signal": column(n), "hist": column(n)}
    vols = []

    def average(period, prev):
        # seeded by the mean of the first `period` counted volumes, 2 / (period + 1) after
        if len(vols) < period:
            return None
        if len(vols) == period:
            return sum(vols) / period
        a = Q(2, period + 1)
        return a * vols[-1] + (1 - a) * prev

    fast = slow = signal = None
    for t in range(n):
        v = b.volume[t]
        if v is None or v <= 0:
            continue
        vols.append(Q(v))
        fast = average(low, fast)
        slow = average(high, slow)
        res["fast"][t], res["slow"][t] = out(fast), out(slow)
        if len(vols) < high or fast is None:
            continue
        x = (fast - slow) / slow * 100
        a = Q(2, sig + 1)
        signal = x if signal is None else (1 - a) * signal + a * x
        res["pvo"][t], res["signal"][t], res["hist"][t] = float(x), float(signal), float(x - signal)
    return res


# ---- hand cases the tables must reproduce --------------------------------------------------------

def near(a, b, tol=1e-12):
    return a is not None and b is not None and abs(a - b) <= tol * max(1.0, abs(b))


def selfcheck():
    e = edge_fixture()
    # Chaikin with 3 / 10: none on the first usable bar, 0 on the second and third
    ch = chaikin(e, (3, 10))["chaikin"]
    assert ch[0] is None and ch[1] == 0.0 and ch[2] == 0.0 and ch[3] != 0.0
    # the missing-volume bar takes no part: its line stays 0 and the next bar continues
    c = chaikin(e, (3, 10))
    assert c["chaikin"][5] is None and c["ad"][5] == 0.0 and c["ad"][6] == c["ad"][4]
    # CMF of a flat bar with a period of 1 is 1; at the high 1, at the low -1, in the middle 0
    m = cmf(e, 1)["cmf"]
    assert m[0] == 1.0 and m[2] == 1.0 and m[3] == -1.0 and m[4] == 0.0 and m[6] is None
    # EFI's second usable bar: force x 2 / 22
    f = efi(e, 20)
    assert f["efi"][0] == 0.0 and near(f["efi"][1], f["force"][1] * 2 / 22)
    # MFI: no flow on the first bars (flat, equal typical prices): no value
    x = mfi(e, 14)["mfi"]
    assert x[0] is None and x[1] is None and x[2] is not None
    # PVO: the first value equals its signal; with the low period above the high one the signal
    # starts with the first PVO
    pv = pvo(main_fixture(), (12, 26, 9))
    first = next(t for t in range(600) if pv["pvo"][t] is not None)
    assert pv["pvo"][first] == pv["signal"][first]
    sw = pvo(main_fixture(), (26, 12, 9))
    first = next(t for t in range(600) if sw["pvo"][t] is not None)
    assert sw["signal"][first] == sw["pvo"][first]


def sets():
    return {
        "obv": (obv, [("default", None, "no parameters")]),
        "chaikin": (chaikin, [
            ("default", (3, 10), "fast 3, slow 10"), ("alt", (5, 20), "fast 5, slow 20"),
            ("p1", (1, 1), "fast 1, slow 1"), ("swap", (10, 3), "fast 10, slow 3"),
            ("zero", (0, 0), "fast 0, slow 0 (taken as 1)")]),
        "cmf": (cmf, [("default", 20, "period 20"), ("p1", 1, "period 1"), ("p5", 5, "period 5")]),
        "efi": (efi, [("default", 20, "period 20"), ("p1", 1, "period 1"), ("p5", 5, "period 5")]),
        "mfi": (mfi, [("default", 14, "period 14"), ("p1", 1, "period 1"), ("p5", 5, "period 5")]),
        "pvo": (pvo, [
            ("default", (12, 26, 9), "low 12, high 26, signal 9"), ("alt", (5, 35, 4), "low 5, high 35, signal 4"),
            ("swap", (26, 12, 9), "low 26, high 12, signal 9"), ("p1", (1, 1, 1), "every period 1"),
            ("zero", (0, 0, 0), "every period 0 (taken as 1)")]),
    }


FIXTURES = (("main", main_fixture), ("edge", edge_fixture))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    selfcheck()
    bars = {name: make() for name, make in FIXTURES}
    for name, b in bars.items():
        osc.write_fixture(os.path.join(out_dir, "vol_%s.csv" % name), b)
    for table, (fn, table_sets) in sets().items():
        keys, rows, notes = None, [], []
        for set_name, params, given in table_sets:
            notes.append("# %s: %s" % (set_name, given))
            for fixture, _ in FIXTURES:
                b = bars[fixture]
                cols = fn(b, params)
                keys = keys or list(cols.keys())
                for t in range(len(b)):
                    rows.append(",".join(["%s/%s" % (fixture, set_name), str(t)] +
                                         [osc.fmt(cols[k][t]) for k in keys]))
        with open(os.path.join(out_dir, table + ".csv"), "w") as f:
            f.write("# sets are <fixture>/<parameters>; fixtures: vol_main.csv, vol_edge.csv\n")
            f.write("\n".join(notes) + "\n")
            f.write(",".join(["set", "bar"] + keys) + "\n")
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

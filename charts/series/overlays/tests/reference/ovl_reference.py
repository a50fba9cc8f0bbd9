#!/usr/bin/env python3
"""Reference tables for the price-overlay kernels, written apart from the C++ kernels.

Takes the oscillators' fixtures (../../../oscillators/tests/reference/osc_reference.py: the
600-bar daily unit with gaps, zero and missing closes, a flat stretch and jumps, and the 40-bar
edge unit), adds a weekly unit made from the daily one, and computes every overlay straight from
its calculation rules with plain windows (lists re-scanned on every bar, no running state), for
the default parameters and other sets. Averages and variances are exact (fractions) up to the
final conversion.

Output (beside this script): weekly.csv (the weekly fixture), <overlay>.csv  set,bar,<columns...>
Run again after a change and commit the script with its output:  python3 ovl_reference.py
"""
import math
import os
import sys
from fractions import Fraction as Q

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "oscillators", "tests", "reference"))
import osc_reference as osc  # noqa: E402  (the fixtures and the table format)


def present(v):
    return v is not None


def counted(c):
    return c is not None and c > 0


def weekly(b):
    """One bar per calendar week of the daily fixture: first open, highest present high, lowest
    present low, last close (as it stands, missing or 0 included), summed volume."""
    w = osc.Bars()
    groups = {}
    order = []
    for t in range(len(b)):
        k = int(b.date[t] - 45292) // 7
        if k not in groups:
            groups[k] = []
            order.append(k)
        groups[k].append(t)
    for k in order:
        ts = groups[k]
        hs = [b.high[t] for t in ts if present(b.high[t])]
        ls = [b.low[t] for t in ts if present(b.low[t])]
        w.date.append(b.date[ts[-1]])
        w.open.append(b.open[ts[0]])
        w.high.append(max(hs) if hs else None)
        w.low.append(min(ls) if ls else None)
        w.close.append(b.close[ts[-1]])
        w.volume.append(sum(b.volume[t] for t in ts))
    return w


# ---- Bollinger: population deviation of the window's closes around the current mean -----------

def bollinger(b, n, k):
    m = len(b)
    up, mid, lo = [None] * m, [None] * m, [None] * m
    closes = []
    for t in range(m):
        c = b.close[t]
        if not counted(c):
            continue
        closes.append(Q(c))
        w = closes[-n:]
        mean = sum(w) / len(w)
        var = sum((x - mean) ** 2 for x in w) / len(w)
        d = math.sqrt(float(var))
        mid[t] = float(mean)
        up[t] = float(mean) + k * d
        lo[t] = float(mean) - k * d
    return {"upper": up, "middle": mid, "lower": lo}


# ---- Donchian: bars with high and low, the current one included -------------------------------

def donchian(b, n):
    m = len(b)
    up, lo, mean = [None] * m, [None] * m, [None] * m
    entered = []
    for t in range(m):
        if not (present(b.high[t]) and present(b.low[t])):
            continue
        entered.append(t)
        w = entered[-n:]
        up[t] = max(b.high[i] for i in w)
        lo[t] = min(b.low[i] for i in w)
        mean[t] = (up[t] + lo[t]) / 2.0
    return {"upper": up, "lower": lo, "mean": mean}


# ---- Chandelier: every bar in the window, ATR seeded by the first true range ------------------

def true_range(b, t):
    h, l = b.high[t], b.low[t]
    tr = h - l if present(h) and present(l) else 0.0
    if t > 0 and present(b.close[t - 1]):
        p = b.close[t - 1]
        if present(h):
            tr = max(tr, abs(h - p))
        if present(l):
            tr = max(tr, abs(l - p))
    return tr


def chandelier(b, params):
    nl, ml, ns, ms, lines = params
    m = len(b)
    tr = [true_range(b, t) for t in range(m)]
    atr, el, es = [None] * m, [None] * m, [None] * m

    def one(n, mult, is_long, out):
        a = None
        for t in range(m):
            a = tr[t] if t == 0 else ((n - 1) * a + tr[t]) / n
            atr[t] = a
            src = b.high if is_long else b.low
            vals = [src[i] for i in range(max(0, t - n + 1), t + 1) if present(src[i])]
            if vals:
                out[t] = (max(vals) - mult * a) if is_long else (min(vals) + mult * a)
    if lines & 2:
        one(ns, ms, False, es)
    if lines & 1:
        one(nl, ml, True, el)
    return {"tr": tr, "atr": atr, "long": el, "short": es}


# ---- Ichimoku ----------------------------------------------------------------------------------

def ichimoku(b, params):
    tk, kj, sk, ck = params
    m = len(b)
    ten, kij, chi, sa, sb = [None] * m, [None] * m, [None] * m, [None] * m, [None] * m
    entered = []

    def mid(w):
        hs = [b.high[i] for i in w if present(b.high[i])]
        ls = [b.low[i] for i in w if present(b.low[i])]
        if hs and ls:
            return (max(hs) + min(ls)) / 2.0
        if hs:
            return max(hs)
        if ls:
            return min(ls)
        return None
    for t in range(m):
        if not counted(b.close[t]):
            continue
        entered.append(t)
        ten[t] = mid(entered[-tk:])
        kij[t] = mid(entered[-kj:])
        if len(entered) >= ck:
            chi[entered[-ck]] = b.close[t]
        if ten[t] is not None and kij[t] is not None:
            sa[t] = (ten[t] + kij[t]) / 2.0
        sb[t] = mid(entered[-sk:])
    return {"tenkan": ten, "kijun": kij, "chikou": chi, "senkouA": sa, "senkouB": sb}


# ---- Keltner -----------------------------------------------------------------------------------

def keltner(b, params):
    n, mm, k = params
    m = len(b)
    ema, atr, up, lo = [None] * m, [None] * m, [None] * m, [None] * m
    closes, prev_close, e, a = [], None, None, None
    alpha = 2.0 / (n + 1.0)
    for t in range(m):
        c = b.close[t]
        if c is None:
            continue
        closes.append(c)
        i = len(closes)
        if i == n:
            e = float(sum(Q(x) for x in closes) / n)
        elif i > n:
            e = alpha * c + (1.0 - alpha) * e
        h, l = b.high[t], b.low[t]
        tr = h - l if present(h) and present(l) else 0.0
        if prev_close is not None:
            if present(h):
                tr = max(tr, abs(h - prev_close))
            if present(l):
                tr = max(tr, abs(l - prev_close))
        a = tr if i == 1 else ((mm - 1) * a + tr) / mm
        atr[t] = a
        prev_close = c
        if i >= n:
            ema[t], up[t], lo[t] = e, e + k * a, e - k * a
    return {"ema": ema, "atr": atr, "upper": up, "lower": lo}


# ---- KAMA: the window of the last n + 1 closes re-scanned on every bar -------------------------

def kama(b, params):
    n, fast_p, slow_p = params
    m = len(b)
    out, ers = [None] * m, [None] * m
    fast, slow = 2.0 / (fast_p + 1.0), 2.0 / (slow_p + 1.0)
    closes, k = [], None
    for t in range(m):
        c = b.close[t]
        if c is None:
            continue
        closes.append(c)
        w = closes[-(n + 1):]
        vol = sum(abs(Q(w[i]) - Q(w[i - 1])) for i in range(1, len(w)))
        er = Q(1) if vol == 0 else abs(Q(c) - Q(w[0])) / vol
        er = float(er)
        sc = (er * (fast - slow) + slow) ** 2
        k = c if k is None else k + sc * (c - k)
        out[t], ers[t] = k, er
    return {"kama": out, "er": ers}


# ---- MAMA: the recurrences over a list of all records, newest last ----------------------------

def mama(b, params):
    fast, slow = params
    m = len(b)
    ma, fa, per = [None] * m, [None] * m, [None] * m
    deg = 180.0 / math.pi
    hist = []
    keys = ("price", "smooth", "det", "i1", "q1", "ji", "jq", "i2", "q2", "re", "im", "period", "sp",
            "phase", "dphase", "alpha", "mama", "fama")
    for t in range(m):
        if not (present(b.high[t]) and present(b.low[t])):
            continue
        p = (b.high[t] + b.low[t]) / 2.0
        rec = dict.fromkeys(keys, 0.0)
        rec.update(price=p, smooth=p, det=p, mama=p, fama=p)
        if not hist:
            hist = [dict(rec) for _ in range(6)]
        hist.append(rec)

        def h(k):
            return hist[-1 - k]
        r = h(0)
        r["smooth"] = (4 * r["price"] + 3 * h(1)["price"] + 2 * h(2)["price"] + h(3)["price"]) / 10.0
        a = 0.075 * h(1)["period"] + 0.54

        def hilbert(key):
            return (0.0962 * r[key] + 0.5769 * h(2)[key] - 0.5769 * h(4)[key] - 0.0962 * h(6)[key]) * a
        r["det"] = hilbert("smooth")
        r["q1"] = hilbert("det")
        r["i1"] = h(3)["det"]
        r["ji"] = hilbert("i1")
        r["jq"] = hilbert("q1")
        r["i2"] = 0.2 * (r["i1"] - r["jq"]) + 0.8 * h(1)["i2"]
        r["q2"] = 0.2 * (r["q1"] + r["ji"]) + 0.8 * h(1)["q2"]
        r["re"] = 0.2 * (r["i2"] * h(1)["i2"] + r["q2"] * h(1)["q2"]) + 0.8 * h(1)["re"]
        r["im"] = 0.2 * (r["i2"] * h(1)["q2"] - r["q2"] * h(1)["i2"]) + 0.8 * h(1)["im"]
        pp = h(1)["period"]
        period = 360.0 / (math.atan(r["im"] / r["re"]) * deg) if r["im"] != 0 and r["re"] != 0 else 0.0
        period = min(period, 1.5 * pp)
        period = max(period, 0.67 * pp)
        period = max(period, 6.0)
        period = min(period, 50.0)
        r["period"] = 0.2 * period + 0.8 * pp
        r["sp"] = 0.33 * r["period"] + 0.67 * h(1)["sp"]
        r["phase"] = math.atan(r["q1"] / r["i1"]) * deg if r["i1"] != 0 else 0.0
        r["dphase"] = max(h(1)["phase"] - r["phase"], 1.0)
        r["alpha"] = max(fast / r["dphase"], slow)
        r["mama"] = r["alpha"] * p + (1 - r["alpha"]) * h(1)["mama"]
        r["fama"] = 0.5 * r["alpha"] * r["mama"] + (1 - 0.5 * r["alpha"]) * h(1)["fama"]
        ma[t], fa[t], per[t] = r["mama"], r["fama"], r["period"]
    # The crossing state (buy when MAMA is above FAMA, sell when below, once per change).
    bos, age = [0] * m, [0] * m
    d, n, started = 0, 0, False
    for t in range(1, m):
        if ma[t - 1] is None or fa[t - 1] is None:
            continue
        if started:
            n += 1
        if ma[t] is not None and fa[t] is not None:
            if d in (0, -1) and ma[t] > fa[t]:
                d, n, started = 1, 0, True
            elif d in (0, 1) and fa[t] > ma[t]:
                d, n, started = -1, 0, True
        bos[t], age[t] = d, n
    return {"mama": ma, "fama": fa, "period": per, "bos": bos, "bosage": age}


# ---- SAR: Wilder's walk over the usable bars, kept as a list ------------------------------------

def sar(b, params):
    step, top = params
    m = len(b)
    lev, val, trend = [None] * m, [None] * m, [0] * m
    use = [t for t in range(m) if present(b.high[t]) and present(b.low[t]) and b.high[t] > 0 and b.low[t] > 0]
    if len(use) < 2:
        return {"sar": lev, "value": val, "trend": trend}
    p, q = use[0], use[1]
    up = not (b.high[q] < b.high[p] and b.low[q] > b.low[p])
    ep = b.high[p] if up else b.low[p]
    lev[p] = lev[q] = b.low[p] if up else b.high[p]
    trend[p] = 1 if up else -1
    af = step
    for i in range(2, len(use)):
        p, q, r = use[i - 2], use[i - 1], use[i]
        if up:
            if b.high[q] > ep:
                ep, af = b.high[q], min(af + step, top)
            s = min(lev[q] + af * (ep - lev[q]), b.low[q], b.low[p])
            if s > b.low[r]:
                s, up, ep, af = ep, False, b.low[r], step
        else:
            if b.low[q] < ep:
                ep, af = b.low[q], min(af + step, top)
            s = max(lev[q] + af * (ep - lev[q]), b.high[q], b.high[p])
            if b.high[r] > s:
                s, up, ep, af = ep, True, b.high[r], step
        lev[r] = val[r] = s
        trend[r] = 1 if up else -1
    return {"sar": lev, "value": val, "trend": trend}


# ---- TD averages: windows as lists, re-scanned ---------------------------------------------------

def tdma(b, params):
    lb, n, e = params
    m = len(b)
    bull_o, bear_o = [None] * m, [None] * m
    w, wb, wc = [], [], []
    bull = bear = 0
    for t in range(m):
        if not (present(b.high[t]) and present(b.low[t])):
            continue
        w = (w + [t])[-n:]
        wb = (wb + [t])[-lb:]
        if len(wb) == lb and not any(b.low[i] > b.low[t] for i in wb):
            bull, bear, wc = e, 0, []
        if bull > 0:
            bull_o[t] = float(sum(Q(b.low[i]) for i in w) / len(w))
            bull -= 1
        wc = (wc + [t])[-lb:]
        if len(wc) == lb and not any(b.high[i] < b.high[t] for i in wc):
            bear, bull, wb = e, 0, []
        if bear > 0:
            bear_o[t] = float(sum(Q(b.high[i]) for i in w) / len(w))
            bear -= 1
    return {"bull": bull_o, "bear": bear_o}


# ---- ZigZag: turning points, a peak confirmed by a fall of d from it (and the mirror) ----------

def zigzag(b, pct):
    d = pct / 100.0
    m = len(b)
    out = [None] * m
    last = cand = None
    for t in range(m):
        h, lo = b.high[t], b.low[t]
        if not (present(h) and present(lo)):
            continue
        if last is None:
            last, out[t] = t, b.close[t]
        elif cand is None:
            if h - b.low[last] >= b.low[last] * d or b.high[last] - lo >= b.high[last] * d:
                cand = t
        elif b.high[cand] > b.high[last]:
            if h > b.high[cand]:
                cand = t
            elif b.high[cand] - lo >= b.high[cand] * d:
                out[cand], last, cand = b.high[cand], cand, t
        else:
            if lo < b.low[cand]:
                cand = t
            elif h - b.low[cand] >= b.low[cand] * d:
                out[cand], last, cand = b.low[cand], cand, t
    if cand is not None:
        out[cand] = b.close[cand]
    return {"zigzag": out}


def sets():
    """Per table: (function(bars, params), [(set name, params, description)]); the C++ test holds
    the same sets under the same names."""
    return {
        "bb": (lambda b, p: bollinger(b, *p), [
            ("default", (20, 2.0), "n 20, k 2"), ("p1", (1, 2.0), "n 1, k 2"), ("p3", (3, 1.5), "n 3, k 1.5")]),
        "donchian": (lambda b, p: donchian(b, p), [
            ("default", 20, "n 20"), ("p1", 1, "n 1"), ("p3", 3, "n 3")]),
        "chandelier": (chandelier, [
            ("default", (22, 3.0, 22, 3.0, 3), "22/3 both lines"),
            ("long", (5, 2.5, 22, 3.0, 1), "long only 5/2.5"),
            ("short", (22, 3.0, 4, 1.5, 2), "short only 4/1.5"),
            ("mixed", (3, 2.0, 7, 1.0, 3), "long 3/2, short 7/1")]),
        "ichimoku": (ichimoku, [
            ("default", (9, 26, 52, 26), "9, 26, 52, 26"), ("small", (2, 3, 5, 4), "2, 3, 5, 4"),
            ("p1", (1, 1, 1, 1), "every window 1")]),
        "keltner": (keltner, [
            ("default", (20, 10, 3.0), "20, 10, 3"), ("small", (3, 2, 1.5), "3, 2, 1.5"),
            ("p1", (1, 1, 0.5), "1, 1, 0.5")]),
        "kama": (kama, [
            ("default", (10, 2, 30), "10, 2, 30"), ("small", (3, 2, 5), "3, 2, 5"), ("p1", (1, 1, 1), "1, 1, 1")]),
        "mama": (mama, [
            ("default", (0.5, 0.05), "fast 0.5, slow 0.05"), ("close", (0.3, 0.1), "fast 0.3, slow 0.1")]),
        "sar": (sar, [
            ("default", (0.02, 0.2), "step 0.02, top 0.2"), ("quick", (0.05, 0.1), "step 0.05, top 0.1")]),
        "tdma": (tdma, [
            ("default", (12, 5, 4), "LB 12, N 5, E 4"), ("wide", (3, 5, 2), "LB 3, N 5, E 2 (N above LB)"),
            ("p1", (1, 1, 1), "1, 1, 1")]),
        "zigzag": (lambda b, p: zigzag(b, p), [
            ("default", 7.5, "7.5 percent"), ("fine", 3.0, "3 percent"), ("coarse", 20.0, "20 percent")]),
    }


FIXTURES = (("main", osc.make_fixture), ("edge", osc.make_edge_fixture),
            ("weekly", lambda: weekly(osc.make_fixture())))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    bars = {name: make() for name, make in FIXTURES}
    osc.write_fixture(os.path.join(out_dir, "weekly.csv"), bars["weekly"])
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
            f.write("# sets are <fixture>/<parameters>; fixtures: main = fixture.csv and edge = "
                    "fixture_edge.csv of the oscillators, weekly = weekly.csv\n")
            f.write("\n".join(notes) + "\n")
            f.write(",".join(["set", "bar"] + keys) + "\n")
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reference tables for the oscillator kernels, written apart from the C++ kernels.

Generates one 600-bar daily unit (weekdays only, a few holidays) with the awkward cases the
kernels must survive, and computes every oscillator over it straight from the calculation rules,
for the default parameters and at least one other set. Standard library only; windowed sums and
fits are taken in exact rational arithmetic so that the table carries no rounding of its own
beyond the final conversion.

Output (beside this script):
  fixture.csv          bar,date,open,high,low,close,volume   (empty field: missing price)
  <oscillator>.csv     set,bar,<columns...>                   (empty field: missing value)

Run again after a change and commit the script with its output:
  python3 osc_reference.py [output-dir]
"""
import math
import os
import sys
from collections import deque
from fractions import Fraction as Q

N_BARS = 600


# ---- the fixture ---------------------------------------------------------------------------------

class Rng:
    """64-bit linear congruential generator: the same numbers on every platform."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFFFFFFFFFF

    def uniform(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return ((self.s >> 11) + 0.5) / float(1 << 53)

    def normal(self):
        u1, u2 = self.uniform(), self.uniform()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)


class Bars:
    def __init__(self):
        self.date, self.open, self.high, self.low, self.close, self.volume = [], [], [], [], [], []

    def __len__(self):
        return len(self.close)


FLAT = range(200, 245)          # high = low = close, unchanged
MISSING_CLOSE = {0, 100, 101, 230, 420, 533}
ZERO_CLOSE = {60, 421}
MISSING_HIGH = {3, 61, 351, 470}
MISSING_LOW = {7, 61, 350, 471, 533}
JUMPS = {150: 1.15, 245: 0.93, 300: 0.80, 301: 1.04, 480: 1.12}
HOLIDAYS = {45292 + 7 * 15 + 2, 45292 + 7 * 51 + 4, 45292 + 7 * 80}  # weekdays without a bar


def make_fixture():
    rng = Rng(20261212)
    b = Bars()
    date = 45292  # a Monday
    c = 100.0
    for i in range(N_BARS):
        while (date - 45292) % 7 >= 5 or date in HOLIDAYS:
            date += 1
        prev = c
        if i in FLAT:
            o = h = l = c
        else:
            c = prev * (1.0 + 0.012 * rng.normal()) * JUMPS.get(i, 1.0)
            if 505 <= i < 530:   # a steady climb
                c = prev + 0.35
            c = round(c, 2)
            o = round(prev + (c - prev) * 0.3 + 0.2 * rng.normal(), 2)
            h = round(max(o, c) + abs(rng.normal()) * 0.6, 2)
            l = round(min(o, c) - abs(rng.normal()) * 0.6, 2)
            if 505 <= i < 530:
                o, h, l = c, c + 0.1, c - 0.1
                h, l = round(h, 2), round(l, 2)
        close = c
        if i in MISSING_CLOSE:
            close = None
        if i in ZERO_CLOSE:
            close = 0.0
        b.date.append(float(date))
        b.open.append(o)
        b.high.append(None if i in MISSING_HIGH else h)
        b.low.append(None if i in MISSING_LOW else l)
        b.close.append(close)
        b.volume.append(float(100000 + (i * 7919) % 50000))
        date += 1
    return b


# ---- helpers -------------------------------------------------------------------------------------

def counted(c):
    return c is not None and c > 0


def present(v):
    return v is not None


def column(n):
    return [None] * n


def fmean(values):
    """Mean of floats, exactly rounded."""
    return float(sum(Q(v) for v in values) / len(values))


# ---- MACD and PPO --------------------------------------------------------------------------------

def macd(b, low, high, signal, ppo=False, alpha=0.5):
    n = len(b)
    ema_low, ema_high, line, sig = column(n), column(n), column(n), column(n)
    a_l, a_h, a_g = 2.0 / (low + 1), 2.0 / (high + 1), 2.0 / (signal + 1)
    i, e1, e2, s = 0, 0.0, 0.0, 0.0
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        i += 1
        w = 2.0 / (i + 1)
        if i == 1:
            e1 = e2 = c
        else:
            e1 = e1 * (1 - w) + c * w if i <= low else c * a_l + e1 * (1 - a_l)
            e2 = e2 * (1 - w) + c * w if i <= high else c * a_h + e2 * (1 - a_h)
        m = (e1 - e2) / e2 * 100.0 if ppo else e1 - e2
        s = s * (1 - w) + m * w if i <= high else s * (1 - a_g) + m * a_g
        ema_low[t], ema_high[t], line[t], sig[t] = e1, e2, m, s
    smoothed = column(n)
    for t in range(n):
        if line[t] is None:
            continue
        if t == 0 or line[t - 1] is None or sig[t - 1] is None or smoothed[t - 1] is None:
            smoothed[t] = line[t]
        else:
            smoothed[t] = alpha * line[t] + (1 - alpha) * smoothed[t - 1]
    return {"emaLow": ema_low, "emaHigh": ema_high, "line": line, "signal": sig, "smoothed": smoothed}


# ---- PMO -----------------------------------------------------------------------------------------

def pmo(b, first, second, signal):
    n = len(b)
    roc, sm1, val, sig = column(n), column(n), column(n), column(n)
    prev = None
    r = s = p = g = 0.0
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        if prev is None:
            r = s = p = g = 0.0
        else:
            r = (c - prev) / prev * 100.0
            s = s + (2.0 / first) * (r - s)
            p = p + (2.0 / second) * (10.0 * s - p)
            g = g + (2.0 / (signal + 1)) * (p - g)
        roc[t], sm1[t], val[t], sig[t] = r, s, p, g
        prev = c
    return {"roc": roc, "smooth1": sm1, "pmo": val, "signal": sig}


# ---- TRIX: missing on the first counted bar, the signal seeded with the first TRIX ---------------

def trix(b, period, signal):
    n = len(b)
    e1c, e2c, e3c, tx, sg = column(n), column(n), column(n), column(n), column(n)
    a, s = 2.0 / (period + 1), 2.0 / (signal + 1)
    e1 = e2 = e3 = None
    g = None
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        if e1 is None:
            e1 = e2 = e3 = c
        else:
            e1 = e1 + a * (c - e1)
            e2 = e2 + a * (e1 - e2)
            e3n = e3 + a * (e2 - e3)
            x = (e3n - e3) / e3 * 100.0
            e3 = e3n
            g = x if g is None else g + s * (x - g)
            tx[t], sg[t] = x, g
        e1c[t], e2c[t], e3c[t] = e1, e2, e3
    return {"ema1": e1c, "ema2": e2c, "ema3": e3c, "trix": tx, "signal": sg}


# ---- rates of change: against the close N counted bars back, else the first counted close --------

class Rate:
    def __init__(self, lookback):
        self.w = deque(maxlen=lookback + 1)

    def add(self, c):
        self.w.append(c)
        ref = self.w[0]
        return (c - ref) / ref * 100.0


def kst(b, rocs, smas, signal):
    n = len(b)
    out = {}
    for k in range(4):
        out["roc%d" % (k + 1)] = column(n)
        out["sma%d" % (k + 1)] = column(n)
    out["kst"], out["signal"] = column(n), column(n)
    rates = [Rate(r) for r in rocs]
    avgs = [deque(maxlen=m) for m in smas]
    sigw = deque(maxlen=signal)
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        total = Q(0)
        for k in range(4):
            r = rates[k].add(c)
            avgs[k].append(r)
            m = fmean(avgs[k])
            out["roc%d" % (k + 1)][t] = r
            out["sma%d" % (k + 1)][t] = m
            total += (k + 1) * Q(m)
        v = float(total)
        sigw.append(v)
        out["kst"][t] = v
        out["signal"][t] = fmean(sigw)
    return out


def tsi(b, first, second, signal):
    n = len(b)
    val, sig = column(n), column(n)
    a, bb, cc = 2.0 / (first + 1), 2.0 / (second + 1), 2.0 / (signal + 1)
    prev = None
    e1 = e2 = a1 = a2 = 0.0
    g = 0.0
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        if prev is None:
            e1 = e2 = a1 = a2 = 0.0
        else:
            m = c - prev
            e1 = e1 + a * (m - e1)
            e2 = e2 + bb * (e1 - e2)
            a1 = a1 + a * (abs(m) - a1)
            a2 = a2 + bb * (a1 - a2)
        x = 0.0 if a2 == 0 else 100.0 * e2 / a2
        g = 0.0 if prev is None else g + cc * (x - g)
        val[t], sig[t] = x, g
        prev = c
    return {"tsi": val, "signal": sig}


def coppock(b, roc_a, roc_b, wma):
    n = len(b)
    ra, rb, cp = column(n), column(n), column(n)
    rate_a, rate_b = Rate(roc_a), Rate(roc_b)
    w = deque(maxlen=wma)
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        x, y = rate_a.add(c), rate_b.add(c)
        w.append(x)
        l = len(w)
        weighted = sum(Q(i + 1) * Q(v) for i, v in enumerate(w)) / Q(l * (l + 1), 2)
        ra[t], rb[t] = x, y
        cp[t] = float(weighted + Q(y))
    return {"rateA": ra, "rateB": rb, "coppock": cp}


def roc(b, period):
    n = len(b)
    out = column(n)
    r = Rate(period)
    for t in range(n):
        if counted(b.close[t]):
            out[t] = r.add(b.close[t])
    return {"roc": out}


def dpo(b, period):
    n = len(b)
    out = column(n)
    h = (period + 1) // 2
    w = deque()
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append((t, c))
        if len(w) > 1:
            while len(w) > period:
                w.popleft()
            if len(w) >= period:
                mean = sum(Q(v) for _, v in w) / len(w)
                at, ac = w[h - 1]
                out[at] = float(Q(ac) - mean)
    return {"dpo": out}


# ---- SLOPE ---------------------------------------------------------------------------------------

def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def quadratic(us, vs):
    """Least-squares v = b0 + b1 u + b2 u^2 in exact arithmetic: (D, b1, b2), D the determinant."""
    s = [sum(u ** k for u in us) for k in range(5)]
    tt = [sum(v * u ** k for u, v in zip(us, vs)) for k in range(3)]
    m = [[s[0], s[1], s[2]], [s[1], s[2], s[3]], [s[2], s[3], s[4]]]
    d = det3(m)
    if d == 0:
        return d, None, None
    m1 = [[s[0], tt[0], s[2]], [s[1], tt[1], s[3]], [s[2], tt[2], s[4]]]
    m2 = [[s[0], s[1], tt[0]], [s[1], s[2], tt[1]], [s[2], s[3], tt[2]]]
    return d, det3(m1) / d, det3(m2) / d


def savitzky_golay_window(period):
    return period + 1 if period < 5 or period % 2 == 0 else period


def slope(b, fit, period, smooth, smooth_periods):
    n = len(b)
    val, sm = column(n), column(n)
    size = savitzky_golay_window(period) if fit == 3 else period
    w = deque()
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append((Q(b.date[t]), Q(c)))
        while len(w) > size:
            w.popleft()
        k = len(w)
        xs = [x for x, _ in w]
        ys = [y for _, y in w]
        if fit == 1:
            if k >= 2:
                num = k * sum(x * y for x, y in w) - sum(xs) * sum(ys)
                den = k * sum(y * y for y in ys) - sum(ys) ** 2
                if den != 0:
                    val[t] = float(num / den)
        elif fit == 2:
            if k >= 3:
                d, a1, a2 = quadratic(ys, xs)  # the date explained by the close
                if abs(d) > Q(1, 10 ** 12):
                    val[t] = float(a1 + 2 * a2 * ys[-1])
        else:
            if k == size:
                newest_first = list(reversed(w))
                secs = [x * 86400 for x, _ in newest_first]
                mid = secs[size // 2]
                d, b1, _ = quadratic([s - mid for s in secs], [y for _, y in newest_first])
                if abs(d) >= Q(1, 10 ** 20):
                    val[t] = float(b1)
    if smooth and smooth_periods >= 1:
        a = 2.0 / (smooth_periods + 1)
        e = None
        for t in range(n):
            if val[t] is None:
                continue
            e = val[t] if e is None else e + a * (val[t] - e)
            sm[t] = e
    return {"slope": val, "smoothed": sm}


# ---- VORTEX --------------------------------------------------------------------------------------

def vortex(b, period):
    n = len(b)
    vmp, vmm, trc, vip, vim = column(n), column(n), column(n), column(n), column(n)
    sp, sm, st = deque(maxlen=period), deque(maxlen=period), deque(maxlen=period)
    prev = None
    for t in range(n):
        if not counted(b.close[t]):
            continue
        if prev is None:
            prev = t
            continue
        h, l = b.high[t], b.low[t]
        ph, pl, pc = b.high[prev], b.low[prev], b.close[prev]
        if present(h) and present(pl):
            vmp[t] = abs(h - pl)
            sp.append(vmp[t])
        if present(l) and present(ph):
            vmm[t] = abs(l - ph)
            sm.append(vmm[t])
        tr = h - l if present(h) and present(l) else None
        if present(pc) and present(h):
            x = abs(h - pc)
            if tr is None or x > tr:
                tr = x
        if present(pc) and present(l):
            x = abs(l - pc)
            if tr is None or x > tr:
                tr = x
        if tr is not None:
            trc[t] = tr
            st.append(tr)
        total = sum(Q(v) for v in st)
        if total != 0:
            vip[t] = float(sum(Q(v) for v in sp) / total)
            vim[t] = float(sum(Q(v) for v in sm) / total)
        prev = t
    return {"vmPlus": vmp, "vmMinus": vmm, "trueRange": trc, "viPlus": vip, "viMinus": vim}


# ---- ATR -----------------------------------------------------------------------------------------

def atr(b, period):
    n = len(b)
    trc, at = column(n), column(n)
    count, prev_close, a = 0, None, None
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        count += 1
        k = min(count, period)
        h, l = b.high[t], b.low[t]
        tr = h - l if present(h) and present(l) else 0.0
        if prev_close is not None:
            if present(h):
                tr = max(tr, abs(h - prev_close))
            if present(l):
                tr = max(tr, abs(l - prev_close))
        a = tr if count == 1 else ((k - 1) * a + tr) / k
        trc[t], at[t] = tr, a
        prev_close = c
    return {"tr": trc, "atr": at}


# ---- CCI: mean deviation from the window's current mean ------------------------------------------

def cci(b, period):
    n = len(b)
    tp, mtp, mdev, out = column(n), column(n), column(n), column(n)
    w = deque()
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        h, l = b.high[t], b.low[t]
        typical = (Q(h) + Q(l) + Q(c)) / 3 if present(h) and present(l) else None
        tp[t] = None if typical is None else float(typical)
        w.append(typical)
        if len(w) == 1:
            continue
        while len(w) > period:
            w.popleft()
        have = [v for v in w if v is not None]
        if not have:
            continue
        mean = sum(have) / len(have)
        dev = sum(abs(v - mean) for v in have) / len(have)
        mtp[t], mdev[t] = float(mean), float(dev)
        if typical is not None and dev != 0:
            out[t] = float((typical - mean) / dev / Q(0.015))
    return {"typical": tp, "meanTP": mtp, "meanDeviation": mdev, "cci": out}


# ---- Williams %R ---------------------------------------------------------------------------------

def wmr(b, period):
    n = len(b)
    out = column(n)
    w = deque()
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append(t)
        if len(w) == 1:
            continue
        while len(w) > period:
            w.popleft()
        highs = [b.high[i] for i in w if present(b.high[i])]
        lows = [b.low[i] for i in w if present(b.low[i])]
        if highs and lows:
            hh, ll = max(highs), min(lows)
            if hh != ll:
                out[t] = float((Q(hh) - Q(c)) / (Q(hh) - Q(ll)) * -100)
    return {"wmr": out}


# ---- RSI and StochRSI ----------------------------------------------------------------------------

def rsi(b, period):
    n = len(b)
    # Gains, losses and their means start at 0 on every bar of the unit, skipped ones included.
    gain, loss, gavg, lavg = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n
    out = column(n)
    w = deque()
    ref = None
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        if ref is None:
            ref = c
            continue
        g = c - ref if c > ref else 0.0
        lo = ref - c if c < ref else 0.0
        gain[t], loss[t] = g, lo
        w.append((g, lo))
        while len(w) > period:
            w.popleft()
        if len(w) == period:
            ga = float(sum(Q(x) for x, _ in w) / period)
            la = float(sum(Q(y) for _, y in w) / period)
            gavg[t], lavg[t] = ga, la
            rs = 1e10 if la < 1e-10 else abs(ga / la)
            out[t] = 100.0 - 100.0 / (rs + 1.0)
        ref = c
    return {"gain": gain, "loss": loss, "gainAvg": gavg, "lossAvg": lavg, "rsi": out}


def stoch_rsi(b, period):
    n = len(b)
    r, out = column(n), column(n)
    w = deque()
    ref = None
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        g = lo = 0.0
        if ref is not None:
            g = c - ref if c > ref else 0.0
            lo = ref - c if c < ref else 0.0
        w.append((g, lo))
        if len(w) == 1:
            continue
        while len(w) > period:
            w.popleft()
        if len(w) == period:
            ga = float(sum(Q(x) for x, _ in w) / period)
            la = float(sum(Q(y) for _, y in w) / period)
            rs = 1e6 if la < 0.001 else ga / la
            r[t] = 100.0 - 100.0 / (rs + 1.0)
        ref = c
    w2 = deque()
    for t in range(n):
        if r[t] is None:
            continue
        w2.append(r[t])
        while len(w2) > period:
            w2.popleft()
        lo, hi = min(w2), max(w2)
        if abs(hi - lo) > 0.001:
            out[t] = float((Q(r[t]) - Q(lo)) / (Q(hi) - Q(lo)))
    return {"rsi": r, "stochRsi": out}


# ---- Aroon ---------------------------------------------------------------------------------------

def aroon(b, period):
    n = len(b)
    up, down, diff = column(n), column(n), column(n)
    w = deque()
    for t in range(n):
        if not counted(b.close[t]):
            continue
        w.append(t)
        if len(w) == 1:
            continue
        while len(w) > period:
            w.popleft()
        k = len(w)
        hp = lp = None
        for pos, i in enumerate(w, start=1):
            if present(b.high[i]) and (hp is None or b.high[i] > b.high[w[hp - 1]]):
                hp = pos
            if present(b.low[i]) and (lp is None or b.low[i] < b.low[w[lp - 1]]):
                lp = pos
        if hp is not None:
            up[t] = float(Q(100 * hp, k))
        if lp is not None:
            down[t] = float(Q(100 * lp, k))
        if hp is not None and lp is not None:
            diff[t] = float(Q(100 * hp, k) - Q(100 * lp, k))
    return {"up": up, "down": down, "diff": diff}


# ---- ADX -----------------------------------------------------------------------------------------

def adx(b, period):
    n = len(b)
    dmp, dmm, trc, tra, dip, dim, ax = (column(n) for _ in range(7))
    w = deque()
    prev = None
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append(t)
        while len(w) > period:
            w.popleft()
        k = len(w)
        h, l = b.high[t], b.low[t]
        tr = h - l if present(h) and present(l) else 0.0
        if prev is None:
            dmp[t] = dmm[t] = 0.0
            tra[t] = tr
        else:
            pc, ph, pl = b.close[prev], b.high[prev], b.low[prev]
            if present(h):
                tr = max(tr, abs(h - pc))
            if present(l):
                tr = max(tr, abs(l - pc))
            # A movement needs both highs (lows); without one there is no movement to count.
            dmp[t] = max(0.0, h - ph) if present(h) and present(ph) else 0.0
            dmm[t] = max(0.0, pl - l) if present(l) and present(pl) else 0.0
            tra[t] = ((k - 1) * tra[prev] + tr) / k
        trc[t] = tr
        if tra[t] != 0:
            dip[t] = float(100 * (sum(Q(dmp[i]) for i in w) / k) / Q(tra[t]))
            dim[t] = float(100 * (sum(Q(dmm[i]) for i in w) / k) / Q(tra[t]))
        ps = [dip[i] for i in w if present(dip[i])]
        ms = [dim[i] for i in w if present(dim[i])]
        if ps and ms:
            p = sum(Q(v) for v in ps) / len(ps)
            m = sum(Q(v) for v in ms) / len(ms)
            if p + m > Q(0.01):
                ax[t] = float(100 * abs(p - m) / (p + m))
        prev = t
    return {"dmPlus": dmp, "dmMinus": dmm, "trueRange": trc, "trueRangeAvg": tra,
            "diPlus": dip, "diMinus": dim, "adx": ax}


# ---- Stochastic ----------------------------------------------------------------------------------

def mean_present(values):
    have = [Q(v) for v in values if v is not None]
    return float(sum(have) / len(have)) if have else None


def stochastic(b, kind, kp, dp, xp):
    n = len(b)
    raw, kk, dd = column(n), column(n), column(n)
    w = deque()
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append(t)
        if len(w) == 1:
            continue
        while len(w) > kp:
            w.popleft()
        highs = [b.high[i] for i in w if present(b.high[i])]
        lows = [b.low[i] for i in w if present(b.low[i])]
        if highs and lows:
            hh, ll = max(highs), min(lows)
            if hh != ll:
                raw[t] = float(100 * (Q(c) - Q(ll)) / (Q(hh) - Q(ll)))
    if kind == 1:
        dw = deque()
        for t in range(n):
            kk[t] = raw[t]
            if not counted(b.close[t]):
                continue
            dw.append(t)
            if len(dw) > 1:
                while len(dw) > dp:
                    dw.popleft()
                dd[t] = mean_present(raw[i] for i in dw)
    else:
        span = 3 if kind == 3 else xp
        kw, dw = deque(), deque()
        for t in range(n):
            kk[t] = raw[t]
            if not counted(b.close[t]):
                continue
            kw.append(t)
            if len(kw) == 1:
                continue
            while len(kw) > span:
                kw.popleft()
            kk[t] = mean_present(raw[i] for i in kw)
            dw.append(t)
            if len(dw) == 1:
                continue
            while len(dw) > dp:
                dw.popleft()
            dd[t] = mean_present(kk[i] for i in dw if raw[i] is not None)
    return {"rawK": raw, "k": kk, "d": dd}


# ---- Ehlers Fisher transform ---------------------------------------------------------------------

def fisher(b, period):
    n = len(b)
    fi, tg = column(n), column(n)
    hist = deque()
    prev_v = prev_f = None
    for t in range(n):
        h, l = b.high[t], b.low[t]
        if not present(h) or not present(l):
            continue
        median = (h + l) * 0.5
        hist.appendleft((h, l))
        if prev_v is None:
            while len(hist) < period + 1:
                hist.appendleft((h, l))
        while len(hist) > period:
            hist.pop()
        hi = max(x for x, _ in hist)
        lo = min(y for _, y in hist)
        pv = 0.0 if prev_v is None else prev_v
        pf = 0.0 if prev_f is None else prev_f
        if abs(hi - lo) > 1e-7:
            v = ((median - lo) / (hi - lo) - 0.5) * 0.66 + pv * 0.67
        else:
            v = 0.0
        if v > 0.99:
            v = 0.999
        elif v < -0.99:
            v = -0.999
        f = 0.5 * math.log((1 + v) / (1 - v)) + 0.5 * pf
        fi[t], tg[t] = f, pf
        prev_v, prev_f = v, f
    return {"fisher": fi, "trigger": tg}


# ---- STDEV: population standard deviation of the closes in the window ----------------------------

def stdev(b, period):
    n = len(b)
    out = column(n)
    w = deque(maxlen=period)
    for t in range(n):
        c = b.close[t]
        if not counted(c):
            continue
        w.append(Q(c))
        k = len(w)
        mean = sum(w) / k
        var = sum((v - mean) ** 2 for v in w) / k
        out[t] = math.sqrt(float(var)) if var != 0 else 0.0
    return {"stdev": out}


# ---- crossings: buy-or-sell state and the bars since the last crossing ---------------------------

def crossings(main, compare, count_age=True):
    """State +1 after a main line crossing above the compared one, -1 after one below, 0 before
    any. A bar whose previous bar of the unit has both values takes the state and the age (the
    bars so counted since the last crossing, 0 on it); a crossing needs this bar's values too.
    A bar after one without values gets 0 and 0."""
    n = len(main)
    bos, age = [0] * n, [0] * n
    state, bars_since, seen = 0, 0, False
    for t in range(1, n):
        p = t - 1
        if main[p] is None or compare[p] is None:
            continue
        if seen:
            bars_since += 1
        if main[t] is not None and compare[t] is not None:
            if main[p] < compare[p] and main[t] > compare[t]:
                state, bars_since, seen = 1, 0, True
            if main[p] > compare[p] and main[t] < compare[t]:
                state, bars_since, seen = -1, 0, True
        bos[t], age[t] = state, bars_since if count_age else 0
    return {"bos": bos, "bosAge": age}


def aroon_crossings(b, period):
    a = aroon(b, period)
    return crossings(a["up"], a["down"])


def fisher_crossings(b, period):
    f = fisher(b, period)
    return crossings(f["fisher"], f["trigger"])


# ---- a short unit of edge cases -----------------------------------------------------------------

def make_edge_fixture():
    """40 bars: a flat start (no range at all), a skipped bar before the first move, a bar without
    high and low, a tripled close, bars with equal highs, a steady fall and a steady rise."""
    rows = []
    for i in range(6):
        rows.append((50.0, 50.0, 50.0))        # flat: nothing moves yet
    rows.append((50.0, 50.0, 0.0))             # close 0
    rows.append((51.5, 50.5, 51.0))
    rows.append((52.0, 50.8, 51.7))
    rows.append((52.0, 51.0, 51.2))            # equal highs
    rows.append((None, None, 51.9))            # neither high nor low
    rows.append((52.0, 51.5, 52.0))            # the high once more, closing on it
    rows.append((53.0, 51.0, None))            # no close
    rows.append((52.4, 52.4, 52.4))            # a bar without range
    rows.append((157.5, 150.0, 156.0))         # tripled
    rows.append((157.0, 148.0, 149.0))
    rows.append((150.0, None, 149.5))
    rows.append((151.0, 149.0, 150.5))
    rows.append((None, 149.0, 150.0))
    c = 150.0
    for i in range(10):                        # a steady fall
        c -= 1.25
        rows.append((c + 0.5, c - 0.5, c))
    for i in range(len(rows), 40):             # a steady rise
        c += 0.75
        rows.append((c + 0.25, c - 0.25, c))
    b = Bars()
    date = 45300.0  # a Tuesday
    for h, l, c in rows:
        while (int(date) - 45292) % 7 >= 5:
            date += 1
        b.date.append(date)
        b.open.append(c if c else 50.0)
        b.high.append(h)
        b.low.append(l)
        b.close.append(c)
        b.volume.append(1000.0)
        date += 1
    return b


# ---- the tables ----------------------------------------------------------------------------------

BIG = 1000  # longer than any unit: windows never fill


def uniform(p):
    """Set names for one period applied to every period of an oscillator."""
    return {1: "p1", 3: "p3", BIG: "big"}[p]


def sets():
    """Per table file: (function(bars, params), [(set name, params, description)]).
    The C++ test holds the same sets under the same names."""
    def same(fn, build, extra):
        return [(uniform(p), build(p), "every period %d" % p) for p in (1, 3, BIG)] + extra
    out = {}
    out["macd"] = (lambda b, p: macd(b, *p), same(None, lambda p: (p, p, p, False, 0.5), [
        ("default", (12, 26, 9, False, 0.5), "low 12, high 26, signal 9, alpha 0.5"),
        ("alt", (5, 35, 4, False, 0.3), "low 5, high 35, signal 4, alpha 0.3")]))
    out["ppo"] = (lambda b, p: macd(b, *p), same(None, lambda p: (p, p, p, True, 0.5), [
        ("default", (12, 26, 9, True, 0.5), "low 12, high 26, signal 9, alpha 0.5"),
        ("alt", (5, 35, 4, True, 0.3), "low 5, high 35, signal 4, alpha 0.3")]))
    out["pmo"] = (lambda b, p: pmo(b, *p), same(None, lambda p: (p, p, p), [
        ("default", (35, 20, 9), "first 35, second 20, signal 9"),
        ("alt", (10, 5, 3), "first 10, second 5, signal 3")]))
    out["trix"] = (lambda b, p: trix(b, *p), same(None, lambda p: (p, p), [
        ("default", (15, 9), "ema 15, signal 9"), ("alt", (5, 3), "ema 5, signal 3")]))
    out["kst"] = (lambda b, p: kst(b, *p), same(None, lambda p: ([p] * 4, [p] * 4, p), [
        ("default", ([10, 15, 20, 30], [10, 10, 10, 15], 9), "roc 10 15 20 30, sma 10 10 10 15, signal 9"),
        ("alt", ([1, 5, 7, 11], [2, 3, 4, 5], 4), "roc 1 5 7 11, sma 2 3 4 5, signal 4")]))
    out["tsi"] = (lambda b, p: tsi(b, *p), same(None, lambda p: (p, p, p), [
        ("default", (25, 13, 7), "first 25, second 13, signal 7"),
        ("alt", (5, 3, 2), "first 5, second 3, signal 2")]))
    out["coppock"] = (lambda b, p: coppock(b, *p), same(None, lambda p: (p, p, p), [
        ("default", (14, 11, 10), "rocA 14, rocB 11, wma 10"), ("alt", (5, 8, 6), "rocA 5, rocB 8, wma 6")]))
    out["roc"] = (lambda b, p: roc(b, p), same(None, lambda p: p, [
        ("default", 20, "period 20"), ("p7", 7, "period 7")]))
    # A period of 1 has no middle bar to write to: left out.
    out["dpo"] = (lambda b, p: dpo(b, p), [
        ("default", 20, "period 20"), ("p5", 5, "period 5"), ("p6", 6, "period 6"), ("p3", 3, "period 3"),
        ("big", BIG, "period %d" % BIG)])
    slope_sets = [
        ("linear", (1, 20, False, 25), "linear 20, smoothing off"),
        ("linear_smooth", (1, 20, True, 25), "linear 20, smoothing 25"),
        ("poly2", (2, 5, False, 25), "second degree 5, smoothing off"),
        ("poly2_smooth", (2, 8, True, 4), "second degree 8, smoothing 4"),
        ("sg", (3, 5, False, 25), "Savitzky-Golay 5, smoothing off"),
        ("sg_smooth", (3, 6, True, 3), "Savitzky-Golay 6 (window 7), smoothing 3"),
        ("linear_p3", (1, 3, True, 1), "linear 3, smoothing 1"),
        ("poly2_p3", (2, 3, False, 25), "second degree 3"),
        ("sg_p3", (3, 3, False, 25), "Savitzky-Golay 3 (window 4)"),
        ("linear_p1", (1, 1, True, 3), "linear 1, smoothing 3"),
        ("poly2_p1", (2, 1, False, 25), "second degree 1"),
        ("sg_p1", (3, 1, False, 25), "Savitzky-Golay 1 (window 2)"),
        ("linear_big", (1, BIG, True, BIG), "linear %d, smoothing %d" % (BIG, BIG)),
    ]
    out["slope"] = (lambda b, p: slope(b, *p), slope_sets)
    for name, fn, default, alt in (("vortex", vortex, 14, 5), ("atr", atr, 14, 5), ("cci", cci, 20, 5),
                                   ("wmr", wmr, 14, 5), ("rsi", rsi, 14, 5), ("stochrsi", stoch_rsi, 14, 5),
                                   ("aroon", aroon, 25, 5), ("adx", adx, 14, 5), ("fisher", fisher, 10, 5),
                                   ("stdev", stdev, 20, 5)):
        out[name] = ((lambda f: lambda b, p: f(b, p))(fn), same(None, lambda p: p, [
            ("default", default, "period %d" % default), ("alt", alt, "period %d" % alt)]))
    out["aroon_crossings"] = (aroon_crossings, [("default", 25, "period 25"), ("alt", 5, "period 5")])
    out["fisher_crossings"] = (fisher_crossings, [("default", 10, "period 10"), ("alt", 5, "period 5")])
    sto = []
    for kind, word in ((2, "full"), (1, "fast"), (3, "slow")):
        sto.append((word, (kind, 14, 3, 3), "%s, k 14, d 3, x 3" % word))
        sto.append((word + "_alt", (kind, 5, 4, 2), "%s, k 5, d 4, x 2" % word))
        for p in (1, 3, BIG):
            sto.append(("%s_%s" % (word, uniform(p)), (kind, p, p, p), "%s, every period %d" % (word, p)))
    out["stochastic"] = (lambda b, p: stochastic(b, *p), sto)
    return out


# ---- hand-computed cases the tables must reproduce -----------------------------------------------

def bars_of(closes, highs=None, lows=None, start=45292.0, step=1.0):
    b = Bars()
    for i, c in enumerate(closes):
        b.date.append(start + i * step)
        b.open.append(c)
        b.high.append(highs[i] if highs else (None if c is None else c + 1.0))
        b.low.append(lows[i] if lows else (None if c is None else c - 1.0))
        b.close.append(c)
        b.volume.append(1000.0)
    return b


def near(a, b, tol=1e-12):
    return a is not None and b is not None and abs(a - b) <= tol * max(1.0, abs(b))


def selfcheck():
    """Small cases worked out by hand from the calculation rules; a table is written only when the
    script still gives them."""
    b = bars_of([10.0, 11.0, 12.5])
    m = macd(b, 12, 26, 9)
    assert m["emaLow"][0] == 10.0 and m["line"][0] == 0.0 and m["signal"][0] == 0.0
    assert near(m["emaLow"][1], 10.0 / 3 + 11.0 * 2 / 3) and near(m["emaHigh"][1], m["emaLow"][1])
    # PMO's second bar: R, S = 2R/A, PMO = 20S/B, signal = 2 PMO / (E + 1)
    p = pmo(bars_of([50.0, 51.0]), 35, 20, 9)
    r = 2.0
    assert p["pmo"][0] == 0.0 and near(p["roc"][1], r) and near(p["smooth1"][1], 2 * r / 35)
    assert near(p["pmo"][1], 20 * (2 * r / 35) / 20) and near(p["signal"][1], 2 * p["pmo"][1] / 10)
    # TRIX: none on the first bar, 0 on flat closes from the second
    t = trix(bars_of([20.0] * 5), 15, 9)
    assert t["trix"][0] is None and t["signal"][0] is None and t["trix"][1:] == [0.0] * 4
    assert t["signal"][1] == 0.0
    # TSI: +100, -100 or 0 on the second bar
    for c2, want in ((11.0, 100.0), (9.0, -100.0), (10.0, 0.0)):
        x = tsi(bars_of([10.0, c2]), 25, 13, 7)
        assert x["tsi"][0] == 0.0 and near(x["tsi"][1], want), (c2, x)
    # ROC: +100 when the close doubles over N bars, -50 when it halves; period 1 the one-bar change
    assert near(roc(bars_of([10.0, 12.0, 15.0, 20.0]), 3)["roc"][3], 100.0)
    assert near(roc(bars_of([20.0, 12.0, 15.0, 10.0]), 3)["roc"][3], -50.0)
    assert near(roc(bars_of([20.0, 25.0]), 1)["roc"][1], 25.0)
    assert roc(bars_of([20.0, 25.0]), 5)["roc"] == [0.0, 25.0]
    # KST with all periods 1: one-bar rates
    k = kst(bars_of([10.0, 11.0, 0.0, 12.1]), [1] * 4, [1] * 4, 1)
    assert near(k["roc1"][1], 10.0) and k["kst"][2] is None and near(k["kst"][3], 100.0)
    # Coppock: weighted mean of rate A (weights 1..W) plus the bar's rate B
    cb = bars_of([10.0, 11.0, 12.0, 13.0])
    cp = coppock(cb, 1, 2, 3)
    ra = [0.0, 10.0, 100.0 / 11, 100.0 / 12]
    rb = [0.0, 10.0, 20.0, 200.0 / 11]
    assert near(cp["coppock"][3], (1 * ra[1] + 2 * ra[2] + 3 * ra[3]) / 6 + rb[3])
    # DPO with n = 5: the third bar 0; with a sixth close of 20 the fourth bar -1
    d = dpo(bars_of([10.0, 11.0, 12.0, 13.0, 14.0]), 5)["dpo"]
    assert d == [None, None, 0.0, None, None]
    assert dpo(bars_of([10.0, 11.0, 12.0, 13.0, 14.0, 20.0]), 5)["dpo"][3] == -1.0
    # SLOPE: the date regressed on closes a + b t gives 1 / b; a parabola its derivative; the
    # Savitzky-Golay fit the rate per second over dates with weekend gaps; equal closes none
    dates = [45292.0, 45293.0, 45294.0, 45295.0, 45296.0, 45299.0, 45300.0]
    lin = Bars()
    for x in dates:
        lin.date.append(x), lin.open.append(0.0), lin.high.append(None), lin.low.append(None)
        lin.close.append(5.0 + 0.25 * (x - 45292)), lin.volume.append(0.0)
    assert near(slope(lin, 1, 20, False, 1)["slope"][6], 4.0)
    par = Bars()
    for y in (10.0, 10.5, 11.5, 12.0, 13.0):
        par.date.append(3.0 + 2.0 * y + 0.5 * y * y), par.open.append(y), par.high.append(None)
        par.low.append(None), par.close.append(y), par.volume.append(0.0)
    assert near(slope(par, 2, 5, False, 1)["slope"][4], 2.0 + 13.0)
    assert near(slope(lin, 3, 5, False, 1)["slope"][6], 0.25 / 86400)
    flat = bars_of([7.0] * 6)
    assert all(v is None for v in slope(flat, 1, 3, False, 1)["slope"])
    assert all(v is None for v in slope(flat, 2, 3, False, 1)["slope"])
    sm = slope(lin, 1, 20, True, 3)
    s1, s2 = sm["slope"][1], sm["slope"][2]
    assert sm["smoothed"][1] == s1 and near(sm["smoothed"][2], s1 + 0.5 * (s2 - s1))
    # RSI with N = 3 over ten rising closes: first value on the fourth bar, at the cap near 100
    rs = rsi(bars_of([10.0 + i for i in range(10)]), 3)["rsi"]
    assert rs[:3] == [None] * 3 and all(near(v, 100.0, 1e-9) for v in rs[3:])
    assert all(v == 0.0 for v in rsi(bars_of([20.0 - i for i in range(10)]), 3)["rsi"][3:])
    # StochRSI: its RSI from the N-th bar, StochRSI from the next bar whose RSI differs
    sr = stoch_rsi(bars_of([10.0, 11.0, 12.0, 11.5, 13.0, 12.0]), 3)
    assert sr["rsi"][:2] == [None, None] and sr["rsi"][2] is not None and sr["stochRsi"][2] is None
    # ATR: the first bar's range, a gap up, a gap down, then the mean
    a = atr(bars_of([10.0, 15.0, 9.0], [11.0, 16.0, 12.0], [9.0, 14.5, 8.0]), 14)
    assert a["tr"] == [2.0, 6.0, 7.0] and near(a["atr"][2], 5.0)
    # Williams %R: 0 at the highest high, -100 at the lowest low
    w = wmr(bars_of([10.0, 12.0, 8.0], [11.0, 12.0, 9.0], [9.0, 10.0, 8.0]), 14)["wmr"]
    assert w[0] is None and w[1] == 0.0 and w[2] == -100.0
    # Aroon on a steady rise: up 100, down 100/n, 4 once N = 25 is full
    ar = aroon(bars_of([10.0 + i for i in range(30)]), 25)
    assert ar["up"][0] is None and ar["up"][1] == 100.0 and ar["down"][1] == 50.0
    assert ar["down"][29] == 4.0 and ar["diff"][29] == 96.0
    # equal highs: the older one counts
    eq = aroon(bars_of([10.0, 10.0, 10.0], [11.0, 11.0, 11.0], [9.0, 9.0, 9.0]), 25)
    assert eq["up"][2] == 100.0 / 3 and eq["down"][2] == 100.0 / 3
    # Fisher: 0 on the first bar, a flat range halves it, a missing high gives none
    f = fisher(bars_of([10.0, 12.0, 12.0, 12.0], [11.0, 13.0, 12.0, None], [9.0, 11.0, 12.0, 11.0]), 1)
    assert f["fisher"][0] == 0.0 and f["trigger"][1] == 0.0
    assert near(f["fisher"][2], 0.5 * f["fisher"][1]) and f["fisher"][3] is None
    # VORTEX's second bar: |high - first low| over its true range
    v = vortex(bars_of([10.0, 11.0], [10.5, 12.0], [9.5, 10.0]), 14)
    assert v["viPlus"][0] is None and near(v["viPlus"][1], 2.5 / 2.0) and near(v["viMinus"][1], 0.5 / 2.0)
    # ADX: the first bar has no movement, so no ADX
    x = adx(bars_of([10.0, 11.0]), 14)
    assert x["diPlus"][0] == 0.0 and x["adx"][0] is None and x["adx"][1] == 100.0
    # STDEV: 10, 12 give 1; 10, 12, 14 with n = 2 still give 1
    assert stdev(bars_of([10.0, 12.0]), 20)["stdev"] == [0.0, 1.0]
    assert stdev(bars_of([10.0, 12.0, 14.0]), 2)["stdev"][2] == 1.0
    # CCI's second bar: both typical prices one mean deviation from their mean
    c = cci(bars_of([10.0, 12.0]), 20)["cci"]
    assert c[0] is None and near(c[1], 1 / 0.015)
    # Stochastic: raw %K from the second bar, fast %D from the second, slow %D from the third
    st = stochastic(bars_of([10.0, 11.0, 12.0]), 3, 14, 3, 3)
    assert st["rawK"][0] is None and st["k"][1] is not None and st["d"][1] is None and st["d"][2] is not None
    assert stochastic(bars_of([10.0, 11.0]), 1, 14, 3, 3)["d"][1] is not None
    # crossings: the state from the crossing bar on, the age counted from it, nothing tested
    # across a bar without values
    x = crossings([1.0, 3.0, 3.0, None, 2.0, 0.0, 1.0], [2.0, 2.0, 2.0, 2.0, 1.0, 1.0, 1.0])
    assert x["bos"] == [0, 1, 1, 1, 0, -1, -1] and x["bosAge"] == [0, 0, 1, 2, 0, 0, 1]


FIXTURES = (("main", "fixture.csv", make_fixture), ("edge", "fixture_edge.csv", make_edge_fixture))


def fmt(v):
    if v is None:
        return ""
    if not math.isfinite(v):
        raise ValueError("non-finite value in a table")
    return repr(float(v))


def write_fixture(path, b):
    with open(path, "w") as f:
        f.write("bar,date,open,high,low,close,volume\n")
        for t in range(len(b)):
            f.write(",".join([str(t), fmt(b.date[t]), fmt(b.open[t]), fmt(b.high[t]), fmt(b.low[t]),
                              fmt(b.close[t]), fmt(b.volume[t])]) + "\n")


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    selfcheck()
    bars = {}
    for name, file_name, make in FIXTURES:
        bars[name] = make()
        write_fixture(os.path.join(out_dir, file_name), bars[name])
    for table, (fn, table_sets) in sets().items():
        keys, rows, notes = None, [], []
        for set_name, params, given in table_sets:
            notes.append("# %s: %s" % (set_name, given))
            for fixture, _, _ in FIXTURES:
                b = bars[fixture]
                cols = fn(b, params)
                if keys is None:
                    keys = list(cols.keys())
                if list(cols.keys()) != keys:
                    raise ValueError("column sets differ within " + table)
                for t in range(len(b)):
                    rows.append(",".join(["%s/%s" % (fixture, set_name), str(t)] +
                                         [fmt(cols[k][t]) for k in keys]))
        with open(os.path.join(out_dir, table + ".csv"), "w") as f:
            f.write("# sets are <fixture>/<parameters>; fixtures: " +
                    ", ".join("%s = %s" % (n, fn_) for n, fn_, _ in FIXTURES) + "\n")
            f.write("\n".join(notes) + "\n")
            f.write(",".join(["set", "bar"] + keys) + "\n")
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

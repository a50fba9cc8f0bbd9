#!/bin/bash
# The data path's benchmarks beside their anchors (pandas, the reference indicator library), ours and
# the anchor alternating in one run (the order swapped every round), all pinned to the same cores.
# For each row: the exact anchor call, the file, the per-round ratios (anchor's time over ours: above
# 1 = ours faster), their median, the goal and whether it is met, with the load before and after.
#   scripts/bench-data.sh [BUILD_DIR] [ROUNDS]
#     env: ROWS=comma list of rows (eod,eod10m,metastock,backfill,trade,oneday,osc,walks; all but eod10m
#          and walks by default: walks, the save walks of a ten-year backfill over a one-year's, takes
#          some three minutes a round), DATA=folder for the files (made if missing, kept for the next run), CORES=taskset
#          list, ANCHOR_SRC=folder of gen_eod_csv.py and pandas_read.py, PY=python with pandas,
#          ROUNDS_10M=rounds of the 10M-line row (1), OSC_ROUNDS=rounds of each kernel set-up (5),
#          BASE=a second build dir run in the same rounds (ours/base ratios as well, to judge a change)
# Needs a Release build with -DVANTELO_BENCH=ON and, for the osc row, -DVANTELO_TALIB_DIR=... ; the
# targets dlgimport_bench dlgbulk_bench dialogs_tradeimport_bench charts_osc_bench.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath "${1:-build/rel}")
ROUNDS=${2:-3}
ROWS=${ROWS:-eod,metastock,backfill,trade,oneday,osc}
DATA=${DATA:-${TMPDIR:-/tmp}/vantelo-bench-data}
CORES=${CORES:-2-7}
ANCHOR_SRC=${ANCHOR_SRC:-$HERE/../shared/anchors}
[ -f "$ANCHOR_SRC/gen_eod_csv.py" ] || ANCHOR_SRC=/work/shared/anchors
PY=${PY:-/usr/bin/python3}
ROUNDS_10M=${ROUNDS_10M:-1}
OSC_ROUNDS=${OSC_ROUNDS:-5}
BASE=${BASE:+$(realpath "$BASE")}
mkdir -p "$DATA"
export BUILD ROUNDS ROWS DATA CORES ANCHOR_SRC PY ROUNDS_10M OSC_ROUNDS BASE
exec "$PY" - <<'EOF'
import json, os, re, statistics, subprocess, sys

E = os.environ
build, rounds, data, cores, py = E["BUILD"], int(E["ROUNDS"]), E["DATA"], E["CORES"], E["PY"]
base = E["BASE"]
wanted = [r for r in E["ROWS"].split(",") if r]
pin = ["taskset", "-c", cores]
# The benches write their generated files (the Metastock file, the bulk stores) into DATA.
env = dict(E, TMPDIR=data)
med = statistics.median


def load():
    return open("/proc/loadavg").read().split()[0]


def run(cmd, **kw):
    p = subprocess.run(pin + cmd, env=kw.pop("env", env), capture_output=True, text=True, **kw)
    if p.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed ({p.returncode}):\n{p.stdout[-2000:]}\n{p.stderr[-2000:]}")
    return p


def eod_file(lines):
    """The anchor's Date,Open,High,Low,Close,Volume file (gen_eod_csv.py, 2,500 days a series)."""
    path = os.path.join(data, f"eod_{lines // 1000000}m.csv")
    if not os.path.exists(path):
        print(f"writing {path} ...", flush=True)
        subprocess.run([py, os.path.join(E["ANCHOR_SRC"], "gen_eod_csv.py"), path + ".part", str(lines // 2500)],
                       check=True)
        os.rename(path + ".part", path)
    return path


METASTOCK = os.path.join(data, "vantelo_bench_metastock.txt")  # dlgimport_bench writes it
PANDAS_EOD = "pd.read_csv(p, parse_dates=['Date'])"
PANDAS_META = "pd.read_csv(p, dtype={'<date>': str}).assign(**{'<date>': lambda d: pd.to_datetime(d['<date>'], format='%y%m%d')})"


def pandas3(path, call):
    """Three timed calls in one interpreter, the median (the first maps its memory afresh, as ours)."""
    code = ("import time, pandas as pd\n"
            f"p = {path!r}\n"
            "ts, cs = [], []\n"
            "for _ in range(3):\n"
            "    t0, c0 = time.perf_counter(), time.process_time()\n"
            f"    df = {call}\n"
            "    ts.append(time.perf_counter() - t0)\n"
            "    cs.append(time.process_time() - c0)\n"
            "print(sorted(ts)[1], len(df), sorted(cs)[1])\n")
    out = run([py, "-c", code]).stdout.split()
    return float(out[0]), int(out[1]), float(out[2])


def gbench(binary, name, extra_env=None):
    """A google-benchmark row's iterations (json), as run in one process."""
    out = os.path.join(data, "gbench.json")
    run([binary, f"--benchmark_filter=^{name}(/|$)", f"--benchmark_out={out}", "--benchmark_out_format=json"],
        env=dict(env, **(extra_env or {})))
    runs = [b for b in json.load(open(out))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if not runs or any(b.get("error_occurred") for b in runs):
        raise SystemExit(f"{binary} {name}: {runs[0].get('error_message') if runs else 'no figure'}")
    return runs


def seconds(b, field="real_time"):
    return b[field] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]


def parse3(binary, name, extra_env=None):
    """Wall and processor seconds of a bench that parses three times in one process, the medians."""
    runs = gbench(binary, name, extra_env)
    return med(seconds(b) for b in runs), med(seconds(b, "cpu_time") for b in runs)


# Each row: label, file, anchor call, goal text, goal value (median ratio at least), and
# measure(bin_dir) -> (ours figure, anchor figure or None, ratio, note); the anchor runs inside measure,
# before or after ours as the round says.
first = [True]


def pair(ours, anchor):
    if first[0]:
        o = ours()
        a = anchor()
    else:
        a = anchor()
        o = ours()
    return o, a


def eod_row(lines):
    def measure(bdir):
        path = eod_file(lines)
        (o, oc), (a, n, ac) = pair(lambda: parse3(f"{bdir}/bin/dlgimport_bench", "BM_ParseEodCsv",
                                                  {"VANTELO_EOD_CSV": path}),
                                   lambda: pandas3(path, PANDAS_EOD))
        return o, a, a / o, f"{n:,} rows, processor-time ratio {ac / oc:.2f}"
    return measure


def metastock(bdir):
    bench = f"{bdir}/bin/dlgimport_bench"
    if not os.path.exists(METASTOCK):
        gbench(bench, "BM_ParseMetastock")
    (o, oc), (a, n, ac) = pair(lambda: parse3(bench, "BM_ParseMetastock"), lambda: pandas3(METASTOCK, PANDAS_META))
    return o, a, a / o, f"{n:,} rows, processor-time ratio {ac / oc:.2f}"


def backfill(bdir):
    # The bench times its parses and then runs pandas_read.py on the same lines joined in one file.
    b = gbench(f"{bdir}/bin/dlgbulk_bench", "BM_Backfill334Days", {"VANTELO_BENCH_BULK_YEARS": "1"})[0]
    lines, ours_lps, pandas_lps = b["lines"], b["parse_lines_per_s"], b.get("pandas_lines_per_s", 0)
    if not pandas_lps:
        raise SystemExit("dlgbulk_bench: no pandas figure")
    return lines / ours_lps, lines / pandas_lps, ours_lps / pandas_lps, f"{int(lines):,} lines, walks {b['save_walks_s']:.1f} s"


def trade(bdir):
    # One warm-up parse, then ours and pandas (in a fresh interpreter) in turn, in the bench itself.
    out = run([f"{bdir}/bin/dialogs_tradeimport_bench", "1", "1000000"],
              env=dict(env, VANTELO_BENCH_PARSE_ONLY="1")).stdout
    m = re.search(r"parse ([0-9.]+) ms \(processor ([0-9.]+) ms\), pandas\.read_csv ([0-9.]+) ms \(processor ([0-9.]+) ms\)"
                  r".*?resident at most ([0-9.]+) MB, ([0-9.]+)x", out)
    if not m:
        raise SystemExit(f"dialogs_tradeimport_bench: no figures in {out!r}")
    o, oc, a, ac = (float(m.group(i)) / 1e3 for i in range(1, 5))
    return o, a, a / o, f"processor-time ratio {ac / oc:.2f}; resident {m.group(5)} MB = {m.group(6)}x the file (goal <= 3x)"


def walks(bdir):
    # The ten-year backfill's save walks between two one-year backfills, over their mean: a machine
    # whose speed drifts over minutes slows both alike.
    runs = gbench(f"{bdir}/bin/dlgbulk_bench", "BM_Backfill334Days", {"VANTELO_BENCH_BULK_YEARS": "1,10,1"})
    if len(runs) != 3 or "bracketed_walks_to_first" not in runs[2]:
        raise SystemExit("dlgbulk_bench: no bracketed walks figure")
    before, ten, after = (b["save_walks_s"] for b in runs)
    return (ten, (before + after) / 2, runs[2]["bracketed_walks_to_first"],
            f"walks 1 year {before:.2f} s and {after:.2f} s, 10 years {ten:.2f} s; "
            f"processor-time ratio {runs[2]['bracketed_walks_cpu_to_first']:.2f}")


def oneday(bdir):
    p = run([f"{bdir}/bin/dlgbulk_bench", "--benchmark_filter=^BM_OneDayInto10YearStore(/|$)"])
    mb = [float(x) for x in re.findall(r"Save All wrote ([0-9.]+) MB", p.stderr)]
    if not mb:
        raise SystemExit(f"dlgbulk_bench: no Save All figures in {p.stderr[-2000:]!r}")
    return None, None, None, "Save All wrote " + " / ".join(f"{x:.2f}" for x in mb) + " MB, days 1-4"


# The kernel rows: the pane's CCI, the default RSI call, the default ADX call (against the reference's
# index alone) and ADX's seven columns against the reference asked for each.
OSC = {"Cci": "TA_CCI(0, end, h, l, c, 20, ...)", "Cci_4v1cols": "TA_CCI(0, end, h, l, c, 20, ...)",
       "Rsi_5v1cols": "TA_RSI(0, end, c, 14, ...)", "Adx_7v1cols": "TA_ADX(0, end, h, l, c, 14, ...)",
       "Adx_7v7cols": "TA_PLUS_DM, TA_MINUS_DM, TA_TRANGE, TA_ATR, TA_PLUS_DI, TA_MINUS_DI, TA_ADX"}
OSC_GOAL = {"Cci", "Rsi_5v1cols", "Adx_7v1cols"}


def osc_rows(bdir):
    """One run of each set-up (free, pool): per kernel and size, the reference's median time over ours."""
    got = {}
    modes = ["free", "pool"] if first[0] else ["pool", "free"]
    for mode in modes:
        out = run([f"{bdir}/bin/charts_osc_bench", "--benchmark_filter=Pair_(" + "|".join(OSC) + ")/"],
                  env=dict(env, VANTELO_OSC_BENCH_ALLOC=mode, VANTELO_OSC_BENCH_ROWS="1")).stdout
        for line in out.splitlines():
            f = line.split()
            name = f[0].split("Pair_")[-1]
            if name in OSC:
                got[(name, f[1], mode)] = (float(f[2]) / 1e3, float(f[3]) / 1e3)
    return got


ROWDEFS = {
    "eod": ("price import, 1M lines kept", lambda: eod_file(1000000),
            f"/usr/bin/python3: {PANDAS_EOD}, median of 3 in one process; ours dlgimport_bench BM_ParseEodCsv (median of 3)",
            1.0, eod_row(1000000)),
    "eod10m": ("price import, 10M lines kept", lambda: eod_file(10000000),
               f"/usr/bin/python3: {PANDAS_EOD}, median of 3 in one process; ours dlgimport_bench BM_ParseEodCsv (median of 3)",
               1.0, eod_row(10000000)),
    "metastock": ("Metastock 1M lines, rows kept", lambda: METASTOCK,
                  f"/usr/bin/python3: {PANDAS_META}, median of 3; ours dlgimport_bench BM_ParseMetastock (median of 3)",
                  1.0, metastock),
    "backfill": ("bulk backfill parse, 334 files x 3,000", lambda: "334 generated daily files (bulk-bench-*/eod) and their join all.csv",
                 "/usr/bin/python3 pandas_read.py all.csv 3 (read_csv(parse_dates=['Date']), median of 3); ours dlgbulk_bench BM_Backfill334Days parse_lines_per_s",
                 1.0, backfill),
    "trade": ("trade import 1M lines (list + records)", lambda: "vantelo_bench_trades_<pid>_1000000.csv (the bench's broker file)",
              "/usr/bin/python3.11: pd.read_csv(p, parse_dates=['Date'], dayfirst=True), after an untimed read; ours VANTELO_BENCH_PARSE_ONLY=1 dialogs_tradeimport_bench 1 1000000",
              1.0, trade),
    "walks": ("save walks, 10-year backfill over 1-year (67 walks against 7)",
              lambda: "the bench's generated daily files, 3,000 sets, a walk every 50 files",
              "none: the 10-year walks' total over the mean of the 1-year totals run before and after it "
              "(dlgbulk_bench BM_Backfill334Days, VANTELO_BENCH_BULK_YEARS=1,10,1, bracketed_walks_to_first)",
              10.5, walks),
    "oneday": ("one-day update, MB Save All writes", lambda: "a generated 3,000-set, 10-year store",
               "none (dlgbulk_bench BM_OneDayInto10YearStore)", None, oneday),
}

AT_MOST = {"walks"}
start = load()
print(f"load before: {open('/proc/loadavg').read().strip()}; pinned to cores {cores}; {rounds} rounds"
      f"{'; base ' + base if base else ''}; build {build}", flush=True)
res, based, notes, osc_res, osc_base, cpuq = {}, {}, {}, {}, {}, {}
for k in wanted:
    if k != "osc" and k not in ROWDEFS:
        raise SystemExit(f"unknown row {k}")
for r in range(rounds):
    first[0] = r % 2 == 0
    for k in wanted:
        if k == "eod10m" and r >= int(E["ROUNDS_10M"]):
            continue
        if k == "oneday" and r >= 1:
            continue
        if k == "osc":
            if r >= int(E["OSC_ROUNDS"]):
                continue
            l0 = load()
            for side, store in ([("base", osc_base)] if base else []) + [("ours", osc_res)]:
                for key, (o, a) in osc_rows(base if side == "base" else build).items():
                    store.setdefault(key, []).append((o, a))
            line = " ".join(f"{n} {b} {m}: {a / o:.2f}" for (n, b, m), v in osc_res.items() for o, a in v[-1:])
            print(f"round {r + 1} osc (reference/ours): {line} (load {l0}..{load()})", flush=True)
            continue
        label, _, _, _, measure = ROWDEFS[k]
        l0 = load()
        if base:
            based.setdefault(k, []).append(measure(base))
        o, a, q, note = measure(build)
        res.setdefault(k, []).append((o, a, q))
        m = re.search(r"processor-time ratio ([0-9.]+)", note)
        if m:  # the processes' processor times, which hold stiller than wall time on a loaded machine
            cpuq.setdefault(k, []).append(float(m.group(1)))
        notes.setdefault(k, []).append(note)
        fig = f"ours {o:.3f} s, anchor {a:.3f} s, ratio {q:.2f}" if q is not None else ""
        extra = f", base {based[k][-1][0]:.3f} s" if base and o is not None else ""
        print(f"round {r + 1} {label}: {fig}{extra}; {note} (load {l0}..{load()})", flush=True)
    # The kernels have more rounds than the files.
if "osc" in wanted:
    for r in range(rounds, int(E["OSC_ROUNDS"])):
        first[0] = r % 2 == 0
        for side, store in ([("base", osc_base)] if base else []) + [("ours", osc_res)]:
            for key, (o, a) in osc_rows(base if side == "base" else build).items():
                store.setdefault(key, []).append((o, a))
        print(f"round {r + 1} osc (load {load()})", flush=True)

print(f"\nload after: {open('/proc/loadavg').read().strip()}\n")
print("| row | file | anchor call | per-round ratios (anchor/ours) | median | goal | met | processor-time ratios (median) |")
print("|---|---|---|---|---|---|---|---|")
for k in wanted:
    if k == "osc":
        for (n, bars, mode), v in osc_res.items():
            q = [a / o for o, a in v]
            goal = n in OSC_GOAL
            met = ("yes" if min(q) >= 1.0 else "median only" if med(q) >= 1.0 else "NO") if goal else "-"
            print(f"| {n} {mode} | {bars} bars (generated) | {OSC[n]} | {' '.join(f'{x:.2f}' for x in q)} | "
                  f"{med(q):.2f} | {'>= 1.0' if goal else '(shown)'} | {met} | (thread CPU clock: as the ratios) |")
        continue
    label, file, call, goal, _ = ROWDEFS[k]
    v = res.get(k, [])
    if goal is None:
        print(f"| {label} | {file()} | {call} | - | - | in proportion to the new bars | {'; '.join(notes[k])} | - |")
        continue
    q = [x[2] for x in v]
    most = k in AT_MOST  # a ratio to stay under, not to reach
    met = ("yes" if max(q) <= goal else "median only" if med(q) <= goal else "NO") if most else \
          ("yes" if min(q) >= goal else "median only" if med(q) >= goal else "NO")
    print(f"| {label} | {file()} | {call} | {' '.join(f'{x:.2f}' for x in q)} | {med(q):.2f} | {'<=' if most else '>='} {goal} | {met} "
          f"({'; '.join(notes[k][-1:])}) | "
          f"{' '.join(f'{x:.2f}' for x in cpuq[k]) + f' ({med(cpuq[k]):.2f})' if k in cpuq else '-'} |")
if base:
    print(f"\nours ({build}) against base ({base}): base time / ours, above 1 = ours faster\n")
    print("| row | per-round ratios | median |")
    print("|---|---|---|")
    for k in wanted:
        if k == "osc":
            for key, v in osc_res.items():
                q = [b[0] / o[0] for o, b in zip(v, osc_base.get(key, []))]
                if q:
                    print(f"| {' '.join(key)} | {' '.join(f'{x:.2f}' for x in q)} | {med(q):.2f} |")
        elif k in based and res[k][0][0] is not None:
            q = [b[0] / o[0] for o, b in zip(res[k], based[k])]
            print(f"| {ROWDEFS[k][0]} | {' '.join(f'{x:.2f}' for x in q)} | {med(q):.2f} |")
EOF

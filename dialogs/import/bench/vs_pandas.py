# Our price import against pandas, in turns, on two files:
#  - EOD_CSV, a file of gen_eod_csv.py (the speed anchors' Date,Open,High,Low,Close,Volume file):
#    dlgimport_bench's BM_ParseEodCsv against pd.read_csv(EOD_CSV, parse_dates=['Date']);
#  - the 1,000,000-line Metastock file dlgimport_bench leaves in the temporary folder:
#    BM_ParseMetastock against pd.read_csv(dtype={'<date>': str}) and pd.to_datetime(format='%y%m%d').
# Both sides are timed inside their process the same way: three parses, the median of them (the
# first parse of a process maps its memory afresh in either program), in wall time and in the
# process's processor time (which holds still while other work loads the machine). A round runs
# each side once, in alternating order; the figure of a round is pandas' time over ours (above 1:
# ours is faster).
# With OLD_BENCH_BIN an earlier build's bench runs in the same rounds too, against ours and pandas.
# Usage: /usr/bin/python3 vs_pandas.py BENCH_BIN EOD_CSV [ROUNDS [OLD_BENCH_BIN]]   (Debian's python3-pandas)
import os, statistics, subprocess, sys, tempfile

bench, eod = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
old_bench = sys.argv[4] if len(sys.argv) > 4 else None
metastock = os.path.join(tempfile.gettempdir(), "vantelo_bench_metastock.txt")

PANDAS = {
    "eod": "pd.read_csv(p, parse_dates=['Date'])",
    "metastock": "(lambda df: df.assign(**{'<date>': pd.to_datetime(df['<date>'], format='%y%m%d')}))"
                 "(pd.read_csv(p, dtype={'<date>': str}))",
}
FILTER = {"eod": "BM_ParseEodCsv", "metastock": "BM_ParseMetastock"}


def ours(which, binary=None):
    env = dict(os.environ, VANTELO_EOD_CSV=eod)
    out = subprocess.run([binary or bench, f"--benchmark_filter=^{FILTER[which]}/", "--benchmark_format=console"],
                         env=env, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith(FILTER[which] + "/") and "_median" in line:
            return float(line.split()[1]) / 1e3, float(line.split()[3]) / 1e3  # ms
    raise SystemExit(f"no median in:\n{out}")


def pandas(which):
    path = eod if which == "eod" else metastock
    code = ("import time, pandas as pd\n"
            f"p = {path!r}\n"
            "ts, cs = [], []\n"
            "for _ in range(3):\n"
            "    t0, c0 = time.perf_counter(), time.process_time()\n"
            f"    df = {PANDAS[which]}\n"
            "    ts.append(time.perf_counter() - t0)\n"
            "    cs.append(time.process_time() - c0)\n"
            "print(sorted(ts)[1], sorted(cs)[1], len(df))\n")
    out = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), float(out[1])


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


if not os.path.exists(metastock):
    ours("metastock")  # the bench writes the file
for which in ("eod", "metastock"):
    print(f"{which}: ours {FILTER[which]} (median of 3 in one process) vs pandas {PANDAS[which]} (median of 3)")
    ratios, old_ratios, cpu_ratios, old_cpu_ratios = [], [], [], []
    for r in range(rounds):
        runs = {"ours": lambda: ours(which), "pandas": lambda: pandas(which)}
        if old_bench:
            runs["old"] = lambda: ours(which, old_bench)
        order = list(runs) if r % 2 == 0 else list(reversed(runs))
        l0 = load()
        got = {name: runs[name]() for name in order}
        t = {name: v[0] for name, v in got.items()}
        c = {name: v[1] for name, v in got.items()}
        ratios.append(t["pandas"] / t["ours"])
        cpu_ratios.append(c["pandas"] / c["ours"])
        line = (f"  round {r + 1}: ours {t['ours']:.3f} s (processor {c['ours']:.3f}), pandas {t['pandas']:.3f} s "
                f"(processor {c['pandas']:.3f}), ratio {ratios[-1]:.2f} (processor {cpu_ratios[-1]:.2f})")
        if old_bench:
            old_ratios.append(t["pandas"] / t["old"])
            old_cpu_ratios.append(c["pandas"] / c["old"])
            line += (f"; old {t['old']:.3f} s (processor {c['old']:.3f}), ratio {old_ratios[-1]:.2f} "
                     f"(processor {old_cpu_ratios[-1]:.2f})")
        print(f"{line} (load {l0}..{load()})", flush=True)
    med = statistics.median
    print(f"  median ratio {med(ratios):.2f} (processor {med(cpu_ratios):.2f}) over {rounds} rounds" +
          (f"; old {med(old_ratios):.2f} (processor {med(old_cpu_ratios):.2f})" if old_bench else ""))

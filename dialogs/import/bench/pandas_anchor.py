# Times pandas.read_csv (with to_datetime on the dates) on the files that dlgimport_bench leaves in
# the temporary folder, for side-by-side figures in the same run.
# Usage: /usr/bin/python3 pandas_anchor.py [RUNS]   (Debian's python3-pandas)
import os, sys, tempfile, time
import pandas as pd

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
tmp = tempfile.gettempdir()


def timed(label, read):
    ts = []
    for _ in range(runs):
        t0 = time.perf_counter()
        df = read()
        ts.append(time.perf_counter() - t0)
    t = sorted(ts)[len(ts) // 2]
    print(f"{label}: {len(df)} rows, median {t:.3f} s = {len(df) / t:,.0f} lines/s; close sum {df.iloc[:, 5 if label.startswith('metastock') else 4].sum():.2f}")


def metastock():
    df = pd.read_csv(os.path.join(tmp, "vantelo_bench_metastock.txt"), dtype={"<date>": str})
    df["<date>"] = pd.to_datetime(df["<date>"], format="%y%m%d")
    return df


def marketwatch():
    df = pd.read_csv(os.path.join(tmp, "vantelo_bench_marketwatch.csv"), thousands=",")
    df["Date"] = pd.to_datetime(df["Date"], format="%m/%d/%Y")
    return df


print(f"pandas {pd.__version__}")
timed("metastock 1,000,000 lines", metastock)
timed("marketwatch 200,000 quoted lines", marketwatch)

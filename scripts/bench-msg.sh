#!/bin/bash
# Messaging benchmarks beside their anchors, alternating in one run: for each round and each row,
# our figure and then the anchor's, both pinned to the same cores; prints the median of the
# per-round ratios (above 1 = ours faster) with the load before and after, and beside each figure the
# CPU time a message of the whole process (user and system, every thread, set-up included).
#   scripts/bench-msg.sh [BUILD_DIR] [ROUNDS]   (env: ANCHORS=dir of built anchors, CORES=taskset list,
#                                                ROWS=comma list of row names to run,
#                                                BASE=a second build run before ours each round,
#                                                to judge a change: ours/base ratios as well)
set -euo pipefail
BUILD=${1:-build/rel}
ROUNDS=${2:-3}
ANCHORS=${ANCHORS:-/work/anchors-build}
CORES=${CORES:-2-7}
ROWS=${ROWS:-one,four,hub,tcp200,tcp32k,signed,memory}
BASE=${BASE:-}
export BUILD ROUNDS ANCHORS CORES ROWS BASE
exec python3 - <<'EOF'
import json, os, re, resource, statistics, subprocess, tempfile

build, rounds, anchors, cores = os.environ["BUILD"], int(os.environ["ROUNDS"]), os.environ["ANCHORS"], os.environ["CORES"]
wanted = os.environ["ROWS"].split(",")
base = os.environ["BASE"]
side = "ours"  # whose build `ours` runs: "ours" (BUILD) or "base" (BASE)
pin = ["taskset", "-c", cores]

def load():
    return open("/proc/loadavg").read().split()[:3]

def child_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime

cpu = {}  # (row, "ours" or "anchor") -> CPU microseconds a message of each round

def ours(prog, name, value, row=None):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        c0 = child_cpu()
        subprocess.run(pin + [f"{base if side == 'base' else build}/bin/{prog}", f"--benchmark_filter=^{name}(/|$)", f"--benchmark_out={out.name}",
                              "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, VANTELO_ZMQ_INPROC="", VANTELO_TLS_LOOPBACK=""))
        runs = [b for b in json.load(open(out.name))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
        if not runs or runs[0].get("error_occurred"):
            raise SystemExit(f"{prog} {name}: no figure")
        b = runs[0]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        msgs = b.get("items_per_second", 0) * b["real_time"] * scale * b["iterations"]
        if row and msgs > 0:
            cpu.setdefault((row, side), []).append((child_cpu() - c0) * 1e6 / msgs)
        return value(b)

def anchor(prog, *args, field="msgs", row=None):
    c0 = child_cpu()
    text = subprocess.run(pin + [f"{anchors}/{prog}", *map(str, args)], check=True, capture_output=True, text=True).stdout
    m = re.search(r"= ([0-9.]+) msgs/s(?:, ([0-9.]+) MB/s)?", text)
    if not m:
        raise SystemExit(f"{prog}: no figure in {text!r}")
    m2 = re.search(r": ([0-9]+) messages", text)
    msgs = float(m2.group(1)) if m2 else float(args[0]) * (float(args[1]) if prog == "zmq_inproc_multi" else 1)
    if row:
        cpu.setdefault((row, "anchor"), []).append((child_cpu() - c0) * 1e6 / msgs)
    return float(m.group(2) if field == "MB" else m.group(1))

ips = lambda b: b["items_per_second"]
mps = lambda b: b["msgs_per_s"]
mbs = lambda b: b["msgs_per_s"] * 32000 / 1e6  # kLarge bytes of payload a frame
# name: (label, unit, ours, anchor or None, goal)
rows = {
    "one": ("post -> handler, one pump", "msg/s", lambda: ours("peer_runtime_bench", "BM_PostToHandler_OnePump", ips, "one"),
            lambda: anchor("zmq_inproc", 2000000, 64, row="one"), ">= 1.0 x zmq inproc"),
    "four": ("4 posters -> 4 pumps", "msg/s", lambda: ours("peer_runtime_bench", "BM_PostToHandler_FourPumps", ips, "four"),
             lambda: anchor("zmq_inproc_multi", 4, 2000000, 64, row="four"), ">= 1.0 x 4 zmq pairs"),
    "hub": ("hub -> hub in process", "msg/s", lambda: ours("peer_hub_bench", "BM_HubToHub_InProcess", ips, "hub"),
            lambda: anchor("zmq_inproc", 2000000, 64, row="hub"), ">= 0.5 x zmq inproc"),
    "tcp200": ("encrypted TCP, 200 B", "msg/s", lambda: ours("peer_xport_bench", "BM_TcpAuthFrames200ByteMessages", mps, "tcp200"),
               lambda: anchor("tls_loopback", 200000, 200, row="tcp200"), ">= 1.0 x tls_loopback"),
    "tcp32k": ("encrypted TCP, 32 KiB", "MB/s", lambda: ours("peer_xport_bench", "BM_TcpAuthFrames32KiBFrames", mbs, "tcp32k"),
               lambda: anchor("tls_loopback", 20000, 32768, field="MB", row="tcp32k"), ">= 1.0 x tls_loopback"),
    "signed": ("default posture (signed), 200 B", "msg/s", lambda: ours("peer_xport_bench", "BM_TcpAuth200ByteMessages", mps, "signed"),
               None, ">= 150000 msg/s"),
    # Resident at the end of the fill, scaled to a million (bytes a message = MB a million).
    "memory": ("1M queued small msgs, resident", "MB", lambda: ours("peer_runtime_bench", "BM_QueuedMemory", lambda b: b["fill_B_per_queued_msg"]),
               None, "< 400 MB"),
}
start = load()
print(f"load before: {' '.join(start)}; pinned to cores {cores}; {rounds} rounds, ours then anchor each row", flush=True)
res = {k: ([], []) for k in wanted}
based = {k: [] for k in wanted}
for r in range(rounds):
    for k in wanted:
        label, unit, o, a, goal = rows[k]
        if base:
            side = "base"
            based[k].append(o())
            side = "ours"
            b_cpu = f" ({cpu[(k, 'base')][-1]:.2f} us CPU/msg)" if (k, "base") in cpu else ""
            print(f"round {r + 1} {label:34s} base {based[k][-1]:,.1f} {unit}{b_cpu}", flush=True)
        res[k][0].append(o())
        if a:
            res[k][1].append(a())
        us = lambda side: f" ({cpu[(k, side)][-1]:.2f} us CPU/msg)" if (k, side) in cpu else ""
        extra = f"  anchor {res[k][1][-1]:,.0f}{us('anchor')}  ratio {res[k][0][-1] / res[k][1][-1]:.2f}" if a else ""
        print(f"round {r + 1} {label:34s} ours {res[k][0][-1]:,.1f} {unit}{us('ours')}{extra}  (load {load()[0]})", flush=True)
print(f"\nload after: {' '.join(load())}\n")
print("| path | ours | anchor | per-round ratios | median ratio | CPU us/msg ours / anchor (medians) | goal |")
print("|---|---|---|---|---|---|---|")
for k in wanted:
    label, unit, o, a, goal = rows[k]
    ov, av = res[k]
    span = lambda v: f"{min(v):,.0f}-{max(v):,.0f} {unit}" if len(v) > 1 else f"{v[0]:,.0f} {unit}"
    med = lambda side: f"{statistics.median(cpu[(k, side)]):.2f}" if (k, side) in cpu else "-"
    if a:
        ratios = [x / y for x, y in zip(ov, av)]
        each = " ".join(f"{x:.2f}" for x in ratios)
        print(f"| {label} | {span(ov)} | {span(av)} | {each} | {statistics.median(ratios):.2f} | {med('ours')} / {med('anchor')} | {goal} |")
    else:
        print(f"| {label} | {span(ov)} (median {statistics.median(ov):,.1f}) | - | - | - | {med('ours')} / - | {goal} |")
if base:
    print(f"\nours ({build}) against base ({base}), above 1 = ours faster (the memory row: base/ours)\n")
    print("| path | per-round ratios | median ratio | CPU us/msg ours / base (medians) |")
    print("|---|---|---|---|")
    for k in wanted:
        label, unit, o, a, goal = rows[k]
        ratios = [(b / x if k == "memory" else x / b) for x, b in zip(res[k][0], based[k])]
        med = lambda side: f"{statistics.median(cpu[(k, side)]):.2f}" if (k, side) in cpu else "-"
        print(f"| {label} | {' '.join(f'{x:.2f}' for x in ratios)} | {statistics.median(ratios):.2f} | {med('ours')} / {med('base')} |")
EOF

#!/bin/bash
# Messaging benchmarks beside their anchors, alternating in one run: for each round and each row,
# our figure and then the anchor's, both pinned to the same cores; prints the median of the
# per-round ratios (above 1 = ours faster) with the load before and after.
#   scripts/bench-msg.sh [BUILD_DIR] [ROUNDS]   (env: ANCHORS=dir of built anchors, CORES=taskset list,
#                                                ROWS=comma list of row names to run)
set -euo pipefail
BUILD=${1:-build/rel}
ROUNDS=${2:-3}
ANCHORS=${ANCHORS:-/work/anchors-build}
CORES=${CORES:-2-7}
ROWS=${ROWS:-one,four,hub,tcp200,tcp32k,signed,memory}
export BUILD ROUNDS ANCHORS CORES ROWS
exec python3 - <<'EOF'
import json, os, re, statistics, subprocess, tempfile

build, rounds, anchors, cores = os.environ["BUILD"], int(os.environ["ROUNDS"]), os.environ["ANCHORS"], os.environ["CORES"]
wanted = os.environ["ROWS"].split(",")
pin = ["taskset", "-c", cores]

def load():
    return open("/proc/loadavg").read().split()[:3]

def ours(prog, name, value):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(pin + [f"{build}/bin/{prog}", f"--benchmark_filter=^{name}(/|$)", f"--benchmark_out={out.name}",
                              "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, VANTELO_ZMQ_INPROC="", VANTELO_TLS_LOOPBACK=""))
        runs = [b for b in json.load(open(out.name))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
        if not runs or runs[0].get("error_occurred"):
            raise SystemExit(f"{prog} {name}: no figure")
        return value(runs[0])

def anchor(prog, *args, field="msgs"):
    text = subprocess.run(pin + [f"{anchors}/{prog}", *map(str, args)], check=True, capture_output=True, text=True).stdout
    m = re.search(r"= ([0-9.]+) msgs/s(?:, ([0-9.]+) MB/s)?", text)
    if not m:
        raise SystemExit(f"{prog}: no figure in {text!r}")
    return float(m.group(2) if field == "MB" else m.group(1))

ips = lambda b: b["items_per_second"]
mps = lambda b: b["msgs_per_s"]
mbs = lambda b: b["msgs_per_s"] * 32000 / 1e6  # kLarge bytes of payload a frame
# name: (label, unit, ours, anchor or None, goal)
rows = {
    "one": ("post -> handler, one pump", "msg/s", lambda: ours("peer_runtime_bench", "BM_PostToHandler_OnePump", ips),
            lambda: anchor("zmq_inproc", 2000000, 64), ">= 1.0 x zmq inproc"),
    "four": ("4 posters -> 4 pumps", "msg/s", lambda: ours("peer_runtime_bench", "BM_PostToHandler_FourPumps", ips),
             lambda: anchor("zmq_inproc_multi", 4, 2000000, 64), ">= 1.0 x 4 zmq pairs"),
    "hub": ("hub -> hub in process", "msg/s", lambda: ours("peer_hub_bench", "BM_HubToHub_InProcess", ips),
            lambda: anchor("zmq_inproc", 2000000, 64), ">= 0.5 x zmq inproc"),
    "tcp200": ("encrypted TCP, 200 B", "msg/s", lambda: ours("peer_xport_bench", "BM_TcpAuthFrames200ByteMessages", mps),
               lambda: anchor("tls_loopback", 200000, 200), ">= 1.0 x tls_loopback"),
    "tcp32k": ("encrypted TCP, 32 KiB", "MB/s", lambda: ours("peer_xport_bench", "BM_TcpAuthFrames32KiBFrames", mbs),
               lambda: anchor("tls_loopback", 20000, 32768, field="MB"), ">= 1.0 x tls_loopback"),
    "signed": ("default posture (signed), 200 B", "msg/s", lambda: ours("peer_xport_bench", "BM_TcpAuth200ByteMessages", mps),
               None, ">= 150000 msg/s"),
    # Resident at the end of the fill, scaled to a million (bytes a message = MB a million).
    "memory": ("1M queued small msgs, resident", "MB", lambda: ours("peer_runtime_bench", "BM_QueuedMemory", lambda b: b["fill_B_per_queued_msg"]),
               None, "< 400 MB"),
}
start = load()
print(f"load before: {' '.join(start)}; pinned to cores {cores}; {rounds} rounds, ours then anchor each row", flush=True)
res = {k: ([], []) for k in wanted}
for r in range(rounds):
    for k in wanted:
        label, unit, o, a, goal = rows[k]
        res[k][0].append(o())
        if a:
            res[k][1].append(a())
        extra = f"  anchor {res[k][1][-1]:,.0f}  ratio {res[k][0][-1] / res[k][1][-1]:.2f}" if a else ""
        print(f"round {r + 1} {label:34s} ours {res[k][0][-1]:,.1f} {unit}{extra}  (load {load()[0]})", flush=True)
print(f"\nload after: {' '.join(load())}\n")
print("| path | ours | anchor | median ratio | goal |")
print("|---|---|---|---|---|")
for k in wanted:
    label, unit, o, a, goal = rows[k]
    ov, av = res[k]
    span = lambda v: f"{min(v):,.0f}-{max(v):,.0f} {unit}" if len(v) > 1 else f"{v[0]:,.0f} {unit}"
    if a:
        ratio = statistics.median(x / y for x, y in zip(ov, av))
        print(f"| {label} | {span(ov)} | {span(av)} | {ratio:.2f} | {goal} |")
    else:
        print(f"| {label} | {span(ov)} (median {statistics.median(ov):,.1f}) | - | - | {goal} |")
EOF

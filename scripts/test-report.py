#!/usr/bin/env python3
"""Counts the test cases of one run from the GoogleTest reports each suite process wrote.

Usage: test-report.py <report dir> <ctest log>
Prints the slowest cases and the closing line "Tests: N passed, M failed"; exits 1 when a case
failed, or a suite process that CTest ran failed: it ended without a report (a crash or a timeout),
or it failed after its cases passed (a sanitizer's report at exit, a crash in teardown). Such a
process counts as one failure and is named.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

reports, log = sys.argv[1], sys.argv[2]
passed = failed = skipped = 0
cases = []
seen = set()
failing_reports = set()
for path in sorted(glob.glob(os.path.join(reports, "*.xml"))):
    report = os.path.basename(path)[:-4]
    seen.add(report)
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        print(f"Unreadable report {path}: {e}")
        failed += 1
        continue
    for case in root.iter("testcase"):
        if case.get("status") == "notrun":
            continue
        name = f"{case.get('classname')}.{case.get('name')}"
        cases.append((float(case.get("time", "0")), name))
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
            failing_reports.add(report)
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1

# Suites CTest ran, with how each process ended ("Passed", "***Failed", "Subprocess aborted", ...).
ran = {}
with open(log, encoding="utf-8", errors="replace") as f:
    for line in f:
        m = re.search(r"Test +#\d+: (\S+) \.*\s*(.*?)\s+[\d.]+ sec", line)
        if m:
            ran[m.group(1)] = m.group(2)
report_of = lambda name: name.replace(":", ".").replace("/", "_")
# Left no report: the process died before writing it.
lost = sorted(n for n in ran if report_of(n) not in seen)
for name in lost:
    print(f"No report from {name} ({ran[name]}): the process ended before writing it")
# Wrote a report without a failing case, yet the process failed: a report at exit or a crash after.
ended_badly = sorted(n for n, how in ran.items()
                     if report_of(n) in seen and report_of(n) not in failing_reports
                     and "Passed" not in how and "Skipped" not in how)
for name in ended_badly:
    print(f"Suite process {name} failed after its cases passed ({ran[name]})")

print("Slowest cases:")
for t, name in sorted(cases, reverse=True)[:8]:
    print(f"  {t:7.2f} s  {name}")
extra = f", {skipped} skipped" if skipped else ""
failed_processes = sorted(set(lost) | set(ended_badly) |
                          {n for n in ran if report_of(n) in failing_reports})
if failed_processes:
    print("Failed suite processes: " + ", ".join(failed_processes))
print(f"Tests: {passed} passed, {failed + len(lost) + len(ended_badly)} failed{extra} ({len(seen)} suite processes)")
sys.exit(1 if failed or lost or ended_badly else 0)

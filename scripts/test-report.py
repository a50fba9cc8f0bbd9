#!/usr/bin/env python3
"""Counts the test cases of one run from the GoogleTest reports each suite process wrote.

Usage: test-report.py <report dir> <ctest log>
Prints the slowest cases and the closing line "Tests: N passed, M failed"; exits 1 when a case
failed or a suite process that CTest ran ended without a report (a crash or a timeout).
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
for path in sorted(glob.glob(os.path.join(reports, "*.xml"))):
    seen.add(os.path.basename(path)[:-4])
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
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1

# Suites CTest ran that left no report: the process died before writing it.
ran = set()
with open(log, encoding="utf-8", errors="replace") as f:
    for line in f:
        m = re.search(r"Test +#\d+: (\S+) ", line)
        if m:
            ran.add(m.group(1).replace(":", ".").replace("/", "_"))
lost = sorted(ran - seen)
for name in lost:
    print(f"No report from {name}: the process ended before writing it")

print("Slowest cases:")
for t, name in sorted(cases, reverse=True)[:8]:
    print(f"  {t:7.2f} s  {name}")
extra = f", {skipped} skipped" if skipped else ""
print(f"Tests: {passed} passed, {failed + len(lost)} failed{extra} ({len(seen)} suite processes)")
sys.exit(1 if failed or lost else 0)

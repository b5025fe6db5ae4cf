"""Turns sanitizer report files into a JUnit report: one failing case per report, or one passing
case when there is none, so that tests/summary.py counts them with the test results.

Usage: reports_to_junit.py REPORT_DIR OUTPUT_XML
"""

import pathlib
import sys
import xml.etree.ElementTree as ET

report_dir, output = pathlib.Path(sys.argv[1]), sys.argv[2]
reports = sorted(p for p in report_dir.iterdir() if p.name.startswith(("asan.", "ubsan.")))
suite = ET.Element("testsuite", name="sanitizers", tests=str(max(len(reports), 1)))
if not reports:
    ET.SubElement(suite, "testcase", classname="sanitizers", name="no_sanitizer_reports")
for report in reports:
    case = ET.SubElement(suite, "testcase", classname="sanitizers", name=report.name)
    text = report.read_text(errors="replace")
    ET.SubElement(case, "failure", message=text.strip().splitlines()[0] if text.strip() else "")
    case.find("failure").text = text
ET.ElementTree(suite).write(output, encoding="unicode")

#!/usr/bin/env python3
"""The run's page in a real browser: a sample run (one record of it hostile) is transferred by the built
programs, and its page is opened in headless Chromium through Selenium and compared with the run's report
and change list. A screenshot of the page (1280x800) is left beside the test's output.

usage: run_page_browser_test.py BIN_DIR OUT_DIR
Exit status 77 (skipped) where Chromium cannot run, unless CI is "true": then that is a failure."""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN, OUT = sys.argv[1], sys.argv[2]
SKIP = 77

# Texts of two input fields: were they markup, the page would run them (or fail trying, in its console).
HOSTILE_SURNAME = '"><img src=x onerror=z()'   # 24 characters, the surname's width
HOSTILE_NAME = "<script>z()</script>"          # 20 characters, the first name's width
HOSTILE_FISCAL = "<script>alert(1)"            # 16 characters: a section record finds no return (code 5)
STAMPS = {("088", "90"), ("088", "91"), ("088", "343"), ("088", "344")}


def cannot_run(reason):
    print("run_page_browser_test: Chromium cannot run here: " + reason, flush=True)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIP)


def start_browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        cannot_run("python3-selenium is missing (%s)" % e)
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if chromium is None or not os.path.exists(driver):
        cannot_run("the packages chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--user-data-dir=" + profile, "--window-size=1280,800"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to start as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        return webdriver.Chrome(service=Service(driver), options=options)
    except Exception as e:  # the browser itself did not start
        cannot_run(str(e).splitlines()[0] if str(e) else type(e).__name__)


def make_hostile(export):
    """Markup as the surname and first name of the first taxpayer of 740-ANA, and as the fiscal code of the
    first record of 740-E. A record's byte offset is half its field's position."""
    def rewrite(name, edits):
        path = os.path.join(export, name)
        with open(path, "rb") as f:
            records = f.read().split(b"\r\n")
        first = bytearray(records[0])
        for offset, text in edits:
            first[offset:offset + len(text)] = text.encode("cp1252")
        records[0] = bytes(first)
        with open(path, "wb") as f:
            f.write(b"\r\n".join(records))
    rewrite("740-ANA", [(50, HOSTILE_SURNAME), (74, HOSTILE_NAME)])
    rewrite("740-E", [(3, HOSTILE_FISCAL)])


def outcome_lines(report_path):
    """(return number, fiscal code, section, is transferred, message) of each outcome line of the report."""
    lines = []
    with open(report_path, "rb") as f:
        for raw in f.read().decode("cp1252").split("\r\n"):
            if len(raw) != 130 or not raw.startswith("| ") or raw[69] != "|":
                continue
            if raw[2:6] != "----" and not raw[2:6].isdigit():
                continue  # the column heads
            lines.append((raw[2:6], raw[34:51].strip(), raw[52:69].strip(), raw[70] == "X", raw[72:129].strip()))
    return lines


def cells(tr):
    """A table row's cells as the page holds them (the browser's rendered text drops blanks at the ends)."""
    return tuple(td.get_attribute("textContent") for td in tr.find_elements("css selector", "td"))


def change_rows(csv_path):
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(io.StringIO(f.read()), delimiter=";"))
    return rows[1:]


class RunPageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="run-page-")
        office = os.path.join(cls.work, "office")
        subprocess.run([os.path.join(BIN, "tools/setup/xfrcont-setup"), office, "--open-command", "true"],
                       check=True, stdout=subprocess.DEVNULL)
        export = os.path.join(office, "e", "EXPORT")
        subprocess.run([os.path.join(BIN, "tools/sample/xfrcont-sample"), "--taxpayers", "24", "--seed", "5",
                        "--out", export], check=True, stdout=subprocess.DEVNULL)
        make_hostile(export)
        env = dict(os.environ, XFRCONT_HOST=os.path.join(office, "host.ini"), TMPDIR=os.path.join(cls.work, "tmp"))
        os.makedirs(env["TMPDIR"])
        run = subprocess.run([os.path.join(BIN, "app/xfrcont"), "C", "D", "E:\\EXPORT\\", "1", "1", "0", "0", "1",
                              "0"], cwd=office, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        cls.exit_status = run.returncode
        log = os.path.join(office, "d/STUDIO/2022/740-2022/ARCHIVI/LOG")
        cls.page = os.path.join(log, "IMPOR001.html")
        cls.report = outcome_lines(os.path.join(log, "IMPOR001.TXT"))
        cls.changes = change_rows(os.path.join(log, "IMPOR001.CSV"))
        assert os.path.exists(cls.page), "the run wrote no page:\n" + run.stdout
        cls.browser = start_browser(os.path.join(cls.work, "profile"))
        cls.browser.set_window_size(1280, 800)
        cls.browser.get("file://" + cls.page)
        cls.console = cls.browser.get_log("browser")

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "browser", None):
            cls.browser.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def find(self, css):
        from selenium.webdriver.common.by import By
        return self.browser.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        from selenium.webdriver.common.by import By
        return self.browser.find_elements(By.CSS_SELECTOR, css)

    def shown_rows(self, table, more):
        """The text of every row of a list, its further pages asked for."""
        button = self.find("#" + more)
        while button.is_displayed():
            button.click()
        return [cells(tr) for tr in self.find_all("#" + table + " tbody tr")]

    def open_return(self, fiscal):
        """The one return the search for `fiscal` finds, opened; its tables are made on the toggle event."""
        from selenium.webdriver.support.ui import WebDriverWait
        box = self.find("#cerca")
        box.clear()
        box.send_keys(fiscal)
        found = self.find_all("#elenco-dichiarazioni details")
        self.assertEqual(len(found), 1)
        found[0].find_element("css selector", "summary").click()
        WebDriverWait(self.browser, 30).until(lambda b: found[0].get_attribute("data-aperta") == "1")
        return found[0]

    def test_01_loads_without_console_errors(self):
        self.assertEqual(self.find("body").get_attribute("data-pronta"), "1")
        self.assertEqual([e for e in self.console if e["level"] == "SEVERE"], [])
        self.assertEqual(self.find("#stato-uscita").text.split(" ")[0], str(self.exit_status))
        self.assertRegex(self.find("#esecuzione").text, r"^[0-9]+$")  # the run's number in the run table
        self.assertEqual(self.find("#anteprima").text, "no")

    def test_02_counts_equal_the_reports_lines(self):
        expected = {}
        for _, _, section, transferred, message in self.report:
            if message.startswith("Campo '"):
                continue  # a negative amount goes with its record's own line
            counts = expected.setdefault(section, [0, 0])
            counts[0 if transferred else 1] += 1
        shown = {}
        for tr in self.find_all("#tabella-file tbody tr[data-sezione]"):
            section = tr.get_attribute("data-sezione")
            shown[section] = [int(tr.find_element("css selector", "td.trasferiti").text),
                              int(tr.find_element("css selector", "td.non-trasferiti").text)]
        self.assertEqual(shown, {s: c for s, c in expected.items() if s})
        self.assertGreater(sum(c[1] for c in shown.values()), 0)

    def test_03_filter_by_code_shows_exactly_its_lines(self):
        from selenium.webdriver.support.ui import Select
        Select(self.find("#filtro-codice")).select_by_value("5")
        wanted = sorted((n, cf, s, "5", m) for n, cf, s, x, m in self.report
                        if not x and m == "Dichiarazione inesistente in archivio Varevuv AD")
        self.assertGreater(len(wanted), 0)
        self.assertEqual(sorted(self.shown_rows("tabella-scarti", "scarti-altri")), wanted)
        Select(self.find("#filtro-codice")).select_by_value("")

    def test_04_search_finds_a_return_by_fiscal_code(self):
        fiscal = self.changes[-1][1]
        box = self.find("#cerca")
        box.clear()
        box.send_keys(fiscal)
        found = self.find_all("#elenco-dichiarazioni details")
        self.assertEqual([d.get_attribute("data-cf") for d in found], [fiscal])
        self.assertTrue(all(r[1] == fiscal for r in self.shown_rows("tabella-scarti", "scarti-altri")))
        box.clear()
        box.send_keys(" ")  # an input event with nothing to look for

    def test_05_a_returns_changes_equal_the_change_list_rows(self):
        number, fiscal = self.changes[0][0], self.changes[0][1]
        wanted = [(r[4], r[5], r[6], r[7], r[8], r[3]) for r in self.changes
                  if r[0] == number and r[1] == fiscal and (r[4], r[5]) not in STAMPS and not r[9]]
        self.assertGreater(len(wanted), 0)
        details = self.open_return(fiscal)
        rows = [cells(tr) for tr in details.find_elements("css selector", "table.cambiati tbody tr")]
        self.assertEqual(rows, wanted)

    def test_06_hostile_text_shows_as_text_and_runs_nothing(self):
        box = self.find("#cerca")
        box.clear()
        box.send_keys(" ")
        refused = [r[1].upper() for r in self.shown_rows("tabella-scarti", "scarti-altri")]
        self.assertIn(HOSTILE_FISCAL.upper(), refused)
        surname_rows = [r for r in self.changes if r[8].strip().upper() == HOSTILE_SURNAME.upper()]
        self.assertGreater(len(surname_rows), 0)
        details = self.open_return(surname_rows[0][1])
        shown = [c.strip().upper() for tr in details.find_elements("css selector", "tr") for c in cells(tr)]
        self.assertIn(HOSTILE_SURNAME.upper(), shown)
        self.assertIn(HOSTILE_NAME.upper(), shown)
        self.assertEqual(self.find_all("main img, main script"), [])
        self.assertEqual([e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"], [])

    def test_07_screenshot(self):
        box = self.find("#cerca")
        box.clear()
        box.send_keys(" ")
        # The window's size counts the browser's own frame; the page's viewport is set to the size itself.
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.browser.execute_script("window.scrollTo(0, 0)")
        path = os.path.join(OUT, "run-page.png")
        self.assertTrue(self.browser.save_screenshot(path))
        with open(path, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")), (1280, 800))
        print("run_page_browser_test: screenshot " + path, flush=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

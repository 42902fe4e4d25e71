"""velk and velk-catalogue run as processes on the sample catalogue and on broken copies of it.

CTest runs one class at a time: python3 -m unittest velk_test.CLASS. The environment names the
programs and the catalogue: VELK, VELK_CATALOGUE_TOOL, VELK_SAMPLE_SOURCES (data/sample),
VELK_SAMPLE_CATALOGUE (the sample built in the build tree).
"""

import csv
import fcntl
import io
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

VELK = os.environ.get("VELK", "velk")
CATALOGUE_TOOL = os.environ.get("VELK_CATALOGUE_TOOL", "velk-catalogue")
SOURCES = os.environ.get("VELK_SAMPLE_SOURCES", "data/sample")
SAMPLE = os.environ.get("VELK_SAMPLE_CATALOGUE", "build/release/catalogue/sample")

TABLES = ["CONFIG", "MODELLIN", "MODLILAB", "STYLE", "MODEL", "MODELLAB", "SPEC", "SPEC_CAT",
          "OPTIONP", "POPTION", "OPTION", "COPTION", "OPTIONCC", "COLORM", "COLOR", "FEAT_CAT",
          "FEATLINK", "FEATTEXT"]


def csv_cell(cell):
    if cell and (cell[0] == " " or cell[-1] == " " or any(c in cell for c in ',"\r\n')):
        return '"' + cell.replace('"', '""') + '"'
    return cell


class Sources:
    """A private copy of the sample's text sources that a test may break, then build."""

    def __init__(self, folder):
        self.folder = folder
        shutil.copytree(SOURCES, folder)

    def read(self, table):
        with open(os.path.join(self.folder, table + ".csv"), encoding="latin-1", newline="") as f:
            rows = list(csv.reader(f))
        return rows[0], rows[1:]

    def write(self, table, header, rows):
        with open(os.path.join(self.folder, table + ".csv"), "w", encoding="latin-1") as f:
            for row in [header] + rows:
                f.write(",".join(csv_cell(c) for c in row) + "\n")

    def edit(self, table, change):
        """CHANGE(header, rows) edits the rows (a list of lists) in place."""
        header, rows = self.read(table)
        change(header, rows)
        self.write(table, header, rows)

    def build(self, dest):
        result = subprocess.run([CATALOGUE_TOOL, "build", self.folder, dest], capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("velk-catalogue build failed: " + result.stderr)
        return dest


class DeskTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velk-test-")
        self.catalogue = os.path.join(self.tmp, "catalogue")
        shutil.copytree(SAMPLE, self.catalogue)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def velk(self, *args, catalogue=None, timeout=120, lock_wait_ms="0", **run):
        """velk with ARGS; a velk that hangs fails the test after TIMEOUT seconds. A table a
        test holds locked fails at once unless LOCK_WAIT_MS says otherwise."""
        env = dict(os.environ)
        env["VELK_CATALOGUE"] = catalogue or self.catalogue
        env["VELK_LOCK_WAIT_MS"] = lock_wait_ms
        return subprocess.run([VELK] + list(args), capture_output=True, text=True, env=env,
                              timeout=timeout, **run)

    def ok(self, *args, catalogue=None):
        result = self.velk(*args, catalogue=catalogue)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return result.stdout

    def json(self, *args, catalogue=None):
        return json.loads(self.ok("--json", *args, catalogue=catalogue))

    def broken(self, table, change):
        """A catalogue built from the sources with CHANGE applied to TABLE."""
        sources = Sources(os.path.join(self.tmp, "sources"))
        sources.edit(table, change)
        return sources.build(os.path.join(self.tmp, "broken"))

    def check(self, catalogue):
        result = self.velk("--json", "check", catalogue)
        return result.returncode, json.loads(result.stdout)["findings"]


class Listings(DeskTest):
    def test_lines_lists_every_model_line_in_make_order(self):
        lines = self.json("lines")["lines"]
        self.assertEqual(len(lines), 12)
        makes = [line["name"].split()[0] for line in lines]
        self.assertEqual(makes, ["Velk"] * 4 + ["Sorante"] * 4 + ["Baldivo"] * 4)
        self.assertEqual(lines[0]["name"], "Velk Calvora")
        self.assertEqual(lines[0]["prices"], " 16,490 - 21,590")
        self.assertEqual(lines[0]["destination_charge"], 450.0)
        text = self.ok("lines")
        self.assertIn("Velk Calvora", text)
        self.assertIn("12 model lines", text)

    def test_models_of_a_line_with_styles_and_of_one_without(self):
        styled = self.json("models", "vantor")["styles"]
        self.assertEqual([s["name"] for s in styled], ["Crew cab", "Extended cab", "Regular cab"])
        self.assertTrue(all(2 <= len(s["models"]) <= 5 for s in styled))
        plain = self.json("models", "Velk Brenna")["styles"]
        self.assertEqual(len(plain), 1)
        self.assertEqual(plain[0]["name"], "")
        self.assertEqual(plain[0]["models"][0]["name"], "Brenna Base")

    def test_profile_pairs_labels_with_values(self):
        profile = self.json("profile", "0")["profile"]
        self.assertEqual(profile[0], {"label": "Base price from:", "value": "$16,490"})
        self.assertEqual(profile[6]["label"], "Warranty:")
        self.assertEqual(profile[6]["value"], "3 years or 36,000 miles")

    def test_specs_come_in_category_order(self):
        specs = self.json("specs", "calv", "0")["specifications"]
        labels = [s["label"] for s in specs]
        self.assertEqual(labels[0], "Engine:")
        self.assertEqual(labels[-1], "Fuel economy:")  # its category is listed last
        # A model of another style through --style and through its name.
        wagon = self.json("specs", "calv", "0", "--style", "1")
        self.assertIn("wagon", wagon["model"])
        self.assertEqual(self.json("specs", "calv", "Calvora Base 5")["model"], wagon["model"])

    def test_features_group_labels_by_category(self):
        rows = self.json("features", "calv", "1")["features"]
        self.assertEqual(rows[0], {"label": "Exterior", "text": " "})
        self.assertEqual(rows[1], {"label": "Mirrors:", "text": " Dual power remote"})
        self.assertEqual(rows[2], {"label": " ", "text": " Heated"})
        self.assertIn({"label": ".", "text": "Tinted glass"}, rows)

    def test_colours_have_seventy_shades_each(self):
        colours = self.json("colours", "brenna")["colours"]
        self.assertTrue(6 <= len(colours) <= 10)
        for colour in colours:
            self.assertEqual(len(colour["shades"]), 70)
            self.assertTrue(all(0 <= v <= 255 for shade in colour["shades"] for v in shade))
        text = self.ok("colours", "brenna")  # not a terminal: plain RGB
        self.assertNotIn("\x1b[", text)
        self.assertIn(colours[0]["name"], text)

    def test_packages_and_the_pep_map(self):
        out = self.json("packages", "calv", "1")
        packages = out["packages"]
        self.assertEqual([p["name"] for p in packages], ["Base", "Plus", "Luxe"])
        self.assertEqual(packages[1]["price"], 1250.0)
        self.assertEqual(packages[1]["savings"], 250.0)
        rows = {row["item"]: row["in"] for row in out["pep_map"]}
        self.assertEqual(rows["Air conditioning with micron cabin filter"], ["X", "X", "X"])
        self.assertEqual(rows["Front fog lamps"], ["-", "-", "X"])
        self.assertIn("PEP map", self.ok("packages", "calv", "1"))


class Menu(DeskTest):
    def menu(self, *picks, explain=False):
        args = ["options", "calv", "1", "plus"] + [a for p in picks for a in ("--pick", str(p))]
        return self.json(*(args + (["--explain"] if explain else [])))

    def test_picks_follow_the_menu_rules(self):
        start = self.menu()
        items = {e["text"]: e for e in start["options"]}
        radio = items["AM/FM stereo with CD player, 6 speakers"]
        premium = items["Premium sound with 6-disc CD changer and amplifier, 8 speakers"]
        self.assertEqual(start["options_total"], 0.0)
        # The two radios share an exclusive class: the second pick switches the first off.
        after = {e["text"]: e for e in self.menu(radio["item"], premium["item"])["options"]}
        self.assertFalse(after[radio["text"]]["selected"])
        self.assertTrue(after[premium["text"]]["selected"])
        # An added option waits for its parent.
        deflector = items["Sunroof wind deflector"]
        self.assertFalse(deflector["selectable"])
        self.assertIsNone(deflector["item"])
        sunroof = items["Power tilt and slide sunroof with sunshade"]
        shown = {e["text"]: e for e in self.menu(sunroof["item"])["options"]}
        self.assertTrue(shown["Sunroof wind deflector"]["selectable"])
        self.assertEqual(self.menu(sunroof["item"])["options_total"], 795.0)

    def test_explain_replays_each_pick_without_applying_it(self):
        base = self.menu()
        items = {e["text"]: e for e in base["options"]}
        navigation = items["Navigation system with 7-inch display"]["item"]
        out = self.menu(navigation, explain=True)
        entries = {e["text"]: e for e in out["options"]}
        nav = entries["Navigation system with 7-inch display"]
        self.assertTrue(nav["selected"])  # the pick itself is applied
        self.assertFalse(nav["pick"]["selects"])
        self.assertEqual(nav["pick"]["hides"], ["Live traffic service, 1 year"])
        radio = entries["AM/FM stereo with CD player, 6 speakers"]
        self.assertEqual(radio["price"], 145.0)  # lowered by the navigation system
        self.assertIn("class R", radio["why"])
        self.assertEqual(radio["pick"]["options_total"], out["options_total"] + 145.0)
        self.assertIn("waits for", entries["Sunroof wind deflector"]["why"])
        self.assertNotIn("pick", entries["Sunroof wind deflector"])
        # Explaining changes nothing: the menu is the same as without --explain.
        plain = self.menu(navigation)
        self.assertEqual([e["selected"] for e in plain["options"]], [e["selected"] for e in out["options"]])
        self.assertEqual(plain["options_total"], out["options_total"])
        self.assertIn("picking it", self.ok("options", "calv", "1", "plus", "--explain"))

    def test_a_pick_beyond_the_menu_is_a_usage_error(self):
        result = self.velk("options", "calv", "1", "plus", "--pick", "99")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--pick 99", result.stderr)


class Quote(DeskTest):
    def test_quote_grid_of_terms_by_down_payments(self):
        out = self.json("quote", "calv", "1", "plus", "--term", "36,48,60", "--down", "0,1000,2500",
                        "--tax", "6", "--rate", "9", "--charge", "100")
        price = out["price"]
        self.assertEqual(price["msrp"], 18365.0)
        self.assertEqual(price["package"], 1250.0)
        self.assertEqual(price["local_charges"], 550.0)  # destination 450 and the charge
        self.assertEqual(len(out["finance"]), 9)
        self.assertEqual(len(out["lease"]), 3)
        # The finance payment of the system: A r (1 + r)^(n + 1) / ((1 + r)^n - 1).
        vehicle = 18365.0 + 1250.0 + 550.0
        for figure in out["finance"]:
            amount = vehicle * 1.06 - figure["down"]
            r, n = 9 / 1200, figure["term"]
            self.assertAlmostEqual(figure["payment"], amount * r * (1 + r) ** (n + 1) / ((1 + r) ** n - 1), places=6)
        payments = [f["payment"] for f in out["finance"] if f["term"] == 48]
        self.assertEqual(payments, sorted(payments, reverse=True))
        text = self.ok("quote", "calv", "1", "plus", "--term", "36,48", "--down", "0,500")
        self.assertIn("down payment by term", text)

    def test_picked_options_enter_the_price(self):
        base = self.json("quote", "calv", "1", "plus")
        picked = self.json("quote", "calv", "1", "plus", "--pick", "0")
        self.assertEqual(picked["price"]["options"], 395.0)
        self.assertEqual(picked["price"]["vehicle_price"], base["price"]["vehicle_price"] + 395.0)


class Usage(DeskTest):
    def test_help_on_every_subcommand(self):
        for sub in ["lines", "models", "profile", "specs", "features", "colours", "packages",
                    "options", "quote", "check"]:
            result = self.velk(sub, "--help")
            self.assertEqual(result.returncode, 0, sub)
            self.assertIn("Usage", result.stdout, sub)

    def test_unknown_and_ambiguous_names_list_the_choices(self):
        cases = [
            (["models", "zzz"], "no model line matches", "Velk Calvora"),
            (["models", "99"], "no model line number 99", "Baldivo Stellor"),
            (["models", "s"], "more than one model line", "Sorante Lumeo"),  # Sorante ..., Stellor
            (["specs", "calv", "Calvora Tour"], "more than one model", "Calvora Touring 4-door sedan"),
            (["specs", "calv", "7"], "no model number 7", "Calvora Base 4-door sedan"),
            (["options", "calv", "1", "zz"], "no package matches", "Luxe"),
        ]
        for args, message, choice in cases:
            result = self.velk(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(message, result.stderr, args)
            self.assertIn(choice, result.stderr, args)
        self.assertEqual(self.velk("nosuch").returncode, 2)
        self.assertEqual(self.velk("models").returncode, 2)

    def test_catalogue_option_and_environment(self):
        env_listing = self.ok("lines")
        result = subprocess.run([VELK, "--catalogue", self.catalogue, "lines"], capture_output=True, text=True)
        self.assertEqual(result.stdout, env_listing)
        result = self.velk("lines", catalogue=os.path.join(self.tmp, "nowhere"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not exist", result.stderr)


class MissingTables(DeskTest):
    def test_each_missing_table_is_a_clear_error(self):
        for table in TABLES:
            with self.subTest(table=table):
                folder = os.path.join(self.tmp, "missing-" + table)
                shutil.copytree(SAMPLE, folder)
                os.remove(os.path.join(folder, table + ".DBF"))
                result = self.velk("lines", catalogue=folder)
                self.assertEqual(result.returncode, 1)
                self.assertIn(table + ".DBF", result.stderr)
                self.assertEqual(result.stdout, "")
                status, findings = self.check(folder)
                self.assertEqual(status, 1)
                self.assertIn({"table": table + ".DBF", "record": 0, "field": "", "message": "the table is missing"},
                              findings)

    def test_a_missing_index_is_a_clear_error(self):
        os.remove(os.path.join(self.catalogue, "POPTION.CDX"))
        result = self.velk("lines")
        self.assertEqual(result.returncode, 1)
        self.assertIn("POPTION.CDX", result.stderr)
        status, findings = self.check(self.catalogue)
        self.assertEqual(status, 1)
        self.assertEqual(findings[0]["table"], "POPTION.DBF")


def set_field(table_header, rows, field, value, where=lambda row: True, count=1):
    index = table_header.index(next(h for h in table_header if h.split()[0] == field))
    changed = 0
    for row in rows:
        if changed < count and where(row):
            row[index] = value
            changed += 1
    assert changed == count, (field, value)


class Check(DeskTest):
    def test_the_sample_passes_with_no_finding(self):
        status, findings = self.check(self.catalogue)
        self.assertEqual((status, findings), (0, []))
        self.assertIn("no problems found", self.ok("check"))

    def assert_finds(self, catalogue, table, field, words):
        status, findings = self.check(catalogue)
        self.assertEqual(status, 1)
        matches = [f for f in findings if f["table"] == table + ".DBF" and f["field"] == field and words in f["message"]]
        self.assertTrue(matches, "no %s %s finding with %r in %s" % (table, field, words, json.dumps(findings, indent=1)))
        return findings

    def test_each_dangling_reference_is_reported(self):
        calvora_model = lambda row: row[2] == "VCA2"
        cases = [
            ("MODELLIN", "MAKE", "VELKX", lambda r: True, "MODELLIN", "MAKE", "none of"),
            ("STYLE", "MLL_CODE", "ZZZ", lambda r: True, "STYLE", "MLL_CODE", "not in MODELLIN.DBF"),
            ("MODEL", "MLL_CODE", "ZZZ", calvora_model, "MODEL", "MLL_CODE", "not in MODELLIN.DBF"),
            ("MODEL", "STY_CODE", "ZZZ", calvora_model, "MODEL", "STY_CODE", "not a style"),
            ("MODEL", "SPEC1", "ZZZZZ", calvora_model, "MODEL", "SPEC1", "not in SPEC.DBF"),
            ("OPTIONP", "MOD_CODE", "ZZZZ", lambda r: True, "OPTIONP", "MOD_CODE", "not in MODEL.DBF"),
            ("POPTION", "PKG_CODE", "ZZZ", lambda r: True, "POPTION", "PKG_CODE", "not in OPTIONP.DBF"),
            ("POPTION", "OPT_CODE", "ZZZZ", lambda r: True, "POPTION", "OPT_CODE", "not in OPTION.DBF"),
            ("COPTION", "OPT_CODE", "ZZZZ", lambda r: True, "COPTION", "OPT_CODE", "not in OPTION.DBF"),
            ("COPTION", "OPT_ADD", "ZZZZ", lambda r: True, "COPTION", "OPT_ADD", "not in OPTION.DBF"),
            ("OPTIONCC", "OPT_CODE", "ZZZZ", lambda r: True, "OPTIONCC", "OPT_CODE", "not in OPTION.DBF"),
            ("OPTIONCC", "OPT_ADJ", "ZZZZ", lambda r: True, "OPTIONCC", "OPT_ADJ", "not in OPTION.DBF"),
            ("OPTIONCC", "OPT_ADJ", "ACON", lambda r: True, "OPTIONCC", "OPT_ADJ", "not in the variable list"),
            ("COLORM", "CLR_CODE", "ZZZZ", lambda r: True, "COLORM", "CLR_CODE", "not in COLOR.DBF"),
            ("FEATLINK", "MOD_CODE", "ZZZZ", lambda r: True, "FEATLINK", "MOD_CODE", "not in MODEL.DBF"),
            ("FEATLINK", "CODE", "ZZZZ", lambda r: True, "FEATLINK", "CODE", "not in FEATTEXT.DBF"),
            ("SPEC", "TYPE", "Z", lambda r: True, "SPEC", "TYPE", "in no category"),
            ("FEATTEXT", "TYPE", "ZZZ", lambda r: True, "FEATTEXT", "TYPE", "in no category"),
            ("MODEL", "MOD_CODE", "VC2", calvora_model, "MODEL", "MOD_CODE", "shorter than its field"),
            ("OPTION", "OPT_CODE", "Acon", lambda r: r[0] == "ACON", "OPTION", "OPT_CODE", "not in upper case"),
        ]
        for table, field, value, where, f_table, f_field, words in cases:
            with self.subTest(table=table, field=field, value=value):
                folder = os.path.join(self.tmp, "broken")
                shutil.rmtree(folder, ignore_errors=True)
                shutil.rmtree(os.path.join(self.tmp, "sources"), ignore_errors=True)
                self.broken(table, lambda h, rows: set_field(h, rows, field, value, where))
                self.assert_finds(folder, f_table, f_field, words)

    def test_limits_and_field_counts(self):
        def many(table, make_rows):
            shutil.rmtree(os.path.join(self.tmp, "sources"), ignore_errors=True)
            shutil.rmtree(os.path.join(self.tmp, "broken"), ignore_errors=True)
            return self.broken(table, lambda h, rows: rows.extend(make_rows(rows)))
        # Six added options for one parent, nine adjustments for one entry, seven packages.
        added = many("COPTION", lambda rows: [["VCA2", "P2B", "HTSE", c, "10.00"]
                                              for c in ["BLKH", "CNET", "FMAT", "RUNB", "SPLR", "XWAR"]])
        self.assert_finds(added, "COPTION", "OPT_ADD", "more than 5 added options")
        targets = ["FMAT", "NAVI", "RCDP", "RPRM", "RSTR", "SCLO", "SLTH", "SUNR", "W15A", "W16A"]
        adjusted = many("OPTIONCC", lambda rows: [["VCA2", "P2B", "HTSE", t, "-5.00"] for t in targets])
        self.assert_finds(adjusted, "OPTIONCC", "OPT_CODE", "more than 8 adjustments")
        packages = many("OPTIONP", lambda rows: [["VCA2", "P%dB" % p, "Xtra", "0.00", "0.00"] for p in range(4, 8)])
        self.assert_finds(packages, "OPTIONP", "MOD_CODE", "more than 6 packages")
        labels = many("MODELLAB", lambda rows: [["013", "Turning circle"]])
        self.assert_finds(labels, "MODEL", "", "13 specification labels need 21")
        profile = many("MODLILAB", lambda rows: [["009", "Awards"], ["010", "Dealer notes"], ["011", "Spare"]])
        self.assert_finds(profile, "MODELLIN", "", "11 profile labels need 15")

    def test_values_wider_than_the_library_keeps(self):
        sources = Sources(os.path.join(self.tmp, "sources"))
        header, rows = sources.read("MODEL")
        header[3] = "MODEL_NAME C(60)"
        rows[0][3] = "Calvora Base 4-door sedan with the long-distance comfort group"[:60]
        sources.write("MODEL", header, rows)
        folder = sources.build(os.path.join(self.tmp, "wide"))
        self.assert_finds(folder, "MODEL", "MODEL_NAME", "the library keeps 50")

    def test_index_keys_that_disagree_with_the_table(self):
        # MODEL.CDX of a MODEL table with one record less: one key too few, keys off by one.
        sources = Sources(os.path.join(self.tmp, "sources"))
        sources.edit("MODEL", lambda h, rows: rows.pop(0))
        shorter = sources.build(os.path.join(self.tmp, "shorter"))
        shutil.copy(os.path.join(shorter, "MODEL.CDX"), os.path.join(self.catalogue, "MODEL.CDX"))
        findings = self.assert_finds(self.catalogue, "MODEL", "MODEL", "keys; the table has")
        self.assertTrue(any("is not the record's" in f["message"] for f in findings))
        # The library itself then seeks through the wrong keys; velk check says why first.

    def test_keys_of_str_and_other_expressions_are_checked_too(self):
        # MODELLAB keyed on STR(SEQ,3) of a numeric SEQ, as other tools write it.
        sources = Sources(os.path.join(self.tmp, "sources"))
        header, rows = sources.read("MODELLAB")
        header[0] = "SEQ N(3)"
        for row in rows:
            row[0] = str(int(row[0]))
        sources.write("MODELLAB", header, rows)
        with open(os.path.join(sources.folder, "MODELLAB.tags"), "w") as f:
            f.write("MODELLAB: STR(SEQ,3)\n")
        good = sources.build(os.path.join(self.tmp, "str"))
        status, findings = self.check(good)
        self.assertEqual((status, findings), (0, []))
        # The same index over records numbered the other way round: every key is off.
        rows.reverse()
        sources.write("MODELLAB", header, rows)
        other = sources.build(os.path.join(self.tmp, "reversed"))
        shutil.copy(os.path.join(other, "MODELLAB.DBF"), os.path.join(good, "MODELLAB.DBF"))
        self.assert_finds(good, "MODELLAB", "MODELLAB", "the tag's key \"  1\" is not the record's")

    def test_index_keys_out_of_order(self):
        # COLOR.CDX has one tag of 4-byte keys, all in its root leaf. The first key's bytes are
        # the last of the page (leaf keys are packed from the end backwards): make them "ZZZZ".
        path = os.path.join(self.catalogue, "COLOR.CDX")
        with open(path, "rb") as f:
            data = bytearray(f.read())
        header = data.index(b"CLR_CODE\x00") - 512  # the expression pool follows the header
        root = int.from_bytes(data[header:header + 4], "little")
        self.assertEqual(int.from_bytes(data[root:root + 2], "little"), 3)  # a root leaf
        data[root + 508:root + 512] = b"ZZZZ"
        with open(path, "wb") as f:
            f.write(data)
        findings = self.assert_finds(self.catalogue, "COLOR", "COLOR", "out of order")
        self.assertTrue(any("is not the record's" in f["message"] for f in findings))

    def test_a_table_the_engine_cannot_open(self):
        with open(os.path.join(self.catalogue, "MODEL.DBF"), "r+b") as f:
            f.truncate(700)
        result = self.velk("lines")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot open: MODEL.DBF holds 0 of its 70 records", result.stderr)
        self.assert_finds(self.catalogue, "MODEL", "", "the table cannot be opened")

    def test_check_reports_in_text_with_a_summary(self):
        folder = self.broken("COLORM", lambda h, rows: set_field(h, rows, "CLR_CODE", "ZZZZ"))
        result = self.velk("check", folder)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout, r"COLORM\.DBF record 1 CLR_CODE: colour code \"ZZZZ\" is not in COLOR\.DBF")
        self.assertIn("1 problem\n", result.stdout)


class LibraryMessages(DeskTest):
    def test_messages_the_library_logged_are_shown(self):
        folder = self.broken("COLORM", lambda h, rows: set_field(h, rows, "CLR_CODE", "ZZZZ", lambda r: r[0] == "VBR"))
        result = self.velk("colours", "brenna", catalogue=folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn("velk: the library logged: Error locating color code ZZZZ in color.dbf for colors module (#4).",
                      result.stderr)
        self.assertIn("0 colours", result.stdout)

    def test_a_model_without_features_logs_why(self):
        folder = self.broken("FEATLINK", lambda h, rows: rows.__setitem__(slice(None), [r for r in rows if r[0] != "VBR1"]))
        result = self.velk("features", "brenna", "0", catalogue=folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error locating mod code VBR1 featlink.dbf (#1).", result.stderr)


class LibraryMessagesOfEachKind(DeskTest):
    def test_dangling_references_met_at_run_time(self):
        # Each broken reference, the subcommand that meets it and what the library logs.
        cases = [
            ("POPTION", "OPT_CODE", lambda r: r[0] == "VCA2" and r[1] == "P2B" and r[2] == "HTSE",
             ["options", "calv", "1", "plus"], "Error option code ZZZZ in options.dbf (#8)."),
            ("POPTION", "OPT_CODE", lambda r: r[0] == "VCA2" and r[1] == "P2B" and r[2] == "ACON",
             ["packages", "calv", "1"], "Error option code ZZZZ option.dbf (#13)."),
            ("COPTION", "OPT_ADD", lambda r: r[0] == "VCA2" and r[1] == "P2B",
             ["options", "calv", "1", "plus"], "Error option code ZZZZ options.dbf (#9)."),
            ("OPTIONP", "MOD_CODE", lambda r: r[0] == "VCA2",
             ["packages", "calv", "1"], "Err model code VCA2 optionp.dbf options module#2"),
            ("MODEL", "SPEC2", lambda r: r[2] == "VCA2",
             ["specs", "calv", "1"], "Error locating specification data for ZZZZ , field==10 (#2)."),
            ("COLORM", "CLR_CODE", lambda r: r[0] == "VCA",
             ["colours", "calv"], "Error locating color code ZZZZ in color.dbf for colors module (#4)."),
            ("FEATLINK", "MOD_CODE", lambda r: r[0] == "VCA2",
             ["features", "calv", "1"], "Error locating mod code VCA2 featlink.dbf (#1)."),
        ]
        for table, field, where, command, message in cases:
            with self.subTest(table=table, field=field, command=command):
                shutil.rmtree(os.path.join(self.tmp, "sources"), ignore_errors=True)
                shutil.rmtree(os.path.join(self.tmp, "broken"), ignore_errors=True)
                width = 5 if field.startswith("SPEC") else 4
                folder = self.broken(table, lambda h, rows: set_field(
                    h, rows, field, "Z" * width if width == 4 else "ZZZZ", where,
                    count=sum(1 for r in rows if where(r))))
                result = self.velk(*command, catalogue=folder)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("velk: the library logged: " + message, result.stderr)
                status, findings = self.check(folder)
                self.assertEqual(status, 1)  # velk check finds it first
                self.assertTrue(any(f["table"] == table + ".DBF" for f in findings), findings)


class CatalogueTool(DeskTest):
    def test_dump_of_the_built_sample_gives_its_sources_back(self):
        dumped = os.path.join(self.tmp, "dumped")
        result = subprocess.run([CATALOGUE_TOOL, "dump", self.catalogue, dumped], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in sorted(os.listdir(SOURCES)):
            with open(os.path.join(SOURCES, name), "rb") as a, open(os.path.join(dumped, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_build_refuses_a_malformed_source(self):
        sources = Sources(os.path.join(self.tmp, "sources"))
        sources.edit("MODEL", lambda h, rows: set_field(h, rows, "MSRP", "cheap"))
        result = subprocess.run([CATALOGUE_TOOL, "build", sources.folder, os.path.join(self.tmp, "out")],
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("MODEL.csv", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out", "MODEL.DBF")))


def last_line(text):
    lines = text.rstrip("\n").split("\n")
    return lines[-1] if lines else ""


class EngineFailures(DeskTest):
    """A table the engine cannot read is a failure (status 1), never an empty answer."""

    def with_tag_renamed(self, table, tag):
        """A catalogue built from the sources with TABLE's tag TAG under another name."""
        sources = Sources(os.path.join(self.tmp, "sources"))
        path = os.path.join(sources.folder, table + ".tags")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace(tag + ":", "OTHER:"))
        return sources.build(os.path.join(self.tmp, "renamed"))

    def assert_fails(self, result, named, cause):
        self.assertEqual(result.returncode, 1, result.stderr)
        line = last_line(result.stderr)
        self.assertTrue(line.startswith("velk: "), line)  # velk's own line comes last
        self.assertIn(named, line)
        self.assertIn(cause, line)

    def test_a_table_another_program_holds_under_a_shared_lock(self):
        with open(os.path.join(self.catalogue, "MODEL.DBF"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_SH)
            for args in [["lines"], ["--json", "lines"], ["--json", "quote", "calv", "1", "plus"]]:
                with self.subTest(args=args):
                    result = self.velk(*args)
                    self.assert_fails(result, "MODEL.DBF", "in use by another program")
                    self.assertEqual(result.stdout, "")
            result = self.velk("--json", "check")
            self.assertEqual(result.returncode, 1)
            findings = json.loads(result.stdout)["findings"]
            self.assertIn({"table": "MODEL.DBF", "record": 0, "field": "",
                           "message": "the table cannot be opened: MODEL.DBF: in use by another program"},
                          findings)
        self.assertEqual(self.velk("lines").returncode, 0)  # let go: readable again

    def test_a_failure_at_the_load_gives_no_answer(self):
        folder = self.with_tag_renamed("MODEL", "MODEL")
        for args in [["lines"], ["--json", "lines"], ["models", "calv"]]:
            with self.subTest(args=args):
                result = self.velk(*args, catalogue=folder)
                self.assert_fails(result, "MODEL.DBF", "no such tag")
                self.assertEqual(result.stdout, "")
                # The engine's own report stays on standard error, before velk's line.
                self.assertIn("velk600 engine: D4TAG MODEL: no such tag in MODEL.DBF\n", result.stderr)

    def test_a_failure_during_the_command_gives_no_json_answer(self):
        folder = self.with_tag_renamed("FEATLINK", "FEATLINK")
        self.assertEqual(self.velk("lines", catalogue=folder).returncode, 0)  # the load reads it
        for args in [["--json", "features", "calv", "1"], ["features", "calv", "1"]]:
            with self.subTest(args=args):
                result = self.velk(*args, catalogue=folder)
                self.assertEqual(last_line(result.stderr),
                                 "velk: the catalogue could not be read: D4TAG FEATLINK: no such tag in FEATLINK.DBF")
                self.assert_fails(result, "FEATLINK.DBF", "no such tag")
        self.assertEqual(self.velk("--json", "features", "calv", "1", catalogue=folder).stdout, "")


class LogThatIsNoFile(DeskTest):
    """velk shows the library's messages as the library hands them over, never by reading the log."""

    MESSAGE = "Error locating color code ZZZZ in color.dbf for colors module (#4)."

    def setUp(self):
        super().setUp()
        self.logging = self.broken("COLORM", lambda h, rows: set_field(h, rows, "CLR_CODE", "ZZZZ",
                                                                       lambda r: r[0] == "VBR"))
        self.log = os.path.join(self.logging, "ERRORS.LOG")

    def test_a_log_that_is_not_a_regular_file_is_reported_not_read(self):
        cases = [
            ("FIFO", lambda: os.mkfifo(self.log), "ERRORS.LOG is a FIFO, not a regular file"),
            ("directory", lambda: os.mkdir(self.log), "ERRORS.LOG is a directory, not a regular file"),
            ("/dev/full", lambda: os.symlink("/dev/full", self.log),
             "ERRORS.LOG is a character device, not a regular file"),
        ]
        for what, make, why in cases:
            with self.subTest(log=what):
                if os.path.lexists(self.log):
                    os.rmdir(self.log) if os.path.isdir(self.log) and not os.path.islink(self.log) else os.remove(self.log)
                make()
                quiet = self.velk("lines", catalogue=self.logging, timeout=30)
                self.assertEqual((quiet.returncode, quiet.stderr), (0, ""))
                result = self.velk("colours", "brenna", catalogue=self.logging, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("velk: the library could not log (%s): %s\n" % (why, self.MESSAGE),
                              result.stderr)
                self.assertIn("0 colours", result.stdout)

    def test_a_log_that_cannot_grow_is_reported(self):
        # The file size limit stands for a full disk: the append fails (SIGXFSZ ignored).
        with open(self.log, "w") as f:
            f.write("earlier entries\r\n")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            size = os.path.getsize(self.log)
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

        sources = Sources(os.path.join(self.tmp, "featlink-sources"))
        sources.edit("FEATLINK", lambda h, rows: rows.__setitem__(
            slice(None), [r for r in rows if r[0] != "VBR1"]))
        folder = sources.build(os.path.join(self.tmp, "featlink"))
        shutil.copy(self.log, os.path.join(folder, "ERRORS.LOG"))
        self.log = os.path.join(folder, "ERRORS.LOG")
        result = self.velk("--json", "features", "brenna", "0", catalogue=folder, preexec_fn=limit)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("velk: the library could not log (ERRORS.LOG: File too large): "
                      "Error locating mod code VBR1 featlink.dbf (#1).", result.stderr)
        self.assertEqual(os.path.getsize(self.log), 17)

    def test_entries_other_processes_append_are_not_shown(self):
        # Desks that log, beside one that logs nothing: its runs never show their entries
        # (whatever a collision on a table makes of a run).
        writers = [subprocess.Popen([VELK, "--catalogue", self.logging, "colours", "brenna"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=dict(os.environ, VELK_LOCK_WAIT_MS="2000"))
                   for _ in range(8)]
        try:
            for _ in range(8):
                result = self.velk("profile", "calv", catalogue=self.logging, lock_wait_ms="2000")
                self.assertNotIn("the library logged", result.stderr)
                self.assertIn(result.returncode, (0, 1), result.stderr)
        finally:
            for writer in writers:
                writer.wait(timeout=60)


class BadNumbers(DeskTest):
    def test_each_amount_out_of_range_is_a_usage_error_naming_its_range(self):
        amount = "from 0 to 10,000,000"
        percent = "from 0 to 100"
        cases = [
            (["--down", "1e20"], "--down", amount),
            (["--down", "0,-1e300"], "--down", amount),
            (["--down", "-1"], "--down", amount),
            (["--down", "nan"], "--down", amount),
            (["--down", "inf"], "--down", amount),
            (["--down", "1000,lots"], "--down", amount),
            (["--trade", "1e20"], "--trade", amount),
            (["--trade", "-1e300"], "--trade", amount),
            (["--trade", "-500"], "--trade", amount),
            (["--trade", "nan"], "--trade", amount),
            (["--charge", "1e20"], "--charge", amount),
            (["--charge", "100", "--charge", "-1e300"], "--charge", amount),
            (["--charge", "-5"], "--charge", amount),
            (["--charge", "inf"], "--charge", amount),
            (["--tax", "1e20"], "--tax", percent),
            (["--tax", "-6"], "--tax", percent),
            (["--tax", "nan"], "--tax", percent),
            (["--rate", "inf"], "--rate", percent),
            (["--rate", "-inf"], "--rate", percent),
            (["--rate", "nan"], "--rate", percent),
            (["--rate", "-0.5"], "--rate", percent),
            # Deductions beyond what they are deducted from (negative payments).
            (["--trade", "30000"], "--trade 30,000", "from 0 to the vehicle price"),
            (["--down", "0,30000"], "--down 30,000", "from 0 to the total with tax less the trade-in"),
            (["--down", "17000", "--trade", "5000"], "--down 17,000 with the trade-in 5,000.00",
             "less the trade-in"),
        ]
        for args, option, words in cases:
            for form in [[], ["--json"]]:
                with self.subTest(args=args, form=form):
                    result = self.velk(*(form + ["quote", "calv", "1", "plus"] + args))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(option, result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(result.stdout, "")

    def test_the_ranges_are_in_the_help_and_their_ends_are_accepted(self):
        help_text = self.ok("quote", "--help")
        for option, words in [("--down", "from 0 to 10,000,000"), ("--trade", "from 0 to 10,000,000"),
                              ("--charge", "from 0 to 10,000,000"), ("--tax", "from 0 to 100"),
                              ("--rate", "from 0 to 100")]:
            line = next(l for l in help_text.split("\n") if l.strip().startswith(option + " "))
            self.assertIn(words, line)
        self.assertIn("at most the vehicle price", help_text)
        # The largest amounts everywhere: five charges of 10,000,000 lift the price past the
        # largest down payment; every figure is shown.
        args = ["quote", "calv", "1", "plus", "--down", "0,10000000", "--trade", "10000000",
                "--tax", "100", "--rate", "100", "--term", "1,600", "--lease-term", "600"]
        args += [a for _ in range(5) for a in ("--charge", "10000000")]
        text = self.ok(*args)
        self.assertIn("10,000,000.00", text)
        self.assertNotIn(" - ", text.replace(" -  ", ""))
        figures = self.json(*args)
        self.assertEqual(figures["price"]["local_charges"], 50000450.0)
        self.assertEqual(self.json("quote", "calv", "1", "plus", "--rate", "0", "--tax", "0")["terms"]["annual_rate"], 0)


def catalogue_tool(*args, env=None):
    return subprocess.run([CATALOGUE_TOOL] + list(args), capture_output=True, env=env)


def replace_in(folder, table, old, new, encoding="utf-8"):
    """Replaces the text OLD by NEW in FOLDER/TABLE.csv (written in ENCODING)."""
    path = os.path.join(folder, table + ".csv")
    with open(path, "rb") as f:
        data = f.read()
    old_bytes = old.encode(encoding) if isinstance(old, str) else old
    new_bytes = new.encode(encoding) if isinstance(new, str) else new
    if old_bytes not in data:
        raise AssertionError(f"{old!r} is not in {table}.csv")
    with open(path, "wb") as f:
        f.write(data.replace(old_bytes, new_bytes, 1))


def files_of(folder):
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


class CodePages(DeskTest):
    """A catalogue whose texts are in a DOS code page, shown and dumped as UTF-8."""

    MODEL = "Calvora \u00c9lan 4-door sedan"        # \u00c9 is 0x90 in CP850
    COLOUR = "D\u00e9sert Sand \u00fc"               # \u00e9 0x82, \u00fc 0x81
    OPTION = "Si\u00e8ges avant chauffants \u00bd"

    def setUp(self):
        super().setUp()
        self.sources = os.path.join(self.tmp, "utf8")
        shutil.copytree(SOURCES, self.sources)
        replace_in(self.sources, "MODEL", "Calvora Base 4-door sedan", self.MODEL)
        replace_in(self.sources, "COLOR", "Desert Sand", self.COLOUR)
        replace_in(self.sources, "OPTION", "Heated front seats", self.OPTION)
        self.cp850 = os.path.join(self.tmp, "cp850")
        result = catalogue_tool("build", "--codepage", "CP850", self.sources, self.cp850)
        self.assertEqual(result.returncode, 0, result.stderr)

    def run_velk(self, *args, catalogue=None, env=None):
        environment = dict(os.environ, VELK_CATALOGUE=catalogue or self.cp850, **(env or {}))
        result = subprocess.run([VELK] + list(args), capture_output=True, env=environment)
        # Whatever the catalogue holds, the output is UTF-8 (decoding fails otherwise).
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def test_the_tables_are_stored_in_cp850_and_marked_so(self):
        import dbf  # python3-dbf reads the code page from the header itself
        for table in TABLES:
            with open(os.path.join(self.cp850, table + ".DBF"), "rb") as f:
                self.assertEqual(f.read(32)[29], 0x02, table)
        with open(os.path.join(self.cp850, "MODEL.DBF"), "rb") as f:
            self.assertIn(b"Calvora \x90lan", f.read())
        expected = {"MODEL": ("MODEL_NAME", self.MODEL), "COLOR": ("CLR_NAME", self.COLOUR),
                    "OPTION": ("TEXT", self.OPTION)}
        for table, (field, text) in expected.items():
            with dbf.Table(os.path.join(self.cp850, table + ".DBF")) as records:
                self.assertEqual(records.codepage.name, "cp850", table)
                values = [str(record[field.lower()]).rstrip() for record in records]
            self.assertIn(text, values, table)

    def test_velk_shows_the_texts_as_utf8_in_text_and_json(self):
        status, out, err = self.run_velk("models", "calv")
        self.assertEqual((status, err), (0, ""))
        self.assertIn(self.MODEL, out)
        # Columns stay aligned: the price starts where it does on the plain rows.
        rows = [line for line in out.splitlines() if "Calvora" in line and "4-door sedan" in line]
        self.assertEqual(len(rows), 2, out)
        self.assertEqual(len({len(row) for row in rows}), 1, rows)
        status, out, err = self.run_velk("--json", "models", "calv")
        self.assertEqual((status, err), (0, ""))
        names = [m["name"] for s in json.loads(out)["styles"] for m in s["models"]]
        self.assertIn(self.MODEL, names)
        status, out, _ = self.run_velk("--json", "colours", "calv")
        self.assertIn(self.COLOUR, [c["name"] for c in json.loads(out)["colours"]])
        status, out, _ = self.run_velk("options", "calv", "0", "0")
        self.assertEqual(status, 0)
        self.assertIn(self.OPTION, out)
        # A model is found by the UTF-8 text a user types.
        status, out, err = self.run_velk("--json", "specs", "calv", "Calvora \u00c9l")
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out)["model"], self.MODEL)
        status, out, _ = self.run_velk("check")
        self.assertEqual(status, 0, out)

    def test_dump_build_dump_gives_the_same_text_and_bytes_in_both_forms(self):
        first, second = os.path.join(self.tmp, "first"), os.path.join(self.tmp, "second")
        self.assertEqual(catalogue_tool("dump", self.cp850, first).returncode, 0)
        dumped = files_of(first)
        self.assertIn(self.MODEL.encode("utf-8"), dumped["MODEL.csv"])
        self.assertEqual(dumped["MODEL.csv"], files_of(self.sources)["MODEL.csv"])
        self.assertTrue(dumped["MODEL.tags"].startswith(b"codepage CP850\n"))
        self.assertEqual(dumped["CONFIG.tags"], b"codepage CP850\n")  # a table without tags
        rebuilt = os.path.join(self.tmp, "rebuilt")
        self.assertEqual(catalogue_tool("build", first, rebuilt).returncode, 0)
        self.assertEqual(catalogue_tool("dump", rebuilt, second).returncode, 0)
        self.assertEqual(files_of(second), dumped)

        raw, raw_again = os.path.join(self.tmp, "raw"), os.path.join(self.tmp, "raw_again")
        self.assertEqual(catalogue_tool("dump", "--raw", self.cp850, raw).returncode, 0)
        raw_files = files_of(raw)
        self.assertIn(b"Calvora \x90lan", raw_files["MODEL.csv"])
        self.assertEqual(raw_files["MODEL.tags"], dumped["MODEL.tags"])
        raw_built = os.path.join(self.tmp, "raw_built")
        self.assertEqual(catalogue_tool("build", "--raw", raw, raw_built).returncode, 0)
        self.assertEqual(catalogue_tool("dump", "--raw", raw_built, raw_again).returncode, 0)
        self.assertEqual(files_of(raw_again), raw_files)
        # The raw form read as UTF-8: refused at the first byte that is not.
        refused = catalogue_tool("build", raw, os.path.join(self.tmp, "refused"))
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"COLOR.csv:2:7: field CLR_NAME: byte 0x82 is not UTF-8", refused.stderr)
        for table in TABLES:  # the same bytes, the header's date of update aside
            a = files_of(self.cp850)[table + ".DBF"]
            b = files_of(raw_built)[table + ".DBF"]
            self.assertEqual(a[:1] + a[4:], b[:1] + b[4:], table)

    def test_a_text_the_code_page_cannot_hold_is_refused_where_it_stands(self):
        replace_in(self.sources, "MODEL", self.MODEL, "Calvora \u20ac 4-door")
        with open(os.path.join(self.sources, "MODEL.csv"), encoding="utf-8") as f:
            line = f.read().splitlines()[1]
        column = len(line[:line.index("\u20ac")].encode("utf-8")) + 1
        result = catalogue_tool("build", "--codepage", "CP850", self.sources,
                                os.path.join(self.tmp, "out"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"MODEL.csv:2:{column}: field MODEL_NAME: \"\u20ac\" (U+20AC) cannot be "
                      "stored in CP850", result.stderr.decode("utf-8"))
        with open(os.path.join(self.sources, "COLOR.tags"), "w") as f:
            f.write("codepage CP999\nCOLOR: CLR_CODE\n")
        result = catalogue_tool("build", self.sources, os.path.join(self.tmp, "out"))
        self.assertIn(b"COLOR.tags:1:1: unknown code page", result.stderr)
        self.assertEqual(catalogue_tool("build", "--codepage", "CP999", self.sources,
                                        os.path.join(self.tmp, "out")).returncode, 2)
        self.assertEqual(self.run_velk("--codepage", "CP999", "lines")[0], 2)


class UnmarkedBytes(DeskTest):
    """Bytes 0x80-0xFF in a catalogue whose header names no code page."""

    def setUp(self):
        super().setUp()
        sources = os.path.join(self.tmp, "raw")
        shutil.copytree(SOURCES, sources)
        high = bytes(range(0x80, 0x100))
        replace_in(sources, "MODEL", "Calvora Base 4-door sedan", high[:50])
        replace_in(sources, "COLOR", "Desert Sand", high[50:90])
        replace_in(sources, "OPTION", "Heated front seats", high)
        # A colour code that is in no colour: the check quotes it.
        replace_in(sources, "COLORM", "VCA,BEI1,", b"VCA,\xc9\x81\xff\x80,")
        self.raw = os.path.join(self.tmp, "unmarked")
        result = catalogue_tool("build", "--raw", sources, self.raw)
        self.assertEqual(result.returncode, 0, result.stderr)

    def velk_json(self, *args, env=None):
        environment = dict(os.environ, VELK_CATALOGUE=self.raw, **(env or {}))
        result = subprocess.run([VELK, "--json"] + list(args), capture_output=True, env=environment)
        return result.returncode, json.loads(result.stdout.decode("utf-8"))

    def test_json_never_fails_and_reads_cp1252_unless_told(self):
        cp1252 = bytes(range(0x80, 0x100)).decode("cp1252", errors="replace")
        status, models = self.velk_json("models", "calv")
        self.assertEqual(status, 0)
        self.assertEqual(models["styles"][0]["models"][0]["name"], cp1252[:50])
        status, menu = self.velk_json("options", "calv", "0", "0")
        self.assertEqual(status, 0)
        self.assertIn(cp1252, [entry["text"] for entry in menu["options"]])
        cp850 = bytes(range(0x80, 0x100)).decode("cp850")
        for env in ({"VELK_CODEPAGE": "CP850"}, None):
            args = ("models", "calv") if env else ("--codepage", "cp850", "models", "calv")
            status, models = self.velk_json(*args, env=env)
            self.assertEqual(models["styles"][0]["models"][0]["name"], cp850[:50])

    def test_check_quotes_the_bytes_and_names_those_of_no_character(self):
        status, report = self.velk_json("check")
        self.assertEqual(status, 1)
        messages = [(f["table"], f["field"], f["message"]) for f in report["findings"]]
        self.assertIn(("COLORM.DBF", "CLR_CODE", "colour code \"\u00c9\ufffd\u00ff\u20ac\" is not in "
                       "COLOR.DBF: the model line gets no colours"), messages)
        undefined = [m for m in messages if "not a character of CP1252" in m[2]]
        self.assertEqual({(t, f) for t, f, _ in undefined},
                         {("MODEL.DBF", "MODEL_NAME"), ("OPTION.DBF", "TEXT"), ("COLORM.DBF", "CLR_CODE")})
        self.assertIn("byte 0x81 (at 2)", dict(((t, f), m) for t, f, m in undefined)[("MODEL.DBF",
                                                                                     "MODEL_NAME")])
        # In CP850 every byte is a character.
        status, report = self.velk_json("--codepage", "CP850", "check")
        self.assertFalse([f for f in report["findings"] if "not a character" in f["message"]])


if __name__ == "__main__":
    unittest.main()

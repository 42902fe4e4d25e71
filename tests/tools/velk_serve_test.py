"""The API of velk serve, run as a process on a private copy of the sample catalogue: every route
with good and bad parameters against velk --json, many clients at once, requests that are not
what a browser sends, a catalogue failure and the recovery from it, the start and the stop.

CTest runs one class at a time: python3 -m unittest velk_serve_test.CLASS.
"""

import fcntl
import os
import signal
import socket
import threading
import unittest

from serve_support import ANSWER_SECONDS, Server, TempFolder, private_catalogue, velk, \
    velk_error, velk_json

# A quote with every input given, as API parameters and as velk arguments.
QUOTE_PARAMS = [("line", "0"), ("model", "1"), ("package", "plus"), ("pick", "0"), ("pick", "5"),
                ("tax", "7.5"), ("rate", "4.9"), ("term", "36,48,60"), ("lease_term", "24"),
                ("down", "0,1000,2500"), ("trade", "1500"), ("charge", "100"), ("charge", "49.5")]
QUOTE_ARGS = ["quote", "0", "1", "plus", "--pick", "0", "--pick", "5", "--tax", "7.5", "--rate",
              "4.9", "--term", "36,48,60", "--lease-term", "24", "--down", "0,1000,2500",
              "--trade", "1500", "--charge", "100", "--charge", "49.5"]

# route, parameters, the velk arguments of the same question.
GOOD_CALLS = [
    ("lines", [], ["lines"]),
    ("models", [("line", "vantor")], ["models", "vantor"]),
    ("profile", [("line", "0")], ["profile", "0"]),
    ("colours", [("line", "Velk Brenna")], ["colours", "Velk Brenna"]),
    ("specs", [("line", "0"), ("model", "1")], ["specs", "0", "1"]),
    ("specs", [("line", "vantor"), ("model", "0"), ("style", "1")],
     ["specs", "vantor", "0", "--style", "1"]),
    ("features", [("line", "0"), ("model", "Calvora Touring 4")],
     ["features", "0", "Calvora Touring 4"]),
    ("features", [("line", "3"), ("model", "1"), ("style", "2")],
     ["features", "3", "1", "--style", "2"]),
    ("packages", [("line", "0"), ("model", "1")], ["packages", "0", "1"]),
    ("packages", [("line", "vantor"), ("model", "1"), ("style", "1")],
     ["packages", "vantor", "1", "--style", "1"]),
    ("options", [("line", "0"), ("model", "1"), ("package", "1"), ("pick", "0"), ("pick", "5")],
     ["options", "0", "1", "1", "--pick", "0", "--pick", "5"]),
    ("options", [("line", "0"), ("model", "1"), ("package", "1"), ("pick", "0,5"),
                 ("explain", "1")],
     ["options", "0", "1", "1", "--pick", "0", "--pick", "5", "--explain"]),
    # A pick made again takes it back: the same value twice is two picks.
    ("options", [("line", "0"), ("model", "1"), ("package", "1"), ("pick", "0"), ("pick", "4"),
                 ("pick", "0")],
     ["options", "0", "1", "1", "--pick", "0", "--pick", "4", "--pick", "0"]),
    ("quote", [("line", "2"), ("model", "0"), ("package", "0")], ["quote", "2", "0", "0"]),
    ("quote", QUOTE_PARAMS, QUOTE_ARGS),
]

M = [("line", "0"), ("model", "1")]  # a model
P = M + [("package", "1")]           # a package of it

# route, parameters, status, the parameter named, the error text: a text, or the velk
# arguments whose error text it is.
BAD_CALLS = [
    ("lines", [("line", "0")], 400, "line", "/api/lines takes no parameter line"),
    ("models", [], 400, "line", "/api/models needs line"),
    ("models", [("line", "xyz")], 404, "line", ["models", "xyz"]),
    ("models", [("line", "Velk")], 404, "line", ["models", "Velk"]),
    ("profile", [("line", "99")], 404, "line", ["profile", "99"]),
    ("colours", [("line", "")], 400, "line", "line is empty"),
    ("specs", [("line", "0")], 400, "model", "/api/specs needs model"),
    ("specs", [("line", "0"), ("model", "zzz")], 404, "model", ["specs", "0", "zzz"]),
    ("specs", M + [("style", "x")], 400, "style",
     'style: "x" is not a whole number from 0 to 32767'),
    ("features", M + [("style", "40000")], 400, "style",
     'style: "40000" is not a whole number from 0 to 32767'),
    ("features", [("line", "0"), ("model", "9")], 404, "model", ["features", "0", "9"]),
    ("packages", P, 400, "package", "/api/packages takes no parameter package"),
    ("options", M, 400, "package", "/api/options needs package"),
    ("options", M + [("package", "9")], 404, "package", ["options", "0", "1", "9"]),
    ("options", M + [("package", "zz")], 404, "package", ["options", "0", "1", "zz"]),
    ("options", P + [("pick", "99")], 400, "pick", ["options", "0", "1", "1", "--pick", "99"]),
    ("options", P + [("pick", "0"), ("pick", "x")], 400, "pick",
     'pick: "x" is not a menu item number'),
    ("options", P + [("explain", "maybe")], 400, "explain", 'explain: "maybe" is not 1 or 0'),
    ("quote", P + [("tax", "abc")], 400, "tax", 'tax: "abc" is not a number'),
    ("quote", P + [("rate", "nan")], 400, "rate", 'rate: "nan" is not a number'),
    ("quote", P + [("trade", "")], 400, "trade", 'trade: "" is not a number'),
    ("quote", P + [("term", "36,0")], 400, "term",
     'term: "0" is not a whole number of months from 1 to 600'),
    ("quote", P + [("lease_term", "601")], 400, "lease_term",
     'lease_term: "601" is not a whole number from 1 to 600'),
    ("quote", P + [("down", "0,1e999")], 400, "down", 'down: "1e999" is not a number'),
    ("quote", P + [("charge", "1,2,3,4,5,6")], 400, "charge",
     "at most five charge amounts (the destination charge is the sixth)"),
    ("quote", P + [("pick", "0"), ("pick", "40")], 400, "pick",
     ["quote", "0", "1", "1", "--pick", "0", "--pick", "40"]),
    ("quote", M + [("package", "9")], 404, "package", ["quote", "0", "1", "9"]),
    ("check", [("dir", "/tmp")], 400, "dir", "/api/check takes no parameter dir"),
    ("nope", [], 404, "route", "no route /api/nope"),
]


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = TempFolder()
        cls.catalogue = private_catalogue(cls.tmp.path)
        cls.server = Server(cls.catalogue)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.server.stop_cleanly()
        finally:
            cls.tmp.remove()

    def assert_serving(self):
        status, body = self.server.get("/api/lines")
        self.assertEqual(status, 200)
        self.assertEqual(len(body["lines"]), 12)


class Routes(ServeTest):
    def test_every_route_answers_as_velk_json(self):
        for route, params, args in GOOD_CALLS + [("check", [], ["check", self.catalogue])]:
            with self.subTest(route=route, params=params):
                status, body = self.server.get("/api/" + route, params)
                self.assertEqual(status, 200, body)
                self.assertEqual(body, velk_json(self.catalogue, *args))

    def test_bad_parameters_name_the_parameter_and_what_it_accepts(self):
        for route, params, status, parameter, text in BAD_CALLS:
            with self.subTest(route=route, params=params):
                got_status, body = self.server.get("/api/" + route, params)
                self.assertEqual(got_status, status, body)
                expected = velk_error(self.catalogue, *text) if isinstance(text, list) else text
                self.assertEqual(body["error"], expected)
                self.assertEqual(body["parameter"], parameter)
                self.assertTrue(body["accepts"], body)
        self.assert_serving()

    def test_every_bad_parameter_of_a_request_is_listed(self):
        status, body = self.server.get("/api/quote", P + [("tax", "x"), ("term", "0"),
                                                          ("colour", "red")])
        self.assertEqual(status, 400)
        self.assertEqual(sorted(e["parameter"] for e in body["errors"]),
                         ["colour", "tax", "term"])
        unknown = next(e for e in body["errors"] if e["parameter"] == "colour")
        self.assertIn("line, model, package, style, pick, tax", unknown["accepts"])

    def test_query_texts_as_browsers_write_them(self):
        vantor = velk_json(self.catalogue, "models", "vantor")
        for target, status in [("/api/models?line=Velk%20Vantor", 200),
                               ("/api/models?line=Velk+Vantor", 200),
                               ("/api/models?line=velk%20VANTOR&", 200),
                               ("/api/models?&&line=3", 200),
                               ("/api/models?line=3#styles", 200),
                               ("/api/models?line=%zz", 404),
                               ("/api/models?line", 400),
                               ("/api/models?=3", 400)]:
            with self.subTest(target=target):
                got, body = self.server.get(target)
                self.assertEqual(got, status, body)
                if status == 200:
                    self.assertEqual(body, vantor)
        _, body = self.server.get("/api/models?line=%zz")
        self.assertEqual(body["error"], velk_error(self.catalogue, "models", "%zz"))

    def test_a_request_keeps_no_picks_of_the_one_before(self):
        # The library keeps one option state; a request that picks must not leave it behind.
        _, picked = self.server.get("/api/options", P + [("pick", "0")])
        _, fresh = self.server.get("/api/options", P)
        self.assertEqual(fresh, velk_json(self.catalogue, "options", "0", "1", "1"))
        self.assertNotEqual(picked["options_total"], fresh["options_total"])

    def test_the_page_and_its_files(self):
        for path, kind, text in [("/", "text/html", "<title>velk desk</title>"),
                                 ("/desk.css", "text/css", "@media print"),
                                 ("/desk.js", "text/javascript", 'fetch("/api/"')]:
            with self.subTest(path=path):
                connection = self.server.connection()
                connection.request("GET", path)
                response = connection.getresponse()
                body = response.read().decode()
                connection.close()
                self.assertEqual(response.status, 200)
                self.assertTrue(response.getheader("Content-Type").startswith(kind))
                self.assertIn("default-src 'self'", response.getheader("Content-Security-Policy"))
                self.assertIn(text, body)
                # Nothing is loaded from elsewhere.
                self.assertNotRegex(body, r"(https?:)?//[a-z0-9.-]+\.[a-z]{2,}/")


class Clients(ServeTest):
    CLIENTS = 8
    REQUESTS = 100

    def client_calls(self, line):
        """A model of LINE, its last package and two picks: an options call and a quote."""
        package = str(len(velk_json(self.catalogue, "packages", str(line), "0")["packages"]) - 1)
        base = [("line", str(line)), ("model", "0"), ("package", package)]
        first = velk_json(self.catalogue, "options", str(line), "0", package)
        items = [e["item"] for e in first["options"] if e["item"] is not None]
        picks = [("pick", str(items[0])), ("pick", str(items[-1]))]
        return [("/api/options", base + picks + [("explain", "1")]),
                ("/api/quote", base + picks + [("term", "36,60"), ("down", "0,2000")])]

    def test_clients_at_once_each_get_their_own_answers(self):
        plans = [self.client_calls(line) for line in range(self.CLIENTS)]
        # The single-client answers.
        expected = [[self.server.get(path, params) for path, params in plan] for plan in plans]
        for plan, answers in zip(plans, expected):
            for (path, _), (status, _) in zip(plan, answers):
                self.assertEqual(status, 200, path)
        failures = []
        start = threading.Barrier(self.CLIENTS)

        def client(n):
            connection = self.server.connection()
            try:
                start.wait(timeout=ANSWER_SECONDS)
                for i in range(self.REQUESTS):
                    k = i % len(plans[n])
                    answer = self.server.get(plans[n][k][0], plans[n][k][1], connection)
                    if answer != expected[n][k]:
                        failures.append((n, i, answer))
                        return
            except Exception as error:  # reported below, with the client's number
                failures.append((n, "raised", repr(error)))
            finally:
                connection.close()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(self.CLIENTS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=600)
        self.assertFalse(any(thread.is_alive() for thread in threads), "a client hangs")
        self.assertEqual(failures, [])


class Misuse(ServeTest):
    def raw(self, data, read=True):
        """Sends DATA on a connection of its own; what came back before the server closed it."""
        with socket.create_connection((self.server.host, self.server.port),
                                      timeout=ANSWER_SECONDS) as s:
            s.sendall(data)
            if not read:
                return b""
            s.shutdown(socket.SHUT_WR)
            received = b""
            while True:
                try:
                    chunk = s.recv(65536)
                except ConnectionResetError:
                    break
                if not chunk:
                    break
                received += chunk
            return received

    def test_what_is_not_http_is_refused_or_closed_and_serving_goes_on(self):
        for data in [b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + bytes(range(256)),
                     b"HELLO\r\n\r\n",
                     b"GET /api/lines\r\n\r\n",
                     b"GET /api/lines HTTP/1.1\r\n",
                     b"GET /api/lines HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
                     b"\r\n" * 1000,
                     b""]:
            with self.subTest(data=data[:40]):
                answer = self.raw(data)
                self.assertTrue(answer == b"" or answer.startswith(b"HTTP/1.1 4"), answer[:200])
                self.assert_serving()

    def test_a_url_of_100_kb_and_routes_that_do_not_exist(self):
        status, _ = self.server.get("/api/lines", [("x", "a" * 100_000)])
        self.assertEqual(status, 414)
        self.assert_serving()
        for path in ["/api/", "/api", "/api/lines/extra", "/nope", "/desk.js/x", "/../README.md",
                     "/%2e%2e/%2e%2e/etc/passwd"]:
            with self.subTest(path=path):
                status, body = self.server.get(path)
                self.assertEqual(status, 404, body)
        status, body = self.server.get("/api/nope")
        self.assertEqual(body["parameter"], "route")
        connection = self.server.connection()
        connection.request("POST", "/api/lines", body=b"{}")
        self.assertGreaterEqual(connection.getresponse().status, 400)
        connection.close()
        self.assert_serving()

    def test_connections_held_open_do_not_stop_the_others(self):
        # Sixteen clients that connect and say nothing (or half a request) while another asks.
        idle = [socket.create_connection((self.server.host, self.server.port),
                                         timeout=ANSWER_SECONDS) for _ in range(16)]
        try:
            for s in idle[::2]:
                s.sendall(b"GET /api/lines HTTP/1.1\r\nHost: x\r\n")
            self.assert_serving()
        finally:
            for s in idle:
                s.close()
        self.assert_serving()


class Recovery(ServeTest):
    """A catalogue failure is a 503, and the next request after it is answered in full."""

    def test_a_table_held_by_another_program(self):
        expected = velk_json(self.catalogue, "packages", "0", "1")
        for table in ["OPTIONP.DBF", "OPTION.DBF", "MODEL.DBF"]:
            with self.subTest(table=table):
                fd = os.open(os.path.join(self.catalogue, table), os.O_RDONLY)
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    status, body = self.server.get("/api/packages", M)
                    self.assertEqual(status, 503, body)
                    self.assertIn("could not be read", body["error"])
                finally:
                    os.close(fd)
                # The engine's error state is sticky: only loading the catalogue again clears it.
                self.assertEqual(self.server.get("/api/packages", M), (200, expected))

    def test_a_table_missing_for_a_while(self):
        expected = velk_json(self.catalogue, "specs", "0", "1")
        index = os.path.join(self.catalogue, "SPEC.CDX")
        os.rename(index, index + ".away")
        try:
            for _ in range(2):  # still missing at the reload: still a 503, with the reason
                status, body = self.server.get("/api/specs", M)
                self.assertEqual(status, 503, body)
            self.assertIn("SPEC.CDX", body["error"])
        finally:
            os.rename(index + ".away", index)
        self.assertEqual(self.server.get("/api/specs", M), (200, expected))


class LibraryMessages(unittest.TestCase):
    def test_what_the_library_logged_is_a_catalogue_problem(self):
        from velk_test import Sources  # the sample's text sources, to break and build
        tmp = TempFolder()
        try:
            sources = Sources(os.path.join(tmp.path, "sources"))
            sources.edit("FEATLINK", lambda header, rows: rows.__setitem__(
                slice(None), [r for r in rows if r[0] != "VBR1"]))
            catalogue = sources.build(os.path.join(tmp.path, "catalogue"))
            server = Server(catalogue)
            try:
                status, body = server.get("/api/features", [("line", "brenna"), ("model", "0")])
                self.assertEqual(status, 503, body)
                self.assertEqual(body["messages"],
                                 ["Error locating mod code VBR1 featlink.dbf (#1)."])
                _, _, err = velk(catalogue, "--json", "features", "brenna", "0")
                self.assertEqual(body["error"], err.strip().removeprefix("velk: "))
                self.assertEqual(server.get("/api/features", [("line", "0"), ("model", "0")]),
                                 (200, velk_json(catalogue, "features", "0", "0")))
            finally:
                server.stop_cleanly()
        finally:
            tmp.remove()


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.tmp = TempFolder()
        self.catalogue = private_catalogue(self.tmp.path)

    def tearDown(self):
        self.tmp.remove()

    def test_loopback_by_default_and_ctrl_c_stops_it_cleanly(self):
        server = Server(self.catalogue)
        try:
            self.assertEqual(server.host, "127.0.0.1")
            self.assertEqual(server.get("/api/lines")[0], 200)
            # Bound to 127.0.0.1 alone: another loopback address of the machine is not served.
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.2", server.port), timeout=10).close()
        finally:
            status = server.stop(signal.SIGINT)
        self.assertEqual(status, 0)
        self.assertIn("velk serve: stopped", server.output())

    def test_bind_asks_for_another_address(self):
        server = Server(self.catalogue, "--bind", "127.0.0.2")
        try:
            self.assertEqual(server.host, "127.0.0.2")
            self.assertEqual(server.get("/api/lines")[0], 200)
        finally:
            self.assertEqual(server.stop(signal.SIGTERM), 0)

    def test_what_stops_it_from_starting(self):
        server = Server(self.catalogue)
        try:
            cases = [
                (["--catalogue", os.path.join(self.tmp.path, "none")], "does not exist"),
                (["--catalogue", self.catalogue, "--port", str(server.port)], "cannot listen"),
                (["--catalogue", self.catalogue, "--bind", "not an address"], "cannot listen"),
            ]
            for args, text in cases:
                with self.subTest(args=args):
                    status, _, err = velk(self.catalogue, "serve", *args)
                    self.assertEqual(status, 1)
                    self.assertIn(text, err)
            status, _, err = velk(self.catalogue, "serve", "--port", "70000")
            self.assertEqual(status, 2, err)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()

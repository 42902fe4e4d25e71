"""velk serve started as a process on a private copy of the built sample catalogue, and the
desk's own answers (velk --json) to compare its answers with.

The environment names the programs and the catalogue: VELK, VELK_SAMPLE_CATALOGUE.
"""

import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse

VELK = os.environ.get("VELK", "velk")
SAMPLE = os.environ.get("VELK_SAMPLE_CATALOGUE", "build/release/catalogue/sample")
# How long a start, a stop or one answer may take before the test gives up (a sanitizer build
# is slow; these bound a hang, they time nothing).
START_SECONDS = 60
ANSWER_SECONDS = 60


def private_catalogue(folder):
    """A copy of the sample catalogue in FOLDER (a test may lock or move its files)."""
    catalogue = os.path.join(folder, "catalogue")
    shutil.copytree(SAMPLE, catalogue)
    return catalogue


class Server:
    """velk serve on a free loopback port, its output kept in files beside the catalogue."""

    def __init__(self, catalogue, *extra):
        self.folder = os.path.dirname(catalogue)
        self.stdout_path = os.path.join(self.folder, "serve.out")
        self.stderr_path = os.path.join(self.folder, "serve.err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                [VELK, "serve", "--catalogue", catalogue, "--port", "0", *extra],
                stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        self.host, self.port = self._address()

    def _address(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            match = re.search(r"the desk is at http://([0-9.]+):([0-9]+)/", self.output())
            if match:
                return match.group(1), int(match.group(2))
            if self.process.poll() is not None:
                raise AssertionError("velk serve ended at start: " + self.errors())
            time.sleep(0.05)
        self.process.kill()
        raise AssertionError("velk serve printed no address")

    def output(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def errors(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def url(self):
        return "http://%s:%d/" % (self.host, self.port)

    def connection(self):
        return http.client.HTTPConnection(self.host, self.port, timeout=ANSWER_SECONDS)

    def get(self, path, params=(), connection=None):
        """(status, body): the body parsed as JSON where it is JSON, else its text."""
        target = path + ("?" + urllib.parse.urlencode(list(params)) if params else "")
        own = connection is None
        connection = connection or self.connection()
        try:
            connection.request("GET", target)
            response = connection.getresponse()
            data = response.read()
            kind = response.getheader("Content-Type", "")
        finally:
            if own:
                connection.close()
        if kind.startswith("application/json"):
            return response.status, json.loads(data)
        return response.status, data.decode("utf-8", "replace")

    def stop(self, how=signal.SIGINT):
        """Stops the server as Ctrl-C does; its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(how)
            try:
                self.process.wait(timeout=START_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError("velk serve did not stop on its signal")
        return self.process.returncode

    def stop_cleanly(self):
        """Stops the server; raises unless it ended with status 0 and no sanitizer report."""
        status = self.stop()
        errors = self.errors()
        if status != 0 or "Sanitizer" in errors or "runtime error" in errors:
            raise AssertionError("velk serve ended with status %d: %s" % (status, errors[-4000:]))


def velk(catalogue, *args):
    """velk ARGS on CATALOGUE: (exit status, stdout, stderr)."""
    env = dict(os.environ)
    env["VELK_CATALOGUE"] = catalogue
    result = subprocess.run([VELK, *args], capture_output=True, text=True, env=env)
    return result.returncode, result.stdout, result.stderr


def velk_json(catalogue, *args):
    status, out, err = velk(catalogue, "--json", *args)
    if status != 0:
        raise AssertionError("velk %s failed: %s" % (" ".join(args), err))
    return json.loads(out)


def velk_error(catalogue, *args):
    """The error text velk gives for ARGS (its message without the "velk: " before it)."""
    status, _, err = velk(catalogue, "--json", *args)
    if status == 0:
        raise AssertionError("velk %s did not fail" % " ".join(args))
    return err.strip().removeprefix("velk: ")


class TempFolder:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="velk-serve-")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

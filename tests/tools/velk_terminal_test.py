"""velk on a terminal: the colour swatches, NO_COLOR, and lines that fit the terminal's width;
and --version of both tools.

CTest runs one class at a time: python3 -m unittest velk_terminal_test.CLASS. The environment
names the programs and the catalogue as for velk_test: VELK, VELK_CATALOGUE_TOOL,
VELK_SAMPLE_CATALOGUE.
"""

import fcntl
import os
import pty
import re
import struct
import subprocess
import termios
import unittest

VELK = os.environ.get("VELK", "velk")
CATALOGUE_TOOL = os.environ.get("VELK_CATALOGUE_TOOL", "velk-catalogue")
SAMPLE = os.environ.get("VELK_SAMPLE_CATALOGUE", "build/release/catalogue/sample")

ESCAPE = re.compile(r"\x1b\[[0-9;]*m")
SWATCH = re.compile(r"\x1b\[48;2;\d+;\d+;\d+m ")


def on_terminal(args, columns, env):
    """Runs velk ARGS with standard output on a pseudo-terminal COLUMNS wide; its output."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    attributes = termios.tcgetattr(terminal)
    attributes[1] &= ~termios.ONLCR  # keep the program's own line ends
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)
    full_env = {k: v for k, v in os.environ.items() if k not in ("COLUMNS", "NO_COLOR")}
    full_env.update({"VELK_CATALOGUE": SAMPLE, "COLORTERM": "truecolor"})
    full_env.update(env)
    process = subprocess.Popen([VELK] + args, stdout=terminal, stderr=subprocess.PIPE, env=full_env)
    os.close(terminal)
    out = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal closed with the program
            break
        if not chunk:
            break
        out += chunk
    os.close(controller)
    errors = process.stderr.read()
    process.stderr.close()
    status = process.wait()
    if status != 0:
        raise AssertionError("velk %s: status %d: %s" % (args, status, errors.decode()))
    return out.decode()


class Terminal(unittest.TestCase):
    def colours(self, columns, env=None):
        text = on_terminal(["colours", "brenna"], columns, env or {})
        return text.split("\n")[:-1]

    def test_swatches_fit_the_terminal_and_show_every_shade(self):
        for columns, env, limit in [(80, {}, 80), (40, {}, 40), (200, {}, 200),
                                    (200, {"COLUMNS": "60"}, 60),  # COLUMNS over the terminal's
                                    (80, {"COLUMNS": "wide"}, 80)]:  # not a number: the terminal's
            lines = self.colours(columns, env)
            count = int(re.match(r".*: (\d+) colours$", lines[0]).group(1))
            self.assertGreater(count, 0)
            widths = [len(ESCAPE.sub("", line)) for line in lines]
            self.assertLessEqual(max(widths), limit, (columns, env))
            self.assertEqual(len(SWATCH.findall("\n".join(lines))), 70 * count, (columns, env))
            if limit >= 108:  # room for the name and the strip on one line
                self.assertEqual(len(lines), 1 + count)

    def test_no_color_gives_the_plain_shade_rows_within_the_width(self):
        for columns in [80, 50, 200]:
            lines = self.colours(columns, {"NO_COLOR": "1"})
            text = "\n".join(lines)
            self.assertNotIn("\x1b[", text)
            self.assertLessEqual(max(len(line) for line in lines), columns)
            shades = re.findall(r"\d+, *\d+, *\d+", text)
            count = int(re.match(r".*: (\d+) colours$", lines[0]).group(1))
            self.assertEqual(len(shades), 70 * count, columns)
        # An empty NO_COLOR does not count.
        self.assertIn("\x1b[48;2;", "\n".join(self.colours(80, {"NO_COLOR": ""})))


class Version(unittest.TestCase):
    def test_both_tools_tell_their_version(self):
        for program, name in [(VELK, "velk"), (CATALOGUE_TOOL, "velk-catalogue")]:
            result = subprocess.run([program, "--version"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, program)
            self.assertRegex(result.stdout, r"^%s \d+\.\d+\.\d+\n$" % name)


if __name__ == "__main__":
    unittest.main()

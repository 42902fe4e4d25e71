"""The desk page worked in headless Chromium through Selenium, on velk serve with a private copy
of the sample catalogue: a model line, a model and a package picked, two options picked and
one taken back, one picked with the keyboard alone, a bad input, the print view; after each
step the options total and the monthly payments on the page are checked against
velk --json quote for the same picks. A screenshot of each step goes to $VELK_SCREENSHOTS
(under the build tree), one folder per window width.

CTest runs one class at a time: python3 -m unittest velk_browser_test.Wide (or .Narrow).
"""

import base64
import os
import shutil
import tempfile
import unittest
from decimal import ROUND_HALF_UP, Decimal

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from serve_support import Server, TempFolder, private_catalogue, velk_json

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SCREENSHOTS = os.environ.get("VELK_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "velk-shots"))
WAIT_SECONDS = 120  # bounds a page that never settles; nothing is timed

# The WCAG contrast ratio of each text element's colour on the background it is drawn on (the
# nearest ancestor's that is not transparent), the least of them and where it is.
LEAST_CONTRAST = """
function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function channels(colour) { return colour.match(/[0-9.]+/g).slice(0, 4).map(Number); }
function background(node) {
  for (; node; node = node.parentElement) {
    const c = channels(getComputedStyle(node).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c.slice(0, 3);
  }
  return [255, 255, 255];
}
let least = [99, ""];
for (const node of document.querySelectorAll("body *")) {
  if (!node.offsetParent || ![...node.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
  if (node.closest("[disabled], .unavailable")) continue;  // what cannot be picked now is greyed
  const a = luminance(channels(getComputedStyle(node).color).slice(0, 3));
  const b = luminance(background(node));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  if (ratio < least[0]) least = [ratio, node.tagName + "#" + node.id + "." + node.className + ": " + node.textContent.slice(0, 40)];
}
return least;
"""

# The quote inputs the page starts with, as velk arguments.
PAGE_TERMS = ["--tax", "6", "--rate", "7.9", "--term", "36,48,60", "--lease-term", "36",
              "--down", "0,1000,2500", "--trade", "0"]
LINE, MODEL, PACKAGE = 0, 1, 1  # Velk Calvora, Calvora Touring 4-door sedan, package Plus


def money(amount):
    """An amount as the page shows it (thousands commas, cents rounded half up)."""
    return "{:,.2f}".format(Decimal(repr(amount)).quantize(Decimal("0.01"), ROUND_HALF_UP))


def browser(width, height, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    arguments = ["--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-default-apps", "--disable-dev-shm-usage",
                 "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % (width, height)]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


class DeskPage:
    WIDTH = 1400
    HEIGHT = 1000

    @classmethod
    def setUpClass(cls):
        cls.tmp = TempFolder()
        cls.catalogue = private_catalogue(cls.tmp.path)
        cls.server = Server(cls.catalogue)
        try:
            cls.driver = browser(cls.WIDTH, cls.HEIGHT, os.path.join(cls.tmp.path, "profile"))
        except Exception:
            cls.server.stop()
            cls.tmp.remove()
            raise
        cls.shots = os.path.join(SCREENSHOTS, cls.__name__.lower())
        shutil.rmtree(cls.shots, ignore_errors=True)  # only this run's steps
        os.makedirs(cls.shots)
        cls.step = 0

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            try:
                cls.server.stop_cleanly()
            finally:
                cls.tmp.remove()

    # ---- driving the page --------------------------------------------------------------------

    def settle(self):
        """Waits until the page has no request in flight."""
        WebDriverWait(self.driver, WAIT_SECONDS).until(
            lambda d: d.execute_script("return document.body.dataset.pending") == "0")

    def find(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def click(self, selector):
        element = self.find(selector)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
        element.click()
        self.settle()

    def screenshot(self, name, element_id=None, window_at=None):
        """The whole page, one section of it, or the window scrolled to a section, as a PNG
        numbered in step order."""
        type(self).step += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.step, name))
        if element_id:
            self.find("#" + element_id).screenshot(path)
            return path
        if window_at:
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'start'})",
                                       self.find("#" + window_at))
            self.driver.save_screenshot(path)
            return path
        metrics = self.driver.execute_cdp_cmd("Page.getLayoutMetrics", {})
        size = metrics["cssContentSize"]
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        return path

    # ---- what the desk says -------------------------------------------------------------------

    def package_args(self, picks):
        args = [str(LINE), str(MODEL), str(PACKAGE)]
        for pick in picks:
            args += ["--pick", str(pick)]
        return args

    def item_of(self, picks, entry):
        """The menu item number of ENTRY after PICKS, as velk numbers the menu."""
        menu = velk_json(self.catalogue, "options", *self.package_args(picks))
        item = menu["options"][entry]["item"]
        self.assertIsNotNone(item, "entry %d is not selectable" % entry)
        return item

    def assert_page_matches_the_desk(self, picks):
        quote = velk_json(self.catalogue, "quote", *self.package_args(picks), *PAGE_TERMS)
        self.assertEqual(self.find("#options-total").text, money(quote["price"]["options"]))
        self.assertEqual(self.find("#picks").text,
                         ", ".join(map(str, picks)) if picks else "none")
        self.assertEqual(self.find("#q-vehicle-price").text, money(quote["price"]["vehicle_price"]))
        self.assertEqual(self.find("#q-payment").text, money(quote["finance"][0]["payment"]))
        cells = 0
        for row in quote["finance"]:
            cell = self.find('#quote-grid td[data-term="%d"][data-down="%s"]' %
                             (row["term"], format(row["down"], "g")))
            self.assertEqual(cell.text, money(row["payment"]), row)
            cells += 1
        self.assertEqual(cells, 9)
        for row in quote["lease"]:
            cell = self.find('#quote-grid td[data-lease="%d"][data-down="%s"]' %
                             (row["term"], format(row["down"], "g")))
            self.assertEqual(cell.text, money(row["payment"]), row)
        # Each entry's box says what the desk's menu says.
        menu = velk_json(self.catalogue, "options", *self.package_args(picks))
        for entry in menu["options"]:
            box = self.find("#option-%d" % entry["entry"])
            self.assertEqual(box.is_selected(), entry["selected"], entry["text"])
            self.assertEqual(box.is_enabled(), entry["selectable"], entry["text"])

    # ---- the walk -----------------------------------------------------------------------------

    def test_from_model_line_to_quote(self):
        self.driver.get(self.server.url)
        self.settle()
        lines = self.driver.find_elements(By.CSS_SELECTOR, "#lines button")
        self.assertEqual(len(lines), 12)
        self.assertIn("16,490 - 21,590", lines[0].text)

        self.click('[data-line="%d"]' % LINE)
        self.assertEqual(self.find("#line-heading").text, "Velk Calvora")
        self.assertEqual([h.text for h in self.driver.find_elements(By.CSS_SELECTOR, "#models h3")],
                         ["4-door sedan", "5-door wagon"])
        self.click("#colours-details summary")
        swatches = self.driver.find_elements(By.CSS_SELECTOR, "#colours .strip")
        self.assertEqual(len(swatches),
                         len(velk_json(self.catalogue, "colours", str(LINE))["colours"]))
        self.screenshot("model-line")

        self.click('[data-style="0"][data-model="%d"]' % MODEL)
        self.click("#specs-details summary")
        specs = velk_json(self.catalogue, "specs", str(LINE), str(MODEL))["specifications"]
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#specs tr")), len(specs))
        packages = velk_json(self.catalogue, "packages", str(LINE), str(MODEL))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#pep-map tbody tr")),
                         len(packages["pep_map"]))
        self.screenshot("model")

        self.click('[data-package="%d"]' % PACKAGE)
        picks = []
        self.assert_page_matches_the_desk(picks)
        self.screenshot("package")

        # Two options picked with the mouse.
        for entry in (0, 4):
            picks.append(self.item_of(picks, entry))
            self.click('label[for="option-%d"]' % entry)
        self.assert_page_matches_the_desk(picks)
        self.assertNotEqual(self.find("#options-total").text, "0.00")
        # Every text shown is readable: at least the 4.5:1 contrast of WCAG level AA.
        ratio, where = self.driver.execute_script(LEAST_CONTRAST)
        self.assertGreaterEqual(ratio, 4.5, where)
        self.screenshot("two-picks")
        self.screenshot("menu-and-quote", window_at="options-section")

        # One taken back: picking it again deselects it.
        picks.append(self.item_of(picks, 0))
        self.click('label[for="option-0"]')
        self.assertFalse(self.find("#option-0").is_selected())
        self.assert_page_matches_the_desk(picks)
        self.screenshot("one-taken-back")

        # One picked with the keyboard alone: Tab to its box, then Space.
        target = self.find("#option-3")
        self.driver.execute_script("window.scrollTo(0, 0); document.activeElement.blur();")
        keys = ActionChains(self.driver)
        for _ in range(400):
            keys.send_keys(Keys.TAB).perform()
            if self.driver.switch_to.active_element == target:
                break
        self.assertEqual(self.driver.switch_to.active_element, target, "Tab never reached it")
        picks.append(self.item_of(picks, 3))
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.settle()
        self.assertTrue(self.find("#option-3").is_selected())
        # The focus stays on the box after the menu is made again.
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "option-3")
        self.assert_page_matches_the_desk(picks)
        self.screenshot("keyboard-pick")

        # A bad input is shown beside its field; the figures stay those of the last good quote.
        tax = self.find("#in-tax")
        tax.clear()
        tax.send_keys("six", Keys.ENTER)
        self.settle()
        self.assertEqual(self.find("#err-tax").text, 'tax: "six" is not a number')
        self.assertEqual(tax.get_attribute("aria-invalid"), "true")
        self.assert_page_matches_the_desk(picks)
        self.screenshot("bad-input", "quote-section")
        tax.clear()
        tax.send_keys("6", Keys.ENTER)
        self.settle()
        self.assertEqual(self.find("#err-tax").text, "")

        # The print view: the quote alone.
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            self.assertFalse(self.find("#options-section").is_displayed())
            self.assertFalse(self.find("#lines-section").is_displayed())
            self.assertTrue(self.find("#quote-grid").is_displayed())
            self.assertFalse(self.find("#quote-form").is_displayed())
            self.screenshot("print-view")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

        # A reload keeps the choice and the picks (they are in the address).
        self.driver.refresh()
        self.settle()
        self.assert_page_matches_the_desk(picks)

        # Nothing on the page is wider than the window.
        overflow = self.driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        self.assertLessEqual(overflow, 0)


class Wide(DeskPage, unittest.TestCase):
    WIDTH = 1400


class Narrow(DeskPage, unittest.TestCase):
    WIDTH = 800


if __name__ == "__main__":
    unittest.main()

// The desk page: model line, model, package, option menu and quote, each answer asked of the
// server's JSON API. The page keeps the choice and the picks (in the address, so that a reload
// or a printed copy keeps them); the server keeps nothing between requests.
"use strict";

const state = { line: null, style: 0, model: null, package: null, picks: [] };
const $ = (id) => document.getElementById(id);

// ---- Talking to the server ------------------------------------------------------------------

let pending = 0;
function busy(change) {
  pending += change;
  document.body.dataset.pending = String(pending);
}

class ApiError extends Error {
  constructor(status, body) {
    super(body && body.error ? body.error : "the server answered " + status);
    this.status = status;
    this.body = body || {};
  }
}

async function api(route, params) {
  const query = new URLSearchParams();
  for (const [name, value] of params || []) query.append(name, value);
  busy(1);
  try {
    const response = await fetch("/api/" + route + "?" + query.toString());
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      body = null;
    }
    if (!response.ok) throw new ApiError(response.status, body);
    return body;
  } catch (error) {
    if (error instanceof ApiError) throw error;
    throw new ApiError(0, { error: "the desk server cannot be reached: " + error.message });
  } finally {
    busy(-1);
  }
}

// ---- Small helpers ---------------------------------------------------------------------------

function money(amount) {
  if (typeof amount !== "number" || !isFinite(amount)) return "-";
  return amount.toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (name === "text") node.textContent = value;
    else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value === true ? "" : String(value));
  }
  for (const child of children) {
    if (child !== null && child !== undefined) node.append(child);
  }
  return node;
}

function showError(id, error) {
  const node = $(id);
  if (!error) {
    node.hidden = true;
    node.textContent = "";
    return;
  }
  node.hidden = false;
  node.textContent = error.message;
}

function pairsTable(table, rows, labelKey, valueKey) {
  table.replaceChildren();
  for (const row of rows) {
    const heading = row[valueKey] === " ";
    table.append(
      element("tr", { class: heading ? "heading" : null },
        element("th", { scope: "row", text: row[labelKey] }),
        element("td", { text: heading ? "" : row[valueKey] })));
  }
  if (rows.length === 0) table.append(element("tr", {}, element("td", { text: "none" })));
}

// Fills a section with the answer of one request: fill(answer) draws it and gives what the
// caller gets back. When the request or the drawing fails, the section's error line says why,
// clear (if given) empties what the section showed, and the caller gets fallback.
async function fillSection(errorId, request, fill, fallback, clear) {
  try {
    const result = fill(await request());
    showError(errorId, null);
    return result;
  } catch (error) {
    if (clear) clear();
    showError(errorId, error);
    return fallback;
  }
}

// A section that is a table of label and value pairs.
function loadPairs(id, route, params, listKey, labelKey, valueKey) {
  return fillSection(id + "-error", () => api(route, params),
    (answer) => pairsTable($(id), answer[listKey], labelKey, valueKey), undefined,
    () => $(id).replaceChildren());
}

function modelParams() {
  return [["line", state.line], ["style", state.style], ["model", state.model]];
}

function packageParams() {
  const params = modelParams();
  params.push(["package", state.package]);
  for (const pick of state.picks) params.push(["pick", pick]);
  return params;
}

function saveState() {
  const parts = [];
  for (const key of ["line", "style", "model", "package"]) {
    if (state[key] !== null) parts.push(key + "=" + encodeURIComponent(state[key]));
  }
  if (state.picks.length) parts.push("picks=" + state.picks.join(","));
  history.replaceState(null, "", "#" + parts.join("&"));
}

function pressOnly(container, pressed) {
  for (const button of container.querySelectorAll("button[aria-pressed]")) {
    button.setAttribute("aria-pressed", button === pressed ? "true" : "false");
  }
}

// ---- Model lines and models ------------------------------------------------------------------

async function loadLines() {
  return fillSection("lines-error", () => api("lines"), (answer) => {
    const list = $("lines");
    list.replaceChildren();
    for (const line of answer.lines) {
      const button = element("button", {
        type: "button", class: "choice", "aria-pressed": "false", "data-line": line.number,
        onclick: (event) => chooseLine(line, event.currentTarget),
      },
        element("span", { class: "name", text: line.name }),
        element("span", { class: "price", text: line.prices.trim() }),
        element("span", { class: "detail", text: "destination " + money(line.destination_charge) }));
      list.append(element("li", {}, button));
    }
    return answer.lines;
  }, []);
}

async function chooseLine(line, button) {
  busy(1);
  try {
    pressOnly($("lines"), button);
    Object.assign(state, { line: line.number, style: 0, model: null, package: null, picks: [] });
    saveState();
    for (const id of ["model-section", "packages-section", "options-section", "quote-section"]) {
      $(id).hidden = true;
    }
    $("line-heading").textContent = line.name;
    $("where").textContent = line.name;
    $("line-section").hidden = false;
    $("models-section").hidden = false;
    await Promise.all([loadModels(line), loadProfile(), loadColours()]);
  } finally {
    busy(-1);
  }
}

async function loadModels(line) {
  $("models-heading").textContent = "Models of " + line.name;
  const holder = $("models");
  holder.replaceChildren();
  return fillSection("models-error", () => api("models", [["line", state.line]]), (answer) => {
    for (const style of answer.styles) {
      const list = element("ul", { class: "choices" });
      for (const model of style.models) {
        const button = element("button", {
          type: "button", class: "choice", "aria-pressed": "false",
          "data-style": style.number, "data-model": model.number,
          onclick: (event) => chooseModel(style, model, event.currentTarget),
        },
          element("span", { class: "name", text: model.name }),
          element("span", { class: "price", text: model.price.trim() }));
        list.append(element("li", {}, button));
      }
      holder.append(element("div", { class: "style" },
        element("h3", { text: style.name || "Models" }), list));
    }
    return answer.styles;
  }, []);
}

async function loadProfile() {
  return loadPairs("profile", "profile", [["line", state.line]], "profile", "label", "value");
}

function swatch(shades) {
  // A strip of the colour's shades, each a band of its own.
  const step = 100 / shades.length;
  const bands = shades.map((shade, i) => {
    const rgb = "rgb(" + shade.map((v) => Math.max(0, Math.min(255, v))).join(",") + ")";
    return rgb + " " + (i * step).toFixed(3) + "% " + ((i + 1) * step).toFixed(3) + "%";
  });
  const strip = element("span", { class: "strip", "aria-hidden": "true" });
  strip.style.backgroundImage = "linear-gradient(to right, " + bands.join(", ") + ")";
  return strip;
}

async function loadColours() {
  const list = $("colours");
  list.replaceChildren();
  return fillSection("colours-error", () => api("colours", [["line", state.line]]), (answer) => {
    for (const colour of answer.colours) {
      const chip = element("span", { class: "chip", "aria-hidden": "true" });
      const middle = colour.shades[Math.floor(colour.shades.length / 2)] || [255, 255, 255];
      chip.style.backgroundColor = "rgb(" + middle.join(",") + ")";
      list.append(element("li", {}, chip, element("span", { class: "name", text: colour.name }),
        swatch(colour.shades)));
    }
    if (answer.colours.length === 0) list.append(element("li", { text: "no colours" }));
  });
}

async function chooseModel(style, model, button) {
  busy(1);
  try {
    pressOnly($("models"), button);
    Object.assign(state, { style: style.number, model: model.number, package: null, picks: [] });
    saveState();
    $("options-section").hidden = true;
    $("quote-section").hidden = true;
    $("model-heading").textContent = model.name;
    $("where").textContent = $("line-heading").textContent + " / " + model.name;
    $("model-section").hidden = false;
    $("packages-section").hidden = false;
    await Promise.all([loadSpecs(), loadFeatures(), loadPackages()]);
  } finally {
    busy(-1);
  }
}

async function loadSpecs() {
  return loadPairs("specs", "specs", modelParams(), "specifications", "label", "value");
}

async function loadFeatures() {
  return loadPairs("features", "features", modelParams(), "features", "label", "text");
}

// ---- Packages ---------------------------------------------------------------------------------

async function loadPackages() {
  const holder = $("packages");
  const map = $("pep-map");
  holder.replaceChildren();
  map.replaceChildren();
  return fillSection("packages-error", () => api("packages", modelParams()), (answer) => {
    for (const pkg of answer.packages) holder.append(packageChoice(pkg));
    drawPepMap(map, answer.packages, answer.pep_map);
    return answer.packages;
  }, []);
}

function packageChoice(pkg) {
  const contents = element("ul", { class: "contents" });
  for (const item of pkg.contents) contents.append(element("li", { text: item }));
  if (pkg.contents.length === 0) contents.append(element("li", { text: "nothing fixed" }));
  const button = element("button", {
    type: "button", class: "choice", "aria-pressed": "false", "data-package": pkg.number,
    onclick: (event) => choosePackage(pkg, event.currentTarget),
  },
    element("span", { class: "name", text: "Package " + pkg.name }),
    element("span", { class: "price", text: money(pkg.price) }),
    element("span", { class: "detail", text: "savings " + money(pkg.savings) }));
  return element("div", { class: "package" }, button, contents);
}

function drawPepMap(map, packages, rows) {
  if (!rows.length) {
    map.append(element("tr", {}, element("td", { text: "no PEP map for this model" })));
    return;
  }
  const head = element("tr", {}, element("th", { scope: "col", text: "option" }));
  for (const pkg of packages) head.append(element("th", { scope: "col", text: pkg.name }));
  map.append(element("thead", {}, head));
  const body = element("tbody");
  for (const row of rows) {
    const tr = element("tr", {}, element("th", { scope: "row", text: row.item }));
    for (const mark of row.in) {
      const inside = mark.trim() === "X";
      tr.append(element("td", { class: inside ? "in" : "out", text: inside ? "X" : "-",
        "aria-label": inside ? "in the package" : "not in the package" }));
    }
    body.append(tr);
  }
  map.append(body);
}

async function choosePackage(pkg, button) {
  busy(1);
  try {
    pressOnly($("packages"), button);
    Object.assign(state, { package: pkg.number, picks: [] });
    $("where").textContent = $("line-heading").textContent + " / " +
      $("model-heading").textContent + " / package " + pkg.name;
    $("options-section").hidden = false;
    $("quote-section").hidden = false;
    await refresh();
  } finally {
    busy(-1);
  }
}

// ---- The option menu --------------------------------------------------------------------------

function effectText(effect, totalBefore) {
  const parts = [effect.selects ? "selects it" : "takes it off"];
  const join = (list) => list.join("; ");
  if (effect.switches_off.length) parts.push("switches off " + join(effect.switches_off));
  if (effect.switches_on.length) parts.push("switches on " + join(effect.switches_on));
  if (effect.shows.length) parts.push("shows " + join(effect.shows));
  if (effect.hides.length) parts.push("hides " + join(effect.hides));
  for (const price of effect.prices) {
    parts.push("price of " + price.entry + " " + money(price.from) + " to " + money(price.to));
  }
  parts.push("options total " + money(totalBefore) + " to " + money(effect.options_total));
  return "Picking it " + parts.join(", ") + ".";
}

async function loadOptions() {
  const list = $("options");
  const focused = document.activeElement && document.activeElement.dataset
    ? document.activeElement.dataset.entry : undefined;
  const params = packageParams();
  params.push(["explain", "1"]);
  return fillSection("options-error", () => api("options", params), (answer) => {
    list.replaceChildren();
    for (const entry of answer.options) list.append(optionEntry(entry, answer.options_total));
    const total = $("options-total");
    total.textContent = money(answer.options_total);
    total.dataset.value = String(answer.options_total);
    $("picks").textContent = state.picks.length ? state.picks.join(", ") : "none";
    if (focused !== undefined) {
      const again = list.querySelector('input[data-entry="' + focused + '"]');
      if (again && !again.disabled) again.focus();
    }
    return true;
  }, false);
}

function optionEntry(entry, optionsTotal) {
  const id = "option-" + entry.entry;
  const box = element("input", {
    type: "checkbox", id, "data-entry": entry.entry, "data-item": entry.item,
    checked: entry.selected, disabled: !entry.selectable,
    "aria-describedby": id + "-effect",
    onchange: () => pick(entry),
  });
  const label = element("label", { for: id },
    element("span", { class: "name", text: entry.text }),
    element("span", { class: "price", text: entry.price_text.trim() }));
  const effect = entry.pick ? effectText(entry.pick, optionsTotal) : "Not selectable now.";
  return element("li", {
    class: (entry.selected ? "selected " : "") + (entry.selectable ? "" : "unavailable"),
  }, box, label,
    element("p", { class: "effect", id: id + "-effect", text: effect }),
    element("p", { class: "why", text: entry.why || "" }));
}

async function pick(entry) {
  busy(1);
  try {
    if (entry.item === null) return;
    state.picks.push(entry.item);
    if (!(await refresh())) state.picks.pop();
  } finally {
    busy(-1);
  }
}

// ---- The quote --------------------------------------------------------------------------------

const quoteFields = ["tax", "rate", "term", "lease_term", "down", "trade", "charge"];

function quoteParams() {
  const params = packageParams();
  for (const name of quoteFields) {
    const value = $("in-" + name).value.trim();
    if (value !== "") params.push([name, value.replace(/\s+/g, "")]);
  }
  return params;
}

function showFieldErrors(errors) {
  for (const name of quoteFields) {
    $("err-" + name).textContent = "";
    $("in-" + name).removeAttribute("aria-invalid");
  }
  let shown = false;
  for (const error of errors) {
    if (!quoteFields.includes(error.parameter)) continue;
    $("err-" + error.parameter).textContent = error.error;
    $("in-" + error.parameter).setAttribute("aria-invalid", "true");
    shown = true;
  }
  return shown;
}

function moneyRows(table, rows) {
  table.replaceChildren();
  for (const [label, value, id] of rows) {
    table.append(element("tr", {}, element("th", { scope: "row", text: label }),
      element("td", { id, "data-value": value, text: money(value) })));
  }
}

function showQuote(quote) {
  const price = quote.price;
  $("quote-what").textContent = quote.line + " / " + quote.model + " / package " +
    quote.package.name + (quote.picks.length ? " / picks " + quote.picks.join(", ") : "");
  const terms = quote.terms;
  $("quote-terms").textContent = "Tax " + terms.tax_rate + "%, annual rate " + terms.annual_rate +
    "%, trade-in " + money(terms.trade);
  moneyRows($("quote-price"), [
    ["MSRP", price.msrp, "q-msrp"],
    ["Package " + quote.package.name, price.package, "q-package"],
    ["Options selected", price.options, "q-options"],
    ["Dealer local charges (destination " + money(price.destination_charge) + ")",
      price.local_charges, "q-locals"],
    ["Vehicle price", price.vehicle_price, "q-vehicle-price"],
  ]);
  const finance = quote.finance[0];
  moneyRows($("quote-finance"), [
    ["Tax", finance.tax, "q-tax"],
    ["Total with tax", finance.total, "q-total"],
    ["Amount financed", finance.amount_financed, "q-financed"],
    ["Monthly payment", finance.payment, "q-payment"],
    ["Finance charge", finance.finance_charge, "q-finance-charge"],
  ]);
  $("quote-finance").prepend(element("caption", {
    text: "Finance, " + finance.term + " months, " + money(finance.down) + " down" }));
  const lease = quote.lease[0];
  moneyRows($("quote-lease"), [
    ["Residual value", lease.residual, "q-residual"],
    ["Lease charge", lease.lease_charge, "q-lease-charge"],
    ["Monthly tax", lease.monthly_tax, "q-lease-tax"],
    ["Monthly payment with tax", lease.payment, "q-lease-payment"],
    ["Rounded payment", lease.rounded_payment, "q-lease-rounded"],
  ]);
  $("quote-lease").prepend(element("caption", {
    text: "Lease, " + lease.term + " months, " + money(lease.down) + " down" }));
  showGrid(quote);
}

function showGrid(quote) {
  const terms = [...new Set(quote.finance.map((row) => row.term))];
  const downs = [...new Set(quote.finance.map((row) => row.down))];
  const grid = $("quote-grid");
  grid.replaceChildren();
  const head = element("tr", {}, element("th", { scope: "col", text: "down" }));
  for (const term of terms) head.append(element("th", { scope: "col", text: term + " mo" }));
  head.append(element("th", { scope: "col", text: "lease " + quote.lease[0].term + " mo" }));
  grid.append(element("thead", {}, head));
  const body = element("tbody");
  downs.forEach((down, d) => {
    const row = element("tr", {}, element("th", { scope: "row", text: money(down) }));
    for (const term of terms) {
      const cell = quote.finance.find((f) => f.term === term && f.down === down);
      row.append(element("td", { "data-term": term, "data-down": down,
        "data-value": cell.payment, text: money(cell.payment) }));
    }
    const lease = quote.lease[d];
    row.append(element("td", { "data-lease": lease.term, "data-down": down,
      "data-value": lease.payment, text: money(lease.payment) }));
    body.append(row);
  });
  grid.append(body);
}

async function loadQuote() {
  try {
    const quote = await api("quote", quoteParams());
    showFieldErrors([]);
    showError("quote-error", null);
    $("quote-figures").classList.remove("stale");
    showQuote(quote);
    return true;
  } catch (error) {
    const errors = error.body.errors || [];
    // Errors of the fields go beside them; the rest above the figures.
    const shown = showFieldErrors(errors);
    showError("quote-error", shown ? null : error);
    $("quote-figures").classList.add("stale");
    return false;
  }
}

// The menu and the quote for the choice and picks as they are now.
async function refresh() {
  saveState();
  const [menu] = await Promise.all([loadOptions(), loadQuote()]);
  return menu;
}

// ---- Start ------------------------------------------------------------------------------------

function readState() {
  const saved = {};
  for (const part of location.hash.replace(/^#/, "").split("&")) {
    const at = part.indexOf("=");
    if (at > 0) saved[part.slice(0, at)] = decodeURIComponent(part.slice(at + 1));
  }
  return saved;
}

async function start() {
  busy(1);
  try {
    $("quote-form").addEventListener("submit", (event) => {
      event.preventDefault();
      busy(1);
      loadQuote().finally(() => busy(-1));
    });
    $("quote-print").addEventListener("click", () => window.print());
    $("clear-picks").addEventListener("click", () => {
      busy(1);
      state.picks = [];
      refresh().finally(() => busy(-1));
    });
    const saved = readState();
    const lines = await loadLines();
    // Take the choice of the address up again, as far as it still holds.
    const line = lines.find((l) => String(l.number) === saved.line);
    if (!line) return;
    await chooseLine(line, document.querySelector('[data-line="' + line.number + '"]'));
    const button = document.querySelector('[data-style="' + saved.style + '"][data-model="' +
      saved.model + '"]');
    if (!button) return;
    button.click();
    await waitIdle();
    const pkgButton = document.querySelector('[data-package="' + saved.package + '"]');
    if (!pkgButton) return;
    state.picks = [];
    pkgButton.click();
    await waitIdle();
    if (saved.picks) {
      state.picks = saved.picks.split(",").filter((p) => p !== "").map(Number);
      await refresh();
    }
  } finally {
    busy(-1);
  }
}

function waitIdle() {
  return new Promise((resolve) => {
    const look = () => (pending <= 1 ? resolve() : setTimeout(look, 20));
    look();
  });
}

document.addEventListener("DOMContentLoaded", start);

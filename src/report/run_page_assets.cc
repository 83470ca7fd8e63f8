/*
 * Keeps the look and the behaviour of the run's page as two raw string constants. On load the
 * script parses the page's JSON once and draws everything from that one object: its `righe` feed
 * the tables of records, its `dichiarazioni` the foldable returns. A change of the code or section
 * filter refills the refused records alone, while typing in the search box refills every list. The
 * script finds elements by id and cells by position, so whoever builds the page must keep the ids,
 * the keys and the column order in step with it.
 */
#include "report/run_page_assets.h"

namespace xfr {

// Class names tie these rules to the script: it gives a return's marks the class "segno" plus S, N
// or M, and value cells the class "valore", whose pre-wrap keeps leading and repeated blanks of a
// value visible. The rule for td[data-codice] right-aligns count cells and does not touch the
// script's record rows, which carry data-codice on the tr. In print the filters and buttons
// vanish, and rows and folded returns are kept from splitting across pages. The text may hold
// quotes freely but not the closing sequence of the css delimiter.
const char kRunPageStyle[] = R"css(
body{font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:14px;color:#1a1a1a;margin:16px 24px;background:#fff}
h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:20px 0 6px;border-bottom:1px solid #bbb}
.anteprima{color:#b00020;font-size:15px;margin-left:8px}
dl#intestazione{display:flex;flex-wrap:wrap;gap:4px 28px;margin:0}dl#intestazione div{display:flex;gap:6px}
dt{color:#555}dt::after{content:":"}dd{margin:0;font-weight:bold}
table{border-collapse:collapse;margin:4px 0}th,td{border:1px solid #ccc;padding:2px 8px;text-align:left;vertical-align:top}
th{background:#eef1f5}td.letti,td.trasferiti,td.non-trasferiti,td[data-codice]{text-align:right}
tr.totale td{font-weight:bold;background:#f6f6f6}
svg text{font-size:12px;fill:#1a1a1a}rect.ok{fill:#2e7d32}rect.ko{fill:#e65100}rect.senza{fill:#9e9e9e}
.comandi{display:flex;flex-wrap:wrap;gap:12px;margin:6px 0}.conteggio{color:#444;margin:4px 0}
.avviso{background:#fff4e5;border-left:4px solid #e65100;padding:4px 8px}
details{border:1px solid #ddd;margin:3px 0;padding:2px 6px}summary{cursor:pointer}
.segno{display:inline-block;font-size:11px;padding:0 5px;margin-left:6px;border-radius:3px;background:#eee}
.segno.S{background:#ffe0cc}.segno.N{background:#fde2e2}.segno.M{background:#e3ecfb}
.mantenuti{margin-top:6px}.mantenuti h4{margin:4px 0;font-size:13px;color:#0b4fa3}
.valore{font-family:"DejaVu Sans Mono",monospace;white-space:pre-wrap}
@media print{.comandi,button{display:none}body{margin:0;font-size:11px}details{break-inside:avoid}
h2{break-after:avoid}tr{break-inside:avoid}}
)css";

// Must run after the elements it looks up exist, since it binds listeners at once. A record row is
// number, fiscal code, section, outcome code, message; code 22 goes to the table of negative
// amounts, and nowhere if that table is absent. Typing 12 finds return 0012 through padStart,
// while fiscal codes match on any part. Of 1200 lines a list shows 500, then 1000, then all, and
// hides its button. `aperta` stops a reopened return from being built twice; a null `righe` gives
// a note with the count instead. `pronta` is set last, after the first fill.
const char kRunPageScript[] = R"js(
"use strict";
(function () {
  var data = JSON.parse(document.getElementById("dati").textContent);
  var PAGE = 500, RETURNS_PAGE = 200;
  function el(name, text, cls) {
    var e = document.createElement(name);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function row(cells) {
    var tr = document.createElement("tr");
    cells.forEach(function (c) { tr.appendChild(el("td", c)); });
    return tr;
  }
  var code = document.getElementById("filtro-codice");
  var section = document.getElementById("filtro-sezione");
  var search = document.getElementById("cerca");
  function wanted() { return search.value.trim().toUpperCase(); }
  function matches(number, fiscal) {
    var w = wanted();
    return w === "" || fiscal.toUpperCase().indexOf(w) >= 0 || number === w || number === w.padStart(4, "0");
  }
  // A list filled a page at a time: `pick` says which lines belong to it.
  function List(table, counter, more, pick) {
    var shown = 0, lines = [];
    var body = document.querySelector("#" + table + " tbody");
    var button = document.getElementById(more);
    this.refill = function () {
      lines = data.righe.filter(pick);
      body.textContent = "";
      shown = 0;
      this.more();
    };
    this.more = function () {
      var end = Math.min(lines.length, shown + PAGE);
      var part = document.createDocumentFragment();
      for (; shown < end; shown++) {
        var l = lines[shown];
        var tr = row([l[0], l[1], l[2], l[3], l[4]]);
        tr.dataset.codice = l[3];
        tr.dataset.sezione = l[2];
        part.appendChild(tr);
      }
      body.appendChild(part);
      document.getElementById(counter).textContent = lines.length + (lines.length === 1 ? " riga" : " righe") +
        (shown < lines.length ? ", mostrate le prime " + shown : "");
      button.hidden = shown >= lines.length;
    };
    var self = this;
    button.addEventListener("click", function () { self.more(); });
  }
  var refused = new List("tabella-scarti", "scarti-conteggio", "scarti-altri", function (l) {
    return l[3] !== 22 && (code.value === "" || String(l[3]) === code.value) &&
      (section.value === "" || l[2] === section.value) && matches(l[0], l[1]);
  });
  var negatives = document.getElementById("tabella-negativi") ? new List("tabella-negativi", "negativi-conteggio",
    "negativi-altri", function (l) { return l[3] === 22 && matches(l[0], l[1]); }) : null;

  var MARKS = { S: "record non trasferiti", N: "importi negativi", M: "valori dell'utente mantenuti" };
  function changesTable(rows) {
    var t = el("table"), head = el("tr");
    ["Tabella", "Campo", "Descrizione", "Valore prima", "Valore dopo", "Sezione"].forEach(function (h) {
      head.appendChild(el("th", h));
    });
    t.appendChild(el("thead")).appendChild(head);
    var body = t.appendChild(el("tbody"));
    rows.forEach(function (r) {
      var tr = row([r[0], r[1], r[2], r[3], r[4], r[5]]);
      tr.children[3].className = tr.children[4].className = "valore";
      body.appendChild(tr);
    });
    return t;
  }
  function openReturn(box, r) {
    if (box.dataset.aperta) return;
    box.dataset.aperta = "1";
    if (r.righe === null) {
      box.appendChild(el("p", "Le " + r.campi + " modifiche di questa dichiarazione sono nell'elenco delle modifiche.",
        "avviso"));
      return;
    }
    var changed = r.righe.filter(function (x) { return x[6] === 0; });
    var kept = r.righe.filter(function (x) { return x[6] === 1; });
    if (changed.length) box.appendChild(changesTable(changed)).className = "cambiati";
    if (kept.length) {
      var k = box.appendChild(el("div", null, "mantenuti"));
      k.appendChild(el("h4", "Valore dell'utente mantenuto (Forza dati)"));
      k.appendChild(changesTable(kept));
    }
  }
  var returnsShown = 0, returnsPicked = [];
  var list = document.getElementById("elenco-dichiarazioni");
  var moreReturns = document.getElementById("modifiche-altre");
  function moreOfReturns() {
    var end = Math.min(returnsPicked.length, returnsShown + RETURNS_PAGE);
    var part = document.createDocumentFragment();
    for (; returnsShown < end; returnsShown++) {
      (function (r) {
        var box = el("details");
        box.dataset.n = r.n;
        box.dataset.cf = r.cf;
        var s = box.appendChild(el("summary"));
        s.appendChild(el("strong", r.n + " " + r.cf));
        s.appendChild(document.createTextNode(" \u2014 " + r.campi + (r.campi === 1 ? " campo: " : " campi: ") +
          r.tabelle.map(function (t) { return "tabella " + t[0] + ": " + t[1]; }).join(", ")));
        r.segni.split("").forEach(function (m) { s.appendChild(el("span", MARKS[m], "segno " + m)); });
        box.addEventListener("toggle", function () { if (box.open) openReturn(box, r); });
        part.appendChild(box);
      })(returnsPicked[returnsShown]);
    }
    list.appendChild(part);
    document.getElementById("modifiche-conteggio").textContent = returnsPicked.length +
      (returnsPicked.length === 1 ? " dichiarazione" : " dichiarazioni") +
      (returnsShown < returnsPicked.length ? ", mostrate le prime " + returnsShown : "");
    moreReturns.hidden = returnsShown >= returnsPicked.length;
  }
  function refillReturns() {
    returnsPicked = data.dichiarazioni.filter(function (r) { return matches(r.n, r.cf); });
    list.textContent = "";
    returnsShown = 0;
    moreOfReturns();
  }
  moreReturns.addEventListener("click", moreOfReturns);
  function refillAll() {
    refused.refill();
    if (negatives) negatives.refill();
    refillReturns();
  }
  code.addEventListener("change", function () { refused.refill(); });
  section.addEventListener("change", function () { refused.refill(); });
  search.addEventListener("input", refillAll);
  refillAll();
  document.body.dataset.pronta = "1";
})();
)js";

}  // namespace xfr

/*
 * Builds one self-contained HTML page from a run's report text and its change list. ReadReport
 * turns the report into facts and outcome lines; CountFiles sums those lines per section, and
 * GroupReturns gathers the change rows per return and marks them from the same lines. The Append
 * functions then add to one string in page order: header, counts and chart as finished HTML, the
 * lists as empty tables, and their data as JSON for the page's script. WriteRunPage does the file
 * work around BuildRunPage, while ReportEndOf uses the report reading alone.
 */
#include "report/run_page.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "report/html_text.h"
#include "report/run_page_assets.h"
#include "report/transfer_report.h"

namespace xfr {
namespace {

constexpr const char* kUnknown = "\xE2\x80\x94";  // an em dash

// The change list's columns.
enum Column { kNumber, kFiscal, kInputFile, kSection, kTable, kField, kDescription, kBefore, kAfter, kKept };

// The control record's stamps (table 088: date and time of the last transfer and of the business income)
// change with every record a run carries; shown, they would bury what changed in a return.
bool IsControlStamp(const ChangeCells& row) {
  // The comparison is of text, so it relies on the form the change list writes: the table padded
  // to three digits, the field number without padding.
  if (row[kTable] != "088") return false;
  const std::string_view field = row[kField];
  return field == "90" || field == "91" || field == "343" || field == "344";
}

// What the page takes from the report.
struct ReportFacts {
  std::string date_time;  // "05/01/2027 04:20"
  bool preview = false;
  bool closed = false;   // the closing line is there
  // Stays -1 when the closing line is missing or has no digits after its label, so that a total of
  // 0 remains a real count.
  long read_total = -1;  // from the closing line
  std::vector<OutcomeLineFields> lines;
};

// Reads the digits directly after the label and stops at the first other character: "RECORD LETTI:
// 120 " gives 120. A missing label or no digit gives -1.
long NumberAfter(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  if (at == std::string::npos) return -1;
  size_t digits = at + label.size();
  long value = 0;
  bool any = false;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
    value = value * 10 + (line[digits++] - '0');
    any = true;
  }
  return any ? value : -1;
}

ReportFacts ReadReport(const std::string& text) {
  ReportFacts facts;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first line is taken as the heading whatever it holds; without both labels date_time
    // stays empty and the page shows a dash.
    if (first) {
      first = false;
      const size_t date = line.find("DATA: ");
      const size_t time = line.find(" ORA: ");
      if (date != std::string::npos && time != std::string::npos) {
        // Both labels are six characters long: "DATA: 05/01/2027 ORA: 04:20" gives "05/01/2027
        // 04:20".
        facts.date_time = line.substr(date + 6, 10) + " " + line.substr(time + 6, 5);
      }
      facts.preview = line.find("ANTEPRIMA:") != std::string::npos;
      continue;
    }
    // rfind from position 0 matches only at the start of the line, so the same words further along
    // do not count as a closing line.
    if (line.rfind(kClosingLineStart, 0) == 0) {
      facts.closed = true;
      facts.read_total = NumberAfter(line, "RECORD LETTI: ");
      continue;
    }
    OutcomeLineFields fields;
    if (!ReadOutcomeLine(line, &fields)) continue;
    // The report is Windows-1252 and the change list UTF-8. Converting here lets GroupReturns
    // compare fiscal codes directly, and leaves the page's text in one encoding.
    fields.fiscal_code = platform::Cp1252ToUtf8(fields.fiscal_code);
    fields.section = platform::Cp1252ToUtf8(fields.section);
    fields.message = platform::Cp1252ToUtf8(fields.message);
    facts.lines.push_back(std::move(fields));
  }
  return facts;
}

// Lines with these codes are kept out of the counts, the refusal marks and the filter, and are
// shown in a table of their own by AppendRunLevelLines.
bool IsRunLevel(int16_t code) {
  return code == kReportFileWithExtension || code == kReportConversionNeeded;
}

// A return of the change list: its rows (stamps left out) in the file's order.
struct PageReturn {
  // The rows are pointers into the caller's change rows, which must stay in place as long as the
  // returns are used.
  std::string number, fiscal_code;
  std::vector<const ChangeCells*> rows;
  bool refused = false, negative = false, kept = false;
  // True when the page carries the rows themselves, false when it carries only their counts per
  // table.
  bool in_full = false;
};

// Returns come out in the order of their first row in the change list. A return that the report
// refuses but that has no rows there gets no entry. rows_in_full bounds the rows written out over
// all returns together.
std::vector<PageReturn> GroupReturns(const std::vector<ChangeCells>& change_rows, const ReportFacts& report,
                                     size_t rows_in_full) {
  std::vector<PageReturn> returns;
  std::unordered_map<std::string, size_t> index;  // return number + fiscal code
  size_t last = 0;                                // a unit's rows come together: the return of the row before
  for (const ChangeCells& row : change_rows) {
    if (IsControlStamp(row)) continue;
    // While the return stays the same, the row is added without building a key or looking it up.
    // The empty test comes first because last is not a valid position until a return exists.
    if (returns.empty() || returns[last].number != row[kNumber] || returns[last].fiscal_code != row[kFiscal]) {
      // The ";" keeps number and code apart, so that "1" with "23" and "12" with "3" differ. If
      // the key is known, emplace leaves its position as it was, and rows that come later in the
      // list join the same return.
      auto [at, added] = index.emplace(std::string(row[kNumber]) + ";" + std::string(row[kFiscal]), returns.size());
      if (added) returns.push_back(PageReturn{std::string(row[kNumber]), std::string(row[kFiscal]), {}});
      last = at->second;
    }
    PageReturn& r = returns[last];
    r.rows.push_back(&row);
    if (!row[kKept].empty()) r.kept = true;
  }
  std::set<std::string> refused, negative;
  for (const OutcomeLineFields& line : report.lines) {
    // The marks go by fiscal code alone, so two returns with the same code both get them. A
    // negative amount is a mark of its own and does not make a return refused.
    if (line.code == kReportNegativeAmount) {
      negative.insert(line.fiscal_code);
    } else if (line.code != kReportTransferred && !IsRunLevel(line.code)) {
      refused.insert(line.fiscal_code);
    }
  }
  // The returns a person most needs to see go in whole first; the others while the bound allows.
  size_t room = rows_in_full;
  for (int pass = 0; pass < 2; ++pass) {
    for (PageReturn& r : returns) {
      r.refused = refused.count(r.fiscal_code) > 0;
      r.negative = negative.count(r.fiscal_code) > 0;
      const bool wanted = r.refused || r.negative || r.kept;
      // Pass 0 takes the returns with a mark, pass 1 those without. A return is never split: with
      // room for 100 rows, marked returns of 60, 50 and 30 rows give 60 in full, 50 passed over
      // and 30 in full, which leaves 10 for the second pass.
      if (r.in_full || wanted != (pass == 0) || r.rows.size() > room) continue;
      r.in_full = true;
      // Cannot wrap below zero, since a return larger than room was skipped above.
      room -= r.rows.size();
    }
  }
  return returns;
}

// Escapes the text itself, so callers pass it raw; escaping it before would show the entities on
// the page.
std::string Or(const std::string& text) {
  return text.empty() ? std::string(kUnknown) : HtmlEscape(text);
}

std::string Count(long n) {
  return n < 0 ? std::string(kUnknown) : std::to_string(n);
}

// The nonce that lets the page's own script run and nothing else.
std::string NewNonce() {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string nonce;
  // Each digit carries four random bits, 128 in all, and every page gets a new value.
  for (int i = 0; i < 32; ++i) nonce += kHex[random() & 15];
  return nonce;
}

// A file's counts: per code of the lines that say why a record was not transferred.
struct FileCounts {
  std::string name, section;
  long read = -1, transferred = 0, refused = 0;
  std::map<int16_t, long> by_code;
};

// The result follows the order of files, then the sections that no file claimed, sorted by name.
std::vector<FileCounts> CountFiles(const ReportFacts& report, const std::vector<RunPageFile>& files) {
  std::map<std::string, FileCounts> by_section;
  for (const OutcomeLineFields& line : report.lines) {
    // A code-22 line tells of an amount and not of a record's outcome, so it goes into neither
    // count.
    if (IsRunLevel(line.code) || line.code == kReportNegativeAmount) continue;
    FileCounts& counts = by_section[line.section];
    if (line.code == kReportTransferred) {
      ++counts.transferred;
    } else {
      ++counts.refused;
      ++counts.by_code[line.code];
    }
  }
  std::vector<FileCounts> shown;
  for (const RunPageFile& file : files) {
    // The file's section code is brought to the form the report lines have here, UTF-8 without the
    // column's blanks, or the lookup would miss.
    const std::string section = platform::Cp1252ToUtf8(TrimBlanks(SectionColumn(file.section_code)));
    auto found = by_section.find(section);
    // A file with neither lines nor a read count is left out; one with 0 records read is shown
    // with zeros.
    if (found == by_section.end() && file.read < 0) continue;
    FileCounts counts = found == by_section.end() ? FileCounts{} : found->second;
    counts.name = file.name;
    counts.section = section;
    counts.read = file.read;
    shown.push_back(std::move(counts));
    // Taking the entry out leaves only unclaimed sections for the loop below, and gives a
    // section's lines to one file only.
    if (found != by_section.end()) by_section.erase(found);
  }
  for (auto& [section, counts] : by_section) {  // lines of a section no file was given for
    counts.name = kUnknown;
    counts.section = section;
    shown.push_back(std::move(counts));
  }
  return shown;
}

void AppendHeader(std::string& html, const ReportFacts& report, const RunPageFacts& facts) {
  html += "<header><h1>Trasferimento dei dati da contabilit\xC3\xA0";
  if (report.preview) html += " <span class=\"anteprima\">ANTEPRIMA: nessun dato registrato in archivio</span>";
  html += "</h1><dl id=\"intestazione\">";
  // The value goes in as it is, so that it can hold markup: each caller passes a number, a fixed
  // word or text already escaped.
  const auto item = [&html](const char* id, const char* label, const std::string& value) {
    html += std::string("<div><dt>") + label + "</dt><dd id=\"" + id + "\">" + value + "</dd></div>";
  };
  item("data-ora", "Data e ora", Or(report.date_time));
  item("archivio", "Archivio", Or(facts.archive_number));
  item("utente", "Utente", Or(facts.user));
  item("cartella", "Cartella di input", Or(facts.input_folder));
  item("anteprima", "Anteprima", report.preview ? "s\xC3\xAC" : "no");
  item("esecuzione", "Numero dell'esecuzione", facts.run_number > 0 ? std::to_string(facts.run_number) : kUnknown);
  std::string status = facts.exit_status ? std::to_string(*facts.exit_status) : std::string(kUnknown);
  if (!facts.exit_status_text.empty()) status += " (" + HtmlEscape(facts.exit_status_text) + ")";
  item("stato-uscita", "Stato di uscita", status);
  html += "</dl>";
  if (!report.closed) {
    html += "<p class=\"avviso\">Il rapporto non ha la riga di chiusura: l'esecuzione non \xC3\xA8 arrivata alla fine "
            "e i conteggi dicono solo ci\xC3\xB2 che il rapporto contiene.</p>";
  }
  html += "</header>";
}

// Opens the "per-file" section and leaves it open; AppendChart, which must come next, closes it.
void AppendFileTable(std::string& html, const std::vector<FileCounts>& files, const ReportFacts& report,
                     const std::map<int16_t, std::string>& code_texts) {
  // The columns are the codes found in at least one file, in ascending order. Each row writes all
  // of them, with 0 where the file has none, so that the cells stay under their headings.
  std::set<int16_t> codes;
  for (const FileCounts& f : files) {
    for (const auto& [code, n] : f.by_code) codes.insert(code);
  }
  html += "<section id=\"per-file\"><h2>Record per file di input</h2><table id=\"tabella-file\"><thead><tr>"
          "<th>File</th><th>Sezione</th><th>Letti</th><th>Trasferiti</th><th>Non trasferiti</th>";
  for (int16_t code : codes) {
    // at() throws for an unknown code. It finds each one because BuildRunPage fills code_texts
    // from the same report lines that were counted.
    html += "<th title=\"" + HtmlEscape(code_texts.at(code)) + "\">Cod. " + std::to_string(code) + "</th>";
  }
  html += "</tr></thead><tbody>";
  FileCounts total;
  // The default of -1 means unknown and would make the sum one too low.
  total.read = 0;
  bool read_known = true;
  const auto row = [&](const FileCounts& f, bool is_total) {
    html += is_total ? "<tr class=\"totale\"" : "<tr data-sezione=\"" + HtmlEscape(f.section) + "\"";
    html += "><td>" + HtmlEscape(f.name) + "</td><td>" + HtmlEscape(f.section) + "</td><td class=\"letti\">" +
            Count(f.read) + "</td><td class=\"trasferiti\">" + std::to_string(f.transferred) +
            "</td><td class=\"non-trasferiti\">" + std::to_string(f.refused) + "</td>";
    for (int16_t code : codes) {
      auto n = f.by_code.find(code);
      html += "<td data-codice=\"" + std::to_string(code) + "\">" +
              (n == f.by_code.end() ? std::string("0") : std::to_string(n->second)) + "</td>";
    }
    html += "</tr>";
  };
  for (const FileCounts& f : files) {
    row(f, false);
    if (f.read < 0) read_known = false;
    total.read += f.read;
    total.transferred += f.transferred;
    total.refused += f.refused;
    for (const auto& [code, n] : f.by_code) total.by_code[code] += n;
  }
  // With an unknown count the sum is wrong, as 10 and -1 add up to 9. The total of the report's
  // closing line takes its place, or a dash when that is missing too.
  if (!read_known) total.read = report.read_total;
  total.name = "Totale";
  row(total, true);
  html += "</tbody></table>";
}

// Horizontal bars, one per file: transferred, not transferred, and the records that gave no line.
void AppendChart(std::string& html, const std::vector<FileCounts>& files) {
  // Starts at 1 so that the divisions below hold when there are no files or all counts are 0. The
  // outcomes are compared as well as the records read, because a file's read count can be unknown.
  long most = 1;
  for (const FileCounts& f : files) most = std::max({most, f.read, f.transferred + f.refused});
  constexpr int kLabel = 170, kBar = 560, kRow = 26;
  // One row per file, and 34 more for the top margin and the legend: three files give 3 * 26 + 34
  // = 112.
  const int height = kRow * static_cast<int>(files.size()) + 34;
  html += "<svg id=\"grafico\" role=\"img\" aria-label=\"Record trasferiti e non trasferiti per file\" width=\"" +
          std::to_string(kLabel + kBar + 60) + "\" height=\"" + std::to_string(height) +
          "\" xmlns=\"http://www.w3.org/2000/svg\">";
  int y = 4;
  for (const FileCounts& f : files) {
    // Records read that have no outcome line; 0 when the read count is unknown or not above the
    // outcomes. With 100 read, 80 transferred, 15 refused and most at 100, skipped is 5, the bars
    // are 448, 84 and 28 wide, and x1 and x2 are 618 and 702.
    const long skipped = f.read > f.transferred + f.refused ? f.read - f.transferred - f.refused : 0;
    const auto width = [most](long n) { return std::to_string(static_cast<double>(n) * kBar / most); };
    const double x1 = kLabel + static_cast<double>(f.transferred) * kBar / most;
    const double x2 = x1 + static_cast<double>(f.refused) * kBar / most;
    html += "<text x=\"0\" y=\"" + std::to_string(y + 15) + "\">" + HtmlEscape(f.name) + "</text>";
    html += "<rect class=\"ok\" x=\"" + std::to_string(kLabel) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
            width(f.transferred) + "\" height=\"18\"><title>Trasferiti: " + std::to_string(f.transferred) +
            "</title></rect>";
    html += "<rect class=\"ko\" x=\"" + std::to_string(x1) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
            width(f.refused) + "\" height=\"18\"><title>Non trasferiti: " + std::to_string(f.refused) +
            "</title></rect>";
    html += "<rect class=\"senza\" x=\"" + std::to_string(x2) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
            width(skipped) + "\" height=\"18\"><title>Senza esito: " + std::to_string(skipped) + "</title></rect>";
    html += "<text x=\"" + std::to_string(static_cast<int>(x2 + static_cast<double>(skipped) * kBar / most) + 6) +
            "\" y=\"" + std::to_string(y + 15) + "\">" + std::to_string(f.transferred) + " / " +
            std::to_string(f.refused) + "</text>";
    y += kRow;
  }
  html += "<rect class=\"ok\" x=\"0\" y=\"" + std::to_string(y + 4) +
          "\" width=\"12\" height=\"12\"/><text x=\"18\" y=\"" + std::to_string(y + 15) +
          "\">trasferiti</text><rect class=\"ko\" x=\"110\" y=\"" + std::to_string(y + 4) +
          "\" width=\"12\" height=\"12\"/><text x=\"128\" y=\"" + std::to_string(y + 15) +
          "\">non trasferiti</text><rect class=\"senza\" x=\"250\" y=\"" + std::to_string(y + 4) +
          "\" width=\"12\" height=\"12\"/><text x=\"268\" y=\"" + std::to_string(y + 15) + "\">senza esito</text>";
  html += "</svg></section>";
}

void AppendRunLevelLines(std::string& html, const ReportFacts& report) {
  // The rows are gathered first, so that a run without such lines gets no empty section.
  std::string rows;
  for (const OutcomeLineFields& line : report.lines) {
    if (!IsRunLevel(line.code)) continue;
    rows += "<tr><td>" + std::to_string(line.code) + "</td><td>" + HtmlEscape(line.message) + "</td></tr>";
  }
  if (rows.empty()) return;
  html += "<section id=\"esecuzione-righe\"><h2>Segnalazioni dell'esecuzione</h2><table><thead><tr><th>Codice</th>"
          "<th>Esito</th></tr></thead><tbody>" +
          rows + "</tbody></table></section>";
}

// Writes the filters and the table heads only; the bodies stay empty, since the lines themselves
// travel in the JSON of AppendData.
void AppendLists(std::string& html, const std::vector<FileCounts>& files,
                 const std::map<int16_t, std::string>& code_texts, bool any_negative) {
  html += "<section id=\"scarti\"><h2>Record non trasferiti</h2><div class=\"comandi\">"
          "<label>Codice <select id=\"filtro-codice\"><option value=\"\">tutti</option>";
  for (const auto& [code, text] : code_texts) {
    // code_texts has an entry for each code in the report, so those that are not refusals of a
    // record are passed over here.
    if (code == kReportTransferred || code == kReportNegativeAmount || IsRunLevel(code)) continue;
    html += "<option value=\"" + std::to_string(code) + "\">" + std::to_string(code) + " \xE2\x80\x93 " +
            HtmlEscape(text) + "</option>";
  }
  html += "</select></label> <label>Sezione <select id=\"filtro-sezione\"><option value=\"\">tutte</option>";
  for (const FileCounts& f : files) {
    // Only sections with a refused record are offered, as another choice would give an empty list.
    if (f.refused > 0) html += "<option>" + HtmlEscape(f.section) + "</option>";
  }
  html += "</select></label> <label>Cerca <input id=\"cerca\" type=\"search\" "
          "placeholder=\"codice fiscale o numero della dichiarazione\"></label></div>"
          "<p id=\"scarti-conteggio\" class=\"conteggio\"></p><table id=\"tabella-scarti\"><thead><tr>"
          "<th>Dichiarazione</th><th>Codice fiscale</th><th>Sezione</th><th>Codice</th><th>Esito</th></tr></thead>"
          "<tbody></tbody></table><button type=\"button\" id=\"scarti-altri\" hidden>Mostra altre righe</button>"
          "</section>";
  if (any_negative) {
    html += "<section id=\"negativi\"><h2>Importi negativi (codice 22)</h2><p id=\"negativi-conteggio\" "
            "class=\"conteggio\"></p><table id=\"tabella-negativi\"><thead><tr><th>Dichiarazione</th>"
            "<th>Codice fiscale</th><th>Sezione</th><th>Codice</th><th>Esito</th></tr></thead><tbody></tbody>"
            "</table><button type=\"button\" id=\"negativi-altri\" hidden>Mostra altre righe</button></section>";
  }
}

void AppendReturnsSection(std::string& html, const std::vector<PageReturn>& returns, const RunPageFacts& facts) {
  size_t left_returns = 0, left_rows = 0;
  for (const PageReturn& r : returns) {
    // Counts what GroupReturns left out for lack of room, so that the notice can say how much is
    // found only in the change list.
    if (!r.in_full) {
      ++left_returns;
      left_rows += r.rows.size();
    }
  }
  html += "<section id=\"modifiche\"><h2>Modifiche per dichiarazione</h2><p>Per ogni dichiarazione, quanti campi "
          "sono cambiati in ogni tabella; aprila per vedere le modifiche. Data e ora dell'ultimo trasferimento "
          "nel record di controllo non sono mostrate.</p>";
  if (left_returns > 0) {
    html += "<p class=\"avviso\" id=\"modifiche-omesse\">" + std::to_string(left_returns) +
            " dichiarazioni (" + std::to_string(left_rows) +
            " campi cambiati) sono qui solo con i conteggi: le loro modifiche sono nell'elenco delle modifiche " +
            Or(facts.change_list_name) + ".</p>";
  }
  html += "<p id=\"modifiche-conteggio\" class=\"conteggio\"></p><div id=\"elenco-dichiarazioni\"></div>"
          "<button type=\"button\" id=\"modifiche-altre\" hidden>Mostra altre dichiarazioni</button></section>";
}

// The data the page's script shows: lines and returns as arrays, every text a JSON string.
void AppendData(std::string& html, const ReportFacts& report, const std::vector<PageReturn>& returns) {
  // A block of this type is data that the browser does not run, so it needs no nonce under the
  // page's policy.
  html += "<script type=\"application/json\" id=\"dati\">{\"righe\":[";
  bool first = true;
  for (const OutcomeLineFields& line : report.lines) {
    // Unlike in CountFiles, the negative amounts stay in: both lists of AppendLists draw on this
    // array, and the code tells them apart.
    if (line.code == kReportTransferred || IsRunLevel(line.code)) continue;
    html += first ? "[" : ",[";
    first = false;
    // The values have no names, so their order is the format: number, fiscal code, section, code,
    // message. A change here needs the same change in the page's script.
    html += JsonString(line.return_number) + "," + JsonString(line.fiscal_code) + "," + JsonString(line.section) +
            "," + std::to_string(line.code) + "," + JsonString(line.message) + "]";
  }
  html += "],\"dichiarazioni\":[";
  for (size_t i = 0; i < returns.size(); ++i) {
    const PageReturn& r = returns[i];
    // Sorted as text, which for table numbers padded to three digits is also the order of the
    // numbers. The keys are views into the change list's cells.
    std::map<std::string_view, long> per_table;
    for (const auto* row : r.rows) ++per_table[(*row)[kTable]];
    html += (i ? ",{" : "{") + std::string("\"n\":") + JsonString(r.number) + ",\"cf\":" + JsonString(r.fiscal_code) +
            ",\"campi\":" + std::to_string(r.rows.size()) + ",\"tabelle\":[";
    bool first_table = true;
    for (const auto& [table, n] : per_table) {
      html += (first_table ? "[" : ",[") + JsonString(table) + "," + std::to_string(n) + "]";
      first_table = false;
    }
    // One letter for each mark: S refused, N negative amount, M a value of the user kept. A return
    // that is refused and has a kept value gives "SM".
    html += "],\"segni\":\"" + std::string(r.refused ? "S" : "") + (r.negative ? "N" : "") + (r.kept ? "M" : "") +
            "\",\"righe\":";
    // null says that the rows were left out. It cannot be confused with an empty list, because a
    // return exists only once it has a row.
    if (!r.in_full) {
      html += "null}";
      continue;
    }
    html += "[";
    for (size_t k = 0; k < r.rows.size(); ++k) {
      const ChangeCells& row = *r.rows[k];
      html += (k ? ",[" : "[") + JsonString(row[kTable]) + "," + JsonString(row[kField]) + "," +
              JsonString(row[kDescription]) + "," + JsonString(row[kBefore]) + "," + JsonString(row[kAfter]) + "," +
              JsonString(row[kSection]) + "," + (row[kKept].empty() ? "0" : "1") + "]";
    }
    html += "]}";
  }
  html += "]}</script>";
}

}  // namespace

// Goes by the report alone, so the end of a run can be judged without a change list or a page.
ReportEnd ReportEndOf(const std::string& report_text) {
  const ReportFacts report = ReadReport(report_text);
  ReportEnd end;
  end.closed = report.closed;
  for (const OutcomeLineFields& line : report.lines) {
    if (line.code == kReportNotStored) ++end.records_not_stored;
  }
  return end;
}

std::string BuildRunPage(const std::string& report_text, const std::vector<ChangeCells>& change_rows,
                         const RunPageFacts& facts, const std::vector<RunPageFile>& files,
                         size_t change_rows_in_full) {
  // The report is read first because both the counts and the marks of the returns are taken from
  // its lines.
  const ReportFacts report = ReadReport(report_text);
  const std::vector<FileCounts> counts = CountFiles(report, files);
  const std::vector<PageReturn> returns = GroupReturns(change_rows, report, change_rows_in_full);
  std::map<int16_t, std::string> code_texts;
  bool any_negative = false;
  for (const OutcomeLineFields& line : report.lines) {
    if (line.code == kReportNegativeAmount) {
      any_negative = true;
      // A negative amount's message names its field and so differs from line to line; the code
      // gets one general text instead. For the other codes emplace keeps the first message met.
      code_texts.emplace(line.code, "importo negativo");
    } else {
      code_texts.emplace(line.code, line.message);
    }
  }
  const std::string nonce = NewNonce();
  std::string html;
  // Only an estimate to save reallocations; the string still grows when the page is longer.
  html.reserve(report_text.size() / 2 + change_rows.size() * 90 + 65536);
  // The policy refuses whatever it does not list, so style and script have to stand in the page
  // itself, and images only as data: addresses.
  html += "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
          "img-src data:; script-src 'nonce-" +
          nonce +
          "'\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<title>Trasferimento da contabilit\xC3\xA0 " +
          HtmlEscape(report.date_time) + (report.preview ? " (anteprima)" : "") + "</title><style>" +
          kRunPageStyle + "</style></head><body>";
  AppendHeader(html, report, facts);
  html += "<main>";
  AppendFileTable(html, counts, report, code_texts);
  AppendChart(html, counts);
  AppendRunLevelLines(html, report);
  html += "<noscript><p class=\"avviso\">Gli elenchi si mostrano con gli script attivi; i conteggi qui sopra "
          "valgono comunque.</p></noscript>";
  AppendLists(html, counts, code_texts, any_negative);
  AppendReturnsSection(html, returns, facts);
  html += "</main>";
  AppendData(html, report, returns);
  // Comes last, so that the tables and the data block already exist when the script runs. The
  // nonce must be the one written into the policy above, or the browser refuses the script.
  html += "<script nonce=\"" + nonce + "\">" + kRunPageScript + "</script></body></html>\n";
  return html;
}

// Both inputs must be read without error before anything is written, so a missing or damaged
// change list leaves page_path untouched.
Status WriteRunPage(const std::string& report_path, const std::string& change_list_path, const RunPageFacts& facts,
                    const std::vector<RunPageFile>& files, const std::string& page_path, size_t change_rows_in_full) {
  std::string report_text;
  Status status = platform::ReadWholeFile(report_path, &report_text);
  if (!status.ok()) return status;
  ChangeListRows changes;
  status = changes.Read(change_list_path);
  if (!status.ok()) return status;
  // The rows are views into changes, which therefore has to live until the page is built.
  return platform::WriteWholeFile(page_path,
                                  BuildRunPage(report_text, changes.rows(), facts, files, change_rows_in_full));
}

}  // namespace xfr

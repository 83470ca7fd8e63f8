/*
 * Lays out the transfer report in fixed columns, sends its lines to their destination and reads
 * outcome lines back. An outcome code becomes a line through one table, which the reader searches
 * by message to recover the code. Each line then passes AppendLine, which holds it, captures it,
 * or tallies it and writes it to the file. Held lines wait for one of the two release methods,
 * which write them, drop them or turn them into "not stored" lines. The tally by section gives the
 * counts of the closing line.
 */
#include "report/transfer_report.h"

#include <cerrno>
#include <cstring>

#include "environment/text.h"

namespace xfr {
namespace {

// Cuts as well as pads, so a text that is too long cannot push the columns after it out of place.
std::string Fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// One row serves both directions, writing and reading. `column_x` includes the bar on its left;
// `hide_number` prints dashes in place of the return's number.
struct Outcome {
  int16_t code;
  const char* column_x;
  const char* message;  // without the bars; padded to 57
  bool hide_number;
};

// Messages must differ from one another and fit in 57 characters, because ReadOutcomeLine finds
// the code by comparing the whole text. The two empty ones are recognised in other ways. A code
// without a row here produces no line at all.
constexpr Outcome kOutcomes[] = {
    {1, "|X", "", false},
    {2, "| ", "Altro utente attivo", false},
    {3, "| ", "Codice fiscale errato", true},
    {4, "| ", "Dichiarazione chiusa", false},
    {5, "| ", "Dichiarazione inesistente in archivio Varevuv AD", true},
    {8, "| ", "Nome file sequenziali con estensione", true},
    {9, "| ", "E' necessario eseguire la conversione", true},
    {10, "| ", "Tipo dichiarazione non ammesso", false},
    {11, "| ", "Tipo dichiarazione incongruente", false},
    {13, "| ", "Quadro RF bloccato", false},
    {14, "| ", "Quadro RG bloccato", false},
    {15, "| ", "Quadro IRAP bloccato", false},
    {16, "| ", "Quadro RE bloccato", false},
    {17, "| ", "Dati gia' recuperati da Calcolo Imposte", false},
    {22, "| ", "", false},
    {30, "| ", "Dati non registrati: errore dell'archivio", false},
};

// The outcome columns at the end of a line: "|X" or "| ", then the message between bars.
constexpr size_t kOutcomeColumns = 2 + 1 + 57 + 1;

const Outcome* FindOutcome(int16_t code) {
  for (const Outcome& o : kOutcomes) {
    if (o.code == code) return &o;
  }
  return nullptr;
}

std::string TwoDigits(int v) {
  return ZeroPad(v, 2);
}

constexpr const char* kPreviewHeader = "   ANTEPRIMA: NESSUN DATO REGISTRATO IN ARCHIVIO";

void WriteHeader(TransferReport& report) {
  // Read once, so that date and time belong to the same moment.
  platform::LocalTime now = report.Now();
  report.AppendLine(" RECUPERO DEI DATI DA CONTABILITA'/PAGHE        DATA: " + TwoDigits(now.day) + "/" +
                    TwoDigits(now.month) + "/" + ZeroPad(now.year, 4) + " ORA: " + TwoDigits(now.hour) + ":" +
                    TwoDigits(now.minute) + (report.preview() ? kPreviewHeader : ""));
  report.AppendLine(Fit(" * = DATI RECUPERATI  X = RECUPERO DATI ESEGUITO  S = SIMULAZIONE", 130));
  report.AppendLine(
      Fit(" T = TIPO DICHIARAZIONE (O =ORDINARIA; C =CORRETTIVA NEI TERMINI; I =INTEGRATIVA; "
          "R =RETTIFICATIVA; A =INTEGRATIVA ART.2 C.8)",
          130));
  // 130 characters wide, with a plus sign at each place where an outcome line has a bar.
  const std::string rule =
      "+------+----------+----------+-+-+-----------------+-----------------+-+-----------------------------------"
      "----------------------+";
  report.AppendLine(rule);
  report.AppendLine(
      "|  PF  | INI. ES. | FIN. ES. |T|S|CODICE FISCALE   |*                |X|MANCATO RECUPERO: QUADRI NON "
      "INSERITI/NON AGGIORNATI     |");
  report.AppendLine(rule);
}

// Eight digits such as 01012027 become 01/01/2027; a null date leaves ten blanks, so the columns
// after it stay put.
std::string DateColumn(const std::string& date) {
  return NullText(date) ? std::string(10, ' ') : FormatPicture("##/##/####", date);
}

}  // namespace

TransferReport::~TransferReport() {
  Close();
}

// The order matters: Close may still record an error under the old path, so the path is replaced
// and the error cleared after it.
Status TransferReport::Create(const std::string& host_path) {
  Close();
  path_ = host_path;
  write_error_.clear();
  // Binary mode keeps the "\r\n" of each line as written; an existing file is emptied.
  file_ = std::fopen(host_path.c_str(), "wb");
  if (file_ == nullptr) return Status::Error(host_path + ": " + std::strerror(errno));
  return Status::Ok();
}

void TransferReport::Close() {
  if (file_ != nullptr) {
    // An earlier write error is kept, since it tells where the trouble began. Clearing `file_`
    // makes a second Close do nothing.
    if (std::fclose(file_) != 0 && write_error_.empty()) write_error_ = path_ + ": " + std::strerror(errno);
    file_ = nullptr;
  }
}

void TransferReport::Release(bool write) {
  // Must come before the loop, or AppendLine would put the lines straight back among the held
  // ones. Dropped lines never reach the tally.
  holding_ = false;
  std::vector<ReportLine> lines;
  lines.swap(held_);
  if (write) {
    for (ReportLine& line : lines) AppendLine(std::move(line));
  }
}

// Every held line long enough to have outcome columns becomes a "not stored" line, whatever it
// said before, except negative amounts, which are dropped.
void TransferReport::ReleaseNotStored() {
  holding_ = false;
  std::vector<ReportLine> lines;
  lines.swap(held_);
  const Outcome* outcome = FindOutcome(kReportNotStored);
  for (ReportLine& line : lines) {
    if (line.code == kReportNegativeAmount || line.text.size() < kOutcomeColumns) continue;
    // Of 130 characters the last 61 are replaced; the 69 kept run through the section column.
    line.text = line.text.substr(0, line.text.size() - kOutcomeColumns) + outcome->column_x + "|" +
                Fit(outcome->message, 57) + "|";
    // Changed before AppendLine, which tallies by this code.
    line.code = kReportNotStored;
    AppendLine(std::move(line));
  }
}

void TransferReport::AppendLine(const std::string& line) {
  // Code -1 marks a line that is no outcome, such as a header line, and keeps it out of the tally.
  AppendLine(ReportLine{line, -1, ""});
}

void TransferReport::AppendLine(ReportLine line) {
  // Holding comes first, so a held line is neither captured nor counted until it is released.
  if (holding_) {
    held_.push_back(std::move(line));
    return;
  }
  if (sink_ != nullptr) {
    sink_->push_back(std::move(line));
    return;
  }
  // Counted before the file is looked at, so the counts stay complete without a file or after a
  // failed write.
  if (line.code >= 0) ++tally_[line.section][line.code];
  if (file_ == nullptr || !write_error_.empty()) return;
  std::string out = line.text + "\r\n";
  // Flushed line by line, so a run that dies leaves the lines written so far.
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0) {
    write_error_ = path_ + ": " + std::strerror(errno);
  }
}

// Fills the picture from its right end: "##/##/####" with 5012027 gives " 5/01/2027". A text with
// more characters than places loses its first ones.
std::string FormatPicture(const std::string& picture, const std::string& text) {
  std::string value = LTrim(text);
  if (value.empty()) return std::string(picture.size(), ' ');
  std::string out = picture;
  long t = static_cast<long>(value.size()) - 1;
  for (long p = static_cast<long>(picture.size()) - 1; p >= 0; --p) {
    if (t < 0) {
      // Once the text is used up, separators too turn blank.
      out[static_cast<size_t>(p)] = ' ';
    } else if (picture[static_cast<size_t>(p)] == '#') {
      out[static_cast<size_t>(p)] = value[static_cast<size_t>(t--)];
    }
  }
  return out;
}

std::string SectionColumn(const std::string& section_code) {
  static constexpr struct {
    const char* code;
    const char* name;
  } kNames[] = {{"A", "Frontespizio"},  {"D", "Quadro RD"},        {"E", "RE/Dati x ISA"},  {"F", "RF/Dati x ISA"},
                {"G", "RG/Dati x ISA"}, {"I", "Quadro IQ"},        {"C1", "Quadro AC"},     {"C2", "Quadro AC-For"},
                {"EC", "Ex quadro EC"}, {"RN", "Acconti"},         {"LM", "Quadro LM"},     {"IS", "Quadro IS Sez. X"},
                {"RX", "Quadro RX"},    {"RS", "Quadro RS Obbl."}, {"EX", "Quadro IS I/II"}};
  std::string trimmed = TrimBlanks(section_code);
  for (const auto& entry : kNames) {
    if (trimmed == entry.code) return Fit(entry.name, 17);
  }
  // An unknown code is shown as it is. A name already padded to 17 characters also comes out
  // unchanged.
  return Fit(section_code, 17);
}

std::string KindLetter(int16_t kind) {
  static constexpr const char* kLetters[] = {" ", "O", "C", "I", "R", "A"};
  return (kind >= 1 && kind <= 5) ? kLetters[kind] : " ";
}

// `section_code` goes in as a code and comes back as the 17-character name. The header and unknown
// codes leave it alone.
void WriteReportLine(TransferReport& report, const RecordContext& context, int16_t declaration_number, int16_t code,
                     std::string& section_code, const std::string& fiscal_code, const std::string& field_description) {
  if (code == kReportHeader) {
    WriteHeader(report);
    return;
  }
  const Outcome* outcome = FindOutcome(code);
  if (outcome == nullptr) return;
  // Saved before the name replaces it, since the tally is keyed by the code.
  const std::string raw_section = section_code;
  section_code = SectionColumn(section_code);

  std::string pf = "----";
  if (!outcome->hide_number) {
    std::string digits = "0000" + std::to_string(declaration_number);
    // Keeps the last four digits: 12 gives 0012 and 12345 gives 2345.
    pf = digits.substr(digits.size() - 4);
  }
  std::string message;
  if (code == kReportNegativeAmount) {
    // A long description is cut along with the closing words, which is why the reader checks only
    // how the message starts.
    message = "|" + Fit("Campo '" + TrimBlanks(field_description) + "' negativo.", 57) + "|";
  } else {
    message = "|" + Fit(outcome->message, 57) + "|";
  }
  std::string simulation = TrimBlanks(context.SimulationMark).substr(0, 1);
  if (simulation.empty()) simulation = " ";
  const std::string file_section = TrimBlanks(raw_section);
  // `fiscal_code` is not padded here; it must be 17 characters wide for the line to reach the 130
  // the reader demands.
  report.AppendLine(ReportLine{"| " + pf + " |" + DateColumn(context.FiscalYearStart) + "|" +
                                   DateColumn(context.FiscalYearEnd) + "|" + KindLetter(context.DeclarationKind) + "|" +
                                   simulation + "|" + fiscal_code + "|" + section_code + outcome->column_x + message,
                               code, file_section});
}

bool ReadOutcomeLine(const std::string& line, OutcomeLineFields* fields) {
  // "| PF   |INI. ES.  |FIN. ES.  |T|S|CODICE FISCALE   |SECTION          |X|MESSAGE ... |"
  constexpr size_t kFiscal = 34, kSection = 52, kColumnX = 69, kMessage = 72;
  // Width and bars are checked first, so the fixed offsets below stay inside the line. On false,
  // `fields` may be partly filled.
  if (line.size() != 130 || line.compare(0, 2, "| ") != 0 || line[kColumnX] != '|' || line.back() != '|') {
    return false;
  }
  fields->return_number = line.substr(2, 4);
  // The column heads share the frame of an outcome line; a number (or its dashes) tells them apart.
  if (fields->return_number != "----" &&
      fields->return_number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  fields->fiscal_code = TrimBlanks(line.substr(kFiscal, 17));
  fields->section = TrimBlanks(line.substr(kSection, 17));
  fields->message = TrimBlanks(line.substr(kMessage, 57));
  fields->code = -1;
  if (line[kColumnX + 1] == 'X') {
    fields->code = kReportTransferred;
  } else if (fields->message.rfind("Campo '", 0) == 0) {
    fields->code = kReportNegativeAmount;
  } else {
    for (const Outcome& o : kOutcomes) {
      // The two codes with empty messages are skipped, otherwise a blank message would be read as
      // a negative amount.
      if (o.code != kReportTransferred && o.code != kReportNegativeAmount && fields->message == o.message) {
        fields->code = o.code;
      }
    }
  }
  return fields->code >= 0;
}

// Adds to the counts instead of setting them, so it can be called for one section after another.
// Negative amounts go into neither total.
void AddOutcomes(const ReportTally& tally, const std::string& section_code, RunCounts* counts) {
  auto found = tally.find(section_code);
  if (found == tally.end()) return;
  for (const auto& [code, lines] : found->second) {
    if (code == kReportTransferred) {
      counts->transferred += lines;
    } else if (code != kReportNegativeAmount) {
      counts->refused += lines;
    }
  }
}

// Takes the counts as they stand, so the outcomes of every section must have been added before.
void WriteClosingLine(TransferReport& report, const RunCounts& counts) {
  report.AppendLine(Fit(std::string(kClosingLineStart) + " - RECORD LETTI: " + std::to_string(counts.read) +
                            "  TRASFERITI: " + std::to_string(counts.transferred) + "  NON TRASFERITI: " +
                            std::to_string(counts.refused) + "  SENZA ESITO: " + std::to_string(counts.skipped()),
                        130));
}

}  // namespace xfr

/*
 * Tells whether an archive can take writes and turns each cause of refusal into an Italian message
 * for the office. The checks come in stages: CheckArchiveFile asks the file system before an open,
 * RequireArchiveOfThisProgram hands the backend its condition for the open, and CheckOpenedArchive
 * reads the outcome from the component. Both checks answer with an ArchiveFault, or nothing when
 * they have no cause to name. ArchiveFaultMessage chooses its words by the fault's kind and relies
 * on the order of the fault's files.
 */
#include "archive/archive_check.h"

#include "platform/codepage.h"
#include "platform/files.h"

namespace xfr::archive {

namespace {

using archive_db::OpenFailure;

// The settings record of table 070: every archive that the setup lays out holds it.
constexpr const char* kSettingsRecordQuery = "SELECT 1 FROM T070 LIMIT 1";

std::string FileName(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// A bare name gives ".", "/a.sqlite" gives "/" instead of an empty text, and "/data/a.sqlite"
// gives "/data", so the result can always be tested as a folder.
std::string Folder(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : host_path.substr(0, slash);
}

// The leading space belongs to the result, so callers append it straight after a word and an empty
// detail leaves no trace.
std::string InParentheses(const std::string& words) {
  return words.empty() ? std::string() : " (" + words + ")";
}

// "a, b e c"
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name is tested after the first: with two names, i = 1 is already the last and gives
    // "a e b" without a comma.
    text += (i == 0 ? "" : i + 1 == names.size() ? " e " : ", ") + names[i];
  }
  return text;
}

// The journal files left read only, what they are and what to do; `detail` the system's words.
std::string CompanionsSentence(const std::vector<std::string>& companions, const std::string& detail) {
  std::vector<std::string> names;
  for (const std::string& file : companions) names.push_back(FileName(file));
  // Number and gender of the whole sentence hang on this flag; names[0] is read only when there is
  // exactly one name.
  const bool one = names.size() == 1;
  return (one ? "il file del giornale " + names[0] + ", lasciato"
              : "i file del giornale " + Listed(names) + ", lasciati") +
         " da un'elaborazione precedente, " + (one ? "è" : "sono") + " di sola lettura" + InParentheses(detail) +
         ": dare all'utente che esegue il trasferimento il permesso di scrittura " +
         (one ? "sul file" : "su questi file") + " oppure, se nessun programma sta usando l'archivio, " +
         (one ? "eliminarlo." : "eliminarli.");
}

}  // namespace

// The first fault found is the one reported: missing file, then folder, then the file itself, then
// its journals alone. An empty refusal text counts as permission to write.
std::optional<ArchiveFault> CheckArchiveFile(const std::string& host_file) {
  if (!platform::PathExists(host_file)) return ArchiveFault{ArchiveFaultKind::kMissing, "", {host_file}};
  const std::string folder = Folder(host_file);
  if (std::string refusal = platform::WriteRefusal(folder); !refusal.empty()) {
    return ArchiveFault{ArchiveFaultKind::kReadOnlyFolder, refusal, {folder}};
  }
  // The journals are looked at before the file is judged, so that a read-only file and its
  // read-only journals reach the user in one message instead of one per attempt.
  std::vector<std::string> companions;
  std::string companion_refusal;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = host_file + suffix;
    // A journal that is not there is no fault: SQLite creates it in the folder, which has just
    // been found writable.
    if (!platform::PathExists(companion)) continue;
    if (std::string refusal = platform::WriteRefusal(companion); !refusal.empty()) {
      companions.push_back(companion);
      // One reason stands for both journals; when both refuse, the later one, that of -shm, is
      // kept.
      companion_refusal = refusal;
    }
  }
  if (std::string refusal = platform::WriteRefusal(host_file); !refusal.empty()) {
    // The database file must stay first: the message takes everything after it for journals.
    std::vector<std::string> files = {host_file};
    files.insert(files.end(), companions.begin(), companions.end());
    return ArchiveFault{ArchiveFaultKind::kReadOnlyFile, refusal, files};
  }
  if (!companions.empty()) return ArchiveFault{ArchiveFaultKind::kReadOnlyCompanions, companion_refusal, companions};
  return std::nullopt;
}

std::optional<ArchiveFault> CheckOpenedArchive(archive_db::clsBtrv& component) {
  archive_db::ArchiveBackend& backend = component.backend();
  // The component's text is in code page 1252, while a fault's detail is UTF-8.
  const std::string words = platform::Cp1252ToUtf8(component.TextERRORSQL());
  if (!component.initialized()) {
    switch (backend.LastOpenFailure()) {
      // No path is known here, so files stays empty and the message shows the engine's words in
      // its place.
      case OpenFailure::kMissing: return ArchiveFault{ArchiveFaultKind::kMissing, words, {}};
      case OpenFailure::kNotADatabase:
      case OpenFailure::kNotAnArchive: return ArchiveFault{ArchiveFaultKind::kNotAnArchive, words, {}};
      case OpenFailure::kUnreachable: return ArchiveFault{ArchiveFaultKind::kUnreachable, words, {}};
      case OpenFailure::kLoginRefused: return ArchiveFault{ArchiveFaultKind::kLoginRefused, words, {}};
      case OpenFailure::kNone:
      case OpenFailure::kOther: break;
    }
    // An unopened archive with no cause to name also ends here, so an empty answer does not prove
    // that the archive is open.
    return std::nullopt;
  }
  // A file that its permissions let this user write, on a file system that takes no writes.
  if (backend.read_only()) return ArchiveFault{ArchiveFaultKind::kReadOnlyFile, "aperto in sola lettura", {}};
  return std::nullopt;
}

void RequireArchiveOfThisProgram(archive_db::ArchiveBackend& backend) {
  backend.RequireRowAtOpen({kSettingsRecordQuery, {}}, "manca il record delle impostazioni della tabella 070");
}

std::string ArchiveFaultMessage(const ArchiveFault& fault, const std::string& shown, bool on_server) {
  const std::string head = "Archivio " + shown + ": ";
  const std::string ending = " Il trasferimento non è stato eseguito.";
  const std::string user = "all'utente che esegue il trasferimento";
  // The switch has no default, so a compiler that warns about unhandled enumerators points here
  // when a new kind is added.
  switch (fault.kind) {
    case ArchiveFaultKind::kMissing:
      if (on_server) {
        return head + "l'archivio non esiste sul server" + InParentheses(fault.detail) +
               ". Controllare CodiceStudio in ServerConfig.ini, o creare l'archivio con xfrcont-setup "
               "--archive-server." +
               ending;
      }
      // The path is preferred, as CheckArchiveFile gives it; a fault from CheckOpenedArchive has
      // no files and shows its detail.
      return head + "il file non esiste" + InParentheses(fault.files.empty() ? fault.detail : fault.files[0]) +
             ". Controllare il disco degli archivi o ripristinare il file da una copia di sicurezza: un archivio "
             "nuovo lo crea solo l'installazione (xfrcont-setup)." +
             ending;
    case ArchiveFaultKind::kReadOnlyFile: {
      std::string text = head + "il file è di sola lettura" + InParentheses(fault.detail) + ". Dare " + user +
                         " il permesso di scrittura sul file.";
      if (fault.files.size() > 1) {
        // The detail is left out because the reason was already given for the file in the sentence
        // before.
        std::string companions = CompanionsSentence({fault.files.begin() + 1, fault.files.end()}, "");
        // Here the sentence stands on its own and needs a capital. Both its forms begin with a
        // plain "i" ("il file", "i file"), so replacing one byte is enough; another opening word
        // in CompanionsSentence would be spoilt by this.
        companions[0] = 'I';
        text += " " + companions;
      }
      return text + ending;
    }
    case ArchiveFaultKind::kReadOnlyFolder:
      return head + "la cartella " + (fault.files.empty() ? std::string() : fault.files[0] + " ") +
             "è di sola lettura" + InParentheses(fault.detail) +
             ": l'archivio vi scrive il suo giornale (i file -wal e -shm). Dare " + user +
             " il permesso di scrittura sulla cartella." + ending;
    // Here the sentence follows the colon of the head and keeps its small letter; it brings its
    // own full stop, and the ending brings the space.
    case ArchiveFaultKind::kReadOnlyCompanions: return head + CompanionsSentence(fault.files, fault.detail) + ending;
    case ArchiveFaultKind::kNotAnArchive:
      return head + (on_server ? "il database non è" : "il file non è") + " un archivio di questo programma" +
             InParentheses(fault.detail) +
             ". Controllare il disco degli archivi (o le impostazioni del server) o ripristinare l'archivio da "
             "una copia di sicurezza; " +
             (on_server ? "il database resta" : "il file resta") + " com'è." + ending;
    case ArchiveFaultKind::kUnreachable:
      return head + "il server non risponde" + InParentheses(fault.detail) +
             ". Controllare che il server sia acceso e raggiungibile da questa postazione (MachineName in "
             "ServerConfig.ini)." +
             ending;
    case ArchiveFaultKind::kLoginRefused:
      return head + "il server rifiuta l'accesso" + InParentheses(fault.detail) +
             ". Controllare l'utente e la password dell'archivio (SqlUser e SqlPwd in ServerConfig.ini)." + ending;
  }
  // Reached only with a value outside the enumerators above; the message then carries the bare
  // detail.
  return head + fault.detail + ending;
}

}  // namespace xfr::archive

// xfrcont: carries the year-end export of the accounting program into the tax-return archive.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef XFRCONT_TCMALLOC
#include <gperftools/malloc_extension.h>
#endif

#include "archive/db_connection/odbc_drivers.h"
#include "environment/environment.h"
#include "environment/program_options.h"
#include "platform/host_settings.h"
#include "run/command_line.h"
#include "run/entry.h"
#include "run/run_settings.h"

namespace {

constexpr const char* kUsage =
    "usage: xfrcont PROGRAM-DRIVE DATA-DRIVE INPUT ARCHIVE RF-OPTION PRINT TAX-LINK USER CALL-MODE [-ONLINE]\n"
    "               [-ANTEPRIMA]\n"
    "       xfrcont --help | --version\n"
    "\n"
    "Carries the accounting program's year-end export into the returns of the tax-return archive and\n"
    "writes the report LOG\\IMPOR<user>.TXT of the archive folder and the change list LOG\\IMPOR<user>.CSV\n"
    "(one row per field changed, for a spreadsheet).\n"
    "\n"
    "The nine fields, separated by single blanks:\n"
    "  1 PROGRAM-DRIVE  drive of the program installation (C)\n"
    "  2 DATA-DRIVE     drive of the archives (D)\n"
    "  3 INPUT          drive and folder of the export, a \"~\" for each blank (E:\\EXPORT\\)\n"
    "  4 ARCHIVE        archive number, 1 to 999 (anything else: 001)\n"
    "  5 RF-OPTION      option of section RF (1 or 0)\n"
    "  6 PRINT          1: print the report as PDF at the end and ask no conversion question\n"
    "  7 TAX-LINK       1: start the tax-calculation link CALCBRIDGE before the transfer\n"
    "  8 USER           user number; 0 logs in under a temporary user\n"
    "  9 CALL-MODE      2: quiet, returns are not locked; 1 with a user number: returns are not locked\n"
    "\n"
    "The export folder and its files are found whatever the case of their names. The archive number must\n"
    "name an archive of the database (its settings record or its returns; xfrcont-archive archives).\n"
    "\n"
    "Switches, anywhere in the line (upper case, after a blank); a word past the nine fields that begins\n"
    "with \"-\" and is neither is refused with status 2 before anything is done:\n"
    "  -ONLINE          an on-line call: quiet, returns are not locked\n"
    "  -ANTEPRIMA       a preview: every record is transferred, each seeing the ones before it, and all is\n"
    "                   undone at the end; the archive, the mark files, the taxpayers' XML copies are left as\n"
    "                   they are and the tax-calculation link is not started; the report is\n"
    "                   IMPOR<user>-ANTEPRIMA.TXT and the change list IMPOR<user>-ANTEPRIMA.CSV\n"
    "\n"
    "Exit statuses:\n"
    "  0  the run went to its end, or a second run of the same system account was refused (it names the\n"
    "     run that holds the instance lock)\n"
    "  1  the run ended early through a message (no installation, no default printer, start refused)\n"
    "  2  a fatal message ended the run through the orderly shutdown, or a switch mistyped (above)\n"
    "  3  the host settings file is missing or unusable\n"
    "  4  the run went to its end, but its report could not be written whole (\"Rapporto incompleto\")\n"
    "  5  the run went to its end, but the archive refused to store some records (\"Dati non registrati\")\n"

    "  6  the export folder cannot be reached (a drive [Drives] does not map, a folder that is not there)\n"
    "     or holds none of the fifteen input files: nothing was transferred\n"
    "  7  the archive number names no archive of the database: nothing was done\n"
    "  8  the report or the change list cannot be created in the LOG folder: nothing was done\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef XFRCONT_TCMALLOC
  // Each worker of a run on a server keeps freed blocks for itself; by default up to 32 MB among them,
  // which grows with the run. A few MB for all keep memory flat and cost no speed.
  MallocExtension::instance()->SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", 4 << 20);
#endif
  // Only a line that is nothing but the option asks for it: the nine fields are the accounting program's.
  if (argc == 2) {
    if (std::optional<int> answered = xfr::AnswerStandardOptions({argv[1]}, "xfrcont", kUsage, std::cout)) {
      return *answered;
    }
  }
  const std::string line = xfr::JoinArguments(argc, argv);
  // Before anything is done: a preview asked for with a typo must not become a real import.
  if (const std::string mistyped = xfr::MistypedSwitch(line); !mistyped.empty()) {
    std::fprintf(stderr,
                 "xfrcont: opzione sconosciuta \"%s\": le opzioni sono -ONLINE e -ANTEPRIMA, scritte in maiuscolo "
                 "dopo uno spazio; nessuna operazione eseguita\n%s",
                 mistyped.c_str(), kUsage);
    return xfr::kExitUsage;
  }
  xfr::platform::HostSettings host;
  xfr::Status status = xfr::platform::LoadHostSettings(xfr::platform::HostSettingsPath(), &host);
  if (!status.ok()) {
    std::fprintf(stderr, "xfrcont: %s\n", status.message().c_str());
    return xfr::kExitHostSettings;
  }
  // Before any database connection: the drivers are found by the names the connection strings use.
  xfr::UseInstallationOdbcDrivers(host.file);
  xfr::Environment env(std::move(host));
  return xfr::ProgramEntry(env, line);
}

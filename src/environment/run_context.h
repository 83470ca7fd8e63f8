#pragma once
// The run-wide values that several layers read: run settings, current user, current record context and
// the run flags. Owned by the transfer; passed by reference.

#include <cstdint>
#include <string>
#include <vector>

namespace xfr {

// Edition constants.
inline constexpr const char* kTaxYear = "2022";
inline constexpr const char* kFiscalYear = "2021";
inline constexpr const char* kApplicationCode = "TCO";
inline constexpr int16_t kRootTable = 1;
inline constexpr const char* kProgramName = "XFRCONT";

struct RunSettings {
  // The command-line fields as received, 1-based (fields[0] unused); always 10 entries.
  std::vector<std::string> fields = std::vector<std::string>(10);
  std::string ProgramDrive;  // "C:"
  std::string DataDrive;     // exactly 2 characters, "D:"
  std::string InputDrive;    // 1 character
  std::string InputFolder;   // "\EXPORT\"
  std::string ArchiveNumber = "001";
  std::string RfOption;
  bool PrintReport = false;
  bool LaunchTaxCalc = false;
  int16_t UserNumber = 0;
  double CallMode = 0;
  bool Online = false;
  bool Preview = false;  // " -ANTEPRIMA": the run is done in one archive transaction, then undone
  std::string QuietMode = "0";  // "1" or "0"
  bool LockReturns = true;

  std::string RootFolder;
  std::string BasePath;
  std::string ArchivePath;
  std::string LogPath;
  std::string ElabPath;
  std::string TmpPath;
  std::string CfgPath;
  std::string ArchiveFolderTemplate;

  bool quiet() const { return QuietMode == "1"; }
  // The folder of one archive: the drive + the template with the number written over its "xxx" ("001"
  // when empty; at most three characters are written).
  std::string ArchiveFolder(const std::string& drive, const std::string& number) const;
};

struct CurrentUser {
  int16_t Number = 0;
  std::string Name;
  std::string Alias;
  std::string Drive = "  ";  // the shared 2-character drive field
  // Sets the shared drive field: first two characters, blank-padded.
  void SetDrive(const std::string& drive);
};

struct RecordContext {
  std::string FiscalYearStart;
  std::string FiscalYearEnd;
  std::string SimulationMark;
  int16_t DeclarationKind = 0;
  std::string CurrentFiscalCode;
  long CurrentDeclarationNumber = 0;
};

struct RunFlags {
  int16_t SectionReportCode = 0;
  bool FlagA = false;
  bool FlagB = false;
  bool FlagC = false;
  bool InTransfer = false;
  bool ForceData = false;
  int16_t PendingIncomeType = 0;
  int16_t PendingIrapType = 0;
  bool SuppressArchiveErrors = false;  // the archive-error suppression flag
  bool RowRefused = false;  // the archive refused a new row of the section: the record is not transferred
};

}  // namespace xfr

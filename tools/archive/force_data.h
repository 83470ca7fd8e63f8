#pragma once
// xfrcont-archive force-data NUMBER SECTION on|off|show: the "Forza dati" ticks of one return's section,
// shown or set outside the suite's forms. A transfer keeps the values that the user changed by hand in a
// ticked table (the force-data merge). Setting them writes through the record operations, in one unit
// of work, under the return's operation lock as a transfer takes it: a return another user holds is left
// alone.

#include <iosfwd>
#include <string>
#include <vector>

#include "archive/operation_locks.h"
#include "archive/record_operations.h"
#include "sections/return/force_data_ticks.h"

namespace xfr {
class Environment;
}

namespace xfr::archive_tool {

// The ticks a SECTION operand names: a section by its report name, whatever the case ("RF/Dati x ISA",
// "quadro iq"), gives every tick its transfer reads; an archive table number ("72", "072") gives that
// table's tick alone. Empty, with `problem` saying what the operand may be, when it names none.
std::vector<sections::ForceDataTick> TicksNamed(const std::string& operand, std::string* problem);

// The report names of the sections whose transfer reads the tick, ", " between them.
std::string SectionsReading(const sections::ForceDataTick& tick);

// The operation locks the record operations ask: refused until a target is set (the tool's reading
// commands take none), then the target's.
class SwitchableLocks : public archive::OperationLocks {
 public:
  void SetTarget(archive::OperationLocks* target) { target_ = target; }
  bool TakeOperationLock(const std::string& identity, int32_t prog, int32_t year, const std::string& archive) override {
    return target_ != nullptr && target_->TakeOperationLock(identity, prog, year, archive);
  }
  bool ReleaseOperationLock(const std::string& identity, int32_t prog, int32_t year,
                            const std::string& archive) override {
    return target_ == nullptr || target_->ReleaseOperationLock(identity, prog, year, archive);
  }

 private:
  archive::OperationLocks* target_ = nullptr;
};

enum class ForceDataAction { kShow, kOn, kOff };

// What the command works with: the open archive of the installation and the tool's switchable locks.
struct ForceDataContext {
  Environment& env;
  const RunSettings& settings;
  RunFlags& flags;
  archive::RecordOperations& ops;
  SwitchableLocks& locks;
  std::ostream& out;
  std::ostream& err;
};

// Shows, or sets and then shows, the ticks of return `number` (4 digits) as rows "table, field, position,
// forza_dati (X ticked, empty not, - no record), read_by"; answers the exit status (0 done, 1 refused:
// the return held by another user, no record to tick, a write the archive refused, with nothing changed).
int RunForceData(ForceDataContext& c, const std::string& number, const std::vector<sections::ForceDataTick>& ticks,
                 ForceDataAction action);

}  // namespace xfr::archive_tool

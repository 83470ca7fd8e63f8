// Units of work, trials and read snapshots: when their BEGIN, savepoint, COMMIT and ROLLBACK go.

#include <cstring>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// The BEGIN waits for the unit's first statement and goes with it; a unit that asks nothing of the
// server costs nothing.
BackendCode PostgresBackend::Begin() {
  if (!conn_) return NotOpen();
  if (transaction_) {
    error_ = "begin: a transaction is already open";
    return BackendCode::kError;
  }
  if (trial_ && !TrialWhole()) {
    error_ = "begin: the trial can no longer be used (" + trial_failure_ + ")";
    return BackendCode::kError;
  }
  EndReads();
  ForgetReads();
  waiting_ = trial_ ? Waiting::kSavepoint : Waiting::kUnit;
  transaction_ = true;
  aborted_ = false;
  first_failure_.clear();
  return BackendCode::kOk;
}

BackendCode PostgresBackend::Commit() {
  if (!conn_ || !transaction_) {
    error_ = conn_ || broken_.empty() ? "commit: no transaction is open" : broken_;
    return BackendCode::kError;
  }
  transaction_ = false;
  // The next unit reads its rows again (in its snapshot or in itself): nothing is kept across units.
  ForgetAll();
  if (waiting_ == Waiting::kUnit || waiting_ == Waiting::kSavepoint) {
    waiting_ = Waiting::kNone;
    return UnlockAfterUnit(BackendCode::kOk);
  }
  if (trial_) return UnlockAfterUnit(ReleaseUnitInTrial());
  Result result(Exchange({nullptr, "COMMIT", nullptr, 0, true}));
  // A transaction that met an error is rolled back by its COMMIT: that is a failure, not a success.
  if (result.ok() && std::strcmp(PQcmdStatus(result.get()), "COMMIT") == 0 && !aborted_) {
    return UnlockAfterUnit(BackendCode::kOk);
  }
  if (result.ok() || aborted_) {
    error_ = "commit: the transaction was rolled back after an earlier failure" +
             (first_failure_.empty() ? "" : " (" + first_failure_ + ")");
    return UnlockAfterUnit(BackendCode::kError);
  }
  return UnlockAfterUnit(Failure(result.get(), "commit"));
}

BackendCode PostgresBackend::Rollback() {
  if (!conn_ || !transaction_) {
    error_ = "rollback: no transaction is open";
    return BackendCode::kError;
  }
  transaction_ = false;
  aborted_ = false;
  staged_table_ready_ = false;  // its creation may have been part of the unit
  ForgetAll();
  // What the unit left to go with its next statement is undone with it, unsent.
  bool begun = waiting_ != Waiting::kUnit && waiting_ != Waiting::kSavepoint;
  waiting_ = Waiting::kNone;
  for (size_t i = 0; i < queued_.size(); ++i) {
    if (queued_[i].begins_unit) {
      queued_.erase(queued_.begin() + static_cast<std::ptrdiff_t>(i), queued_.end());
      begun = false;
      break;
    }
  }
  if (begun) queued_.clear();
  if (!begun) return UnlockAfterUnit(BackendCode::kOk);
  if (trial_) return UnlockAfterUnit(UndoUnitInTrial());
  Result result(Exchange({nullptr, "ROLLBACK", nullptr, 0, true}));
  return UnlockAfterUnit(result.ok() ? BackendCode::kOk : Failure(result.get(), "rollback"));
}

// Record locks and names stay the connection's own, outside the trial's transaction: they are given back
// after each record as in any run. The rows a trial changes stay held against other connections' changes
// until it ends.
BackendCode PostgresBackend::BeginTrial() {
  if (!conn_) return NotOpen();
  if (transaction_ || trial_) {
    error_ = "begin a trial: a transaction is already open";
    return BackendCode::kError;
  }
  EndReads();
  ForgetAll();
  BackendCode code = Simple("BEGIN", "begin a trial");
  trial_ = code == BackendCode::kOk;
  trial_failure_.clear();
  return code;
}

void PostgresBackend::EndTrial() {
  if (!trial_) return;
  if (transaction_) (void)Rollback();
  trial_ = false;
  trial_failure_.clear();
  ForgetAll();
  // A failure the settling of earlier answers reports is no failure of the rollback: it is asked again.
  if (conn_ && Simple("ROLLBACK", "end a trial") != BackendCode::kOk && conn_) (void)Simple("ROLLBACK", "end a trial");
}

// The snapshot's BEGIN goes with its first read, and its end without a wait for the answer: a snapshot
// costs no round trip of its own, and one that read nothing costs nothing.
BackendCode PostgresBackend::BeginReads() {
  if (!conn_) return NotOpen();
  if (transaction_ || reading_ || trial_) return BackendCode::kOk;
  ForgetReads();
  asked_.clear();
  waiting_ = Waiting::kReads;
  reading_ = true;
  return BackendCode::kOk;
}

void PostgresBackend::EndReads() {
  if (!reading_) return;
  reading_ = false;
  ForgetReads();
  if (waiting_ == Waiting::kReads) {
    waiting_ = Waiting::kNone;
    return;
  }
  if (conn_) queued_.push_back({std::string(), "COMMIT", Params(), "end reads"});
}

// A unit of a trial kept: its savepoint let go. A unit that failed, or whose release fails, is undone
// instead and the commit fails.
BackendCode PostgresBackend::ReleaseUnitInTrial() {
  std::string failure;
  if (aborted_) {
    failure = "commit: the unit was undone after an earlier failure" +
              (first_failure_.empty() ? "" : " (" + first_failure_ + ")");
  } else {
    Result result(Exchange({nullptr, "RELEASE SAVEPOINT xfr_unit", nullptr, 0, true}));
    if (result.ok()) return BackendCode::kOk;
    Failure(result.get(), "commit");
    failure = error_;
  }
  aborted_ = false;
  (void)UndoUnitInTrial();
  error_ = failure;
  return BackendCode::kError;
}

// The unit's savepoint rolled back to and let go; the trial goes on as it was before the unit.
BackendCode PostgresBackend::UndoUnitInTrial() {
  Result back(Exchange({nullptr, "ROLLBACK TO SAVEPOINT xfr_unit", nullptr, 0, true}));
  Result release(back.ok() ? Exchange({nullptr, "RELEASE SAVEPOINT xfr_unit", nullptr, 0, false}) : nullptr);
  if (back.ok() && release.ok()) return BackendCode::kOk;
  const BackendCode code = Failure(back.ok() ? release.get() : back.get(), "rollback");
  if (!TrialWhole()) return code;
  // Only an answer of an earlier statement failed: the undo itself went through.
  return BackendCode::kOk;
}

// Whether the trial's transaction can still run statements: outside a unit a failed statement spoils
// it for good, having no savepoint to go back to. The cause is kept for the units that follow.
bool PostgresBackend::TrialWhole() {
  if (!conn_) {
    if (trial_failure_.empty()) trial_failure_ = broken_.empty() ? "the connection is closed" : broken_;
    return false;
  }
  if (!trial_failure_.empty()) return false;
  if (Settle() != BackendCode::kOk) late_failure_.clear();
  if (conn_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS) return true;
  trial_failure_ = error_.empty() ? "a statement of the trial failed" : error_;
  return false;
}

}  // namespace xfr::archive_db::pg

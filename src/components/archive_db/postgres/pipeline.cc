// The exchange with the server: statements sent alone or in one pipelined message with what waits for
// the next one, answers read back, and a connection that broke off closed.

#include <deque>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// Every statement that cannot go into a pipeline (several in one text, or the catalogue's) goes alone,
// after what waits or is in flight.
BackendCode PostgresBackend::Simple(const std::string& sql, const std::string& what) {
  BackendCode settled = Settle();
  if (settled != BackendCode::kOk) return settled;
  Result result(PQexec(conn_, sql.c_str()));
  return result.ok() ? BackendCode::kOk : Failure(result.get(), what);
}

PGresult* PostgresBackend::Execute(const std::string& name, Params& params, int result_format) {
  return Exchange({name.c_str(), nullptr, &params, result_format});
}

PGresult* PostgresBackend::ExecuteText(const std::string& text, Params* params) {
  return Exchange({nullptr, text.c_str(), params, 0});
}

const char* PostgresBackend::BeginText(Waiting waiting) {
  if (waiting == Waiting::kSavepoint) return "SAVEPOINT xfr_unit";
  return waiting == Waiting::kReads ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
}

bool PostgresBackend::Send(const Request& request) {
  Params none;
  Params& params = request.params ? *request.params : none;
  if (request.name) {
    return PQsendQueryPrepared(conn_, request.name, params.count(), params.values(), params.lengths(), params.formats(),
                               request.result_format) == 1;
  }
  return PQsendQueryParams(conn_, request.text, params.count(), nullptr, params.values(), params.lengths(),
                           params.formats(), request.result_format) == 1;
}

PGresult* PostgresBackend::RunAlone(const Request& request) {
  Params none;
  Params& params = request.params ? *request.params : none;
  if (request.name) {
    return PQexecPrepared(conn_, request.name, params.count(), params.values(), params.lengths(), params.formats(),
                          request.result_format);
  }
  return PQexecParams(conn_, request.text, params.count(), nullptr, params.values(), params.lengths(), params.formats(),
                      request.result_format);
}

PGresult* PostgresBackend::Exchange(const Request* request, std::vector<Request>* more,
                                    std::vector<PGresult*>* answers) {
  const bool alone = !more || more->empty();
  if (waiting_ == Waiting::kNone && in_flight_.empty() && queued_.empty() && alone) {
    return request ? RunAlone(*request) : PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
  }
  const bool begin = waiting_ != Waiting::kNone;
  const char* begin_text = BeginText(waiting_);
  waiting_ = Waiting::kNone;
  std::deque<Queued> queued = std::move(queued_);
  queued_.clear();
  bool sent = EnterPipeline();
  for (Queued& q : queued) sent = sent && Send(q.AsRequest());
  sent = sent && (!begin || PQsendQueryParams(conn_, begin_text, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1);
  // The end of a transaction runs whatever failed before it, so the server never keeps it open.
  const bool ends = request && request->ends_transaction && !queued.empty();
  sent = sent && (!ends || PQpipelineSync(conn_) == 1);
  sent = sent && (!request || Send(*request));
  if (!alone) {
    for (const Request& next : *more) sent = sent && Send(next);
  }
  const bool synced = queued.empty() && !begin && !request;  // only answers in flight to read
  sent = sent && (synced || PQpipelineSync(conn_) == 1);
  if (!sent || !CollectInFlight()) return Broken();
  std::string queued_failure;
  for (const Queued& q : queued) {
    Result answer(NextResult());
    if (!answer.get()) return Broken();
    if (!answer.ok() && queued_failure.empty()) queued_failure = q.what + ": " + MessageOf(answer.get());
  }
  Result begun(begin ? NextResult() : nullptr);
  if (ends && !ReadSync()) return Broken();
  Result result(request ? NextResult() : nullptr);
  if (!alone) {
    for (size_t i = 0; i < more->size(); ++i) {
      PGresult* answer = NextResult();
      if (!answer) return Broken();
      answers->push_back(answer);
    }
  }
  if (!synced && !ReadSync()) return Broken();
  if (PQexitPipelineMode(conn_) != 1) return Broken();
  if (!queued_failure.empty()) {
    if (late_failure_.empty()) late_failure_ = queued_failure;
    return nullptr;
  }
  if (begin && !begun.ok()) return begun.release();
  if (!late_failure_.empty()) return nullptr;
  return request ? result.release() : PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
}

// A server's message of a failed result, without its line end.
std::string PostgresBackend::MessageOf(PGresult* result) {
  std::string message = PQresultErrorMessage(result);
  if (message.empty()) message = "skipped after an earlier failure";
  TrimLineEnd(&message);
  return message;
}

// A statement whose answer only the unit's commit needs: it goes with the unit's next statement, whose
// call (or the commit) reports its failure.
BackendCode PostgresBackend::Queue(Queued statement) {
  if (!conn_) return NotOpen();
  if (waiting_ != Waiting::kNone) {
    Queued begin{std::string(), BeginText(waiting_), Params(), "begin"};
    begin.begins_unit = waiting_ == Waiting::kUnit || waiting_ == Waiting::kSavepoint;
    queued_.push_back(std::move(begin));
    waiting_ = Waiting::kNone;
  }
  queued_.push_back(std::move(statement));
  return BackendCode::kOk;
}

// Sent at once, its answer read with the next exchange: for statements that leave nothing to decide
// (the release of a lock), which then cost the program no wait. A failure of one is reported by the
// next call, which meets the broken connection in turn.
BackendCode PostgresBackend::SendLater(const Request& request, const char* what) {
  if (!EnterPipeline() || !Send(request) || PQpipelineSync(conn_) != 1) {
    return Failure(Broken(), what);
  }
  in_flight_.push_back(what);
  return BackendCode::kOk;
}

// Whatever waits sent, and every answer in flight read, before a statement that goes alone.
BackendCode PostgresBackend::Settle() {
  if (waiting_ == Waiting::kNone && in_flight_.empty() && queued_.empty()) return BackendCode::kOk;
  Result answer(Exchange(nullptr));
  if (!answer.ok()) return Failure(answer.get(), answer.get() ? "begin" : "send");
  return BackendCode::kOk;
}

// The next statement's result in a pipeline (null when the connection broke), past its closing null.
PGresult* PostgresBackend::NextResult() {
  PGresult* result = PQgetResult(conn_);
  if (!result || PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
    PQclear(result);
    return nullptr;
  }
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  return result;
}

// Past the end of a pipeline's segment; false when the connection broke.
bool PostgresBackend::ReadSync() {
  for (int nulls = 0; nulls < 2;) {
    PGresult* result = PQgetResult(conn_);
    if (!result) {
      if (PQstatus(conn_) == CONNECTION_BAD) return false;
      ++nulls;
      continue;
    }
    const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
    PQclear(result);
    if (sync) return true;
    nulls = 0;
  }
  return false;
}

// The answers of the statements sent ahead; the first failure among them is kept for the next call.
bool PostgresBackend::CollectInFlight() {
  while (!in_flight_.empty()) {
    const std::string what = in_flight_.front();
    in_flight_.pop_front();
    Result answer(NextResult());
    if (!ReadSync()) return false;
    if (!answer.ok() && late_failure_.empty()) {
      std::string message = PQresultErrorMessage(answer.get());
      TrimLineEnd(&message);
      late_failure_ = what + ": " + message;
    }
  }
  return true;
}

// A connection whose exchange broke off cannot be trusted with another statement: it is closed, which
// ends its transaction without a commit and frees its locks. The result says why.
PGresult* PostgresBackend::Broken() {
  std::string message = conn_ ? PQerrorMessage(conn_) : "";
  TrimLineEnd(&message);
  broken_ = "the connection to the server broke off" + (message.empty() ? "" : ": " + message);
  PQfinish(conn_);
  conn_ = nullptr;
  in_flight_.clear();
  queued_.clear();
  after_unit_.clear();
  waiting_ = Waiting::kNone;
  ForgetAll();
  return nullptr;
}

}  // namespace xfr::archive_db::pg

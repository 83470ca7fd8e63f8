#pragma once
// The message box of this platform: there are no windows, so a box is one block on standard error (and in
// the message log of the host settings). A question is answered from the terminal when standard input is
// one, else from the host settings' [Messages] Answer.<number>, else by the box's default button.

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace xfr {

// Answer codes of a box.
enum BoxAnswer {
  kAnswerNone = 0,
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7
};

// Style bits of a box: button set (low 4 bits), icon, default button.
constexpr int kStyleOk = 0, kStyleOkCancel = 1, kStyleYesNoCancel = 3, kStyleYesNo = 4;
constexpr int kIconError = 16, kIconQuestion = 32, kIconWarning = 48, kIconInformation = 64;

class MessageBox {
 public:
  MessageBox(std::string log_file, std::map<long, int> answers);

  // Shows the text (Windows-1252) with the style; `number` identifies the message for preset answers
  // (0: none). Returns the answer code. `stop_answer` (not kAnswerNone) is the answer of a question that
  // nobody can answer and the host settings do not preset, in place of the default button.
  // Safe to call from several threads: a box is shown and logged whole, one at a time.
  int Show(const std::string& text, int style, long number, int stop_answer = kAnswerNone);
  // Every box of this one is shown by `other` instead (null: by this one again): the boxes of a run's
  // workers reach the run's own output, log and counts.
  void RelayTo(MessageBox* other) { relay_ = other; }

  // Named on every entry of the message log after its time, so that the entries of runs that share a log
  // can be told apart ("esecuzione pid 1234"); none until set.
  void SetRunLabel(std::string label) {
    std::lock_guard<std::mutex> lock(mutex_);
    run_label_ = std::move(label);
  }

  // Where boxes are written (standard error by default) and whether standard input may be asked.
  void SetOutput(std::FILE* out) { out_ = out; }
  void SetInteractive(bool interactive) { interactive_ = interactive; }
  // A run meant to go without dialogue (quiet, on-line): its questions that repeat work are not put to a
  // terminal either.
  void SetUnattended(bool unattended) { unattended_ = unattended; }
  // Every box shown, for the callers that want to inspect them (tests, the run's own summary).
  std::string last_text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_text_;
  }
  int count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  MessageBox* relay_ = nullptr;
  std::string log_file_;
  std::string run_label_;
  std::map<long, int> answers_;
  std::FILE* out_ = stderr;
  bool interactive_;
  bool unattended_ = false;
  std::string last_text_;
  int count_ = 0;
};

}  // namespace xfr

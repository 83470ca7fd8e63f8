/*
 * Shows a box as a block of text, settles its answer and appends both to the log. The low bits of
 * the style choose the buttons, the next four the icon word and two higher bits the default
 * button. Show starts from the default answer and lets the terminal, a preset or the stop answer
 * replace it, in that order of precedence. One mutex is held throughout, also while the terminal
 * is being read, so boxes from other threads wait their turn.
 */
#include "environment/message_box.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"

namespace xfr {
namespace {

struct Button {
  const char* label;
  // A capital letter, unique within its box: Show raises a typed a-z before comparing, and
  // "Ignora" takes G because "Interrompi" has I.
  char key;
  int answer;
};

std::vector<Button> ButtonsOf(int style) {
  switch (style & 0xF) {
    case 1: return {{"OK", 'O', kAnswerOk}, {"Annulla", 'A', kAnswerCancel}};
    case 2: return {{"Interrompi", 'I', kAnswerAbort}, {"Riprova", 'R', kAnswerRetry}, {"Ignora", 'G', kAnswerIgnore}};
    case 3: return {{"Sì", 'S', kAnswerYes}, {"No", 'N', kAnswerNo}, {"Annulla", 'A', kAnswerCancel}};
    case 4: return {{"Sì", 'S', kAnswerYes}, {"No", 'N', kAnswerNo}};
    case 5: return {{"Riprova", 'R', kAnswerRetry}, {"Annulla", 'A', kAnswerCancel}};
    default: return {{"OK", 'O', kAnswerOk}};
  }
}

const char* IconWord(int style) {
  switch (style & 0xF0) {
    case kIconError: return "Errore";
    case kIconQuestion: return "Domanda";
    case kIconWarning: return "Attenzione";
    case kIconInformation: return "Informazione";
    default: return "Messaggio";
  }
}

}  // namespace

MessageBox::MessageBox(std::string log_file, std::map<long, int> answers)
    : log_file_(std::move(log_file)), answers_(std::move(answers)), interactive_(isatty(STDIN_FILENO) != 0) {}

int MessageBox::Show(const std::string& text, int style, long number, int stop_answer) {
  // Handed on before the lock, so this box's own log, last text and count stay as they were.
  if (relay_ != nullptr) return relay_->Show(text, style, number, stop_answer);
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Button> buttons = ButtonsOf(style);
  // Style 260 (256 + 4) gives index 1, "No" of a yes/no box; an index beyond the buttons falls
  // back to the first.
  size_t default_index = static_cast<size_t>((style >> 8) & 0x3);
  if (default_index >= buttons.size()) default_index = 0;

  std::string block = std::string("xfrcont: ") + IconWord(style);
  if (number != 0) block += " (" + std::to_string(number) + ")";
  block += "\n" + platform::Cp1252ToUtf8(text) + "\n";
  std::string row;
  for (size_t i = 0; i < buttons.size(); ++i) {
    row += std::string(i ? " " : "") + "[" + buttons[i].label + "]";
  }
  block += row + "\n";

  int answer = buttons[default_index].answer;
  std::string how = "default";
  if (buttons.size() > 1) {
    auto preset = answers_.find(number);
    bool asked = false;
    const bool stops = stop_answer != kAnswerNone;
    // A question with a stop answer skips the terminal in an unattended run; any other one asked
    // there ignores its preset.
    if (interactive_ && !(stops && unattended_)) {
      std::fputs(block.c_str(), out_);
      std::string keys;
      for (const Button& b : buttons) keys += std::string(keys.empty() ? "" : "/") + b.key;
      std::fprintf(out_, "Risposta (%s): ", keys.c_str());
      std::fflush(out_);
      char line[64];
      if (std::fgets(line, sizeof line, stdin) != nullptr) {
        char c = line[0] >= 'a' && line[0] <= 'z' ? static_cast<char>(line[0] - 32) : line[0];
        for (const Button& b : buttons) {
          // Only the first character counts, and one that fits no button leaves the default
          // answer.
          if (b.key == c) answer = b.answer;
        }
        how = "terminal";
      }
      // Set at end of input too, because the block has already been written.
      asked = true;
    } else if (preset != answers_.end()) {
      for (const Button& b : buttons) {
        // A preset counts only if the box has that button: 1 (OK) on a yes/no box leaves the
        // default, and the stop answer is not tried.
        if (b.answer == preset->second) {
          answer = b.answer;
          how = "preset";
        }
      }
    } else if (stops) {
      for (const Button& b : buttons) {
        if (b.answer == stop_answer) {
          answer = b.answer;
          how = "nobody to answer";
        }
      }
    }
    if (!asked) std::fputs(block.c_str(), out_);
  } else {
    std::fputs(block.c_str(), out_);
  }
  std::fflush(out_);

  if (!log_file_.empty()) {
    // A log that cannot be opened is passed over; the answer still stands.
    if (std::FILE* log = std::fopen(log_file_.c_str(), "ab")) {
      const platform::LocalTime now = platform::Now();
      std::fprintf(log, "[%04d-%02d-%02d %02d:%02d:%02d.%03d%s%s]\n%s-> %d (%s)\n", now.year, now.month, now.day,
                   now.hour, now.minute, now.second, now.millisecond, run_label_.empty() ? "" : " ",
                   run_label_.c_str(), block.c_str(), answer, how.c_str());
      std::fclose(log);
    }
  }
  last_text_ = text;
  ++count_;
  return answer;
}

}  // namespace xfr

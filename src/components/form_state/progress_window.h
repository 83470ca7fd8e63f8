#pragma once
// The progress window FrmElab. This platform has no windows: while the window is shown it is one status
// line (caption and text) on the output stream, written only when that stream is a terminal. The window
// also keeps the cancel-requested flag that long operations poll.

#include <cstdio>
#include <string>

namespace xfr {

class Environment;

class FrmElab {
 public:
  static constexpr size_t kLabelLength = 40;

  // Writes to standard error when it is a terminal.
  explicit FrmElab(Environment& env);
  // Writes to `out`, as a terminal or not.
  FrmElab(Environment& env, std::FILE* out, bool terminal);

  // Clears the cancel-requested flag and loads the window, not yet shown, with its caption and the cancel
  // button shown or hidden. The animation file is folder + "\Loading.avi" (the current directory's when
  // the folder is empty); a status line plays no animation, so it is only remembered.
  void LoadFormElabora(const std::string& caption, bool show_cancel, const std::string& folder);
  // Shows the window when it is not shown yet and sets its text to the first 40 characters of `text`.
  void DisplayFormElabora(const std::string& text);
  // The progress after the text on the status line ("1234/5000, 0:42 rimanenti"); empty: none. Shown
  // only while the window is.
  void DisplayProgress(const std::string& progress);
  const std::string& progress() const { return progress_; }
  // Raises the cancel-requested flag and unloads the window (its status line is cleared).
  void UnloadFormElabora();
  // The cancel-requested flag: false while the window is loaded, true once it was unloaded.
  bool AnnullaFormElabora() const { return cancel_requested_; }

  // Keys of the window: Esc, Enter and Alt+A act as a click on the cancel button while it is shown.
  enum class Key { kEscape, kEnter, kAltA, kOther };
  void KeyDown(Key key);
  // A click on the cancel button asks message 95101; Yes unloads the window.
  void ClickAnnulla();
  // Closing from the system menu is refused; answers whether the window closed.
  bool CloseFromSystemMenu() { return false; }

  bool loaded() const { return loaded_; }
  bool visible() const { return visible_; }
  bool cancel_visible() const { return cancel_visible_; }
  const std::string& caption() const { return caption_; }
  const std::string& label() const { return label_; }
  const std::string& animation_file() const { return animation_file_; }

 private:
  void Draw();
  void Erase();

  Environment& env_;
  std::FILE* out_;
  bool terminal_;
  bool loaded_ = false;
  bool visible_ = false;
  bool cancel_visible_ = false;
  bool cancel_requested_ = false;
  bool drawn_ = false;
  std::string caption_;
  std::string label_;
  std::string progress_;
  std::string animation_file_;
};

}  // namespace xfr

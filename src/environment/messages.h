#pragma once
// The message catalogue (MESSAGGI.XML) and the display of its messages.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xfr {

class Environment;

struct ClsMsg {
  int32_t Id = 0;
  int32_t Buttons = 0;
  std::string Msg;  // Windows-1252
};

class MessageCatalogue {
 public:
  struct LoadResult {
    bool opened = false;
    std::vector<int32_t> duplicates;  // ids met again after their first entry (the first is kept)
  };
  // Replaces the catalogue with the messages of the file: every element named Messaggio at any depth.
  LoadResult Load(const std::string& host_path);
  const ClsMsg* Find(int32_t id) const;
  bool empty() const { return messages_.empty(); }
  size_t size() const { return messages_.size(); }

 private:
  std::map<std::string, ClsMsg> messages_;  // keyed by the number as decimal text
};

// Loads the catalogue; a missing file leaves it empty and asks for message 90028 (which then shows
// "File Messaggi non aperto"), duplicates are reported once in one box.
void LoadMessageCatalogue(Environment& env, const std::string& windows_path);

// Shows a catalogue message with up to five replacements; returns the box's answer, 0 when the catalogue
// text could not be shown. A message of style exactly 16 ends the run through the fatal shutdown.
int ShowMessage(Environment& env, int32_t number, const std::string& p1 = "", const std::string& p2 = "",
                const std::string& p3 = "", const std::string& p4 = "", const std::string& p5 = "",
                int caller_style = 0);

// A catalogue question whose default answer repeats work (try again?): when nobody can answer it (no
// terminal, a quiet or on-line run) and the host settings preset no answer, it gets `stop_answer`, so that
// a run on its own never repeats the work for ever.
int AskMessage(Environment& env, int32_t number, int stop_answer);

// The built-in messages of the user-management start; an error icon makes them fatal.
void ShowUserManagementMessage(Environment& env, int32_t number, const std::string& p1 = "",
                               const std::string& p2 = "");
// The built-in text of a user-management message (Windows-1252) and its icon.
std::string UserManagementText(int32_t number, int* icon);

}  // namespace xfr

/*
 * Replaces a coded field's value by the first value of its list when the list lacks it, and
 * decides whether such cases are reported. Apply compares and returns stored forms, and decodes a
 * binary value just for the message text. The debug switch comes in as a callback whose answer is
 * kept, so a later change of the settings files does not reach an existing ComboCheck.
 */
#include "records/combo_check.h"

#include <algorithm>
#include <cstdio>

#include "environment/environment.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "records/binary_fields.h"
#include "records/table_definitions.h"

namespace xfr::records {
namespace {

constexpr int kSettingSize = 101;  // values are read with at most 100 characters

// A rejected value as message 90073 shows it: as a number for the binary field types.
std::string RejectedValueText(const std::string& stored, int field_type) {
  double number = 0;
  switch (field_type) {
    case kTypeInt16: number = DecodeInt16(stored); break;
    case kTypeSingle: number = DecodeSingle(stored); break;
    case kTypeDouble:
    case kTypeDoubleRounded: number = RoundTo7Decimals(DecodeDouble(stored)); break;
    case kTypeInt32: number = DecodeInt32(stored); break;
    default: return stored;
  }
  std::string text = FieldNumberText(number);
  // FieldNumberText gives zero as the empty text, which would leave a gap in the message.
  return text.empty() ? "0" : text;
}

}  // namespace

bool DebugMessagesEnabled(Environment& env, const RunSettings& settings, const std::string& program_key) {
  // A non-empty value here settles the matter before the options file is looked at; an empty one
  // falls through to it.
  if (!ReadIni(env, "Ambiente", "programma", kCaptureSettingsFile, kSettingSize).empty()) return true;
  std::string options;
  if (program_key == kProgramName) {
    options = settings.DataDrive + "\\" + settings.RootFolder + "\\Options.ini";
  } else {
    options = std::string(1, static_cast<char>(CurrentDriveLetter(env))) + ":\\Options.ini";
  }
  if (!FileExists(env, options)) return false;
  std::string value = ReadIni(env, "OPTIONS", "AbilitaMessaggiDebug", options, kSettingSize);
  return !value.empty() && value != "0";
}

ComboCheck::ComboCheck(Environment& env, const TableDefinitions& definitions, std::function<bool()> debug_messages)
    : env_(env), definitions_(definitions), debug_messages_(std::move(debug_messages)) {}

bool ComboCheck::Debug() const {
  // A false answer is kept as well, so the settings are not read again. Without a callback the
  // answer is false.
  if (!debug_.has_value()) debug_ = debug_messages_ ? debug_messages_() : false;
  return *debug_;
}

std::string ComboCheck::Apply(int16_t t, int16_t p, const std::string& stored) const {
  // With no lists loaded the check is off altogether; otherwise a coded field would report 90072
  // for its missing list.
  if (definitions_.NRTABIDX(t) <= 0 || definitions_.combos_empty()) return stored;
  const ComboEntry* entry = definitions_.FindCombo(t, p);
  if (entry == nullptr) {
    // Debug() stands last so that a table that skips the message does not cause the settings to be
    // read.
    if (platform::UpperCp1252(definitions_.SKIPCMBVALUE(t)) != "Y" && Debug())
      ShowMessage(env_, 90072, std::to_string(t), std::to_string(p));
    return stored;
  }
  if (entry->DisableCheck != "0") return stored;
  // The match is exact on the stored form: padding blanks and case count, and binary values are
  // compared byte by byte.
  if (std::find(entry->values.begin(), entry->values.end(), stored) != entry->values.end()) return stored;
  if (Debug())
    ShowMessage(env_, 90073, RTrim(entry->DescrTable), entry->key.substr(0, 3) + "." + RTrim(entry->FieldName),
                RTrim(entry->DescrField), RejectedValueText(stored, entry->FieldType));
  // A list without values has nothing to put in place of the rejected one; the value stays.
  return entry->values.empty() ? stored : entry->values.front();
}

}  // namespace xfr::records

#pragma once
// The record model of one run: the table definitions, the combo check over them and the table areas,
// built in the order they depend on each other. The transfer owns one; tests make as many as they like.

#include <functional>

#include "records/combo_check.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"

namespace xfr::records {

struct RecordModel {
  // `debug_messages` answers whether the combo check shows its messages (DebugMessagesEnabled); it is
  // asked at most once, on the first check that could show one.
  RecordModel(Environment& env, std::function<bool()> debug_messages)
      : definitions(env), combo_check(env, definitions, std::move(debug_messages)),
        areas(env, definitions, &combo_check) {}
  RecordModel(const RecordModel&) = delete;
  RecordModel& operator=(const RecordModel&) = delete;

  TableDefinitions definitions;
  ComboCheck combo_check;
  TableAreas areas;
};

}  // namespace xfr::records

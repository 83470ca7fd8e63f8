#include "sections/business/business_section.h"

#include "environment/text.h"
#include "records/record_buffer.h"
#include "records/record_keys.h"

namespace xfr::sections {
namespace {

bool Ticked(records::ClsRs& rs, int position) {
  return rs.CampoString(position, 1) == "X";
}

void ReadTable(SectionContext& c, SectionState& state, int16_t t) {
  state.SetNew(t, c.services.ReadTableRecord(t) == 1);
}

// A new row of a table of several rows: given the next movement number when its key has one, built alone
// in the buffer group (the table's own row) or by the keyed read (a companion, which leaves the group as
// it is).
void NewRow(SectionContext& c, SectionState& state, int16_t t, bool through_group) {
  c.areas.ClearArea(t);
  c.services.SetNextMovementNumber(t);
  if (through_group) {
    c.services.LoadBufferGroup(t, kGroupNew);
    state.SetNew(t, true);
  } else {
    ReadTable(c, state, t);
  }
}

// The return's row of t that the lookup finds, held with its position and, when its key has a movement
// number, with that number as the area's, so that rows under it find it as their parent. False, with a
// new row in the area, when there is none.
bool LookUpRow(SectionContext& c, SectionState& state, int16_t t, const RowLookup& lookup, bool through_group) {
  c.areas.ClearArea(t);
  c.areas.SetCurrentTable(t);
  const std::string key = records::BaseKey(c.areas) + state.InputText(lookup.source, lookup.length);
  if (!c.services.ReadRowByKey(t, lookup.key, key)) {
    NewRow(c, state, t, through_group);
    return false;
  }
  c.areas.SetCurrentTable(t);
  if ((c.areas.definitions().GETFLAGKEY(t) & records::kDefMovement) != 0) {
    c.areas.SetKeyMov(t, records::MovementPart(c.areas, records::KeyFromRecord(c.areas, 1)));
  }
  state.SetNew(t, false);
  return true;
}

// The return's first row of t; a new one numbered after the return's last row (the first: it has none)
// when there is none.
void FirstRow(SectionContext& c, SectionState& state, int16_t t) {
  c.areas.ClearArea(t);
  const bool none = c.services.ReadFirstRow(t) == 1;
  if (none) {
    c.services.SetNextMovementNumber(t);
    c.areas.NewRecord(t);
  }
  state.SetNew(t, none);
}

bool ThroughGroup(const SectionTable& table, const SectionState& state) {
  return table.load == TableLoad::kNewRow || (table.load == TableLoad::kLookedUp && state.IsNew(table.table));
}

// Inserts a new row; false, with the run flag raised, when the archive refused it.
bool InsertRow(SectionContext& c, int16_t t, bool through_group, bool locked_numbering) {
  if (through_group && locked_numbering) {
    c.services.WriteBufferGroupNumbered();
  } else if (through_group) {
    c.services.WriteBufferGroup();
  } else {
    c.services.WriteNewRecord(t);
  }
  if (c.areas.HasPosition(t)) return true;
  c.flags.RowRefused = true;
  return false;
}

void ApplyStatus(SectionContext& c, int16_t t, const StatusOnWrite& status) {
  records::ClsRs& rs = c.areas.Buffer(t);
  rs.SetCampoInteger(status.position, status.value);
  if (status.field != kNoMark) c.services.MarkField(rs, status.field);
}

void TickControl(SectionContext& c, int position) {
  c.areas.Buffer(kControlTable).SetCampoString(position, 1, false, "X");
}

// The write of a changed table and the section's bookkeeping in the control record. A refused insert
// ends it before anything is written under the refused row or told of it.
void WriteChanged(const SectionTable& table, SectionContext& c, SectionState& state) {
  const int16_t t = table.table;
  if (table.status) ApplyStatus(c, t, *table.status);
  if (table.companion != 0 && state.IsNew(table.companion)) {
    // The return gets its main record together with the first record that needs it.
    if (table.companion_status) ApplyStatus(c, table.companion, *table.companion_status);
    state.SetTable(table.companion);
    for (const Step& step : table.companion_steps) RunStep(step, state, c.services);
    state.SetTable(t);
    if (!InsertRow(c, table.companion, false, false)) return;
  }
  if (state.IsNew(t)) {
    for (const Step& step : table.on_insert) RunStep(step, state, c.services);
    if (!InsertRow(c, t, ThroughGroup(table, state), table.locked_numbering)) return;
  } else {
    c.services.WriteExistingRecord(t);
  }
  if (table.presence != 0) TickControl(c, table.presence);
  if (table.income) TickControl(c, kIncomeSectionFilled);
  TickControl(c, kSomeSectionFilled);
  c.services.RecordDeclarationType(table.declaration_type);
  c.services.MarkSectionFilled();
  if (table.stamp_business_income) StampBusinessIncome(c);
}

// Brings the companion and the table's record into their areas; false when the table's step ends here
// (a row found that is kept as it is).
bool LoadTable(const SectionTable& table, SectionContext& c, SectionState& state) {
  const int16_t t = table.table;
  // A new row's companion is the start table it hangs from, read at the start.
  if (table.companion != 0 && table.load != TableLoad::kNewRow) {
    c.areas.ClearArea(t);
    if (table.companion_lookup.key != 0) {
      LookUpRow(c, state, table.companion, table.companion_lookup, false);
    } else {
      ReadTable(c, state, table.companion);
    }
    if (table.load == TableLoad::kRecord) ReadTable(c, state, t);
  }
  switch (table.load) {
    case TableLoad::kRecord: break;
    case TableLoad::kExistingRow: c.services.LoadBufferGroup(t, kGroupExisting); break;
    case TableLoad::kNewRow: NewRow(c, state, t, true); break;
    case TableLoad::kFirstRow: FirstRow(c, state, t); break;
    case TableLoad::kLookedUp:
      // A new companion has no rows yet: whatever its fresh number finds belongs to no companion.
      if (table.companion != 0 && state.IsNew(table.companion)) {
        NewRow(c, state, t, true);
        break;
      }
      if (LookUpRow(c, state, t, table.lookup, true) && table.keep_found) return false;
      break;
  }
  return true;
}

// `kept`: the area a previous table left for this step, cleared with this table's.
void RunTable(const SectionTable& table, SectionContext& c, SectionState& state, int16_t& kept) {
  const int16_t t = table.table;
  const int16_t buffer_state = c.services.BufferState();
  if (LoadTable(table, c, state)) {
    c.areas.SetCurrentTable(t);
    c.services.TakeSnapshot(t);
    const int16_t tick_table = table.force_data_of != 0 ? table.force_data_of : t;
    c.flags.ForceData = table.force_data_tick != 0 && Ticked(c.areas.Buffer(tick_table), table.force_data_tick);

    state.SetTable(table.steps_into != 0 ? table.steps_into : t);
    RunGroups(table.groups, state, c.services);
    state.SetTable(t);

    if (table.written) {
      // Under the force-data flag IsChanged first folds the user's protected values back into the area.
      if (c.areas.IsChanged(t)) WriteChanged(table, c, state);
      if (table.stamp_transfer_time) c.services.StampTransferTime();
    }
  }

  if (!table.keep_area) c.areas.ClearArea(t);
  if (kept != 0) c.areas.ClearArea(kept);
  kept = table.keep_area ? t : 0;
  if (table.companion != 0) c.areas.ClearArea(table.companion);
  c.services.DropSnapshots();
  c.flags.ForceData = false;
  // The state a group load set is given back.
  if (table.load != TableLoad::kRecord) c.services.SetBufferState(buffer_state);
}

}  // namespace

SectionTable LateTable(int16_t table, int force_data_tick, int presence, int16_t main_table,
                       StatusOnWrite main_status) {
  SectionTable t;
  t.table = table;
  t.force_data_tick = force_data_tick;
  t.presence = presence;
  t.stamp_business_income = true;
  t.companion = main_table;
  t.companion_status = main_status;
  return t;
}

bool RunBusinessSection(const BusinessSection& section, SectionContext& context) {
  SectionState state(context.areas, context.flags, section.input_table, context.option);
  for (int16_t t : section.start_tables) context.areas.ClearArea(t);
  for (int16_t t : section.start_tables) ReadTable(context, state, t);
  if (section.lock_tick != 0 && Ticked(context.areas.Buffer(section.main_table), section.lock_tick)) {
    context.flags.SectionReportCode = section.locked_code;
    if (section.stamp_when_locked) context.services.StampTransferTime();
    for (int16_t t : section.start_tables) context.areas.ClearArea(t);
    return false;
  }
  int16_t kept = 0;
  for (const SectionTable& table : section.tables) RunTable(table, context, state, kept);
  if (kept != 0) context.areas.ClearArea(kept);
  return true;
}

void StampBusinessIncome(SectionContext& context) {
  const platform::LocalTime day = context.clock();
  const std::string date = ZeroPad(day.day, 2) + ZeroPad(day.month, 2) + ZeroPad(day.year, 4);
  const platform::LocalTime now = context.clock();
  const std::string time = ZeroPad(now.hour, 2) + ZeroPad(now.minute, 2) + ZeroPad(now.second, 2);
  records::ClsRs& control = context.areas.Buffer(kControlTable);
  control.SetCampoString(kBusinessDatePosition, 8, true, date);
  control.SetCampoString(kBusinessTimePosition, 6, true, time);
}

}  // namespace xfr::sections

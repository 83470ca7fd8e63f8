#include "sections/return/quadro_ac.h"

namespace xfr::sections {
namespace {

constexpr int kAcPresence = 664;

// Key 2 of table 048: the return number, "048" and the building code; of table 049: the building's key,
// "049" and the supplier code.
constexpr int16_t kCodeKey = 2;
constexpr RowLookup kBuilding{kCodeKey, 76, 16};
constexpr RowLookup kSupplier{kCodeKey, 108, 16};

constexpr int kBuildingCode = 78;
constexpr int kPlaceKindField = 18;    // coded field of table 048 at 326
constexpr int kSupplierKindField = 16;  // coded field of table 049 at 284

BusinessSection MakeBuilding() {
  SectionTable t;
  t.table = kAcBuildingTable;
  t.load = TableLoad::kLookedUp;
  t.lookup = kBuilding;
  t.keep_found = true;
  // The row number SetNextMovementNumber gives; a refused row stops the record, it is never retried.
  t.locked_numbering = false;
  t.presence = kAcPresence;
  //  Row                       input      target  mark
  t.groups = {
      {Always(),
       {
           Text(76, 16, kBuildingCode, kNoMark),
           Text(108, 40, 110, kNoMark),
           Text(188, 4, 246, kNoMark),
           Text(196, 1, 254, kNoMark),
           Text(198, 35, 256, kNoMark),
           CodedInteger(268, 1, 326, kPlaceKindField, kNoMark),
           Text(270, 3, 330, kNoMark),
           Text(276, 4, 336, kNoMark),
           Text(284, 5, 344, kNoMark),
           Text(294, 4, 354, kNoMark),
           Text(302, 4, 362, kNoMark),
           NumericText(310, 8, 370, kNoMark),
           Text(326, 9, 386, kNoMark),
           Text(344, 2, 404, kNoMark),
           Text(348, 28, 408, kNoMark),
       }},
  };
  BusinessSection s;
  s.name = "QUADROAC1";
  s.input_table = kAcBuildingInput;
  s.main_table = kAcBuildingTable;
  s.tables = {t};
  return s;
}

BusinessSection MakeSupplier() {
  SectionTable t;
  t.table = kAcSupplierTable;
  t.load = TableLoad::kLookedUp;
  t.lookup = kSupplier;
  t.locked_numbering = false;
  t.companion = kAcBuildingTable;
  t.companion_lookup = kBuilding;
  // A building that only its suppliers bring holds its code alone.
  t.companion_steps = {Text(76, 16, kBuildingCode, kNoMark)};
  t.presence = kAcPresence;
  //  Row                       input      target  mark
  t.groups = {
      {OnlyNew(),
       {
           Text(108, 16, 136, kNoMark),
           Text(140, 40, 168, kNoMark),
           Text(220, 18, 248, kNoMark),
           CodedText(256, 1, 284, kSupplierKindField, kNoMark),
           NumericText(258, 8, 286, kNoMark),
           Text(274, 4, 302, kNoMark),
           Text(282, 28, 310, kNoMark),
           Text(338, 2, 366, kNoMark),
           ZeroPadded(366, 3, 386, kNoMark),
       }},
      {Always(),
       {
           Amount(342, 12, 370, kNoMark),
       }},
  };
  BusinessSection s;
  s.name = "QUADROAC2";
  s.input_table = kAcSupplierInput;
  s.main_table = kAcSupplierTable;
  s.tables = {t};
  return s;
}

}  // namespace

const BusinessSection& QuadroAcBuildingSection() {
  static const BusinessSection section = MakeBuilding();
  return section;
}

const BusinessSection& QuadroAcSupplierSection() {
  static const BusinessSection section = MakeSupplier();
  return section;
}

void QUADROAC1(SectionContext& context) { RunBusinessSection(QuadroAcBuildingSection(), context); }

void QUADROAC2(SectionContext& context) { RunBusinessSection(QuadroAcSupplierSection(), context); }

}  // namespace xfr::sections

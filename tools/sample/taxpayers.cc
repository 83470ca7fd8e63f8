/*
 * Invents the taxpayers of a sample export from fixed lists of names, streets and places.
 * MakeTaxpayer takes its choices from one random stream chosen by the seed and the taxpayer's
 * index, and hands the same stream to MakeBuildings. Because each draw moves the stream on,
 * adding, removing or reordering a draw changes the values that follow it. Faults are applied
 * last, over a taxpayer that is already complete. Key and XmlFileName are worked out from the
 * finished fields when they are called.
 */
#include "sample/taxpayers.h"

#include "run/input_files.h"
#include "run/return_key.h"
#include "sample/sample_random.h"

namespace xfr::sample {
namespace {

constexpr uint64_t kTaxpayerStream = 1;

// Some surnames hold a blank or an apostrophe, or have just two letters, so that the code built
// from them meets these cases too. Reordering the list changes which surname a given seed yields.
const char* const kSurnames[] = {"ROSSI", "RUSSO", "FERRARI", "ESPOSITO", "BIANCHI", "ROMANO", "COLOMBO",
                                 "RICCI", "MARINO", "GRECO", "BRUNO", "GALLO", "CONTI", "DE LUCA", "COSTA",
                                 "GIORDANO", "MANCINI", "RIZZO", "LOMBARDI", "MORETTI", "FO", "DAL BO",
                                 "D'ANGELO", "BARBIERI", "FONTANA", "SANTORO", "MARIANI", "RINALDI"};
const char* const kMaleNames[] = {"MARIO", "LUCA", "GIUSEPPE", "MARCO", "ANDREA", "FRANCESCO", "ALESSANDRO",
                                  "LORENZO", "MATTEO", "GIOVANNI", "PIETRO", "UGO", "GIAN MARIA", "NICOLA"};
const char* const kFemaleNames[] = {"GIULIA", "FRANCESCA", "CHIARA", "SARA", "ANNA", "MARIA", "ELENA",
                                    "LAURA", "VALENTINA", "MARTINA", "ALESSIA", "EVA", "ANNA MARIA", "ILARIA"};
const char* const kCompanyWords[] = {"EDILIZIA", "TRASPORTI", "IMPIANTI", "SERVIZI", "COMMERCIALE",
                                     "ALIMENTARI", "MECCANICA", "TESSILE", "INFORMATICA", "AGRICOLA"};
const char* const kCompanyForms[] = {"SRL", "SNC", "SAS", "S.R.L.S."};

// Street addresses as the accounting program holds them, chosen to walk every branch of the program's
// split into street type, name and house number (two blanks, a comma, no number, a number too long,
// a word that only begins like a street type, the accented "LOCALITÀ" in Windows-1252).
const char* const kStreets[] = {
    "VIA ROMA 12",           "VIALE DEI MILLE 5/A",       "CORSO VITTORIO EMANUELE 120", "PIAZZA GARIBALDI, 3",
    "P.ZZA DUOMO 1",         "LOCALIT\xC0 SAN ROCCO",     "LOC. PIANO 123456",           "CONTRADA SERRA SNC",
    "VIA GARIBALDI",         "VIAGGIO DEL SOLE 8",        "STRADA PROVINCIALE 45 KM 3",  "VICOLO STRETTO 2B",
    "  VIA  VERDI   7 ",     "BORGO SAN DALMAZZO 14",     "LARGO ARGENTINA 40",          "Via Manzoni 21",
    "C.SO MAZZINI 9",        "LUNGOMARE COLOMBO 77",      "FRAZIONE PIEVE 2",            "V. DANTE ALIGHIERI 33",
};

// The columns follow the members of Place. Taxpayers and buildings keep pointers into this array,
// which stay valid because it lives as long as the program.
const Place kPlaces[] = {
    {"H501", "ROMA", "RM", "00184", "12"},      {"F205", "MILANO", "MI", "20121", "03"},
    {"L219", "TORINO", "TO", "10121", "01"},    {"F839", "NAPOLI", "NA", "80133", "15"},
    {"A944", "BOLOGNA", "BO", "40121", "08"},   {"D612", "FIRENZE", "FI", "50122", "09"},
    {"G273", "PALERMO", "PA", "90133", "19"},   {"D969", "GENOVA", "GE", "16121", "07"},
    {"L736", "VENEZIA", "VE", "30124", "05"},   {"B354", "CAGLIARI", "CA", "09124", "20"},
    {"L781", "VERONA", "VR", "37121", "05"},    {"A662", "BARI", "BA", "70121", "16"},
    {"G224", "PADOVA", "PD", "35122", "05"},    {"H294", "RIMINI", "RN", "47921", "08"},
    {"C351", "CATANIA", "CT", "95124", "19"},   {"L424", "TRIESTE", "TS", "34121", "06"},
    {"A271", "ANCONA", "AN", "60121", "11"},    {"G478", "PERUGIA", "PG", "06121", "10"},
    {"L378", "TRENTO", "TN", "38122", "04"},    {"A326", "AOSTA", "AO", "11100", "02"},
    {"E506", "LECCE", "LE", "73100", "16"},     {"G942", "POTENZA", "PZ", "85100", "17"},
    {"C352", "CATANZARO", "CZ", "88100", "18"}, {"B519", "CAMPOBASSO", "CB", "86100", "14"},
    {"A345", "L'AQUILA", "AQ", "67100", "13"},  {"H703", "SALERNO", "SA", "84121", "15"},
    {"A794", "BERGAMO", "BG", "24121", "03"},   {"F704", "MONZA", "MB", "20900", "03"},
};

// Chance in percent that a taxpayer has records in each input file (walk order of kInputFiles), and the
// most rows one taxpayer can have there.
struct FileShare {
  // With 0 no draw is made for the file, and its row count stays 0.
  int percent;
  int most_rows;
};
// The loop in MakeTaxpayer uses the same index here and in Taxpayer::rows, so a new input file
// needs an entry in its place here and room in that array.
constexpr FileShare kShares[kInputFileCount] = {
    {100, 1},  // 740-ANA (decided apart)
    {30, 1},   // 740-D
    {30, 1},   // 740-E
    {25, 1},   // 740-F
    {25, 1},   // 740-G
    {60, 1},   // 740-IRAP
    {0, 0},    // 740-AC1 (from the buildings)
    {0, 0},    // 740-AC2 (from the suppliers)
    {30, 1},   // 740-EC
    {50, 1},   // 740-ACC
    {15, 1},   // 740-LM
    {40, 4},   // 740-IS: several rows
    {20, 1},   // 740-RX
    {50, 4},   // 740-RS: several rows
    {40, 1},   // IS-EXP
};

// Brings the text to exactly `width` characters: a shorter one gets blanks at the end, a longer
// one is cut.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Gives about 12 taxpayers in 100 one to three buildings, each with one to three suppliers. It
// continues the caller's random stream, so its place among the caller's draws matters.
void MakeBuildings(SampleRandom& random, Taxpayer* t) {
  int count = random.Percent(12) ? random.Between(1, 3) : 0;
  for (int b = 0; b < count; ++b) {
    Building building;
    building.code = Padded(CompanyFiscalCode(random.Between(0, 8999999), random.Between(1, 99)), 16);
    building.place = &random.Pick(kPlaces);
    building.name = std::string("CONDOMINIO ") + random.Pick(kStreets);
    building.in_first_file = !random.Percent(15);
    int suppliers = random.Between(1, 3);
    for (int s = 0; s < suppliers; ++s) {
      Supplier supplier;
      // The test on s comes first because front() needs a supplier already in the list. A repeat
      // is thus a copy of the building's first supplier, whichever one came just before.
      if (s > 0 && random.Percent(10)) {
        supplier = building.suppliers.front();  // the same supplier again: its amount is refreshed
      } else {
        supplier.code = Padded(CompanyFiscalCode(random.Between(0, 8999999), random.Between(1, 99)), 16);
        supplier.name = std::string(random.Pick(kCompanyWords)) + " " + random.Pick(kSurnames) + " " +
                        random.Pick(kCompanyForms);
      }
      building.suppliers.push_back(supplier);
    }
    t->buildings.push_back(std::move(building));
  }
}

}  // namespace

// The vector is filled once, on the first call, and the reference stays valid afterwards. Its
// elements are copies of kPlaces, so a taxpayer's Place pointer never equals the address of an
// element here; compare the codes instead.
const std::vector<Place>& Places() {
  static const std::vector<Place> places(std::begin(kPlaces), std::end(kPlaces));
  return places;
}

// Nothing is cached: a fault that replaces the fiscal code or the suffix shows in the key and in
// the XML file name.
std::string Taxpayer::Key() const { return TaxpayerKey(fiscal_code, std::string(1, suffix)); }

std::string Taxpayer::XmlFileName() const { return TaxpayerXmlName(Key()); }

Taxpayer MakeTaxpayer(uint64_t seed, int index, int fault_percent) {
  SampleRandom random = SampleRandom::Stream(seed, kTaxpayerStream, static_cast<uint64_t>(index));
  Taxpayer t;
  t.index = index;
  t.company = random.Percent(20);
  PersonIdentity& p = t.person;
  p.female = random.Percent(50);
  p.surname = random.Pick(kSurnames);
  p.first_name = p.female ? random.Pick(kFemaleNames) : random.Pick(kMaleNames);
  p.birth_year = random.Between(1940, 2000);
  p.birth_month = random.Between(1, 12);
  // Stopping at 28 makes the day valid in every month, February included.
  p.birth_day = random.Between(1, 28);
  t.birthplace = &random.Pick(kPlaces);
  // PersonalFiscalCode receives only the person, so the birthplace code has to be stored there
  // before the fiscal code is made.
  p.municipality_code = t.birthplace->code;
  t.residence = &random.Pick(kPlaces);
  // The second pick can land on the residence again, so the two are equal in somewhat more than 70
  // cases in 100.
  t.domicile = random.Percent(70) ? t.residence : &random.Pick(kPlaces);
  t.street = random.Pick(kStreets);
  t.second_street = random.Pick(kStreets);
  if (t.company) {
    t.company_name = std::string(random.Pick(kCompanyWords)) + " " + p.surname + " " + random.Pick(kCompanyForms);
    t.fiscal_code = Padded(CompanyFiscalCode(random.Between(0, 8999999), random.Between(1, 120)), 16);
  } else {
    t.fiscal_code = PersonalFiscalCode(p);
  }
  std::string first = p.first_name.substr(0, p.first_name.find(' '));
  t.email = std::string(1, static_cast<char>(first[0])) + "." + p.surname.substr(0, p.surname.find_first_of(" '")) +
            std::to_string(index) + "@Esempio.IT";
  for (size_t i = 1; i < t.email.size() && t.email[i] != '@'; ++i) {
    if (t.email[i] >= 'A' && t.email[i] <= 'Z') t.email[i] = static_cast<char>(t.email[i] + 32);
  }
  // One draw decides both dates so that they match: 0 to 79 gives the calendar year, 80 to 92
  // blanks, and 93 to 99 a year running from July to June.
  int dates = random.Below(100);
  if (dates < 80) {
    t.year_start = "01012021";
    t.year_end = "31122021";
  } else if (dates < 93) {
    t.year_start = t.year_end = std::string(8, ' ');
  } else {
    t.year_start = "01072020";
    t.year_end = "30062021";
  }
  t.simulation = random.Percent(5) ? 'X' : ' ';
  int kind = random.Below(100);
  // Of 100 draws, 0 to 54 give '0' and 55 to 84 give '1'; the remaining 15 share '2' to '5'
  // through a second draw.
  t.kind = kind < 55 ? '0' : kind < 85 ? '1' : static_cast<char>('2' + random.Below(4));
  t.writes_xml = random.Percent(10);
  t.in_master_file = !random.Percent(3);
  // Starts at 1 because the master file at index 0 is governed by in_master_file; rows[0] stays 0.
  for (int f = 1; f < kInputFileCount; ++f) {
    if (kShares[f].percent > 0 && random.Percent(kShares[f].percent)) t.rows[f] = random.Between(1, kShares[f].most_rows);
  }
  MakeBuildings(random, &t);
  // As the last draws of the stream, these leave the rest alone: with the same seed and index,
  // another fault_percent changes only the fault and the fields it overwrites.
  if (random.Percent(fault_percent)) {
    // Relies on the order of Fault: kNone is 0 and the four real faults are 1 to 4.
    t.fault = static_cast<Fault>(1 + random.Below(4));
    switch (t.fault) {
      case Fault::kBadFiscalCode:
        // Eleven characters that begin with a letter: neither a company nor a person.
        t.fiscal_code = Padded("X" + CompanyFiscalCode(index, 1).substr(1), 16);
        break;
      case Fault::kKindSeven: t.kind = '7'; break;
      case Fault::kBlankKey: t.fiscal_code = std::string(16, ' '); t.suffix = ' '; break;
      case Fault::kLetterKind: t.kind = 'A'; break;
      case Fault::kNone: break;
    }
  }
  return t;
}

}  // namespace xfr::sample

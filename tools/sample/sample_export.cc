/*
 * Turns a command line into options and the options into an export folder. WriteSample makes the
 * whole list of taxpayers first, from the seed and their index, and then builds the wanted files
 * one after another from that one list, so the files describe the same people. The XML files come
 * last and go with the master file. The first failure ends the run, and files finished before it
 * stay in the folder.
 */
#include "sample/sample_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "run/input_files.h"
#include "sample/sample_records.h"
#include "sample/table_layout.h"
#include "sample/taxpayers.h"

namespace xfr::sample {
namespace {

bool ParseWhole(const std::string& text, uint64_t limit, uint64_t* value) {
  // Digits only: strtoull itself would take a minus sign and wrap -1 round to a huge number.
  // Twenty digits are enough for the largest 64-bit value.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 20) return false;
  // strtoull reports an overflow through errno and does not clear it beforehand; the value alone
  // would be the 64-bit maximum, which the seed's limit lets through.
  errno = 0;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0 && *value <= limit;
}

bool IsInputFile(const std::string& name) {
  for (const InputFile& f : kInputFiles) {
    if (name == f.name) return true;
  }
  return false;
}

std::string XmlEscaped(const std::string& cp1252) {
  std::string out;
  // Converted before escaping: the bytes of a multi-byte UTF-8 character are above 127, so none
  // can be mistaken for one of the five signs.
  for (char c : platform::Cp1252ToUtf8(cp1252)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TaxpayerXml(const Taxpayer& t) {
  // A company's 11 digits are held in 16 places, and the blanks behind them must not reach the
  // XML. A value of nothing but blanks becomes empty.
  auto trim = [](std::string s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Contribuente CodiceFiscale=\"" +
                    XmlEscaped(trim(t.fiscal_code)) + "\">\r\n";
  if (t.company) xml += "  <Denominazione>" + XmlEscaped(t.company_name) + "</Denominazione>\r\n";
  xml += "  <Cognome>" + XmlEscaped(t.person.surname) + "</Cognome>\r\n";
  xml += "  <Nome>" + XmlEscaped(t.person.first_name) + "</Nome>\r\n";
  xml += "  <Residenza Comune=\"" + XmlEscaped(t.residence->name) + "\" Provincia=\"" + t.residence->province +
         "\" Indirizzo=\"" + XmlEscaped(t.street) + "\"/>\r\n";
  xml += "  <Esercizio Inizio=\"" + trim(t.year_start) + "\" Fine=\"" + trim(t.year_end) + "\"/>\r\n";
  xml += "</Contribuente>\r\n";
  return xml;
}

struct FileCloser {
  // The result of fclose is dropped here, so the success path closes the file itself to see it.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

Status WriteInputFile(const SampleOptions& options, const InputFile& file, const std::vector<Taxpayer>& taxpayers,
                      long* count) {
  TableLayout layout;
  // Loaded before the file is created, so a layout that fails leaves nothing behind.
  Status loaded = LoadTableLayout(options.definitions, file.table, &layout);
  if (!loaded.ok()) return loaded;
  std::string target = options.out_folder + "/" + file.name;
  // A hidden working name: the program's input check sees neither it nor half a file.
  std::string partial = options.out_folder + "/." + file.name + ".partial";
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(partial.c_str(), "wb"));
  if (!out) return Status::Error(partial + ": cannot be created");
  SampleRecords maker(layout, options.seed);
  std::vector<std::string> records;
  *count = 0;
  for (const Taxpayer& t : taxpayers) {
    records.clear();
    Status made = maker.For(t, &records);
    if (!made.ok()) {
      // Closed before it is removed, as some systems, Windows among them, refuse to delete an open
      // file.
      out.reset();
      std::remove(partial.c_str());
      return Status::Error(std::string(file.name) + ": " + made.message());
    }
    for (const std::string& record : records) {
      if (std::fwrite(record.data(), 1, record.size(), out.get()) != record.size() ||
          std::fwrite("\r\n", 1, 2, out.get()) != 2) {
        out.reset();
        std::remove(partial.c_str());
        return Status::Error(partial + ": write failed");
      }
      ++*count;
    }
  }
  // fclose writes out what is still buffered and can fail on a full disk, so the rename waits for
  // its success; release keeps the pointer from closing the file twice.
  if (std::fclose(out.release()) != 0 || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::remove(partial.c_str());
    return Status::Error(target + ": cannot be written");
  }
  return Status::Ok();
}

}  // namespace

Status ParseSampleArguments(const std::vector<std::string>& args, SampleOptions* options) {
  // Work goes on in a copy: on an error the caller's options stay as they were, and values set
  // beforehand, such as the definitions folder, serve as defaults.
  SampleOptions parsed = *options;
  bool have_taxpayers = false, have_seed = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) return Status::Error(name + ": a value is missing");
    const std::string& value = args[++i];
    uint64_t number = 0;
    if (name == "--taxpayers") {
      if (!ParseWhole(value, 1000000, &number) || number == 0) {
        return Status::Error("--taxpayers " + value + ": a number from 1 to 1000000 is expected");
      }
      parsed.taxpayers = static_cast<int>(number);
      have_taxpayers = true;
    } else if (name == "--seed") {
      if (!ParseWhole(value, UINT64_MAX, &number)) return Status::Error("--seed " + value + ": a whole number is expected");
      parsed.seed = number;
      have_seed = true;
    } else if (name == "--out") {
      parsed.out_folder = value;
    } else if (name == "--definitions") {
      parsed.definitions = value;
    } else if (name == "--faults") {
      if (!ParseWhole(value, 50, &number)) return Status::Error("--faults " + value + ": a percentage from 0 to 50 is expected");
      parsed.fault_percent = static_cast<int>(number);
    } else if (name == "--files") {
      parsed.files.clear();
      size_t start = 0;
      // With <= the empty piece after a trailing comma is still tested as a name instead of being
      // passed over.
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string file = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!IsInputFile(file)) return Status::Error("--files: '" + file + "' is not an input file name");
        parsed.files.push_back(file);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      return Status::Error(name + ": unknown option");
    }
  }
  // Flags are needed, because 0 is a valid seed and can't stand for a missing one.
  if (!have_taxpayers) return Status::Error("--taxpayers is required");
  if (!have_seed) return Status::Error("--seed is required");
  if (parsed.out_folder.empty()) return Status::Error("--out is required");
  if (parsed.definitions.empty()) return Status::Error("--definitions is required");
  *options = std::move(parsed);
  return Status::Ok();
}

Status WriteSample(const SampleOptions& options, SampleSummary* summary) {
  std::error_code error;
  std::filesystem::create_directories(options.out_folder, error);
  if (error) return Status::Error(options.out_folder + ": " + error.message());
  std::vector<Taxpayer> taxpayers;
  taxpayers.reserve(static_cast<size_t>(options.taxpayers));
  for (int i = 0; i < options.taxpayers; ++i) taxpayers.push_back(MakeTaxpayer(options.seed, i, options.fault_percent));
  auto wanted = [&](const std::string& name) {
    if (options.files.empty()) return true;
    for (const std::string& f : options.files) {
      if (f == name) return true;
    }
    return false;
  };
  for (const InputFile& file : kInputFiles) {
    if (!wanted(file.name)) continue;
    long count = 0;
    Status written = WriteInputFile(options, file, taxpayers, &count);
    if (!written.ok()) return written;
    summary->records[file.name] = count;
  }
  if (wanted("740-ANA")) {
    for (const Taxpayer& t : taxpayers) {
      // Taxpayers with a fault or without a master record get no XML, so there are usually fewer
      // XML files than taxpayers.
      if (!t.writes_xml || !t.in_master_file || t.fault != Fault::kNone) continue;
      Status written = platform::WriteWholeFile(options.out_folder + "/" + t.XmlFileName(), TaxpayerXml(t));
      if (!written.ok()) return written;
      // Added to what the summary already holds, so the count is right when the caller passes a
      // fresh one.
      ++summary->xml_files;
    }
  }
  return Status::Ok();
}

}  // namespace xfr::sample

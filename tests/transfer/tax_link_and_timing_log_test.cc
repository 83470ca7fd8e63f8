// The tax-calculation link and the timing log around it, as an office meets them: the link's program is a
// stub that writes down how it was started, copied under the names a Windows installation gives it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;

const std::string kLinkFolder = "c/STUDIO/2022/IMP-2022";
// The link's command as the run writes it (program drive C, data drive D, E:\EXPORT\, archive 1, RF 1).
const std::string kLinkCommand = "C:\\STUDIO\\2022\\IMP-2022\\CALCBRIDGE C D E:\\EXPORT\\ 1 1 0";
const std::vector<std::string> kLinkArguments = {"C", "D", "E:\\EXPORT\\", "1", "1", "0"};

// The stub of the link's program under `name`: it writes its arguments, one a line, to started.txt.
void PutLinkProgram(Office& office, const std::string& name, bool executable) {
  const std::string path = office.At(kLinkFolder + "/" + name);
  testing::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/started.txt\"\n");
  ASSERT_EQ(::chmod(path.c_str(), executable ? 0755 : 0644), 0);
}

// The arguments the stub was started with; empty when it never ran.
std::vector<std::string> StartedWith(const Office& office) {
  const std::string file = office.At(kLinkFolder + "/started.txt");
  std::vector<std::string> lines;
  if (!fs::exists(file)) return lines;
  const std::string text = testing::ReadFile(file);
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// A run by user 1 that asks for the tax-calculation link (field 7).
std::vector<std::string> LinkFields(bool preview = false) {
  std::vector<std::string> fields = Office::ByNumber();
  fields[6] = "1";
  if (preview) fields.push_back("-ANTEPRIMA");
  return fields;
}

void ExpectHas(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << text;
}

// The run checks for CALCBRIDGE.EXE and starts ...\CALCBRIDGE: the file is found as Windows finds it,
// whatever its case and with its ".EXE", and the file the check found is the one that runs, waited for.
TEST(TaxCalculationLink, TheProgramTheCheckFoundIsStartedWithTheRunsFields) {
  struct Case {
    const char* name;
    const char* file;  // empty: none
    bool executable = true;
    bool asked = true;
    bool preview = false;
    bool started = true;
  } cases[] = {
      {"as the check names it", "CALCBRIDGE.EXE"},
      {"copied in lower case", "calcbridge.exe"},
      {"in mixed case", "CalcBridge.Exe"},
      {"not asked for on the command line", "CALCBRIDGE.EXE", true, false, false, false},
      {"a preview starts nothing", "CALCBRIDGE.EXE", true, true, true, false},
      {"no link installed", "", true, true, false, false},
      {"a file that cannot be run", "CALCBRIDGE.EXE", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(3, 1, {"740-ANA"});
    fs::create_directories(office.At(kLinkFolder));
    if (*c.file != '\0') {
      ASSERT_NO_FATAL_FAILURE(PutLinkProgram(office, c.file, c.executable));
    }
    std::vector<std::string> fields = c.asked ? LinkFields(c.preview) : Office::ByNumber();
    ASSERT_EQ(office.Run(fields), 0) << office.RunErrors();
    EXPECT_EQ(StartedWith(office), c.started ? kLinkArguments : std::vector<std::string>{});
    if (!c.preview) {
      EXPECT_EQ(office.Returns().size(), 3u) << "the transfer itself goes on";
    }
    const std::string cannot = "Impossibile eseguire " + kLinkCommand;
    if (*c.file != '\0' && !c.executable) {
      ExpectHas(office.RunErrors(), cannot);
    } else {
      EXPECT_EQ(office.RunErrors().find("Impossibile eseguire"), std::string::npos) << office.RunErrors();
    }
  }
}

// The timing log's lines of a run: the step texts, each checked for the columns around it.
std::vector<std::string> TimedSteps(const Office& office) {
  std::vector<std::string> steps;
  const std::string folder = office.At("d/KORA-STD/LOG/7402022");
  if (!fs::exists(folder)) return steps;
  const std::regex line(R"(7402022;([^;]+);;;;;\d+:\d+:\d+:\d+;ADMIN;\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d)");
  const std::regex name(R"(Log001 ADMIN \d\d_\d\d_\d{4} \d\d_\d\d_\d\d\.csv)");
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(), name)) << entry.path();
    const std::string text = testing::ReadFile(entry.path().string());
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
      end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::smatch m;
      const std::string one = text.substr(at, end - at);
      EXPECT_TRUE(std::regex_match(one, m, line)) << one;
      steps.push_back(m.size() > 1 ? m[1].str() : one);
    }
  }
  return steps;
}

// With the marker file the run times the opening of the archive and the start of the link, one line each;
// without it nothing is made.
TEST(TimingLog, TheArchiveOpeningAndTheLinkAreTimed) {
  const std::string archive_step = "Caricamento del componente DB Sql";
  const std::string link_step = "ESECUZIONE " + kLinkCommand + "  [Collegamento con Calcolo Imposte]";
  struct Case {
    const char* name;
    bool marker, link;
    std::vector<std::string> steps;
  } cases[] = {
      {"marker and link", true, true, {archive_step, link_step}},
      {"marker without link", true, false, {archive_step}},
      {"no marker", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(3, 1, {"740-ANA"});
    fs::create_directories(office.At(kLinkFolder));
    if (c.link) {
      ASSERT_NO_FATAL_FAILURE(PutLinkProgram(office, "CALCBRIDGE.EXE", true));
    }
    if (c.marker) testing::WriteFile(office.At("d/KORA-STD/AttivaLog.txt"), "");
    ASSERT_EQ(office.Run(LinkFields()), 0) << office.RunErrors();
    EXPECT_EQ(TimedSteps(office), c.steps);
    if (!c.marker) {
      EXPECT_FALSE(fs::exists(office.At("d/KORA-STD"))) << "nothing is made without the marker";
    }
  }
}

}  // namespace
}  // namespace xfr::transfer_test

// The INI readers: the lenient and strict parses, the host settings file, the registry store and the
// server settings with the suite's password decoding.

#include <cstdint>

#include "archive/db_connection/server_config.h"
#include "fuzz_support.h"
#include "platform/host_settings.h"
#include "platform/ini_document.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  const std::string_view text = fuzz::Bytes(data, size);
  platform::IniDocument lenient = platform::IniDocument::Parse(text);
  (void)lenient.Get("Drives", "C");
  (void)lenient.Entries("FENNAVORO");
  // A parse of what it writes back reads the same values.
  platform::IniDocument again = platform::IniDocument::Parse(lenient.Text());
  if (again.Get("Drives", "C") != lenient.Get("Drives", "C")) __builtin_trap();
  lenient.Set("Drives", "Z", "/tmp");
  platform::IniDocument strict;
  (void)platform::IniDocument::ParseStrict(text, "host.ini", &strict);

  ServerConfig config = ParseServerConfig(text);
  (void)DecodeSetting(config.SqlPwd);
  (void)DecodeSetting(text);

  static testing::TempDir dir;
  const std::string file = dir / "host.ini";
  fuzz::WriteScratch(file, text);
  platform::HostSettings host;
  (void)platform::LoadHostSettings(file, &host);
  platform::RegistryStore registry(file);
  (void)registry.Read("HKEY_LOCAL_MACHINE", "SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\RootPath", "D:");
  return 0;
}

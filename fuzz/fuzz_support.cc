/*
 * Puts fuzz input on disk, replacing the previous bytes and stopping the process on failure.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace xfr::fuzz {

void WriteScratch(const std::string& host_path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(host_path).parent_path());
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this test also covers it.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", host_path.c_str());
    std::abort();
  }
}

}  // namespace xfr::fuzz

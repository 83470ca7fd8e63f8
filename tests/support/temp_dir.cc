/*
 * Gives a test its own folder, made by mkdtemp and deleted with its contents on destruction, plus
 * whole-file reads and writes and the lookup of source and build folders.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace xfr::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/xfrcont-test-XXXXXX";
  // mkdtemp replaces the six X in place, so path_ is taken from pattern only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string SourceDir() {
  const char* v = std::getenv("XFRCONT_SOURCE_DIR");
  return v != nullptr ? v : XFRCONT_TEST_SOURCE_DIR;
}

std::string BinaryDir() {
  const char* v = std::getenv("XFRCONT_BINARY_DIR");
  return v != nullptr ? v : XFRCONT_TEST_BINARY_DIR;
}

}  // namespace xfr::testing

#pragma once
// What the harnesses share: a scratch file for readers that take a path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xfr::fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Writes the bytes over a file (creating its folders); aborts when it cannot, which is no finding.
void WriteScratch(const std::string& host_path, std::string_view bytes);

}  // namespace xfr::fuzz

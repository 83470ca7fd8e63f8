#pragma once
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 records:
//   "pbkdf2-sha256$" iterations "$" salt (32 hex digits) "$" derived key (64 hex digits)
// The record carries its own iteration count, so raising the default keeps old records verifiable.

#include <string>
#include <string_view>

namespace xfr::usermgmt {

inline constexpr int kPasswordIterations = 600000;

// A new record for the password with a fresh random salt; empty when the system has no random source.
std::string HashPassword(std::string_view password, int iterations = kPasswordIterations);

// True when the password matches the record; a malformed record matches nothing.
bool VerifyPassword(std::string_view password, std::string_view record);

}  // namespace xfr::usermgmt

/*
 * Makes and checks password records. HashPassword draws a salt, derives a key and writes scheme,
 * count, salt and key as text; VerifyPassword takes such a text apart, derives again with the
 * stored salt and count, and compares the keys. Both go through Derive, so changing its digest or
 * kKeyBytes makes existing records stop matching.
 */
#include "components/user_mgmt/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace xfr::usermgmt {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
// Upper bound for a count read from a record: a check costs that many rounds, so a damaged, huge
// count is refused rather than run.
constexpr int kMaxIterations = 10000000;

std::string Hex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Reads what Hex writes: pairs of lower-case digits, high half first, so "1f" gives 31. On false,
// out may hold the bytes read so far.
bool FromHex(std::string_view text, std::vector<unsigned char>* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = value(text[i]);
    int low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

bool Derive(std::string_view password, const unsigned char* salt, size_t salt_size, int iterations,
            unsigned char* key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_size),
                           iterations, EVP_sha256(), static_cast<int>(kKeyBytes), key) == 1;
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations) {
  unsigned char salt[kSaltBytes];
  unsigned char key[kKeyBytes];
  if (iterations < 1 || RAND_bytes(salt, sizeof salt) != 1) return "";
  if (!Derive(password, salt, sizeof salt, iterations, key)) return "";
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt, sizeof salt) + "$" +
         Hex(key, sizeof key);
}

bool VerifyPassword(std::string_view password, std::string_view record) {
  size_t a = record.find('$');
  // Once a '$' is missing, npos is passed on, so testing c alone covers all three.
  size_t b = a == std::string_view::npos ? a : record.find('$', a + 1);
  size_t c = b == std::string_view::npos ? b : record.find('$', b + 1);
  if (c == std::string_view::npos || record.substr(0, a) != kScheme) return false;
  std::string count(record.substr(a + 1, b - a - 1));
  char* end = nullptr;
  long iterations = std::strtol(count.c_str(), &end, 10);
  // *end must be the terminator, so "10x" is refused. A count too big for long comes back from
  // strtol as LONG_MAX, which is over kMaxIterations.
  if (count.empty() || *end != '\0' || iterations < 1 || iterations > kMaxIterations) return false;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> expected;
  // The key length must be exact, as CRYPTO_memcmp below reads kKeyBytes bytes from expected.
  if (!FromHex(record.substr(b + 1, c - b - 1), &salt) || !FromHex(record.substr(c + 1), &expected) ||
      salt.empty() || expected.size() != kKeyBytes) {
    return false;
  }
  unsigned char key[kKeyBytes];
  if (!Derive(password, salt.data(), salt.size(), static_cast<int>(iterations), key)) return false;
  // Unlike memcmp, this takes the same time wherever the keys differ.
  return CRYPTO_memcmp(key, expected.data(), kKeyBytes) == 0;
}

}  // namespace xfr::usermgmt

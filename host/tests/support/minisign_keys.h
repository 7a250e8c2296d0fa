#pragma once
// Minisign key pairs and signature files made on the spot with libsodium, for tests that
// need a signature the fixtures on disk do not have.
#include <array>
#include <cstdint>
#include <string>

namespace velumo::test {

// An Ed25519 key pair in minisign form, made with libsodium.
struct MinisignKeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static MinisignKeyPair generate();
  // The public-key file ("untrusted comment: …\n<base64>\n") and its base64 (the `pubkey` setting).
  [[nodiscard]] std::string public_key_file() const;
  [[nodiscard]] std::string pubkey_setting() const;
  // A signature file over `data`: "ED" signs the BLAKE2b-512 digest, "Ed" the bytes.
  [[nodiscard]] std::string signature_file(const std::string& data, bool prehashed,
                                           const std::string& trusted_comment = "timestamp:1700000000\tfile:pkg") const;
};

}  // namespace velumo::test

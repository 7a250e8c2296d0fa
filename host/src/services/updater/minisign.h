#pragma once
// minisign public keys and signatures (Ed25519; "Ed" signs the bytes, "ED" their
// BLAKE2b-512 digest) and the verification of an update package. Uses libsodium.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 2> algorithm{};
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 2> algorithm{};  // "Ed" or "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Reads a public-key file (first line skipped; second line base64 of 42 bytes).
// Errors: "Invalid encoding in minisign data",
// "This signature algorithm is not supported by this implementation".
[[nodiscard]] Result<MinisignPublicKey> parse_public_key_file(std::string_view text);

// Reads a signature file (untrusted comment, signature line, "trusted comment: " line,
// global signature line). Errors as for the key.
[[nodiscard]] Result<MinisignSignature> parse_signature_file(std::string_view text);

// Checks key id, the package signature and the global signature over the signature
// bytes and the trusted comment. Errors:
// "The signature was created with a different key than the one provided",
// "The signature verification failed".
[[nodiscard]] Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                           std::span<const std::uint8_t> data);

// Decodes base64 text that must hold a UTF-8 file: the base64 messages, or the
// signature-decoding message naming `text`.
[[nodiscard]] Result<std::string> decode_base64_file(std::string_view text);

// The whole check of a downloaded package: `pubkey_base64` is the configured key,
// `signature_base64` the manifest's signature text.
[[nodiscard]] Result<void> verify_update_signature(std::span<const std::uint8_t> data,
                                                   std::string_view signature_base64,
                                                   std::string_view pubkey_base64);

// verify_update_signature split around a download, so that a prehashed ("ED") signature
// costs almost nothing after the last byte: construct it before the first piece (the key
// and signature are read at once, but their errors are kept for finish()), hand it every
// piece in order, then finish() with the whole package. Results and messages are those of
// verify_update_signature, in the same order. One download per object; not thread-safe.
class UpdateSignatureCheck {
 public:
  UpdateSignatureCheck(std::string_view signature_base64, std::string_view pubkey_base64);
  ~UpdateSignatureCheck();
  UpdateSignatureCheck(const UpdateSignatureCheck&) = delete;
  UpdateSignatureCheck& operator=(const UpdateSignatureCheck&) = delete;

  void update(std::span<const std::uint8_t> piece);
  // True when finish() must see the whole package: a readable legacy signature over the
  // bytes themselves. Otherwise finish() may be given an empty span.
  [[nodiscard]] bool needs_whole_data() const { return key_ && signature_ && !hash_; }
  [[nodiscard]] Result<void> finish(std::span<const std::uint8_t> data);

 private:
  struct Hash;
  Result<MinisignPublicKey> key_;
  Result<MinisignSignature> signature_;
  std::unique_ptr<Hash> hash_;  // only for a readable "ED" signature
};

}  // namespace velumo::updater

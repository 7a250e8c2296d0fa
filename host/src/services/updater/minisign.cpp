/*
 * Reads minisign key and signature texts and verifies a package against them, either in one call
 * or spread over a download. Base64 text passes through decode_base64_file to the line parsers,
 * which fill fixed-size arrays, and both routes end in verify_with. In the spread form the
 * constructor reads key and signature, update() feeds a running hash, and finish() turns that hash
 * into the digest verify_with takes in place of the package bytes. Pieces must therefore come in
 * order, and finish() last.
 */
#include "services/updater/minisign.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <sodium.h>

#include "core/utf8.h"
#include "services/updater/base64.h"

namespace velumo::updater {
namespace {

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
constexpr const char* kUnsupported = "This signature algorithm is not supported by this implementation";
constexpr const char* kVerificationFailed = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// call_once makes concurrent first callers wait until the single sodium_init() run has returned.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init() only fails when no entropy source exists; verification does not
    // need one, so a failure here is not fatal for this use.
    if (sodium_init() < 0) {
    }
  });
}

// Splits into lines at "\n"; a "\r" before the "\n" is dropped, so files saved with
// CRLF line ends still read.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. Empty lines inside the text are kept, so
  // line numbers stay true, but a final "\n" adds no empty line: "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Bad base64 and a wrong length both give nullopt. The exact size is what lets the parsers copy
// from fixed offsets without further bounds checks.
std::optional<std::vector<std::uint8_t>> decode_exact(std::string_view line, std::size_t size) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

Result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() < 2) return fail(kInvalidEncoding);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key, copied from offsets 0, 2 and
  // 10.
  auto bytes = decode_exact(lines[1], 42);
  if (!bytes) return fail(kInvalidEncoding);
  MinisignPublicKey key;
  std::copy_n(bytes->begin(), 2, key.algorithm.begin());
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  // Either letter case passes here. verify_with picks the mode from the signature's algorithm and
  // does not look at the key's.
  if (key.algorithm[0] != 'E' || (key.algorithm[1] != 'd' && key.algorithm[1] != 'D')) return fail(kUnsupported);
  return key;
}

Result<MinisignSignature> parse_signature_file(std::string_view text) {
  auto lines = split_lines(text);
  // Four lines are the minimum, and later ones are ignored. The first line is free text and is not
  // checked.
  if (lines.size() < 4) return fail(kInvalidEncoding);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  auto sig = decode_exact(lines[1], 74);
  if (!sig) return fail(kInvalidEncoding);
  if (!lines[2].starts_with(kTrustedPrefix)) return fail(kInvalidEncoding);
  auto global = decode_exact(lines[3], 64);
  if (!global) return fail(kInvalidEncoding);

  MinisignSignature out;
  std::copy_n(sig->begin(), 2, out.algorithm.begin());
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  // The prefix is cut off because the global signature covers the comment text without it. Keeping
  // it would make the second check in verify_with fail.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  if (out.algorithm[0] != 'E' || (out.algorithm[1] != 'd' && out.algorithm[1] != 'D')) return fail(kUnsupported);
  return out;
}

namespace {

// `digest` is the package's BLAKE2b-512 digest when it was computed while downloading.
Result<void> verify_with(const MinisignPublicKey& key, const MinisignSignature& signature,
                         std::span<const std::uint8_t> data, const std::array<std::uint8_t, 64>* digest) {
  ensure_sodium();
  // Compared before any signature work, so that a package signed with another key gets its own
  // message instead of the general failure.
  if (key.key_id != signature.key_id) {
    return fail("The signature was created with a different key than the one provided");
  }
  int rc;
  if (signature.algorithm[1] == 'D') {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> computed{};
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // Without a digest from the download, the package is hashed here, and `digest` then points at
    // the local result. With one, `data` is not read in this branch, so it may be empty.
    if (!digest) {
      if (crypto_generichash(computed.data(), computed.size(), data.data(), data.size(), nullptr, 0) != 0) {
        return fail(kVerificationFailed);
      }
      digest = &computed;
    }
    rc = crypto_sign_verify_detached(signature.signature.data(), digest->data(), digest->size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return fail(kVerificationFailed);

  // The global signature is made over the 64 signature bytes followed directly by the comment
  // text. It ties the comment to this one signature, so a comment taken from another file fails
  // even though the package itself matched.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return fail(kVerificationFailed);
  }
  return {};
}

// The decoded text may go away on return, since the parser copies what it needs into the key's own
// arrays.
Result<MinisignPublicKey> read_configured_key(std::string_view pubkey_base64) {
  VELUMO_TRY(key_text, decode_base64_file(pubkey_base64));
  return parse_public_key_file(key_text);
}

Result<MinisignSignature> read_signature_text(std::string_view signature_base64) {
  VELUMO_TRY(sig_text, decode_base64_file(signature_base64));
  return parse_signature_file(sig_text);
}

}  // namespace

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> data) {
  return verify_with(key, signature, data, nullptr);
}

// Defined here so that the header can hold the state by pointer without including sodium.h.
struct UpdateSignatureCheck::Hash {
  crypto_generichash_state state;
};

UpdateSignatureCheck::UpdateSignatureCheck(std::string_view signature_base64, std::string_view pubkey_base64)
    : key_(read_configured_key(pubkey_base64)), signature_(read_signature_text(signature_base64)) {
  // Hashing starts only when both texts were readable and the signature is prehashed. In the other
  // cases hash_ stays null, which turns update() into a no-op and leaves the work to finish().
  if (key_ && signature_ && signature_->algorithm[1] == 'D') {
    ensure_sodium();
    hash_ = std::make_unique<Hash>();
    // If the hash cannot start, dropping it makes needs_whole_data() true, and finish() then
    // hashes the whole package itself.
    if (crypto_generichash_init(&hash_->state, nullptr, 0, crypto_generichash_BYTES_MAX) != 0) hash_.reset();
  }
}

// Defaulted here, where Hash is complete, because unique_ptr needs the full type to delete it.
UpdateSignatureCheck::~UpdateSignatureCheck() = default;

void UpdateSignatureCheck::update(std::span<const std::uint8_t> piece) {
  if (hash_) crypto_generichash_update(&hash_->state, piece.data(), piece.size());
}

Result<void> UpdateSignatureCheck::finish(std::span<const std::uint8_t> data) {
  // The key and signature were read at construction and are kept: their errors are
  // forwarded by hand (VELUMO_TRY would copy them only to test them).
  if (!key_) return std::unexpected(key_.error());
  // Tested after the key, so that when both are unreadable the key's error is reported, as in
  // verify_update_signature.
  if (!signature_) return std::unexpected(signature_.error());
  if (!hash_) return verify_with(*key_, *signature_, data, nullptr);
  std::array<std::uint8_t, 64> digest{};
  if (crypto_generichash_final(&hash_->state, digest.data(), digest.size()) != 0) return fail(kVerificationFailed);
  // A finalised state cannot take more data or be finalised again. With it gone, a later finish()
  // goes by the whole-data path.
  hash_.reset();
  return verify_with(*key_, *signature_, data, &digest);
}

Result<std::string> decode_base64_file(std::string_view text) {
  // A base64 error is returned unchanged. The longer message below is for bytes that decode but
  // are not UTF-8 text.
  VELUMO_TRY(bytes, base64_decode(text));
  std::string out(bytes.begin(), bytes.end());
  if (!is_valid_utf8(out)) {
    return fail("The signature " + std::string(text) +
                " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                "contents of the `.sig` file made by the packaging step, as a string.");
  }
  return out;
}

Result<void> verify_update_signature(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                     std::string_view pubkey_base64) {
  // Each step returns its error at once, so a faulty key is reported before the signature text is
  // even decoded.
  VELUMO_TRY(key_text, decode_base64_file(pubkey_base64));
  VELUMO_TRY(key, parse_public_key_file(key_text));
  VELUMO_TRY(sig_text, decode_base64_file(signature_base64));
  VELUMO_TRY(signature, parse_signature_file(sig_text));
  return verify_minisign(key, signature, data);
}

}  // namespace velumo::updater

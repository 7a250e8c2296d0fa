/*
 * Makes Ed25519 keys and the minisign text files that carry them. generate() must come first,
 * since the other methods read the key and id it fills in. The same key_id goes into the public
 * key and the signature, which is how a reader matches the two.
 */
#include "support/minisign_keys.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "services/updater/base64.h"

namespace velumo::test {

using updater::base64_encode;

MinisignKeyPair MinisignKeyPair::generate() {
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  MinisignKeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  randombytes_buf(pair.key_id.data(), pair.key_id.size());
  return pair;
}

std::string MinisignKeyPair::public_key_file() const {
  // The encoded block is 2 + 8 + 32 = 42 bytes, which gives 56 base64 characters.
  std::vector<std::uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id.begin(), key_id.end());
  raw.insert(raw.end(), public_key.begin(), public_key.end());
  return "untrusted comment: minisign public key 0123456789ABCDEF\n" + base64_encode(raw) + "\n";
}

// Encodes the whole file text, comment line included, so the key itself is base64 twice over.
std::string MinisignKeyPair::pubkey_setting() const { return base64_encode(public_key_file()); }

std::string MinisignKeyPair::signature_file(const std::string& data, bool prehashed,
                                            const std::string& trusted_comment) const {
  std::array<std::uint8_t, 64> sig{};
  if (prehashed) {
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), secret_key.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         secret_key.data());
  }
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), sig.begin(), sig.end());

  // The second signature covers the 64 signature bytes followed by the trusted comment, without
  // the two letters or the key id; a changed comment no longer verifies.
  std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key.data());

  return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) + "\ntrusted comment: " +
         trusted_comment + "\n" + base64_encode(global) + "\n";
}

}  // namespace velumo::test

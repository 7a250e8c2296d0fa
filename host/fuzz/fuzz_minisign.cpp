// minisign public-key and signature files as the manifest and the configuration carry
// them (base64 of the file). Input: "<signature base64>\n<key base64>\n<package bytes>",
// or a bare file text. Properties: parsing never reads past its input; the streaming
// check (pieces hashed while downloading) gives exactly the one-shot verification's
// answer, message included.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "services/updater/minisign.h"

using namespace velumo;

namespace {

std::string outcome(const Result<void>& r) { return r ? std::string("ok") : r.error().message; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // The file forms directly.
  (void)updater::parse_public_key_file(text);
  if (auto signature = updater::parse_signature_file(text)) {
    FUZZ_CHECK(signature->trusted_comment.size() <= size);
  }

  auto [signature_b64, rest] = fuzz::split_once(text, '\n');
  auto [key_b64, package_text] = fuzz::split_once(rest, '\n');
  const auto package = fuzz::as_bytes(package_text);

  const std::string whole = outcome(updater::verify_update_signature(package, signature_b64, key_b64));
  updater::UpdateSignatureCheck streaming(signature_b64, key_b64);
  // Pieces of uneven sizes, as a download delivers them.
  std::size_t at = 0, piece = 1;
  while (at < package.size()) {
    const std::size_t n = std::min(piece, package.size() - at);
    streaming.update(package.subspan(at, n));
    at += n;
    piece = piece * 3 + 1;
  }
  FUZZ_CHECK(outcome(streaming.finish(package)) == whole);
  return 0;
}

/*
 * Signs made-up packages with freshly generated minisign keys, damages one thing at a time and
 * checks which error verification gives. Signature file and public key both travel as base64
 * around a text file that has base64 lines of its own, so faults can lie in the outer layer, the
 * text or the inner lines, and each has its message. Files from the minisign tool itself guard
 * against the test signer and the verifier sharing a mistake. The last part feeds a package in
 * pieces and demands the same answer as the check in one go.
 */
#include "services/updater/minisign.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "services/updater/base64.h"
#include "support/files.h"
#include "support/minisign_keys.h"

namespace velumo::updater {
namespace {

using test::bytes_of;
using test::MinisignKeyPair;

const std::string kPackage = "MZ pretend installer bytes \x01\x02\x03";

// Turns a result into text, so that success and failure fit one comparison and a failing test
// prints the actual error.
std::string message_of(const Result<void>& r) { return r ? "ok" : r.error().message; }

class MinisignTest : public ::testing::Test {
 protected:
  // Generated anew for each test, as googletest builds a new fixture object every time.
  MinisignKeyPair key = MinisignKeyPair::generate();
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignatures) {
  // The prehashed form signs a digest of the package, the legacy form the package itself; both
  // must be accepted.
  for (bool prehashed : {true, false}) {
    auto sig = base64_encode(key.signature_file(kPackage, prehashed));
    EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), sig, key.pubkey_setting())), "ok") << prehashed;
  }
}

TEST_F(MinisignTest, AcceptsCrlfLineEnds) {
  std::string file = key.signature_file(kPackage, true);
  std::string crlf;
  // Every line end in the file becomes CR LF, as after an edit or a transfer on Windows, while the
  // signed package stays as it was.
  for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), base64_encode(crlf), key.pubkey_setting())), "ok");
}

TEST_F(MinisignTest, VerificationFailures) {
  auto other = MinisignKeyPair::generate();
  auto same_id_other_key = MinisignKeyPair::generate();
  // With the id copied, the comparison of key ids passes and the failure has to come from the
  // signature itself. The key in "other" keeps its own id and gets the clearer "different key"
  // message.
  same_id_other_key.key_id = key.key_id;

  std::string altered_comment = key.signature_file(kPackage, true);
  // Swaps 20 characters for 20, changing one digit of the trusted comment. The package signature
  // still fits, so only the second signature, which covers this comment, can catch it. If the text
  // were not found, replace would throw.
  altered_comment.replace(altered_comment.find("timestamp:1700000000"), 20, "timestamp:1700000001");

  struct Case {
    const char* name;
    std::string data;
    std::string signature_file;
    std::string message;
  };
  const Case cases[] = {
      {"different key", kPackage, other.signature_file(kPackage, true),
       "The signature was created with a different key than the one provided"},
      {"same id, other key", kPackage, same_id_other_key.signature_file(kPackage, true),
       "The signature verification failed"},
      {"changed package, prehashed", kPackage + "x", key.signature_file(kPackage, true),
       "The signature verification failed"},
      {"changed package, legacy", kPackage + "x", key.signature_file(kPackage, false),
       "The signature verification failed"},
      {"altered trusted comment", kPackage, altered_comment, "The signature verification failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(verify_update_signature(bytes_of(c.data), base64_encode(c.signature_file),
                                                 key.pubkey_setting())),
              c.message)
        << c.name;
  }
}

TEST_F(MinisignTest, PrehashFlagMustMatchHowItWasSigned) {
  // A legacy signature relabelled "ED" must not verify (the digest is signed instead).
  std::string file = key.signature_file(kPackage, false);
  auto lines_end = file.find('\n');
  auto second_end = file.find('\n', lines_end + 1);
  // The second line lies between the first two line ends; decoded, it begins with two algorithm
  // letters, of which the second tells legacy from prehashed.
  auto raw = base64_decode(file.substr(lines_end + 1, second_end - lines_end - 1));
  ASSERT_TRUE(raw);
  (*raw)[1] = 'D';
  // The positions found above still hold, because file has not been changed since.
  file.replace(lines_end + 1, second_end - lines_end - 1, base64_encode(*raw));
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), base64_encode(file), key.pubkey_setting())),
            "The signature verification failed");
}

TEST_F(MinisignTest, MalformedFiles) {
  const std::string good = key.signature_file(kPackage, true);
  // Splits a good file into its four lines: comment, signature, trusted comment, global signature.
  // getline drops the line ends, so the cases put them back as they join the parts.
  std::istringstream in(good);
  std::string l1, l2, l3, l4;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::getline(in, l4);
  auto alg = base64_decode(l2);
  ASSERT_TRUE(alg);
  (*alg)[0] = 'X';
  // The signature line with only its first algorithm letter changed. Length and encoding stay
  // right, so the algorithm check is what refuses it.
  const std::string bad_alg_line = base64_encode(*alg);

  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  // The short lines are valid base64 of the wrong size: 40 characters decode to 30 bytes and
  // "AAAA" to 3. The "!" takes the place of one character, which keeps the length and breaks only
  // the alphabet.
  const Case cases[] = {
      {"three lines", l1 + "\n" + l2 + "\n" + l3 + "\n", "Invalid encoding in minisign data"},
      {"no trusted prefix", l1 + "\n" + l2 + "\ncomment: x\n" + l4 + "\n", "Invalid encoding in minisign data"},
      {"short signature line", l1 + "\n" + l2.substr(0, 40) + "\n" + l3 + "\n" + l4 + "\n",
       "Invalid encoding in minisign data"},
      {"signature line not base64", l1 + "\n!" + l2.substr(1) + "\n" + l3 + "\n" + l4 + "\n",
       "Invalid encoding in minisign data"},
      {"short global line", l1 + "\n" + l2 + "\n" + l3 + "\nAAAA\n", "Invalid encoding in minisign data"},
      {"unknown algorithm", l1 + "\n" + bad_alg_line + "\n" + l3 + "\n" + l4 + "\n",
       "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), base64_encode(c.file), key.pubkey_setting())),
              c.message)
        << c.name;
  }

  // From here the signature is good and the public key file is at fault, first with its second
  // line absent, then with one of 3 bytes.
  const std::string sig = base64_encode(good);
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), sig, base64_encode("one line only"))),
            "Invalid encoding in minisign data");
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), sig, base64_encode("c\nAAAA\n"))),
            "Invalid encoding in minisign data");
  std::vector<std::uint8_t> rsa_key = {'R', 'S'};
  // Filled up to 42 bytes, the size of a real key line (2 for the algorithm, 8 for the id, 32 for
  // the key), so that the length passes and the algorithm letters decide.
  rsa_key.resize(42, 0);
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), sig, base64_encode("c\n" + base64_encode(rsa_key) + "\n"))),
            "This signature algorithm is not supported by this implementation");
}

TEST_F(MinisignTest, DecodingErrorsOfTheOuterBase64) {
  const std::string good = base64_encode(key.signature_file(kPackage, true));
  // The message gives the character's code and its position from zero: "*" is 42 and stands at
  // offset 3 of "not*base64".
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), good, "not*base64")),
            "Invalid symbol 42, offset 3.");
  // Three characters need one "=" to complete the group of four, hence the complaint about
  // padding.
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), "Zm9", key.pubkey_setting())), "Invalid padding");
  // Valid base64 whose bytes are not UTF-8, so decoding succeeds and the step from bytes to text
  // fails. The error quotes the base64 text as it was given.
  const std::string not_utf8 = base64_encode(std::string("\xff\xfe\xfd"));
  EXPECT_EQ(message_of(verify_update_signature(bytes_of(kPackage), not_utf8, key.pubkey_setting())),
            "The signature " + not_utf8 +
                " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                "contents of the `.sig` file made by the packaging step, as a string.");
  // The key goes through the same decoding, so its error also starts with "The signature ".
  EXPECT_TRUE(message_of(verify_update_signature(bytes_of(kPackage), good, not_utf8)).starts_with("The signature "));
}

std::string read_fixture(const char* name) {
  // Found relative to this source file, so the working folder of the test run does not matter as
  // long as the compiler was given a usable path.
  auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Files made by the real minisign tool: both signature forms it writes must verify.
TEST(MinisignCliFixtureTest, VerifiesSignaturesOfTheMinisignTool) {
  const std::string pubkey = read_fixture("velumo_test.pub");
  const std::string package = read_fixture("package.bin");
  // read_fixture returns an empty string for a file it cannot open; stopping here keeps that from
  // looking like a signature error.
  ASSERT_FALSE(pubkey.empty());
  ASSERT_FALSE(package.empty());
  for (const char* sig : {"package.bin.minisig", "package.bin.legacy.minisig"}) {
    const std::string signature = base64_encode(read_fixture(sig));
    EXPECT_EQ(message_of(verify_update_signature(bytes_of(package), signature, base64_encode(pubkey))), "ok") << sig;
    // One byte more must break both forms, which shows that the "ok" above depends on the content.
    EXPECT_EQ(message_of(verify_update_signature(bytes_of(package + "!"), signature, base64_encode(pubkey))),
              "The signature verification failed")
        << sig;
  }
  auto parsed = parse_signature_file(read_fixture("package.bin.minisig"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->trusted_comment, "fixture for velumo tests");
  // 'D' as the second letter marks the prehashed form.
  EXPECT_EQ(parsed->algorithm[1], 'D');
}

}  // namespace
}  // namespace velumo::updater

namespace velumo::updater {
namespace {

// The download-time check must agree with the one-shot check for every outcome, whatever
// the split of the package into pieces.
TEST(UpdateSignatureCheckTest, PiecewiseAgreesWithTheWholeCheck) {
  auto key = test::MinisignKeyPair::generate();
  auto other = test::MinisignKeyPair::generate();
  const std::string package(100000, 'p');
  std::string tampered = package;
  // Flips the lowest bit, turning one 'p' into 'q'. The length stays the same, and with pieces of
  // 4096 the change falls in the second piece, at offset 904.
  tampered[5000] ^= 1;
  struct Case {
    const char* name;
    std::string signature_base64;
    std::string data;
    std::string pubkey;
    std::optional<std::string> error;
  };
  // The last two rows share a bad signature text. The bad key in the final row is reported
  // instead, so the key is decoded first, and the piecewise check has to keep that order.
  const Case cases[] = {
      {"prehashed", base64_encode(key.signature_file(package, true)), package, key.pubkey_setting(), std::nullopt},
      {"plain", base64_encode(key.signature_file(package, false)), package, key.pubkey_setting(), std::nullopt},
      {"prehashed, tampered", base64_encode(key.signature_file(package, true)), tampered, key.pubkey_setting(),
       "The signature verification failed"},
      {"plain, tampered", base64_encode(key.signature_file(package, false)), tampered, key.pubkey_setting(),
       "The signature verification failed"},
      {"other key", base64_encode(other.signature_file(package, true)), package, key.pubkey_setting(),
       "The signature was created with a different key than the one provided"},
      {"bad signature text", "not base64!", package, key.pubkey_setting(), "Invalid symbol 32, offset 3."},
      {"bad key before bad signature", "not base64!", package, "@@@@", "Invalid symbol 64, offset 0."},
  };
  for (const auto& c : cases) {
    const auto bytes = test::bytes_of(c.data);
    auto whole = verify_update_signature(bytes, c.signature_base64, c.pubkey);
    // For 100000 bytes these sizes give one piece, then 24 full pieces and a rest of 1696, then
    // 14285 pieces of 7 and a rest of 5.
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
      // Bad texts do not stop the construction or the updates: the error is held back until
      // finish. A new object is needed for each pass.
      UpdateSignatureCheck check(c.signature_base64, c.pubkey);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        check.update(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
      // Comes after the last update and gets the whole package as well as the pieces seen before.
      auto streamed = check.finish(bytes);
      EXPECT_EQ(streamed.has_value(), whole.has_value()) << c.name;
      EXPECT_EQ(streamed.has_value(), !c.error.has_value()) << c.name;
      if (c.error) {
        EXPECT_EQ(streamed.error().message, *c.error) << c.name;
        EXPECT_EQ(whole.error().message, *c.error) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace velumo::updater

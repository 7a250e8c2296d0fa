// The cross-built libraries as the Windows program will use them, run under Wine: libsodium
// verifies Ed25519 signatures (RFC 8032 vectors), Brotli decodes what Debian's brotli tool
// wrote, libzip reads an archive Info-ZIP wrote (deflate through zlib), and the posix thread
// model's static winpthread runs std::thread.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <zip.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Eq;

// Two digits make one byte, so "72" becomes the single byte 0x72. An empty string gives an empty
// vector, which the empty_message case relies on.
std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> out(hex.size() / 2);
  size_t length = 0;
  // With no characters to ignore and no end pointer, sodium fails unless the whole string is valid
  // hex.
  EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, nullptr), 0);
  out.resize(length);
  return out;
}

// "picture NN of 30: a lighthouse at dusk\n" for NN = 01..30: the text of both fixtures.
std::string history_text() {
  // The text must stay byte for byte the same, as both fixtures were compressed from it. The
  // two-digit number keeps each line at 39 bytes, so 30 lines make 1170.
  std::string text;
  char line[64];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(line, sizeof line, "picture %02d of 30: a lighthouse at dusk\n", i);
    text += line;
  }
  return text;
}

// Keys, messages and signatures are hex text; expected is the return value of the verify call, 0
// for a valid signature and -1 for a refused one.
struct SignatureCase {
  const char* name;
  const char* public_key;
  const char* message;
  const char* signature;
  int expected;
};

// kKey1 goes with kSig1 over the empty message, and kKey2 with kSig2 over the single byte 0x72.
constexpr const char* kKey1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kSig1 =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
constexpr const char* kKey2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr const char* kSig2 =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";
// kSig2 with the lowest bit of its last byte changed, 00 to 01.
constexpr const char* kSig2FlippedBit =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c01";

class Ed25519Vectors : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Ed25519Vectors, VerifyDetached) {
  // Called in each case because a case can be run alone; repeated calls return 1, which also
  // passes.
  ASSERT_GE(sodium_init(), 0);
  const SignatureCase& c = GetParam();
  auto key = from_hex(c.public_key);
  auto message = from_hex(c.message);
  auto signature = from_hex(c.signature);
  // The verify call takes the key and signature as bare pointers and reads fixed sizes, so wrong
  // lengths must stop the test here.
  ASSERT_EQ(key.size(), crypto_sign_PUBLICKEYBYTES);
  ASSERT_EQ(signature.size(), crypto_sign_BYTES);
  EXPECT_EQ(crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()), c.expected);
}

// The three refused cases based on the one_byte row each change one input: the message, the
// signature or the key. The last argument names each case in the test output; names must be unique
// and fit an identifier.
INSTANTIATE_TEST_SUITE_P(Rfc8032, Ed25519Vectors,
    ::testing::Values(SignatureCase{"empty_message", kKey1, "", kSig1, 0},
                      SignatureCase{"one_byte", kKey2, "72", kSig2, 0},
                      SignatureCase{"other_message", kKey2, "73", kSig2, -1},
                      SignatureCase{"flipped_signature_bit", kKey2, "72", kSig2FlippedBit, -1},
                      SignatureCase{"other_key", kKey1, "72", kSig2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Debian's `brotli -q 11` of history_text().
const uint8_t kHistoryBrotli[] = {
  0xb1, 0x88, 0x24, 0xc0, 0xef, 0x3c, 0xb0, 0x6d, 0x85, 0xdb, 0xc4, 0x78,
  0x36, 0x62, 0xa4, 0xab, 0x4f, 0x07, 0x87, 0xa8, 0x7b, 0x3d, 0xf3, 0x32,
  0xec, 0xad, 0xae, 0x41, 0x74, 0xcc, 0xe6, 0xa6, 0x02, 0xc8, 0x1a, 0xd1,
  0xe4, 0x00, 0xe8, 0x8f, 0x5a, 0x28, 0x2d, 0xe3, 0x40, 0xa0, 0x36, 0xc1,
  0x06, 0x46, 0x6a, 0xb2, 0xf9, 0x81, 0x5a, 0x46, 0x60, 0xd6, 0xef, 0xfd,
  0x9f, 0x40, 0xc0, 0x20, 0xa0, 0x40, 0x83, 0x01, 0x9b, 0x5f, 0x03, 0x01,
  0x08, 0x04, 0x0c, 0x02, 0x0a, 0x34, 0x18, 0xb0, 0xf9, 0x35, 0x08, 0x80,
  0x40, 0xc0, 0x20, 0xa0, 0x40, 0x83, 0x01, 0x9b, 0x5f, 0xdd, 0x00
};

// out_size goes in as the room available and comes back as the bytes written. After a failure the
// text may be partial, so callers check the result first.
std::pair<BrotliDecoderResult, std::string> brotli_decode(const uint8_t* data, size_t size, size_t capacity) {
  std::string out(capacity, '\0');
  size_t out_size = out.size();
  auto result = BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(out_size);
  return {result, out};
}

TEST(Brotli, DecodesWhatDebiansToolEncoded) {
  auto [result, text] = brotli_decode(kHistoryBrotli, sizeof kHistoryBrotli, 4096);
  ASSERT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(text, history_text());
}

TEST(Brotli, TruncatedOrCorruptStreamsFail) {
  // Without its last 8 bytes the stream has no proper end. The one-shot decoder cannot wait for
  // more input, so it has to report failure.
  EXPECT_NE(brotli_decode(kHistoryBrotli, sizeof kHistoryBrotli - 8, 4096).first, BROTLI_DECODER_RESULT_SUCCESS);
  std::vector<uint8_t> corrupt(std::begin(kHistoryBrotli), std::end(kHistoryBrotli));
  corrupt[0] ^= 0xff;  // the window size bits: no longer a valid stream header
  EXPECT_NE(brotli_decode(corrupt.data(), corrupt.size(), 4096).first, BROTLI_DECODER_RESULT_SUCCESS);
  // Room for less than the whole text: never a success with a short result.
  EXPECT_NE(brotli_decode(kHistoryBrotli, sizeof kHistoryBrotli, 100).first, BROTLI_DECODER_RESULT_SUCCESS);
}

TEST(Brotli, EncoderRoundTrip) {
  std::string text;
  // 200 copies of 1170 bytes make 234000 bytes of very repetitive text.
  for (int i = 0; i < 200; ++i) text += history_text();
  // Sized for the worst case, so the encoder cannot run out of room; encoded_size then shrinks to
  // the real length.
  std::vector<uint8_t> encoded(BrotliEncoderMaxCompressedSize(text.size()));
  size_t encoded_size = encoded.size();
  ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &encoded_size, encoded.data()));
  // 234000 / 50 is 4680 bytes, a bound that output which was merely stored or weakly compressed
  // would exceed.
  EXPECT_LT(encoded_size, text.size() / 50);
  // The capacity is exactly the text's length, so decoding must succeed with no spare room.
  auto [result, decoded] = brotli_decode(encoded.data(), encoded_size, text.size());
  ASSERT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(decoded, text);
}

// Info-ZIP's `zip -X -9` of VERSION ("1.0.1\n", stored) and history.txt (history_text(), deflated).
const unsigned char kPackageZip[] = {
  0x50, 0x4b, 0x03, 0x04, 0x0a, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x60,
  0xb4, 0x5a, 0x29, 0x99, 0x65, 0xe4, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00,
  0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x56, 0x45, 0x52, 0x53, 0x49, 0x4f,
  0x4e, 0x31, 0x2e, 0x30, 0x2e, 0x31, 0x0a, 0x50, 0x4b, 0x03, 0x04, 0x14,
  0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x60, 0xb4, 0x5a, 0x05, 0x23, 0x4b,
  0x51, 0x7a, 0x00, 0x00, 0x00, 0x92, 0x04, 0x00, 0x00, 0x0b, 0x00, 0x00,
  0x00, 0x68, 0x69, 0x73, 0x74, 0x6f, 0x72, 0x79, 0x2e, 0x74, 0x78, 0x74,
  0x8d, 0xd1, 0x3b, 0x0e, 0xc2, 0x30, 0x14, 0x44, 0xd1, 0x9e, 0x55, 0xbc,
  0x25, 0x78, 0xc6, 0x90, 0x40, 0x76, 0x13, 0x81, 0xf3, 0x11, 0x48, 0x89,
  0x12, 0x7b, 0xff, 0x54, 0xb4, 0xe8, 0xf6, 0xa7, 0x3b, 0xfb, 0xfa, 0xac,
  0xed, 0x28, 0x91, 0x14, 0xdb, 0x14, 0x39, 0x0d, 0x31, 0xc6, 0x67, 0x9d,
  0x97, 0xba, 0x6c, 0xed, 0x2c, 0x31, 0xd6, 0x78, 0xb5, 0xf3, 0x7d, 0xd9,
  0x7f, 0xcc, 0x8c, 0x65, 0xc6, 0xae, 0x8c, 0xdd, 0x18, 0xeb, 0x18, 0xeb,
  0x19, 0xbb, 0x33, 0xf6, 0x40, 0x4c, 0x89, 0x31, 0xb6, 0x20, 0xb6, 0x20,
  0xb6, 0x20, 0xb6, 0x20, 0xb6, 0x20, 0xb6, 0x20, 0xb6, 0x20, 0xb6, 0x20,
  0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60,
  0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x60, 0xb6, 0x90, 0xff, 0x2f,
  0x7c, 0x01, 0x50, 0x4b, 0x01, 0x02, 0x1e, 0x03, 0x0a, 0x00, 0x02, 0x00,
  0x00, 0x00, 0x00, 0x60, 0xb4, 0x5a, 0x29, 0x99, 0x65, 0xe4, 0x06, 0x00,
  0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xa4, 0x81, 0x00, 0x00, 0x00, 0x00,
  0x56, 0x45, 0x52, 0x53, 0x49, 0x4f, 0x4e, 0x50, 0x4b, 0x01, 0x02, 0x1e,
  0x03, 0x14, 0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x60, 0xb4, 0x5a, 0x05,
  0x23, 0x4b, 0x51, 0x7a, 0x00, 0x00, 0x00, 0x92, 0x04, 0x00, 0x00, 0x0b,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xa4,
  0x81, 0x2b, 0x00, 0x00, 0x00, 0x68, 0x69, 0x73, 0x74, 0x6f, 0x72, 0x79,
  0x2e, 0x74, 0x78, 0x74, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00,
  0x02, 0x00, 0x02, 0x00, 0x6e, 0x00, 0x00, 0x00, 0xce, 0x00, 0x00, 0x00,
  0x00, 0x00
};
// VERSION takes 30 header + 7 name + 6 data = 43 bytes, and the next header and name take 30 + 11
// = 41, which gives 84. Rebuilding the fixture means working this out again.
constexpr size_t kHistoryDataOffset = 84;  // the deflated bytes of history.txt (122 of them)

// Opens an archive directly over the caller's bytes. They are not copied, so the vector must
// outlive this object.
struct ZipArchive {
  zip_t* archive = nullptr;
  zip_error_t error;
  // A failure leaves archive null and the reason in error. Tests check archive before calling
  // read(), which passes it straight to libzip.
  explicit ZipArchive(const std::vector<unsigned char>& bytes) {
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) return;
    // ZIP_CHECKCONS also compares the central directory with the local headers and refuses an
    // archive where they disagree.
    archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // The archive owns the source only after a successful open; otherwise it is still ours to
    // free.
    if (archive == nullptr) zip_source_free(source);
  }
  ~ZipArchive() {
    // Closes without writing anything back, and releases the source too.
    if (archive != nullptr) zip_discard(archive);
    zip_error_fini(&error);
  }
  // The entry's bytes, or the libzip error code of reading it.
  std::pair<int, std::string> read(const char* name) {
    zip_file_t* file = zip_fopen(archive, name, 0);
    // With no file handle, the error is kept on the archive; later read errors are kept on the
    // file handle instead.
    if (file == nullptr) return {zip_error_code_zip(zip_get_error(archive)), {}};
    std::string out;
    char buffer[256];
    // Declared outside the loop because its last value tells a normal end (0) from a failure
    // (negative). The 1170 bytes of history.txt need at least five rounds of the 256-byte buffer.
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    int code = n < 0 ? zip_error_code_zip(zip_file_get_error(file)) : ZIP_ER_OK;
    zip_fclose(file);
    // After a read error, the bytes read before it are returned along with the code.
    return {code, out};
  }
};

std::vector<unsigned char> package_zip() { return {std::begin(kPackageZip), std::end(kPackageZip)}; }

TEST(Libzip, ReadsStoredAndDeflatedEntriesFromMemory) {
  // Kept in a named vector because the archive reads from it for as long as it is open.
  auto bytes = package_zip();
  ZipArchive zip(bytes);
  ASSERT_NE(zip.archive, nullptr) << zip_error_strerror(&zip.error);
  ASSERT_EQ(zip_get_num_entries(zip.archive, 0), 2);
  EXPECT_THAT(zip.read("VERSION"), Eq(std::pair<int, std::string>{ZIP_ER_OK, "1.0.1\n"}));
  EXPECT_THAT(zip.read("history.txt"), Eq(std::pair<int, std::string>{ZIP_ER_OK, history_text()}));
  EXPECT_EQ(zip.read("missing.txt").first, ZIP_ER_NOENT);
}

TEST(Libzip, DamagedArchivesAreRefused) {
  auto truncated = package_zip();
  // The closing record is 22 bytes long, so 30 takes all of it and the last 8 bytes of the
  // directory before it. libzip then cannot find the list of entries.
  truncated.resize(truncated.size() - 30);  // cuts into the end of central directory record
  EXPECT_EQ(ZipArchive(truncated).archive, nullptr);

  auto corrupt = package_zip();
  // Byte 60 of 122, with all headers left intact, so the archive still opens and the damage shows
  // only when the entry is read.
  corrupt[kHistoryDataOffset + 60] ^= 0x55;  // inside the deflated data
  ZipArchive zip(corrupt);
  ASSERT_NE(zip.archive, nullptr);
  // If the damaged stream still inflates, the checksum catches it; if not, zlib reports the error.
  // Either one is a refusal.
  EXPECT_THAT(zip.read("history.txt").first, AnyOf(ZIP_ER_CRC, ZIP_ER_ZLIB));
  // The other entry has its own data and checksum, so it must still read normally.
  EXPECT_EQ(zip.read("VERSION").first, ZIP_ER_OK);
}

TEST(Json, HeaderOnlyLibraryParses) {
  // The title holds non-ASCII letters, so the comparison below also covers UTF-8 passing through
  // the parser unchanged.
  auto value = nlohmann::json::parse(R"({"sizes":[512,768],"title":"Velumo – náhled"})");
  EXPECT_THAT(value["sizes"].get<std::vector<int>>(), ElementsAre(512, 768));
  EXPECT_EQ(value["title"].get<std::string>(), "Velumo – náhled");
  // accept() answers false for text cut off inside an array, where parse() would throw.
  EXPECT_FALSE(nlohmann::json::accept("{\"sizes\":[512,"));
}

TEST(Threads, StdThreadRunsOnStaticWinpthread) {
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;
  // A two-way hand-off: the main thread sets stage to 1, the worker answers with 2. Each side has
  // to block and be woken through the thread library.
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so nothing is lost if the main thread sets stage
    // and notifies before the worker gets here.
    changed.wait(lock, [&] { return stage == 1; });
    stage = 2;
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    stage = 1;
    changed.notify_all();
    // Waiting releases the mutex, which lets the worker take it and move stage on to 2.
    changed.wait(lock, [&] { return stage == 2; });
  }
  // Once the worker has been joined, stage can be read without the lock.
  worker.join();
  EXPECT_EQ(stage, 2);
}

}  // namespace

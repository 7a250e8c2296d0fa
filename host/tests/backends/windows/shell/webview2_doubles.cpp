/*
 * Reads response bodies back out of streams so tests can compare them, and decides which versions
 * of the WebView2 settings interface a fake settings object admits to.
 */
#include "webview2_doubles.h"

namespace velumo::platform::win_shell::fakes {

std::vector<std::uint8_t> stream_bytes(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  LARGE_INTEGER start{};
  // The position may be anywhere after an earlier read; rewinding makes repeated calls return the
  // same bytes.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  std::uint8_t chunk[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

std::string FakeResponse::body() const {
  const auto bytes = stream_bytes(content.Get());
  return std::string(bytes.begin(), bytes.end());
}

bool FakeSettings::answers(REFIID iid) {
  const IID* versions[] = {&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                           &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                           &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9};
  // With newest_ at 3, ICoreWebView2Settings3 gives true and ICoreWebView2Settings4 false; an IID
  // outside the table falls through to true.
  for (int version = 1; version <= 9; ++version)
    if (IsEqualIID(iid, *versions[version - 1])) return version <= newest_;
  return true;
}

}  // namespace velumo::platform::win_shell::fakes

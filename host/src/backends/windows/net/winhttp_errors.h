#pragma once
// WinHTTP's reason for a failure, as the client's error texts carry it: a sentence about
// what went wrong, then the code, e.g. "Could not connect to the server (WinHTTP error
// 12029)". A certificate refused during the handshake says why when WinHTTP told
// (`secure_flags`, the WINHTTP_CALLBACK_STATUS_FLAG_* of the secure-failure callback):
// "The server's certificate was not accepted: it is signed by an unknown certificate
// authority (WinHTTP error 12175)". (Under Wine an untrusted chain ends as 12157, "The TLS
// connection could not be set up", without the callback.) Codes outside WinHTTP's range
// get the system's text (wide_text.h) and "(error N)". Pure; any thread.
#include <cstdint>
#include <string>

namespace velumo::platform {

[[nodiscard]] std::string winhttp_reason(std::uint32_t code, std::uint32_t secure_flags = 0);

}  // namespace velumo::platform

#pragma once
// The remembered session token on Windows (ports/secret_store.h), protected with the
// user's data-protection key (DPAPI, CryptProtectData) in one file of the program's data
// folder: <LocalAppData>\<identifier>\session-token.dpapi.
//
// Why DPAPI and not Credential Manager: both protect the secret with the same per-user key
// and both let only that user read it back, but a Credential Manager item holds at most
// 2560 bytes (CRED_MAX_CREDENTIAL_BLOB_SIZE) while the page remembers tokens of up to
// 16384 bytes, as the Linux store does; with DPAPI every token the page can send is kept on
// Windows too. The file also lives and goes with the data folder that holds the user name
// it belongs to (deleting the folder signs the user out completely), and needs no service
// running. The file holds only DPAPI's output, never the token in the clear; it is bound
// to the user (another user or another machine cannot unprotect it), with the identifier
// as extra entropy, and written whole to a fresh file that then replaces the old one, so a
// crash or a full disk leaves the earlier token or none, never half of one (a fresh file a
// crash left behind goes with the next remember or forget).
//
// Errors (the reason is the system's text, wide_text.h):
//   remember: "the token is too large to remember: at most 16384 bytes, got N" (nothing
//     is changed), "failed to protect the token: <reason>", "failed to write <file>: <reason>"
//   recall: "failed to read <file>: <reason>", "the remembered token in <file> is damaged
//     (larger than any token)", "failed to unprotect the token in <file>: <reason>" (a
//     damaged file, or one another user or machine wrote); a missing file is no token
//   forget: "failed to remove <file>: <reason>"; a missing file is fine
// Calls block on the disk; run them on a worker thread. Safe from several threads at once.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "ports/secret_store.h"

namespace velumo::platform {

// The longest token kept: the page sends none longer.
inline constexpr std::size_t kMaxRememberedToken = 16384;

// The store's file inside `data_folder`, which is made (with its parents) on the first
// remember; nothing is touched before a call.
[[nodiscard]] std::unique_ptr<SecretStore> make_dpapi_secret_store(std::filesystem::path data_folder,
                                                                   std::string identifier);

}  // namespace velumo::platform

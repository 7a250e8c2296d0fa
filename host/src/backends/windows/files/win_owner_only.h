#pragma once
// The security attributes of an owner-only entry (ports/file_system.h): a protected DACL
// with one entry, full access for the user the process runs as, and nothing inherited from
// the folder above. Given to CreateFileW and CreateDirectoryW, so the entry is owner-only
// from its creation on. A folder's entry is inherited by what is made inside it without
// attributes of its own. Built once per process (the user does not change); any thread.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <system_error>

namespace velumo::platform::win {

enum class EntryType { File, Folder };

// The attributes to pass at creation; the error of the token query or the ACL's making when
// they cannot be built (the entry is then not made).
[[nodiscard]] std::expected<SECURITY_ATTRIBUTES*, std::error_code> owner_only(EntryType type);

// Whether POSIX permission bits ask for owner-only (no bit for group or others).
[[nodiscard]] constexpr bool is_owner_only(std::uint32_t permissions) { return (permissions & 077) == 0; }

}  // namespace velumo::platform::win

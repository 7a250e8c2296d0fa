#pragma once
// writeBinaryFile: the path from its header, the options, the scope test, the open mode
// and the one write, each failure with its own text. Runs on a worker thread.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/fs_scope.h"
#include "bridge/invoke.h"
#include "core/result.h"
#include "ports/file_system.h"
#include "services/fs/fs_path.h"

namespace velumo::fs {

struct WriteOptions {
  bool append = false;  // false: an existing file is truncated first
  bool create = true;
  bool create_new = false;
  std::optional<std::uint32_t> mode;
  std::optional<BaseDir> base_dir;
  friend bool operator==(const WriteOptions&, const WriteOptions&) = default;
};

// The "options" header: used only when every character is visible ASCII or a tab and the
// text is a JSON object whose known fields have their types; anything else (no header,
// "undefined", a bad field) gives the defaults.
[[nodiscard]] WriteOptions read_write_options(const std::optional<std::string>& header);

// The bytes of a call: the raw body as it is, or a JSON array in which every non-negative
// integer gives one byte (modulo 256) and other elements are skipped; else
// "unexpected invoke body".
[[nodiscard]] Result<std::vector<std::uint8_t>> body_bytes(bridge::InvokeRequest& call);

// The path header, percent-decoded: "missing file path", "path is not a valid UTF-8".
[[nodiscard]] Result<std::string> path_from_header(const bridge::InvokeRequest& call);

// How writeBinaryFile opens its file with these options: for writing, created unless
// `create` is false (and only when missing with `createNew`), emptied first unless
// appending, with the permissions of the "mode" option (default 0666).
[[nodiscard]] platform::OpenMode open_mode(const WriteOptions& options);

// The permission bits of a "mode" option (or `fallback`): setuid, setgid and sticky bits
// are dropped, so a page cannot make a set-id program or a sticky folder.
[[nodiscard]] std::uint32_t permission_bits(std::optional<std::uint32_t> mode, std::uint32_t fallback);

// The system's text for an error of the file-system port: "No such file or directory",
// "not a regular file (a FIFO, socket or device is not opened)", ...
[[nodiscard]] std::string system_error_text(const std::error_code& error);

// What a write did: the path it opened, resolved as the scope allowed it, and whether the
// bytes are now the whole file (false for an append).
struct WrittenFile {
  std::string resolved;
  bool whole = true;
};

// The whole operation; `call` gives its body up. The file is reached through `files`
// without following a link (scoped_open.h).
[[nodiscard]] Result<WrittenFile> write_binary_file(bridge::InvokeRequest& call, const bridge::FsScope& scope,
                                                    const platform::FolderEnvironment& folders,
                                                    platform::FileSystem& files);

}  // namespace velumo::fs

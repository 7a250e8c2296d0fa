/*
 * Reads, writes and removes whole files and turns failures into texts that name the path and the
 * system's reason. A write goes to a part file first and reaches the target by a rename. The
 * streams report failure by their state alone, so errno is cleared before a stream step and read
 * right after it. The part name depends on the target alone, so callers must not write one target
 * from two threads at once.
 */
#include "services/pictures/kept_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace velumo::pictures {

namespace stdfs = std::filesystem;

std::string kept_file_error(std::string_view what, const stdfs::path& path, int error) {
  const std::string reason = error == 0 ? std::string("input/output error") : std::generic_category().message(error);
  return std::string(what) + " " + path.string() + ": " + reason;
}

stdfs::path part_path_of(const stdfs::path& target) {
  // Staying in the target's folder keeps the later rename within one file system. "p/a.png" gives
  // "p/.a.png.part".
  return target.parent_path() / ("." + target.filename().string() + ".part");
}

Result<void> write_whole_file(const stdfs::path& target, std::span<const std::uint8_t> bytes) {
  const stdfs::path part = part_path_of(target);
  // The error comes in as a value, taken before the clean-up can change errno.
  auto give_up = [&part, &target](int error) -> Result<void> {
    std::error_code ignored;
    stdfs::remove(part, ignored);
    return fail(kept_file_error("failed to write", target, error));
  };
  errno = 0;
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return give_up(errno);
  // The stream reports a failed write by its state only; errno still holds the system's
  // reason (ENOSPC on a full disk) right after the call that failed.
  errno = 0;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out a failure of the buffered bytes while errno still belongs to it.
  if (out) out.flush();
  if (!out) return give_up(errno);
  errno = 0;
  // Closed before the rename, so the target's name is given to a finished file.
  out.close();
  if (!out) return give_up(errno);
  std::error_code error;
  stdfs::rename(part, target, error);
  if (error) return give_up(error.value());
  return {};
}

Result<std::vector<std::uint8_t>> read_whole_file(const stdfs::path& path, std::uint64_t max_bytes) {
  std::error_code error;
  const std::uintmax_t size = stdfs::file_size(path, error);
  if (error) return fail(kept_file_error("failed to read", path, error.value()));
  // Checked before the buffer is allocated, so max_bytes also bounds the memory used.
  if (size > max_bytes)
    return fail("failed to read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(kept_file_error("failed to read", path, errno));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file cut short between the size and the read answers what it holds.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A read that meets the end early sets eof and fail but not bad, so a shortened file passes
  // here.
  if (in.bad()) return fail(kept_file_error("failed to read", path, errno));
  return bytes;
}

Result<void> remove_file(const stdfs::path& path) {
  std::error_code error;
  stdfs::remove(path, error);
  if (error) return fail(kept_file_error("failed to remove", path, error.value()));
  return {};
}

}  // namespace velumo::pictures

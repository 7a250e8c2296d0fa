/*
 * Builds the security attributes for new files and folders that only the process's user may open.
 * owner_only() asks built() for the set of the wanted type, and the first such call makes both
 * sets through build(), which takes the user's SID from the process token. A failure is kept in
 * the set and returned on every later call, without another try.
 */
#include "backends/windows/files/win_owner_only.h"

#include <cstdint>
#include <vector>

#include "backends/windows/files/win_handle.h"

namespace velumo::platform::win {
namespace {

// The descriptor and the buffers it points into, never moved once built.
struct OwnerOnlyDescriptor {
  std::vector<std::uint8_t> user;  // TOKEN_USER, whose SID the ACL's one entry names
  std::vector<std::uint8_t> acl;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  std::error_code error;
};

std::error_code build(OwnerOnlyDescriptor& out, EntryType type) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return last_error();
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // The sizing call above is expected to fail for want of a buffer, so its result is ignored and
  // only a size still at zero counts as an error.
  if (size == 0) return last_error();
  out.user.resize(size);
  if (!::GetTokenInformation(token.get(), TokenUser, out.user.data(), size, &size)) return last_error();
  PSID sid = reinterpret_cast<TOKEN_USER*>(out.user.data())->User.Sid;

  // ACCESS_ALLOWED_ACE already holds the SID's first four bytes, so the sum is slightly generous:
  // a 28-byte SID gives 8 + 12 + 28 = 48 bytes, of which 44 are used.
  const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
  out.acl.resize(acl_size);
  auto* acl = reinterpret_cast<ACL*>(out.acl.data());
  const DWORD inherit = type == EntryType::Folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid))
    return last_error();
  // Protected: the folder above's inheritable entries are not added to this one.
  if (!::InitializeSecurityDescriptor(&out.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&out.descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&out.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return last_error();
  out.attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &out.descriptor, FALSE};
  return {};
}

OwnerOnlyDescriptor& built(EntryType type) {
  static OwnerOnlyDescriptor file, folder;
  // Initialising this static runs the lambda exactly once, even when several threads arrive
  // together, and the others wait until both sets are complete.
  static const bool ready = [] {
    file.error = build(file, EntryType::File);
    folder.error = build(folder, EntryType::Folder);
    return true;
  }();
  (void)ready;
  return type == EntryType::Folder ? folder : file;
}

}  // namespace

std::expected<SECURITY_ATTRIBUTES*, std::error_code> owner_only(EntryType type) {
  auto& descriptor = built(type);
  if (descriptor.error) return std::unexpected(descriptor.error);
  return &descriptor.attributes;
}

}  // namespace velumo::platform::win

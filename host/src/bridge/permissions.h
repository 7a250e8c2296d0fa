#pragma once
// The permission list: which operations the page may call, fixed at build time.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::bridge {

// Who answers an operation.
enum class Owner { Process, Updater, Dialog, Fs, Shell };

struct OperationInfo {
  std::string_view name;
  Owner owner;
  bool granted;  // has a grant for the window "main"
};

// Every operation of the services and of the window shell, granted or not. An operation
// outside this catalogue "belongs to no service".
[[nodiscard]] std::span<const OperationInfo> operation_catalogue();
[[nodiscard]] const OperationInfo* find_operation(std::string_view name);

// The three operations of the protected token store, owned by the host itself.
[[nodiscard]] bool is_token_store_operation(std::string_view name);

// Operations outside the catalogue that only the program's own page in its window may
// call: the token store's and the desktop service's (clipboard, notices).
[[nodiscard]] bool is_app_page_operation(std::string_view name);

struct PermissionGrant {
  enum class Context { Local, Remote };
  Context context = Context::Local;
  std::string remote_url_pattern;          // for Remote grants: glob over the page URL
  std::vector<std::string> window_labels;  // glob patterns
  std::vector<std::string> webview_labels; // glob patterns
  std::optional<std::string> scope;        // reference to an operation scope
};

struct PermissionList {
  std::map<std::string, std::vector<PermissionGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionGrant>, std::less<>> denied;
};

// The list of this program: every granted operation of the catalogue, for local content
// in the window "main"; nothing denied.
[[nodiscard]] PermissionList build_permission_list();

}  // namespace velumo::bridge

#pragma once
// The permission list: which operations the page may call, built at start-up from the
// operations the services register (bridge/registry.h) and fixed from then on. The only
// operations named here are those no service answers: the refused ones.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/registry.h"

namespace velumo::bridge {

// Operations of the window and web view that Velumo does not offer (changing or making
// windows, printing, …) and file operations it keeps closed. No service registers them;
// the gate answers every call of one with "Command X not allowed by ACL", while an
// operation neither registered nor refused "belongs to no service": "Command X not found".
[[nodiscard]] std::span<const std::string_view> refused_operations();
[[nodiscard]] bool is_refused_operation(std::string_view name);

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
  // Operations of Velumo's own page in its window only (Access::AppPageOnly): no grant
  // opens them to another page and no deny entry is consulted.
  std::set<std::string, std::less<>> app_page_only;
};

// The list of this program: every Access::App operation of `operations` granted for local
// content in the window "main", every Access::AppPageOnly one in `app_page_only`; nothing
// denied.
[[nodiscard]] PermissionList build_permission_list(const OperationRegistry& operations);

}  // namespace velumo::bridge

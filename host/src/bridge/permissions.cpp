#include "bridge/permissions.h"

#include <array>

namespace velumo::bridge {
namespace {

// Operations Velumo keeps closed; none is registered (tests/bridge/catalogue_test.cpp checks).
constexpr auto kRefused = std::to_array<std::string_view>({
    // dialogs: a confirm dialog is a message dialog with buttons (showMessageDialog)
    "showConfirmDialog",
    // files: only what the page needs is open (fs service)
    "copyFile",
    "rename",
    "remove",
    "truncate",
    "ftruncate",
    "watch",
    "unwatch",
    "read",
    "seek",
    "stat",
    "lstat",
    "fstat",
    "create",
    "writeTextFile",
    // the application
    "appHide",
    "appShow",
    "setAppTheme",
    // web view changes
    "createWebview",
    "webviewClose",
    "setWebviewSize",
    "setWebviewPosition",
    "setWebviewFocus",
    "setWebviewZoom",
    "print",
    "clearAllBrowsingData",
    // window changes: the page does not make or move windows
    "createWindow",
    "setTitle",
    "setSize",
    "setMinSize",
    "setMaxSize",
    "setPosition",
    "setIcon",
    "setTheme",
    "setFullscreen",
    "setAlwaysOnTop",
    "setDecorations",
    "setResizable",
    "setFocus",
    "show",
    "hide",
    "close",
    "destroy",
    "minimize",
    "maximize",
    "unmaximize",
    "center",
    "startDragging",
});

}  // namespace

std::span<const std::string_view> refused_operations() { return kRefused; }

bool is_refused_operation(std::string_view name) {
  for (auto op : kRefused)
    if (op == name) return true;
  return false;
}

PermissionList build_permission_list(const OperationRegistry& operations) {
  PermissionList list;
  for (const auto& [name, operation] : operations) {
    if (operation.access == Access::AppPageOnly) {
      list.app_page_only.insert(name);
      continue;
    }
    list.allowed[name].push_back(PermissionGrant{PermissionGrant::Context::Local, {}, {"main"}, {}, std::nullopt});
  }
  return list;
}

}  // namespace velumo::bridge

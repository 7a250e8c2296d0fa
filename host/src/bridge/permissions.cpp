#include "bridge/permissions.h"

#include <array>

namespace velumo::bridge {
namespace {

// Granted operations first per group, then the refused ones of the same group.
constexpr std::array kCatalogue = std::to_array<OperationInfo>({
    // restart-and-exit service
    {"restartApp", true},
    {"exitApp", true},
    // update service
    {"checkForUpdate", true},
    {"downloadUpdate", true},
    {"installDownloadedUpdate", true},
    {"installUpdate", true},
    // dialog service
    {"showSaveDialog", true},
    {"showMessageDialog", true},
    {"showOpenDialog", true},
    {"showConfirmDialog", false},
    // file-system service
    {"writeBinaryFile", true},
    {"exists", true},
    {"mkdir", true},
    {"readDir", true},
    {"readFile", true},
    {"readTextFile", true},
    {"readTextFileLines", true},
    {"readTextFileLinesNext", true},
    {"openFile", true},
    {"writeFile", true},
    {"copyFile", false},
    {"rename", false},
    {"remove", false},
    {"truncate", false},
    {"ftruncate", false},
    {"watch", false},
    {"unwatch", false},
    {"read", false},
    {"seek", false},
    {"stat", false},
    {"lstat", false},
    {"fstat", false},
    {"create", false},
    {"writeTextFile", false},
    // window shell: resources and application information
    {"closeResource", true},
    {"getName", true},
    {"getVersion", true},
    {"getIdentifier", true},
    {"getShellVersion", true},
    {"getInstallerKind", true},
    {"supportsMultipleWindows", true},
    {"registerAppListener", true},
    {"removeAppListener", true},
    {"appHide", false},
    {"appShow", false},
    {"setAppTheme", false},
    // events
    {"emit", true},
    {"emitTo", true},
    {"listen", true},
    {"unlisten", true},
    // images
    {"imageFromBytes", true},
    {"imageFromPath", true},
    {"imageNew", true},
    {"imageRgba", true},
    {"imageSize", true},
    // menus
    {"menuNew", true},
    {"menuDefault", true},
    {"menuItemNew", true},
    {"menuAppend", true},
    {"menuPrepend", true},
    {"menuInsert", true},
    {"menuRemove", true},
    {"menuRemoveAt", true},
    {"menuItems", true},
    {"menuGet", true},
    {"menuItemText", true},
    {"menuItemSetText", true},
    {"menuItemIsEnabled", true},
    {"menuItemSetEnabled", true},
    {"menuItemIsChecked", true},
    {"menuItemSetChecked", true},
    {"menuItemSetIcon", true},
    {"menuItemSetAccelerator", true},
    {"menuPopup", true},
    {"menuSetAsWindowMenu", true},
    {"menuSetAsAppMenu", true},
    // tray
    {"trayNew", true},
    {"trayGetById", true},
    {"trayRemoveById", true},
    {"traySetIcon", true},
    {"traySetMenu", true},
    {"traySetTooltip", true},
    {"traySetTitle", true},
    {"traySetVisible", true},
    // paths
    {"resolveDirectory", true},
    {"resolvePath", true},
    {"joinPath", true},
    {"normalizePath", true},
    {"basename", true},
    {"dirname", true},
    {"extname", true},
    {"isAbsolute", true},
    // web view queries and changes
    {"getAllWebviews", true},
    {"webviewPosition", true},
    {"webviewSize", true},
    {"toggleDevtools", true},
    {"createWebview", false},
    {"webviewClose", false},
    {"setWebviewSize", false},
    {"setWebviewPosition", false},
    {"setWebviewFocus", false},
    {"setWebviewZoom", false},
    {"print", false},
    {"clearAllBrowsingData", false},
    // window queries
    {"getAllWindows", true},
    {"scaleFactor", true},
    {"innerPosition", true},
    {"outerPosition", true},
    {"innerSize", true},
    {"outerSize", true},
    {"isFullscreen", true},
    {"isMinimized", true},
    {"isMaximized", true},
    {"isFocused", true},
    {"isDecorated", true},
    {"isResizable", true},
    {"isMaximizable", true},
    {"isMinimizable", true},
    {"isClosable", true},
    {"isVisible", true},
    {"isEnabled", true},
    {"isAlwaysOnTop", true},
    {"title", true},
    {"theme", true},
    {"currentMonitor", true},
    {"primaryMonitor", true},
    {"availableMonitors", true},
    {"monitorFromPoint", true},
    {"cursorPosition", true},
    {"toggleMaximize", true},
    // window changes: all refused
    {"createWindow", false},
    {"setTitle", false},
    {"setSize", false},
    {"setMinSize", false},
    {"setMaxSize", false},
    {"setPosition", false},
    {"setIcon", false},
    {"setTheme", false},
    {"setFullscreen", false},
    {"setAlwaysOnTop", false},
    {"setDecorations", false},
    {"setResizable", false},
    {"setFocus", false},
    {"show", false},
    {"hide", false},
    {"close", false},
    {"destroy", false},
    {"minimize", false},
    {"maximize", false},
    {"unmaximize", false},
    {"center", false},
    {"startDragging", false},
});

constexpr std::array<std::string_view, 3> kTokenStore{"rememberToken", "recallToken", "forgetToken"};

}  // namespace

std::span<const OperationInfo> operation_catalogue() { return kCatalogue; }

const OperationInfo* find_operation(std::string_view name) {
  for (const auto& op : kCatalogue)
    if (op.name == name) return &op;
  return nullptr;
}

bool is_token_store_operation(std::string_view name) {
  for (auto op : kTokenStore)
    if (op == name) return true;
  return false;
}

PermissionList build_permission_list() {
  PermissionList list;
  for (const auto& op : kCatalogue) {
    if (!op.granted) continue;
    list.allowed[std::string(op.name)].push_back(
        PermissionGrant{PermissionGrant::Context::Local, {}, {"main"}, {}, std::nullopt});
  }
  return list;
}

}  // namespace velumo::bridge

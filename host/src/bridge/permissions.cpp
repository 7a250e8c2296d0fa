#include "bridge/permissions.h"

#include <array>

namespace velumo::bridge {
namespace {

using enum Owner;

// Granted operations first per group, then the refused ones of the same owner.
constexpr std::array kCatalogue = std::to_array<OperationInfo>({
    // restart-and-exit service
    {"restartApp", Process, true},
    {"exitApp", Process, true},
    // update service
    {"checkForUpdate", Updater, true},
    {"downloadUpdate", Updater, true},
    {"installDownloadedUpdate", Updater, true},
    {"installUpdate", Updater, true},
    // dialog service
    {"showSaveDialog", Dialog, true},
    {"showMessageDialog", Dialog, true},
    {"showOpenDialog", Dialog, true},
    {"showConfirmDialog", Dialog, false},
    // file-system service
    {"writeBinaryFile", Fs, true},
    {"exists", Fs, true},
    {"mkdir", Fs, true},
    {"readDir", Fs, true},
    {"readFile", Fs, true},
    {"readTextFile", Fs, true},
    {"readTextFileLines", Fs, true},
    {"readTextFileLinesNext", Fs, true},
    {"openFile", Fs, true},
    {"writeFile", Fs, true},
    {"copyFile", Fs, false},
    {"rename", Fs, false},
    {"remove", Fs, false},
    {"truncate", Fs, false},
    {"ftruncate", Fs, false},
    {"watch", Fs, false},
    {"unwatch", Fs, false},
    {"read", Fs, false},
    {"seek", Fs, false},
    {"stat", Fs, false},
    {"lstat", Fs, false},
    {"fstat", Fs, false},
    {"create", Fs, false},
    {"writeTextFile", Fs, false},
    // window shell: resources and application information
    {"closeResource", Shell, true},
    {"getName", Shell, true},
    {"getVersion", Shell, true},
    {"getIdentifier", Shell, true},
    {"getShellVersion", Shell, true},
    {"getInstallerKind", Shell, true},
    {"supportsMultipleWindows", Shell, true},
    {"registerAppListener", Shell, true},
    {"removeAppListener", Shell, true},
    {"appHide", Shell, false},
    {"appShow", Shell, false},
    {"setAppTheme", Shell, false},
    // events
    {"emit", Shell, true},
    {"emitTo", Shell, true},
    {"listen", Shell, true},
    {"unlisten", Shell, true},
    // images
    {"imageFromBytes", Shell, true},
    {"imageFromPath", Shell, true},
    {"imageNew", Shell, true},
    {"imageRgba", Shell, true},
    {"imageSize", Shell, true},
    // menus
    {"menuNew", Shell, true},
    {"menuDefault", Shell, true},
    {"menuItemNew", Shell, true},
    {"menuAppend", Shell, true},
    {"menuPrepend", Shell, true},
    {"menuInsert", Shell, true},
    {"menuRemove", Shell, true},
    {"menuRemoveAt", Shell, true},
    {"menuItems", Shell, true},
    {"menuGet", Shell, true},
    {"menuItemText", Shell, true},
    {"menuItemSetText", Shell, true},
    {"menuItemIsEnabled", Shell, true},
    {"menuItemSetEnabled", Shell, true},
    {"menuItemIsChecked", Shell, true},
    {"menuItemSetChecked", Shell, true},
    {"menuItemSetIcon", Shell, true},
    {"menuItemSetAccelerator", Shell, true},
    {"menuPopup", Shell, true},
    {"menuSetAsWindowMenu", Shell, true},
    {"menuSetAsAppMenu", Shell, true},
    // tray
    {"trayNew", Shell, true},
    {"trayGetById", Shell, true},
    {"trayRemoveById", Shell, true},
    {"traySetIcon", Shell, true},
    {"traySetMenu", Shell, true},
    {"traySetTooltip", Shell, true},
    {"traySetTitle", Shell, true},
    {"traySetVisible", Shell, true},
    // paths
    {"resolveDirectory", Shell, true},
    {"resolvePath", Shell, true},
    {"joinPath", Shell, true},
    {"normalizePath", Shell, true},
    {"basename", Shell, true},
    {"dirname", Shell, true},
    {"extname", Shell, true},
    {"isAbsolute", Shell, true},
    // web view queries and changes
    {"getAllWebviews", Shell, true},
    {"webviewPosition", Shell, true},
    {"webviewSize", Shell, true},
    {"toggleDevtools", Shell, true},
    {"createWebview", Shell, false},
    {"webviewClose", Shell, false},
    {"setWebviewSize", Shell, false},
    {"setWebviewPosition", Shell, false},
    {"setWebviewFocus", Shell, false},
    {"setWebviewZoom", Shell, false},
    {"print", Shell, false},
    {"clearAllBrowsingData", Shell, false},
    // window queries
    {"getAllWindows", Shell, true},
    {"scaleFactor", Shell, true},
    {"innerPosition", Shell, true},
    {"outerPosition", Shell, true},
    {"innerSize", Shell, true},
    {"outerSize", Shell, true},
    {"isFullscreen", Shell, true},
    {"isMinimized", Shell, true},
    {"isMaximized", Shell, true},
    {"isFocused", Shell, true},
    {"isDecorated", Shell, true},
    {"isResizable", Shell, true},
    {"isMaximizable", Shell, true},
    {"isMinimizable", Shell, true},
    {"isClosable", Shell, true},
    {"isVisible", Shell, true},
    {"isEnabled", Shell, true},
    {"isAlwaysOnTop", Shell, true},
    {"title", Shell, true},
    {"theme", Shell, true},
    {"currentMonitor", Shell, true},
    {"primaryMonitor", Shell, true},
    {"availableMonitors", Shell, true},
    {"monitorFromPoint", Shell, true},
    {"cursorPosition", Shell, true},
    {"toggleMaximize", Shell, true},
    // window changes: all refused
    {"createWindow", Shell, false},
    {"setTitle", Shell, false},
    {"setSize", Shell, false},
    {"setMinSize", Shell, false},
    {"setMaxSize", Shell, false},
    {"setPosition", Shell, false},
    {"setIcon", Shell, false},
    {"setTheme", Shell, false},
    {"setFullscreen", Shell, false},
    {"setAlwaysOnTop", Shell, false},
    {"setDecorations", Shell, false},
    {"setResizable", Shell, false},
    {"setFocus", Shell, false},
    {"show", Shell, false},
    {"hide", Shell, false},
    {"close", Shell, false},
    {"destroy", Shell, false},
    {"minimize", Shell, false},
    {"maximize", Shell, false},
    {"unmaximize", Shell, false},
    {"center", Shell, false},
    {"startDragging", Shell, false},
});

constexpr std::array<std::string_view, 3> kTokenStore{"rememberToken", "recallToken", "forgetToken"};
// The desktop service's operations: the clipboard and desktop notices.
constexpr std::array<std::string_view, 2> kDesktop{"copyImageToClipboard", "notify"};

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

bool is_app_page_operation(std::string_view name) {
  for (auto op : kDesktop)
    if (op == name) return true;
  return is_token_store_operation(name);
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

#pragma once
// The permission gate every bridge call passes, in order: key, app-page-only operations
// (token store, clipboard, notices: the app's origin and window "main" only), unknown
// operation ("Command X not found": neither in the list nor refused), deny, allow
// ("Command X not allowed by ACL" when nothing grants it).
#include <string>
#include <string_view>

#include "bridge/permissions.h"

namespace velumo::bridge {

struct GateInput {
  std::string_view presented_key;
  std::string_view operation;
  std::string_view page_url;
  std::string_view window_label;
  std::string_view webview_label;
};

struct GateVerdict {
  enum class Kind { Drop, Refuse, Pass };
  Kind kind;
  std::string error;  // for Refuse
};

class Gate {
 public:
  Gate(std::string key, std::string app_origin, const PermissionList& list)
      : key_(std::move(key)), origin_(std::move(app_origin)), list_(list) {}

  // Pure decision; writes nothing. A Drop means: answer nothing at all.
  [[nodiscard]] GateVerdict check(const GateInput& call) const;
  [[nodiscard]] bool is_local(std::string_view page_url) const;

 private:
  std::string key_;
  std::string origin_;
  const PermissionList& list_;
};

}  // namespace velumo::bridge

/*
 * Decides whether a bridge call may run, from its key, operation, page address and labels; the
 * first test that gives an answer ends the check. The key comes first, so a call with a wrong one
 * is dropped without a word on whether the operation exists. Denials are read before permissions,
 * and a known operation that no grant covers is refused.
 */
#include "bridge/gate.h"

#include "bridge/glob.h"

namespace velumo::bridge {
namespace {

// Compares without an early exit, so the time taken says nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
  // Starts at 1 when the lengths differ, so a mere prefix of the key fails although all compared
  // bytes agree.
  unsigned diff = a.size() != b.size();
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool any_match(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& p : patterns)
    if (glob_match(p, label)) return true;
  return false;
}

bool grant_matches(const PermissionGrant& grant, bool local, std::string_view page_url, const GateInput& call) {
  if (grant.context == PermissionGrant::Context::Local) {
    if (!local) return false;
  } else if (local || !glob_match(grant.remote_url_pattern, page_url)) {
    return false;
  }
  // One matching window or webview label is enough; a grant with both lists empty matches nothing.
  return any_match(grant.window_labels, call.window_label) || any_match(grant.webview_labels, call.webview_label);
}

}  // namespace

bool Gate::is_local(std::string_view page_url) const {
  // The added slash keeps out a longer host name that merely begins with the origin.
  return page_url == origin_ || page_url.starts_with(origin_ + "/");
}

GateVerdict Gate::check(const GateInput& call) const {
  using Kind = GateVerdict::Kind;
  if (!same_key(call.presented_key, key_)) return {Kind::Drop, {}};
  const bool local = is_local(call.page_url);
  const std::string op(call.operation);

  // Both branches return, so a grant in the lists below cannot open these operations to other
  // pages.
  if (list_.app_page_only.contains(op)) {
    // The token store, the clipboard and notices: the program's own page in its window only.
    if (local && call.window_label == "main") return {Kind::Pass, {}};
    return {Kind::Refuse, "Command " + op + " not allowed by ACL"};
  }
  const bool known = list_.allowed.contains(op) || list_.denied.contains(op) || is_refused_operation(op);
  if (!known) return {Kind::Refuse, "Command " + op + " not found"};

  if (auto denied = list_.denied.find(op); denied != list_.denied.end())
    for (const auto& grant : denied->second)
      if (grant_matches(grant, local, call.page_url, call)) return {Kind::Refuse, "Command " + op + " not allowed by ACL"};

  auto allowed = list_.allowed.find(op);
  if (allowed != list_.allowed.end())
    for (const auto& grant : allowed->second)
      if (grant_matches(grant, local, call.page_url, call)) return {Kind::Pass, {}};
  return {Kind::Refuse, "Command " + op + " not allowed by ACL"};
}

}  // namespace velumo::bridge

#pragma once
// The text of the scripts injected into the page, from src/bridge/page/*.js, embedded at
// build time (cmake/page_scripts.cmake). The bridge script still holds the placeholders
// __KEY__, __OS__ and __IPC__; page_scripts() fills them in.
#include <string_view>

namespace velumo::bridge::page_text {

extern const std::string_view kBridgeScript;
extern const std::string_view kEventsScript;
extern const std::string_view kIdentityScript;
extern const std::string_view kDialogsScript;

}  // namespace velumo::bridge::page_text

#pragma once
// notify's request and the notice it becomes. The page says only what happened and to
// which prompt; the texts are the host's, so no page can put other words on the desktop.
//   {kind: "ready" | "failed", prompt: string}
// Error texts: the bridge's argument texts (bridge/args.h), and for another kind
//   "invalid args `kind` for command `notify`: expected `ready` or `failed`"
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "core/result.h"
#include "ports/notifier.h"

namespace velumo::desktop {

// At most this many characters of the prompt are shown (then an ellipsis).
inline constexpr std::size_t kNoticeBodyChars = 60;

// The notice for a call. Any thread.
[[nodiscard]] Result<platform::Notice> read_notice(const bridge::InvokeRequest& call);

// The prompt as the notice's body: bidirectional controls (U+202A–U+202E, U+2066–U+2069)
// taken out, so that no override shows the words in another order than they were typed;
// whitespace runs as one space, trimmed, cut after a whole word to kNoticeBodyChars
// characters with "…", then &, < and > escaped.
[[nodiscard]] std::string notice_body(std::string_view prompt);

}  // namespace velumo::desktop

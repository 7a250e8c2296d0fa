#pragma once
// showSavedFile: shows the file the page saved last (services/fs/saved_file.h) in the
// desktop's file manager, selected; when no file manager answers, opens its folder with
// the desktop's default handler instead. The page names no path.
// Error texts (Czech, shown on the status line as they are):
//   "Zatím nebyl uložen žádný obrázek."           nothing saved since the program started
//   "Složku s obrázkem se nepodařilo otevřít."    neither the file manager nor a handler
// Main thread; `done` runs on the main thread too.
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "ports/file_manager.h"

namespace velumo::desktop {

void show_saved_file(platform::FileManager& files, const std::optional<std::string>& saved,
                     std::function<void(Result<void>)> done);

}  // namespace velumo::desktop

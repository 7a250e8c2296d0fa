#include "services/desktop/show_saved_file.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace velumo::desktop {

void show_saved_file(platform::FileManager& files, const std::optional<std::string>& saved,
                     std::function<void(Result<void>)> done) {
  if (!saved) return done(fail("Zatím nebyl uložen žádný obrázek."));
  std::string folder = std::filesystem::path(*saved).parent_path().string();
  // The adapter outlives every call it answers (the service's state holds it), so the
  // fallback may use it from the first call's answer.
  files.show_item(*saved, [&files, folder = std::move(folder), done = std::move(done)](Result<void> shown) mutable {
    if (shown) return done({});
    // Many desktops have no FileManager1 service but do have a handler for folders.
    files.open_folder(folder, [why = shown.error().message, done = std::move(done)](Result<void> opened) {
      if (opened) return done({});
      // The page shows the Czech text only; the reasons go to the log.
      std::fprintf(stderr, "velumo: the saved file could not be shown (%s) nor its folder opened (%s)\n",
                   why.c_str(), opened.error().message.c_str());
      done(fail("Složku s obrázkem se nepodařilo otevřít."));
    });
  });
}

}  // namespace velumo::desktop

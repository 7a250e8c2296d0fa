#pragma once
// The picture library (picture_store.h) as bridge operations, for Velumo's own page only:
// the library holds what the user made, and no other page may read, add or remove it.
// Every operation runs on the local lane; records are {id, prompt, model, ts, mime, size,
// starred, damaged} (picture_record.h).
//
//   keepPicture        raw body: the picture's bytes; header "options": percent-encoded
//                      JSON {prompt, model, ts, mime} → the record ("keepPicture takes the
//                      picture's bytes as a raw body" without one)
//   listPictures       {offset?: 0, count?: 30} → {total, pictures: [record, …]}, newest
//                      first ("count must be from 1 to 1000, got N")
//   readPicture        {id} → {mime, base64}: the bytes as kept
//   removePicture      {id} → null (also for a picture not kept)
//   clearPictures      {} → null: every picture but the starred ones
//   setPictureStarred  {id, starred} → the record
//   showKeptPicture    {id} → null: the picture's file selected in the file manager, else
//                      its folder opened ("Složku s obrázkem se nepodařilo otevřít.")
//   getPictureLimit    {} → {maxCount, maxBytes}
//   setPictureLimit    {maxCount, maxBytes} → the limit now in force
// Error texts: picture_store.h, picture_record.h, kept_file.h; the folder's own:
// "the appData folder is not available on this system".
#include <memory>
#include <optional>
#include <string>

#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/file_manager.h"
#include "ports/folder_environment.h"
#include "services/pictures/picture_store.h"

namespace velumo::pictures {

class PicturesService {
 public:
  // The folder is <appData>/pictures of `folders` (named now, from the environment only;
  // made on the first keep). `files` shows a kept file (the desktop service's port too).
  // `executor` must outlive the handlers.
  PicturesService(const platform::FolderEnvironment& folders, std::shared_ptr<platform::FileManager> files,
                  Executor& executor);

  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    static constexpr const char* kService = "picture library";
    Executor& executor;
    // Empty when the data folder cannot be named; `folder_error` says why.
    std::unique_ptr<PictureStore> store;
    std::string folder_error;
    std::shared_ptr<platform::FileManager> files;  // reached on the main thread only
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::pictures

#pragma once
// The image operations (image_calls.h) as a service; the images live in the calling
// page's resource table and closeResource releases them.
//
//   imageSize                                 answered on the main thread
//   imageNew imageRgba imageFromBytes         on the executor's workers (byte lists of up
//                                             to a whole picture, decoding); one imageRgba
//                                             answer is built at a time (about forty times
//                                             its pixels while it is built and sent)
//   imageFromPath {path: string} → handle     on the executor's workers: the path passes
//                                             the file-system scope first, exactly like the
//                                             fs service's reads ("forbidden path: <path>"),
//                                             and the file is opened as the scope tested it
//                                             (services/fs/scoped_open.h); then it is read
//                                             (at most images::kMaxEncodedBytes) and decoded.
//                                             An open that fails: "failed to open file at
//                                             path: <path> with error: <system text>".
// Other arguments, results and error texts: image_calls.h, image_source.h, the decoder.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/fs_scope.h"
#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/file_system.h"
#include "ports/image_decoder.h"

namespace velumo::images {

class ImagesService {
 public:
  // `files` opens imageFromPath's file; `executor` must outlive the handlers. Nothing is
  // decoded before the first call.
  ImagesService(std::shared_ptr<const platform::ImageDecoder> decoder, std::shared_ptr<bridge::FsScope> scope,
                std::shared_ptr<platform::FileSystem> files, Executor& executor);

  // Operation name → handler (bridge/operation_table.h); the handlers may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    static constexpr const char* kService = "image service";
    std::shared_ptr<const platform::ImageDecoder> decoder;
    std::shared_ptr<bridge::FsScope> scope;
    std::shared_ptr<platform::FileSystem> files;
    Executor& executor;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::images

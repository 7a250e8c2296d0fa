#pragma once
// Per-web-view table of native objects handed to the page as u32 handles.
// Thread-safe: guarded by its own lock.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"

namespace velumo::bridge {

class ResourceTable {
 public:
  // Stores an object and returns its handle; handles increase monotonically.
  std::uint32_t add(std::shared_ptr<void> object);

  // The object under `rid`, or "The resource id N is invalid.".
  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> get(std::uint32_t rid) const {
    auto found = find(rid);
    if (!found) return fail(invalid_text(rid));
    return std::static_pointer_cast<T>(found);
  }

  // Removes and returns the object (closeResource), or the invalid-id error.
  [[nodiscard]] Result<std::shared_ptr<void>> take(std::uint32_t rid);

  // Releases every object (page gone, exit clean-up).
  void clear();
  [[nodiscard]] std::size_t size() const;

  [[nodiscard]] static std::string invalid_text(std::uint32_t rid);

 private:
  [[nodiscard]] std::shared_ptr<void> find(std::uint32_t rid) const;
  mutable std::mutex lock_;
  std::map<std::uint32_t, std::shared_ptr<void>> objects_;
  std::uint32_t next_ = 0;
};

}  // namespace velumo::bridge

#pragma once
// Per-web-view table of native objects handed to the page as u32 handles.
// Thread-safe: guarded by its own lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "core/result.h"

namespace velumo::bridge {

class ResourceTable {
 public:
  // Stores an object with its type and returns its handle; handles increase monotonically.
  template <class T>
  std::uint32_t add(std::shared_ptr<T> object) {
    return add_entry(std::static_pointer_cast<void>(std::move(object)), typeid(T));
  }

  // The object under `rid` when it was stored as a T; a handle that is unknown or names
  // another kind of object fails with "The resource id N is invalid.".
  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> get(std::uint32_t rid) const {
    auto found = find(rid, typeid(T));
    if (!found) return fail(invalid_text(rid));
    return std::static_pointer_cast<T>(found);
  }

  // Removes and returns the object, whatever its kind (closeResource), or the invalid-id error.
  [[nodiscard]] Result<std::shared_ptr<void>> take(std::uint32_t rid);

  // Releases every object (page gone, exit clean-up).
  void clear();
  [[nodiscard]] std::size_t size() const;

  [[nodiscard]] static std::string invalid_text(std::uint32_t rid);

 private:
  struct Entry {
    std::shared_ptr<void> object;
    std::type_index type;
  };
  std::uint32_t add_entry(std::shared_ptr<void> object, std::type_index type);
  [[nodiscard]] std::shared_ptr<void> find(std::uint32_t rid, std::type_index type) const;
  mutable std::mutex lock_;
  std::map<std::uint32_t, Entry> objects_;
  std::uint32_t next_ = 0;
};

}  // namespace velumo::bridge

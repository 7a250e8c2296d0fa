#pragma once
// Ownership of GObject references for the GTK backend's own code.
#include <glib-object.h>

#include <memory>

namespace velumo::platform {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace velumo::platform

// RAII for GObject references.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vemtra::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// Owns one reference.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace vemtra::platform

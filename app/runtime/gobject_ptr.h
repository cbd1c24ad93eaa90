#pragma once
// Owning pointer for GObject instances: releases its reference on scope exit.
#include <glib-object.h>

#include <memory>

namespace quorvel {

template <class T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};

template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

}  // namespace quorvel

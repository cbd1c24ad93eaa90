#pragma once
// Cancellation shared by a task and everything it awaits; wraps a GCancellable.
#include <functional>
#include <memory>

typedef struct _GCancellable GCancellable;

namespace quorvel {

class CancelScope {
 public:
  CancelScope();
  // A scope that is also cancelled when `parent` is.
  explicit CancelScope(const std::shared_ptr<CancelScope>& parent);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  GCancellable* cancellable() const { return gcancellable; }
  bool cancelled() const;
  void cancel();

 private:
  GCancellable* gcancellable;
  std::shared_ptr<CancelScope> parent;
  unsigned long parentHandler = 0;
};

}  // namespace quorvel

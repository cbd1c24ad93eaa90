/*
 * Each CancelScope owns a GCancellable. A child scope keeps its parent alive through a shared_ptr
 * and connects to the parent's "cancelled" signal, so cancelling a parent cancels every descendant
 * in turn.
 */
#include "runtime/cancel_scope.h"

#include <gio/gio.h>

namespace quorvel {

CancelScope::CancelScope() : gcancellable(g_cancellable_new()) {}

// If the parent is already cancelled, GIO runs the callback at once and the child starts out
// cancelled.
CancelScope::CancelScope(const std::shared_ptr<CancelScope>& p) : gcancellable(g_cancellable_new()), parent(p) {
  if (!parent) return;
  // Cancellation flows from the parent to the child, never back.
  parentHandler = g_cancellable_connect(
      parent->cancellable(),
      G_CALLBACK(+[](GCancellable*, gpointer child) { g_cancellable_cancel(G_CANCELLABLE(child)); }),
      g_object_ref(gcancellable), g_object_unref);
}

CancelScope::~CancelScope() {
  // Disconnecting first drops the handler's own reference on this cancellable before the scope's
  // reference goes.
  if (parent && parentHandler) g_cancellable_disconnect(parent->cancellable(), parentHandler);
  g_object_unref(gcancellable);
}

bool CancelScope::cancelled() const { return g_cancellable_is_cancelled(gcancellable); }

void CancelScope::cancel() { g_cancellable_cancel(gcancellable); }

}  // namespace quorvel

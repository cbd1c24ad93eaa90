#pragma once
// What a page may add to its life on the page stack.
typedef struct _GdkEventKey GdkEventKey;

namespace quorvel {

// What a page may add to its life on the stack; pages that need neither
// leave it out.
class PageHooks {
 public:
  virtual ~PageHooks() = default;
  // A key while the page is in view and no layer is open; true when used.
  virtual bool onPageKey(const GdkEventKey& key) {
    (void)key;
    return false;
  }
  // The page is leaving the stack (back arrow, Escape, replaced): the last
  // moment to save what it holds.
  virtual void onPageClosing() {}
};

}  // namespace quorvel

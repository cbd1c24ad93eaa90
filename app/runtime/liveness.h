#pragma once
// Liveness tokens for objects that may go away while their work waits: the
// owner keeps a Liveness member (declared last, so it dies first); the work
// holds an AliveToken and checks it after every await.
#include <memory>

namespace quorvel {

class AliveToken {
 public:
  AliveToken() = default;
  explicit AliveToken(std::weak_ptr<const bool> w) : flag(std::move(w)) {}
  bool alive() const { return !flag.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  std::weak_ptr<const bool> flag;
};

class Liveness {
 public:
  Liveness() : flag(std::make_shared<const bool>(true)) {}
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;
  AliveToken token() const { return AliveToken(flag); }

 private:
  std::shared_ptr<const bool> flag;
};

}  // namespace quorvel

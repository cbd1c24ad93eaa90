#pragma once
// The X clipboard is one per display, and ctest runs the test programs side by
// side on one Xvfb: a test that reads back what it copied holds this lock from
// the copy to the read, so that no other such test takes the clipboard between.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvel::test {

class XClipboardLock {
 public:
  XClipboardLock() : fd(::open(path().c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  ~XClipboardLock() {
    if (fd >= 0) ::close(fd);
  }
  XClipboardLock(const XClipboardLock&) = delete;
  XClipboardLock& operator=(const XClipboardLock&) = delete;

 private:
  static std::string path() {
    const char* display = std::getenv("DISPLAY");
    std::string name = "/tmp/quorvel-test-clipboard-" + std::to_string(::getuid()) + "-";
    for (const char* c = display ? display : ""; *c; ++c) name += (*c == '/' ? '_' : *c);
    return name + ".lock";
  }
  int fd;
};

}  // namespace quorvel::test

// frame_watch: what a person sees of a window, from outside the program.
//
//   frame_watch [--name TITLE] [--settle-ms N] [--timeout-ms N] [--minor-pixels N]
//
// Prints "ready" once it watches the display, then waits for a top-level
// window called TITLE to be mapped and follows its pixels through X damage
// events: each damage is followed by a picture of the window, compared with
// the one before. On stdout, one line each, times on CLOCK_MONOTONIC in ms:
//   mapped T        the window is mapped
//   first-draw T    the first damage after that (the first frame)
//   first-content T the first picture that is not one flat colour
//   change T N      a picture that differs from the one before in N pixels,
//                   more than --minor-pixels (a blinking text cursor does
//                   not count)
//   settled T       the last such change, once the window has shown content
//                   and nothing more has changed for --settle-ms
//   timeout T       no window, or it never settled
// stdin: "tap X Y" clicks at window coordinates through XTest and prints
// "tapped T"; "watch X Y W H" then reports "changed T" each time that area
// of the window changes (the status after a tap).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void say(const char* what, double t) {
  std::printf("%s %.1f\n", what, t);
  std::fflush(stdout);
}

std::string titleOf(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

std::optional<Picture> grab(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Picture p;
  p.width = a.width;
  p.height = a.height;
  p.pixels.resize(std::size_t(a.width) * a.height);
  if (image->bits_per_pixel == 32) {
    for (int y = 0; y < a.height; ++y) {
      auto* row = reinterpret_cast<const uint32_t*>(image->data + std::size_t(y) * image->bytes_per_line);
      for (int x = 0; x < a.width; ++x) p.pixels[std::size_t(y) * a.width + x] = row[x] & 0xffffff;
    }
  } else {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) p.pixels[std::size_t(y) * a.width + x] = XGetPixel(image, x, y) & 0xffffff;
  }
  XDestroyImage(image);
  return p;
}

long differing(const Picture& a, const Picture& b, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (a.width != b.width || a.height != b.height) return long(a.pixels.size() + b.pixels.size());
  if (w < 0) w = a.width;
  if (h < 0) h = a.height;
  long n = 0;
  for (int y = y0; y < y0 + h && y < a.height; ++y)
    for (int x = x0; x < x0 + w && x < a.width; ++x)
      if (a.pixels[std::size_t(y) * a.width + x] != b.pixels[std::size_t(y) * a.width + x]) ++n;
  return n;
}

bool flat(const Picture& p) {
  for (uint32_t px : p.pixels)
    if (px != p.pixels.front()) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "Quorvel";
  double settleMs = 1500, timeoutMs = 30000;
  long minor = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--name") name = argv[i + 1];
    else if (a == "--settle-ms") settleMs = std::atof(argv[i + 1]);
    else if (a == "--timeout-ms") timeoutMs = std::atof(argv[i + 1]);
    else if (a == "--minor-pixels") minor = std::atol(argv[i + 1]);
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "frame_watch: no display\n");
    return 2;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
    std::fprintf(stderr, "frame_watch: no DAMAGE extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  say("ready", nowMs());

  const double start = nowMs();
  Window window = None;
  Damage damage = None;
  std::optional<Picture> last;
  bool firstDraw = false, firstContent = false, reported = false;
  double lastChange = -1;
  // The area watched after a tap, in window coordinates.
  int wx = 0, wy = 0, ww = 0, wh = 0;
  std::optional<Picture> watched;

  std::string input;
  bool stdinOpen = true;
  const int xfd = ConnectionNumber(d);
  while (true) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && window == None && e.xmap.event == root && !e.xmap.override_redirect &&
          titleOf(d, e.xmap.window) == name) {
        window = e.xmap.window;
        say("mapped", nowMs());
        damage = XDamageCreate(d, window, XDamageReportNonEmpty);
      } else if (e.type == damageEvent + XDamageNotify && window != None) {
        XDamageSubtract(d, damage, None, None);
        const double t = nowMs();
        if (!firstDraw) {
          firstDraw = true;
          say("first-draw", t);
        }
        // Everything already queued belongs to this frame.
        XSync(d, False);
        while (XCheckTypedEvent(d, damageEvent + XDamageNotify, &e)) XDamageSubtract(d, damage, None, None);
        auto picture = grab(d, window);
        if (!picture) continue;
        if (!firstContent && !flat(*picture)) {
          firstContent = true;
          say("first-content", t);
        }
        const long changed = last ? differing(*last, *picture) : long(picture->pixels.size());
        if (changed > minor) {
          lastChange = t;
          std::printf("change %.1f %ld\n", t, changed);
          std::fflush(stdout);
        }
        if (ww > 0 && watched && differing(*watched, *picture, wx, wy, ww, wh) > 0) say("changed", t);
        if (ww > 0) watched = picture;
        last = std::move(picture);
      } else if (e.type == DestroyNotify && e.xdestroywindow.window == window) {
        say("destroyed", nowMs());
        return 0;
      }
    }
    const double now = nowMs();
    // A blank window has not settled, however long it stays blank.
    if (!reported && firstContent && now - lastChange >= settleMs) {
      reported = true;
      say("settled", lastChange);
    }
    if (!reported && now - start >= timeoutMs) {
      reported = true;
      say("timeout", now);
    }
    pollfd fds[2] = {{xfd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    int wait = 50;
    if (!reported && firstContent) wait = std::max(1, int(lastChange + settleMs - now) + 1);
    if (poll(fds, 2, wait) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        stdinOpen = false;
        continue;
      }
      input.append(buffer, std::size_t(n));
      std::size_t eol;
      while ((eol = input.find('\n')) != std::string::npos) {
        std::string line = input.substr(0, eol);
        input.erase(0, eol + 1);
        int x = 0, y = 0, w = 0, h = 0;
        if (window != None && std::sscanf(line.c_str(), "tap %d %d", &x, &y) == 2) {
          int rx = 0, ry = 0;
          Window child;
          XTranslateCoordinates(d, window, root, x, y, &rx, &ry, &child);
          XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
          XFlush(d);
          say("tapped", nowMs());
        } else if (std::sscanf(line.c_str(), "watch %d %d %d %d", &x, &y, &w, &h) == 4) {
          wx = x, wy = y, ww = w, wh = h;
          watched = last;
        }
      }
    }
  }
}

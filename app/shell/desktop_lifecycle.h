#pragma once
// Resume and exit-request notifications of the desktop for AppState: the
// window coming back from minimised is a resume; closing the window or a
// termination signal (TERM, INT, and HUP when the terminal it was started
// from closes) is an exit request that waits for the handler's work; work
// that can wait for the first frame runs once the window has drawn.
#include "state/app_state.h"

typedef struct _GtkWindow GtkWindow;

namespace quorvel {

class DesktopLifecycle : public AppLifecycle {
 public:
  explicit DesktopLifecycle(GtkWindow* window);
  ~DesktopLifecycle() override;
  void onResume(std::function<void()> handler) override;
  void onExitRequested(std::function<Task<void>()> handler) override;
  void afterFirstFrame(std::function<void()> work) override;

 private:
  void requestExit();
  Task<void> exitAfterHandlers();
  static int runAfterFirstFrame(void* self);

  GtkWindow* window;
  std::vector<std::function<void()>> resumeHandlers;
  std::vector<std::function<Task<void>()>> exitHandlers;
  bool exiting = false;
  bool exitAllowed = false;
  unsigned long deleteHandler = 0;
  unsigned long stateHandler = 0;
  unsigned signalSources[3] = {};
  unsigned long drawHandler = 0;
  unsigned afterDraw = 0;
  bool drawn = false;
  std::vector<std::function<void()>> waiting;
};

}  // namespace quorvel

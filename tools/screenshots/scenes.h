#pragma once
// The screenshot tool's table of named scenes. A scene builds a widget tree,
// is shown in a real window of its size, and is then drawn to
// <out>/<name>.png. Add scenes from any .cpp in this folder:
//
//   static SceneRegistration reg({"home-connected", 420, 760, [] {
//     return std::make_unique<MyScene>(...);  // a SceneView
//   }});
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/still_window_control.h"

namespace quorvel::screenshots {

// What a scene shows. Owns its widgets for as long as the picture is taken.
class SceneView {
 public:
  virtual ~SceneView() = default;
  virtual Gtk::Widget& root() = 0;
  // Runs once the window is shown and laid out (hover a button, ...).
  virtual void shown() {}
};

struct Scene {
  std::string name;
  int width;
  int height;
  std::function<std::unique_ptr<SceneView>()> make;
};

std::vector<Scene>& scenes();

struct SceneRegistration {
  explicit SceneRegistration(Scene scene) { scenes().push_back(std::move(scene)); }
};

// A scene made of one widget tree that it keeps alive.
class WidgetScene : public SceneView {
 public:
  WidgetScene(Gtk::Widget* root, std::function<void()> onShown = {}) : top(root), after(std::move(onShown)) {}
  ~WidgetScene() override { delete top; }
  Gtk::Widget& root() override { return *top; }
  void shown() override {
    if (after) after();
  }

 private:
  Gtk::Widget* top;
  std::function<void()> after;
};

// Sends the pointer over `widget`, as the display would when it enters.
void hover(Gtk::Widget& widget);
// Finds a descendant by widget name.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name);

}  // namespace quorvel::screenshots

// Each test program that ctest starts is given an X display of its own
// (scripts/test.sh starts one Xvfb server per parallel slot and hands them out
// as a ctest resource). Programs that share a display take the keyboard focus
// and the pointer from each other, and a key or click meant for one window
// lands in another's; with one display per program none of that can happen.
//
// Runs before main(), so the display is in place for GTK and for every child
// process a test starts. Without the resource (a test program run by hand) the
// environment's own DISPLAY stays.
#include <cstdlib>
#include <string>

namespace {

std::string resourceVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// "id:57,slots:1" → "57"
std::string idOf(const std::string& allocation) {
  for (std::string::size_type start = 0; start < allocation.size();) {
    std::string::size_type end = allocation.find(',', start);
    if (end == std::string::npos) end = allocation.size();
    std::string field = allocation.substr(start, end - start);
    if (field.rfind("id:", 0) == 0) return field.substr(3);
    start = end + 1;
  }
  return "";
}

const bool displayTaken = [] {
  int groups = std::atoi(resourceVariable("CTEST_RESOURCE_GROUP_COUNT").c_str());
  for (int i = 0; i < groups; ++i) {
    std::string group = "CTEST_RESOURCE_GROUP_" + std::to_string(i);
    if (resourceVariable(group) != "display") continue;
    std::string id = idOf(resourceVariable(group + "_DISPLAY"));
    if (id.empty()) continue;
    ::setenv("DISPLAY", (":" + id).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
  }
  return false;
}();

}  // namespace

// A second instance of the preference store in a process of its own, driven
// line by line on standard input, answering on standard output:
//   set KEY VALUE | remove KEY | get KEY | await KEY VALUE | heard | quit
// "-" stands for an absent value; `set` and `remove` answer once the change
// is in the file; `await` waits (up to 10 s) until the store has read VALUE
// from the file; `heard` is how often its listeners were told.
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "runtime/pref_store.h"

namespace {

std::string valueOf(quorvel::PrefStore& prefs, const std::string& key) {
  auto v = prefs.getString(key);
  return v ? *v : "-";
}

void answer(const std::string& text) {
  std::cout << text << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quorvel-prefs-peer PATH\n";
    return 2;
  }
  quorvel::PrefStore prefs(argv[1]);
  prefs.follow();
  int heard = 0;
  auto listening = prefs.onOutsideChange([&] { ++heard; });
  answer("ready");

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, key, value;
    words >> command >> key >> value;
    if (command == "set") {
      prefs.setString(key, value);
      prefs.flush();
      answer("ok");
    } else if (command == "remove") {
      prefs.remove(key);
      prefs.flush();
      answer("ok");
    } else if (command == "get") {
      answer(valueOf(prefs, key));
    } else if (command == "await") {
      gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
      while (valueOf(prefs, key) != value && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(2000), true);
      answer(valueOf(prefs, key) == value ? "ok" : "timeout");
    } else if (command == "heard") {
      // Whatever the monitor has queued is taken in first.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      answer(std::to_string(heard));
    } else if (command == "quit") {
      break;
    } else {
      answer("unknown");
    }
  }
  return 0;
}

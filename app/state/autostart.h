#pragma once
// The program's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart/<application id>.desktop): written to start
// the program at login, removed to stop that. Whether it is on is read from
// the file each time, so a change made elsewhere (another instance, the
// desktop's own settings) shows as it is.
#include <string>

namespace quorvel {

class Autostart {
 public:
  // `folder`: the autostart folder; `program`: the program the entry starts.
  Autostart(std::string folder, std::string program);
  // The user's autostart folder (XDG_CONFIG_HOME as it is now) and the
  // running program, as installed (its resolved path).
  static Autostart forUser();

  std::string path() const;
  // The entry exists and the desktop would act on it (not hidden, not
  // switched off).
  bool enabled() const;
  // Write or remove the entry; a failure throws with the sentence a person
  // reads.
  void enable() const;
  void disable() const;

  // `program` as one argument of an Exec line: quoted where the desktop
  // entry rules ask for it.
  static std::string execArgument(const std::string& program);

 private:
  std::string folder;
  std::string program;
};

}  // namespace quorvel

#pragma once
// The per-user preference store: typed values in one JSON file, written
// atomically (temporary file, flush, rename) with mode 0600 in a 0700
// directory.
//
// A durable write waits for the disk (tens of milliseconds on a busy one),
// so the file is written on a worker thread, one write at a time; a value
// set is read back at once from memory. flush() and the destructor wait for
// the file, so nothing set is lost on exit.
//
// Several instances of the program may run at once, each with its own store
// on the same file. So a write never puts back a whole private copy: under a
// lock on the settings folder it reads the file again, applies only the keys
// this instance changed and writes the result. An instance that follows the
// file (follow()) also reads in what the others wrote and tells its
// listeners.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/listeners.h"

namespace quorvel {

// A key holds a value of another type than the one asked for.
class PrefTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PrefStore {
 public:
  // Opens the store at `path`; a file that cannot be read or parsed is moved
  // aside (its new name is in `movedAside()`) and the store starts empty.
  explicit PrefStore(std::string path);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // $XDG_CONFIG_HOME/quorvel/prefs.json (or the user's default config home).
  static std::string defaultPath();

  bool contains(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<long long> getInt(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;

  // Each change goes to the file soon on a worker thread; a failed write is
  // logged, the value stays in memory and goes out with the next change.
  void setString(const std::string& key, const std::string& value);
  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, long long value);
  // Taken by value: a list handed over with std::move is not copied.
  void setStringList(const std::string& key, std::vector<std::string> value);
  void remove(const std::string& key);
  // Waits until every change made so far is in the file (or its write
  // failed); what another store reads from the file after this includes them.
  void flush();

  // Watches the file from the main loop from now on: what another instance
  // writes is read in, and the listeners of onOutsideChange() are called
  // when a value changed (never for this store's own writes).
  void follow();
  [[nodiscard]] Subscription onOutsideChange(std::function<void()> fn);
  // Reads the file again at once; true when a value changed. The watch does
  // this by itself.
  bool reread();

  const std::string& path() const { return filePath; }
  const std::string& movedAside() const { return asidePath; }

 private:
  void load();
  void write(const std::string& key, std::optional<nlohmann::json> value);
  struct Flight;
  // Starts writing the pending changes on a worker unless a write is on its
  // way (its end starts the next one).
  void startFlight();
  // Takes in the end of the write on its way; waits for it when `wait`.
  void finishFlight();
  // Reads the file again on the main loop soon and tells the listeners.
  void scheduleReread();
  const nlohmann::json* find(const std::string& key) const;

  std::string filePath;
  std::string asidePath;
  struct Values;
  Values* values;
  Listeners<> outsideChange;
};

}  // namespace quorvel

#pragma once
// The per-user preference store: typed values in one JSON file, written
// atomically (temporary file, flush, rename) with mode 0600 in a 0700
// directory.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

  // Each write persists before it returns; a failed write is logged and the
  // value stays in memory.
  void setString(const std::string& key, const std::string& value);
  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, long long value);
  void setStringList(const std::string& key, const std::vector<std::string>& value);
  void remove(const std::string& key);

  const std::string& path() const { return filePath; }
  const std::string& movedAside() const { return asidePath; }

 private:
  void load();
  void save();
  const nlohmann::json* find(const std::string& key) const;

  std::string filePath;
  std::string asidePath;
  struct Values;
  Values* values;
};

}  // namespace quorvel

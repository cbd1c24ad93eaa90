#include "runtime/pref_store.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.h"

namespace quorvel {

struct PrefStore::Values {
  nlohmann::json doc = nlohmann::json::object();
};

PrefStore::PrefStore(std::string path) : filePath(std::move(path)), values(new Values) { load(); }

PrefStore::~PrefStore() { delete values; }

std::string PrefStore::defaultPath() {
  // Development builds keep their settings apart from an installed client.
  if (*build::kConfigDir) return std::string(build::kConfigDir) + "/prefs.json";
  // g_get_user_config_dir falls back to ~/.config without XDG_CONFIG_HOME.
  gchar* p = g_build_filename(g_get_user_config_dir(), "quorvel", "prefs.json", nullptr);
  std::string result = p;
  g_free(p);
  return result;
}

namespace {

// Makes the settings folder private, but never through a symbolic link:
// chmod would change the mode of whatever the link points at.
void makePrivate(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      g_warning("The settings folder %s is a symbolic link; its mode is left as it is", dir.c_str());
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700) fchmod(fd, 0700);
  close(fd);
}

// A write killed half-way leaves its temporary copy ("prefs.json.XXXXXX",
// the token inside when there is no keyring); nobody else finishes it.
void removeLeftCopies(const std::string& dir, const std::string& name) {
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (!listing) return;
  const std::string head = name + ".";
  std::vector<std::string> left;
  while (const char* entry = g_dir_read_name(listing)) {
    std::string e = entry;
    if (e.size() != head.size() + 6 || e.compare(0, head.size(), head) != 0) continue;
    bool random = true;
    for (std::size_t i = head.size(); i < e.size(); ++i) random = random && g_ascii_isalnum(e[i]);
    if (random) left.push_back(e);
  }
  g_dir_close(listing);
  for (const auto& e : left) {
    std::string path = dir + "/" + e;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) g_unlink(path.c_str());
  }
}

}  // namespace

void PrefStore::load() {
  gchar* dirText = g_path_get_dirname(filePath.c_str());
  gchar* nameText = g_path_get_basename(filePath.c_str());
  std::string dir = dirText, name = nameText;
  g_free(dirText);
  g_free(nameText);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    g_warning("Cannot create the settings folder %s: %s", dir.c_str(), g_strerror(errno));
  makePrivate(dir);
  removeLeftCopies(dir, name);

  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(filePath.c_str(), &text, &length, &error)) {
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) g_warning("Cannot read the settings file %s: %s", filePath.c_str(), error->message);
    g_error_free(error);
    if (missing) return;
  } else {
    auto parsed = nlohmann::json::parse(text, text + length, nullptr, false);
    g_free(text);
    if (!parsed.is_discarded() && parsed.is_object()) {
      values->doc = std::move(parsed);
      return;
    }
    g_warning("The settings file %s is damaged", filePath.c_str());
  }
  // Keep the unreadable file for inspection; never overwrite it silently.
  gchar* stamp = g_strdup_printf("%s.broken-%" G_GINT64_FORMAT, filePath.c_str(), g_get_real_time());
  if (g_rename(filePath.c_str(), stamp) == 0) {
    asidePath = stamp;
    g_warning("Moved it aside to %s; starting with empty settings", stamp);
  }
  g_free(stamp);
}

void PrefStore::save() {
  std::string text = values->doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GError* error = nullptr;
  if (!g_file_set_contents_full(filePath.c_str(), text.data(), gssize(text.size()),
                                GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                0600, &error)) {
    g_warning("Cannot save the settings: %s", error->message);
    g_error_free(error);
  }
}

const nlohmann::json* PrefStore::find(const std::string& key) const {
  auto it = values->doc.find(key);
  return it == values->doc.end() ? nullptr : &*it;
}

bool PrefStore::contains(const std::string& key) const { return find(key) != nullptr; }

std::optional<std::string> PrefStore::getString(const std::string& key) const {
  auto v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw PrefTypeError("setting " + key + " is not a text");
  return v->get<std::string>();
}

std::optional<bool> PrefStore::getBool(const std::string& key) const {
  auto v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throw PrefTypeError("setting " + key + " is not a boolean");
  return v->get<bool>();
}

std::optional<long long> PrefStore::getInt(const std::string& key) const {
  auto v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) throw PrefTypeError("setting " + key + " is not an integer");
  return v->get<long long>();
}

std::optional<std::vector<std::string>> PrefStore::getStringList(const std::string& key) const {
  auto v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) throw PrefTypeError("setting " + key + " is not a list");
  std::vector<std::string> out;
  for (auto& e : *v) {
    if (!e.is_string()) throw PrefTypeError("setting " + key + " is not a list of texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

void PrefStore::setString(const std::string& key, const std::string& value) {
  values->doc[key] = value;
  save();
}

void PrefStore::setBool(const std::string& key, bool value) {
  values->doc[key] = value;
  save();
}

void PrefStore::setInt(const std::string& key, long long value) {
  values->doc[key] = value;
  save();
}

void PrefStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
  values->doc[key] = value;
  save();
}

void PrefStore::remove(const std::string& key) {
  if (values->doc.erase(key)) save();
}

}  // namespace quorvel

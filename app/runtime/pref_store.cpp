#include "runtime/pref_store.h"

#include <errno.h>
#include <glib.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.h"

namespace quorvel {

namespace {

// Which version of the file a copy in memory reflects. Every write replaces
// the file by a rename, so a new version is a new inode.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  long long ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
  FileStamp s;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctimeNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// Changed keys and their values (none = removed). The values are shared, not
// copied, between the store and its write on the worker: a list of fifteen
// thousand servers is megabytes.
using Changes = std::map<std::string, std::shared_ptr<const nlohmann::json>>;

}  // namespace

// One write of the pending changes on a worker thread. The worker reads only
// what it was given and fills in the outcome; the store takes that in on its
// own thread.
struct PrefStore::Flight {
  PrefStore* owner = nullptr;
  std::string path;
  // Written over a file that cannot be read (moved aside first). Copied only
  // after a write found such a file.
  std::optional<nlohmann::json> fallback;
  Changes changes;
  // The version of the file the store's values were read from.
  FileStamp known;
  std::map<std::string, std::uint64_t> stamps;
  // Changes numbered from here on were made while this write was on its way.
  std::uint64_t firstLater = 0;

  bool saved = false;
  nlohmann::json merged;
  FileStamp written;
  std::string movedAside;
  // The file could not be read and was moved aside: the next write carries
  // all of the store's values.
  bool wantsFallback = false;
  // What other instances wrote came in with the file.
  bool outside = false;

  void run();
  std::thread worker;
  std::atomic<bool> done{false};
  // Taken in by the store (the callback from the worker then does nothing).
  bool taken = false;
};

struct PrefStore::Values {
  nlohmann::json doc = nlohmann::json::object();
  // Keys this instance changed that have not reached the file yet (none =
  // removed): they win over what the file says until they are written. Each
  // carries the number of its change, so a write that took an older value
  // does not clear a newer one.
  struct Change {
    std::shared_ptr<const nlohmann::json> value;  // none = removed
    std::uint64_t number;
  };
  std::map<std::string, Change> pending;
  std::uint64_t changes = 0;
  std::shared_ptr<Flight> flight;
  GMainContext* context = g_main_context_ref_thread_default();
  // The version of the file `doc` was read from (or written as).
  FileStamp known;
  GFileMonitor* monitor = nullptr;
  guint reread = 0;
  // A write took in values another instance had written.
  bool outsideSeen = false;
  // The next write carries all values (the file was found unreadable).
  bool withFallback = false;

  Changes pendingChanges() const {
    Changes out;
    for (const auto& [key, change] : pending) out[key] = change.value;
    return out;
  }
};

PrefStore::PrefStore(std::string path) : filePath(std::move(path)), values(new Values) { load(); }

PrefStore::~PrefStore() {
  flush();
  if (values->monitor) {
    g_signal_handlers_disconnect_by_data(values->monitor, this);
    g_file_monitor_cancel(values->monitor);
    g_object_unref(values->monitor);
  }
  if (values->reread) g_source_remove(values->reread);
  g_main_context_unref(values->context);
  delete values;
}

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

std::string folderOf(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string out = dir;
  g_free(dir);
  return out;
}

std::string nameOf(const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  std::string out = name;
  g_free(name);
  return out;
}

// Holds the settings folder locked (flock on the folder itself, so no lock
// file is left behind) while one instance reads, merges and writes. A folder
// that cannot be opened goes unlocked: the write is still atomic.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) : fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd >= 0) close(fd);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd;
};

struct FileRead {
  enum { missing, read, unreadable } outcome = missing;
  nlohmann::json doc;
};

FileRead readFile(const std::string& path) {
  FileRead result;
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, &length, &error)) {
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) g_warning("Cannot read the settings file %s: %s", path.c_str(), error->message);
    g_error_free(error);
    result.outcome = missing ? FileRead::missing : FileRead::unreadable;
    return result;
  }
  auto parsed = nlohmann::json::parse(text, text + length, nullptr, false);
  g_free(text);
  if (!parsed.is_discarded() && parsed.is_object()) {
    result.outcome = FileRead::read;
    result.doc = std::move(parsed);
    return result;
  }
  g_warning("The settings file %s is damaged", path.c_str());
  result.outcome = FileRead::unreadable;
  return result;
}

// Keeps an unreadable file for inspection; it is never overwritten silently.
std::string moveAside(const std::string& path) {
  std::string moved;
  gchar* stamp = g_strdup_printf("%s.broken-%" G_GINT64_FORMAT, path.c_str(), g_get_real_time());
  if (g_rename(path.c_str(), stamp) == 0) {
    moved = stamp;
    g_warning("Moved it aside to %s; starting with empty settings", stamp);
  }
  g_free(stamp);
  return moved;
}

bool saveFile(const std::string& path, const nlohmann::json& doc) {
  std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), text.data(), gssize(text.size()),
                                GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                0600, &error)) {
    g_warning("Cannot save the settings: %s", error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

void applyChanges(nlohmann::json& doc, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (value) doc[key] = *value;
    else doc.erase(key);
  }
}

}  // namespace

void PrefStore::load() {
  std::string dir = folderOf(filePath);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    g_warning("Cannot create the settings folder %s: %s", dir.c_str(), g_strerror(errno));
  makePrivate(dir);
  // Under the lock: another instance's copy on its way is not left over.
  FolderLock lock(dir);
  removeLeftCopies(dir, nameOf(filePath));
  values->known = stampOf(filePath);
  FileRead file = readFile(filePath);
  if (file.outcome == FileRead::read) values->doc = std::move(file.doc);
  else if (file.outcome == FileRead::unreadable) asidePath = moveAside(filePath);
}

void PrefStore::write(const std::string& key, std::optional<nlohmann::json> value) {
  std::shared_ptr<const nlohmann::json> shared;
  if (value) shared = std::make_shared<const nlohmann::json>(std::move(*value));
  if (shared) values->doc[key] = *shared;
  else values->doc.erase(key);
  values->pending[key] = Values::Change{std::move(shared), values->changes++};
  // A write that ended while the loop was busy is taken in now.
  if (values->flight && values->flight->done) finishFlight();
  startFlight();
}

void PrefStore::startFlight() {
  if (values->flight || values->pending.empty()) return;
  auto f = std::make_shared<Flight>();
  f->owner = this;
  f->path = filePath;
  if (values->withFallback) f->fallback = values->doc;
  f->changes = values->pendingChanges();
  f->known = values->known;
  for (const auto& [key, change] : values->pending) f->stamps[key] = change.number;
  f->firstLater = values->changes;
  values->flight = f;
  GMainContext* context = values->context;
  f->worker = std::thread([f, context] {
    f->run();
    f->done = true;
    GSource* landed = g_idle_source_new();
    g_source_set_priority(landed, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        landed,
        +[](gpointer data) -> gboolean {
          auto& flight = *static_cast<std::shared_ptr<Flight>*>(data);
          if (!flight->taken) flight->owner->finishFlight();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Flight>(f), +[](gpointer data) { delete static_cast<std::shared_ptr<Flight>*>(data); });
    g_source_attach(landed, context);
    g_source_unref(landed);
  });
}

void PrefStore::finishFlight() {
  std::shared_ptr<Flight> f = std::move(values->flight);
  values->flight.reset();
  if (!f) return;
  f->worker.join();
  f->taken = true;
  if (!f->movedAside.empty()) asidePath = f->movedAside;
  if (f->wantsFallback) {
    values->withFallback = true;
    startFlight();
    return;
  }
  if (f->saved) {
    values->withFallback = false;
    for (const auto& [key, number] : f->stamps) {
      auto it = values->pending.find(key);
      if (it != values->pending.end() && it->second.number == number) values->pending.erase(it);
    }
    values->doc = std::move(f->merged);
    applyChanges(values->doc, values->pendingChanges());
    values->known = f->written;
    if (f->outside && values->monitor) {
      values->outsideSeen = true;
      scheduleReread();
    }
  }
  // Another instance may have written after this one; a file that is still
  // the one just written is not read again.
  if (reread() && values->monitor) {
    values->outsideSeen = true;
    scheduleReread();
  }
  for (const auto& [key, change] : values->pending)
    if (change.number >= f->firstLater) {
      startFlight();
      break;
    }
}

void PrefStore::flush() {
  // A write that failed is tried once more.
  startFlight();
  while (values->flight) finishFlight();
}

// Under the folder's lock, as every instance's write: what the others wrote
// is read in first.
void PrefStore::Flight::run() {
  FolderLock lock(folderOf(path));
  FileStamp found = stampOf(path);
  FileRead file = readFile(path);
  if (file.outcome == FileRead::read) {
    merged = std::move(file.doc);
    outside = found != known;
  } else if (file.outcome == FileRead::unreadable) {
    movedAside = moveAside(path);
    if (!fallback) {
      wantsFallback = true;
      return;
    }
    merged = std::move(*fallback);
  } else {
    // Just moved aside by this store's last write: all of its values go in.
    merged = fallback ? std::move(*fallback) : nlohmann::json::object();
  }
  applyChanges(merged, changes);
  saved = saveFile(path, merged);
  if (saved) written = stampOf(path);
}

bool PrefStore::reread() {
  FileStamp now = stampOf(filePath);
  if (now == values->known) return false;
  FileRead file = readFile(filePath);
  // A damaged file waits for the next write, which moves it aside.
  if (file.outcome == FileRead::unreadable) return false;
  values->known = now;
  nlohmann::json doc = file.outcome == FileRead::read ? std::move(file.doc) : nlohmann::json::object();
  applyChanges(doc, values->pendingChanges());
  if (doc == values->doc) return false;
  values->doc = std::move(doc);
  return true;
}

void PrefStore::follow() {
  if (values->monitor) return;
  GFile* dir = g_file_new_for_path(folderOf(filePath).c_str());
  GError* error = nullptr;
  values->monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(dir);
  if (!values->monitor) {
    g_warning("Cannot watch the settings folder: %s", error->message);
    g_error_free(error);
    return;
  }
  g_signal_connect(values->monitor, "changed",
                   G_CALLBACK(+[](GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer self) {
                     auto* me = static_cast<PrefStore*>(self);
                     auto ours = [me](GFile* f) {
                       if (!f) return false;
                       gchar* name = g_file_get_basename(f);
                       bool same = name && nameOf(me->filePath) == name;
                       g_free(name);
                       return same;
                     };
                     if (!ours(file) && !ours(other)) return;
                     // After the burst of events one rename makes.
                     me->scheduleReread();
                   }),
                   this);
}

void PrefStore::scheduleReread() {
  if (!values->monitor || values->reread) return;
  values->reread = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* me = static_cast<PrefStore*>(self);
        me->values->reread = 0;
        bool changed = me->reread();
        if (changed || me->values->outsideSeen) {
          me->values->outsideSeen = false;
          me->outsideChange.call();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

Subscription PrefStore::onOutsideChange(std::function<void()> fn) { return outsideChange.add(std::move(fn)); }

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

void PrefStore::setString(const std::string& key, const std::string& value) { write(key, nlohmann::json(value)); }

void PrefStore::setBool(const std::string& key, bool value) { write(key, nlohmann::json(value)); }

void PrefStore::setInt(const std::string& key, long long value) { write(key, nlohmann::json(value)); }

void PrefStore::setStringList(const std::string& key, std::vector<std::string> value) {
  nlohmann::json list = nlohmann::json::array();
  list.get_ref<nlohmann::json::array_t&>().reserve(value.size());
  for (auto& text : value) list.push_back(std::move(text));
  write(key, std::move(list));
}

void PrefStore::remove(const std::string& key) {
  // Another instance may have set it a moment ago.
  if (!contains(key) && reread()) {
    values->outsideSeen = true;
    scheduleReread();
  }
  if (!contains(key)) return;
  write(key, std::nullopt);
}

}  // namespace quorvel

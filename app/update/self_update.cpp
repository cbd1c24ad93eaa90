#include "runtime/gobject_ptr.h"
#include "update/self_update.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "build_config.h"
#include "runtime/async.h"
#include "runtime/process.h"

namespace quorvel {

namespace {

constexpr const char* kPackagePrefix = "Quorvel-linux-amd64-";
constexpr const char* kPackageSuffix = ".deb";
constexpr gsize kReadChunk = 64 * 1024;
constexpr int kMaxRedirects = 8;
// A download that delivers nothing for this long has stalled.
constexpr guint kStallSeconds = 60;

SelfUpdateConfig& current() {
  static SelfUpdateConfig c = SelfUpdateConfig::defaults();
  return c;
}

bool anyRegularFile(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (g_file_test(p.c_str(), G_FILE_TEST_IS_REGULAR)) return true;
  }
  return false;
}

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return "";
  return buffer;
}

std::string defaultDownloadDirectory() {
  // Read the environment each time rather than GLib's cached value, so a
  // changed XDG_CACHE_HOME is honoured.
  const char* cache = g_getenv("XDG_CACHE_HOME");
  std::string base = (cache && g_path_is_absolute(cache)) ? cache : std::string(g_get_home_dir()) + "/.cache";
  return base + "/quorvel/updates";
}

bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Opens the download directory, making it (and its parents) when missing, and
// makes sure it is ours alone: a real directory (not a symbolic link) owned
// by this user with mode 0700. The package is later installed as root, so a
// directory that someone else could write to would let them swap it.
int openPrivateDirectory(const std::string& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    int err = errno;
    throw GioError(G_IO_ERROR, g_io_error_from_errno(err),
                   "cannot create the download directory " + dir + ": " + g_strerror(err));
  }
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    throw GioError(G_IO_ERROR, g_io_error_from_errno(err),
                   "cannot open the download directory " + dir + ": " + g_strerror(err));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    close(fd);
    throw Exception("the download directory " + dir + " does not belong to this user");
  }
  if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    int err = errno;
    close(fd);
    throw GioError(G_IO_ERROR, g_io_error_from_errno(err),
                   "cannot make the download directory private: " + std::string(g_strerror(err)));
  }
  return fd;
}

// Earlier packages are replaced by each download: only the newest stays.
void removeEarlierPackages(int dirFd) {
  int scan = dup(dirFd);
  if (scan < 0) return;
  DIR* d = fdopendir(scan);
  if (!d) {
    close(scan);
    return;
  }
  std::vector<std::string> old;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (startsWith(name, kPackagePrefix) && endsWith(name, kPackageSuffix)) old.push_back(name);
  }
  closedir(d);
  for (const auto& name : old) unlinkat(dirFd, name.c_str(), 0);
}

// A new package file with a fresh name, created exclusively (never through an
// existing file or link) with mode 0600; yields its path.
std::string createPackageFile(int dirFd, const std::string& dir) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    gchar* id = g_uuid_string_random();
    std::string name = std::string(kPackagePrefix) + std::string(id).substr(0, 8) + kPackageSuffix;
    g_free(id);
    int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return dir + "/" + name;
    }
    if (errno != EEXIST) {
      int err = errno;
      throw GioError(G_IO_ERROR, g_io_error_from_errno(err),
                     "cannot create the package file: " + std::string(g_strerror(err)));
    }
  }
  throw Exception("cannot find a free name for the package file");
}

// The peer certificate failed the system's trust store: accept it only when
// it chains to the configured extra anchor and matches the host asked for.
gboolean acceptWithExtraAnchor(SoupMessage* msg, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
  auto* database = static_cast<GTlsDatabase*>(data);
  GUri* uri = soup_message_get_uri(msg);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return FALSE;
  int port = g_uri_get_port(uri);
  GPtr<GSocketConnectable> identity(g_network_address_new(host, guint16(port > 0 ? port : 443)));
  GError* error = nullptr;
  GTlsCertificateFlags flags =
      g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
                                  nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  if (error) {
    g_error_free(error);
    return FALSE;
  }
  return flags == 0 ? TRUE : FALSE;
}

// Where a redirect answer points, resolved against the address asked for;
// none for any other answer.
std::optional<std::string> redirectTarget(SoupMessage* msg, const std::string& from) {
  switch (soup_message_get_status(msg)) {
    case SOUP_STATUS_MOVED_PERMANENTLY:
    case SOUP_STATUS_FOUND:
    case SOUP_STATUS_SEE_OTHER:
    case SOUP_STATUS_TEMPORARY_REDIRECT:
    case SOUP_STATUS_PERMANENT_REDIRECT:
      break;
    default:
      return std::nullopt;
  }
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
  if (!location) return std::nullopt;
  GError* error = nullptr;
  gchar* resolvedUri = g_uri_resolve_relative(from.c_str(), location, G_URI_FLAGS_ENCODED, &error);
  if (!resolvedUri) {
    std::string why = error ? error->message : "invalid address";
    g_clear_error(&error);
    throw Exception("the update's redirect leads nowhere: " + why);
  }
  std::string out = resolvedUri;
  g_free(resolvedUri);
  return out;
}

void requireHttps(const std::string& url) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    std::string why = error ? error->message : "invalid address";
    g_clear_error(&error);
    throw Exception("cannot download the update from \"" + url + "\": " + why);
  }
  bool ok = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && g_uri_get_host(uri) &&
            *g_uri_get_host(uri) != '\0';
  g_uri_unref(uri);
  if (!ok) throw Exception("the update is downloaded over https only, not from \"" + url + "\"");
}

// A fresh HTTP client for one download; aborted and released on every way
// out of the download.
struct DownloadSession {
  SoupSession* session;
  GTlsDatabase* extraAnchor = nullptr;

  explicit DownloadSession(const std::string& caFile) : session(soup_session_new()) {
    // Straight to the server, as the backend's requests go: the desktop proxy
    // may point at our own core.
    soup_session_set_proxy_resolver(session, nullptr);
    soup_session_set_timeout(session, kStallSeconds);
    // The body is counted against Content-Length as it travels, so it must
    // not be decoded on the way.
    soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
    std::string agent = std::string("Quorvel/") + build::kVersionName;
    soup_session_set_user_agent(session, agent.c_str());
    if (!caFile.empty()) {
      GError* error = nullptr;
      extraAnchor = g_tls_file_database_new(caFile.c_str(), &error);
      if (!extraAnchor) {
        soup_session_abort(session);
        g_object_unref(session);
        throwIfError(error);
      }
    }
  }
  ~DownloadSession() {
    soup_session_abort(session);
    g_object_unref(session);
    if (extraAnchor) g_object_unref(extraAnchor);
  }
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;
};

Task<void> closeInput(GInputStream* stream) {
  GAsyncResult* res = co_await gio([stream](GCancellable*, GAsyncReadyCallback cb, void* d) {
    g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, cb, d);
  });
  GError* error = nullptr;
  g_input_stream_close_finish(stream, res, &error);
  g_clear_error(&error);
}

Task<void> closeOutput(GOutputStream* stream) {
  GAsyncResult* res = co_await gio([stream](GCancellable*, GAsyncReadyCallback cb, void* d) {
    g_output_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, cb, d);
  });
  GError* error = nullptr;
  g_output_stream_close_finish(stream, res, &error);
  throwIfError(error);
}

// Copies the body into `out`, one progress call per chunk; yields the count.
Task<goffset> copyBody(GInputStream* body, GOutputStream* out, std::optional<goffset> length, goffset maxBytes,
                       const SelfUpdate::Progress& onProgress) {
  goffset received = 0;
  for (;;) {
    GAsyncResult* res = co_await gio([body](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_input_stream_read_bytes_async(body, kReadChunk, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(body, res, &error);
    if (!chunk) {
      // The connection ended before the announced length: an incomplete file.
      if (length && error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) {
        g_error_free(error);
        throw Exception(sentenceOf(FailureKind::downloadIncomplete));
      }
      throwIfError(error);
    }
    gsize size = g_bytes_get_size(chunk);
    if (size == 0) {
      g_bytes_unref(chunk);
      co_return received;
    }
    // An unannounced or lying length never fills the disk.
    if (received + goffset(size) > maxBytes) {
      g_bytes_unref(chunk);
      throw Exception(sentenceOf(FailureKind::downloadTooLarge));
    }
    GAsyncResult* wrote = co_await gio([out, chunk](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      gsize size = 0;
      const void* data = g_bytes_get_data(chunk, &size);
      g_output_stream_write_all_async(out, data, size, G_PRIORITY_DEFAULT, c, cb, d);
    });
    g_output_stream_write_all_finish(out, wrote, nullptr, &error);
    g_bytes_unref(chunk);
    throwIfError(error);
    received += goffset(size);
    if (onProgress) {
      // A chunk arrived, so an announced length is not zero.
      onProgress(length ? std::optional<double>(double(received) / double(*length)) : std::nullopt);
    }
  }
}

}  // namespace

UpdateCancelled::UpdateCancelled() : Failure("UpdateCancelled") {}

SelfUpdateConfig SelfUpdateConfig::defaults() {
  SelfUpdateConfig c;
  c.caFile = build::kCaFile;
  return c;
}

void SelfUpdate::configure(SelfUpdateConfig config) { current() = std::move(config); }

const SelfUpdateConfig& SelfUpdate::config() { return current(); }

bool SelfUpdate::supported() {
  const auto& c = current();
  std::string own = resolved(c.ownExecutable.empty() ? std::string("/proc/self/exe") : c.ownExecutable);
  if (own.empty() || own != c.installedProgram) return false;
  return anyRegularFile(c.privilegeToolPaths) && anyRegularFile(c.packageToolPaths);
}

Task<void> SelfUpdate::downloadAndInstall(std::string url, Progress onProgress, StopVpn stopVpn,
                                          std::optional<long long> expectedBytes) {
  long long maxBytes = expectedBytes && *expectedBytes > 0 ? *expectedBytes : current().maxDownloadBytes;
  std::string file = co_await download(std::move(url), std::move(onProgress), maxBytes);
  co_await installLinux(std::move(file), std::move(stopVpn));
}

Task<std::string> SelfUpdate::download(std::string url, Progress onProgress, long long maxBytes) {
  // Refuse a wrong address before anything is created.
  requireHttps(url);
  const auto& c = current();
  std::string dir = c.downloadDirectory.empty() ? defaultDownloadDirectory() : c.downloadDirectory;
  std::string file;
  {
    int dirFd = openPrivateDirectory(dir);
    try {
      removeEarlierPackages(dirFd);
      file = createPackageFile(dirFd, dir);
    } catch (...) {
      close(dirFd);
      throw;
    }
    close(dirFd);
  }
  std::exception_ptr failure;
  try {
    co_await fetch(url, file, std::move(onProgress), maxBytes);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A partial package is of no use to anyone.
    g_unlink(file.c_str());
    std::rethrow_exception(failure);
  }
  co_return file;
}

Task<void> SelfUpdate::fetch(std::string url, std::string file, Progress onProgress, long long maxBytes) {
  requireHttps(url);
  DownloadSession client(current().caFile);

  // Redirects are followed here rather than by the client, so that every hop
  // is checked: the package is installed as root and must never travel in
  // the clear.
  std::string target = url;
  GPtr<SoupMessage> msg;
  GPtr<GInputStream> body;
  for (int hop = 0;; ++hop) {
    requireHttps(target);
    msg.reset(soup_message_new(SOUP_METHOD_GET, target.c_str()));
    if (!msg) throw Exception("cannot download the update from \"" + target + "\": invalid address");
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    if (client.extraAnchor) {
      g_signal_connect(msg.get(), "accept-certificate", G_CALLBACK(acceptWithExtraAnchor), client.extraAnchor);
    }
    SoupSession* session = client.session;
    SoupMessage* message = msg.get();
    GAsyncResult* sent = co_await gio([session, message](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      soup_session_send_async(session, message, G_PRIORITY_DEFAULT, c, cb, d);
    });
    GError* error = nullptr;
    body.reset(soup_session_send_finish(session, sent, &error));
    throwIfError(error);
    std::optional<std::string> next = redirectTarget(message, target);
    if (!next) break;
    co_await closeInput(body.get());
    if (hop >= kMaxRedirects) throw Exception("too many redirects for the update at \"" + url + "\"");
    target = *next;
  }
  SoupMessage* message = msg.get();

  unsigned status = soup_message_get_status(message);
  if (status != SOUP_STATUS_OK) {
    co_await closeInput(body.get());
    throw Exception(sentenceOf(FailureKind::downloadRefused, std::to_string(status)));
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  std::optional<goffset> length;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    length = soup_message_headers_get_content_length(headers);
  }
  // Refused before a byte is written: more than the package can be.
  if (length && *length > maxBytes) {
    co_await closeInput(body.get());
    throw Exception(sentenceOf(FailureKind::downloadTooLarge));
  }

  // The file was made fresh in our private directory; never follow a link.
  int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    co_await closeInput(body.get());
    throw GioError(G_IO_ERROR, g_io_error_from_errno(err),
                   "cannot open the package file " + file + ": " + g_strerror(err));
  }
  GPtr<GOutputStream> out(g_unix_output_stream_new(fd, TRUE));

  std::exception_ptr failure;
  goffset received = 0;
  try {
    received = co_await copyBody(body.get(), out.get(), length, maxBytes, onProgress);
  } catch (...) {
    failure = std::current_exception();
  }
  // Close the file on every way out; a copy failure wins over a close failure.
  try {
    co_await closeOutput(out.get());
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  co_await closeInput(body.get());
  if (failure) std::rethrow_exception(failure);
  if (length && received != *length) throw Exception(sentenceOf(FailureKind::downloadIncomplete));
}

Task<void> SelfUpdate::installLinux(std::string file, StopVpn stopVpn) {
  // The VPN must be off before the program that runs it is replaced.
  if (stopVpn) co_await stopVpn();
  // Run by name: pkexec may live in /usr/bin or /bin.
  ProcessSpec install;
  install.argv = {std::string("pkexec"), std::string("apt-get"), std::string("install"), std::string("-y"),
                  std::string("--allow-downgrades"), file};
  int code = co_await runProcess(std::move(install));
  if (code == 126 || code == 127) throw UpdateCancelled();
  if (code != 0) throw Exception(sentenceOf(FailureKind::installFailed, std::to_string(code)));

  const auto& c = current();
  ProcessSpec restart;
  restart.argv.push_back(c.installedProgram);
  startDetached(restart);
  if (c.exit) {
    c.exit(0);
  } else {
    std::exit(0);
  }
}

}  // namespace quorvel

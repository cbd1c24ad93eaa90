#pragma once
// A loopback HTTPS server for download tests: started on a free port of
// 127.0.0.1 with a certificate made at start by its own CA. The certificate
// names "localhost" and 127.0.0.1 only, so any other *.localhost name reaches
// the server but fails the host check. Every request gets the configured
// reply. It runs on the default main context, so it serves while the test
// spins the loop (test::runTask, spinUntil).
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

class DownloadServer {
 public:
  enum class Framing {
    contentLength,  // "Content-Length" (announcedLength, else the body's size)
    chunked,        // "Transfer-Encoding: chunked": no length announced
    untilClose,     // neither: the body ends when the connection closes
  };

  struct Reply {
    int status = 200;
    std::string body;
    Framing framing = Framing::contentLength;
    // Announce this length instead of the body's size (a short body).
    std::optional<std::size_t> announcedLength;
    // The body goes out in pieces of this size, so the client reads it in
    // several chunks.
    std::size_t pieceSize = 16 * 1024;
    // Extra response headers ("Location" for a redirect, say).
    std::vector<std::pair<std::string, std::string>> headers;
  };

  enum class Transport { https, http };

  // Makes the certificate (openssl) and starts listening; raises
  // std::runtime_error when either fails. With Transport::http it speaks
  // plain HTTP (a redirect target that must be refused) and makes no
  // certificate.
  explicit DownloadServer(Transport transport = Transport::https);
  ~DownloadServer();
  DownloadServer(const DownloadServer&) = delete;
  DownloadServer& operator=(const DownloadServer&) = delete;

  // The reply to every request, and the reply for one path (without query).
  void setReply(Reply reply);
  void setReply(const std::string& path, Reply reply);

  int port() const;
  // The CA certificate (PEM) the server's certificate chains to ("" for a
  // plain server).
  std::string caFile() const;
  // "https://localhost:PORT" + path ("http://" for a plain server).
  std::string url(const std::string& path = "/Quorvel-linux-amd64.deb") const;

  // Connections accepted so far (before any TLS), and the request heads seen
  // (request line and headers, as received).
  int connections() const;
  std::vector<std::string> requests() const;

  struct State;

 private:
  void makeCertificate();
  void listen();
  std::shared_ptr<State> state;
};

// A body of `size` bytes with a pattern that shows misplaced or lost chunks.
std::string patternBody(std::size_t size);

}  // namespace quorvel::test

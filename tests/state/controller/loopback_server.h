#pragma once
// A TCP server on 127.0.0.1 for the measurement tests. Connections that close
// without sending anything are counted as pings; a connection that sends data
// (a TLS ClientHello) is answered as the mode says.
#include <memory>
#include <string>

typedef struct _GSocketService GSocketService;

namespace quorvel::test {

// A self-signed certificate followed by its key, in PEM, made once per test
// program with openssl in a temporary folder that is gone again at once.
std::string selfSignedCertificate();

class LoopbackServer {
 public:
  enum class Mode {
    tls,        // complete the TLS handshake
    breakTls,   // close the connection as soon as the client speaks
    holdTls,    // keep talking connections until `holdTarget` are open, then
                // complete every handshake together and answer later ones
                // at once
  };

  explicit LoopbackServer(Mode mode = Mode::tls, int holdTarget = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return listenPort; }
  void setMode(Mode m);
  // Connections that closed without a byte (the ping's TCP connects).
  int silentConnections() const;
  // Connections that started a TLS handshake.
  int talkingConnections() const;
  // Most talking connections held open at the same time (holdTls).
  int maxHeld() const;
  // Handshakes the server completed.
  int handshakes() const;

  struct State;

 private:
  int listenPort = 0;
  GSocketService* service = nullptr;
  std::shared_ptr<State> state;
};

}  // namespace quorvel::test

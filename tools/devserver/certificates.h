#pragma once
// A private CA and a server certificate for the test mirror domains, made with
// openssl at start (argument lists, no shell). A state folder keeps them, so
// a client that trusts the CA once keeps trusting it across restarts.
#include <string>

#include "runtime/task.h"

namespace quorvel::devserver {

struct CertificateFiles {
  std::string caCert;      // PEM, handed to clients as their trust anchor
  std::string serverCert;  // PEM
  std::string serverKey;   // PEM, mode 0600
};

// Names the server certificate carries.
extern const char* const kCertificateNames[7];

// Makes (or, when still valid for a day, reuses) the files in `dir`.
Task<CertificateFiles> prepareCertificates(std::string dir);

}  // namespace quorvel::devserver

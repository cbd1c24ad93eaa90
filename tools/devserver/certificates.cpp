/*
 * Produces a private CA and a server certificate by running openssl as a child process with
 * argument lists. prepareCertificates reuses the folder's files only when all four exist and the
 * server certificate stays valid for another 86400 seconds. Otherwise it regenerates everything in
 * order: a new CA key and self-signed CA, then the server key and CSR, then an extension file
 * whose subjectAltName lists kCertificateNames plus 127.0.0.1. It then signs with the CA, deletes
 * the CSR and extension file, and sets both keys to mode 0600.
 */
#include "certificates.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "runtime/errors.h"
#include "runtime/process.h"
#include "store.h"

namespace quorvel::devserver {

// The entries go into subjectAltName in this order; the count of 7 must match the header's
// declaration.
const char* const kCertificateNames[7] = {"api.m1.localhost", "api.m2.localhost", "api.m3.localhost", "m1.localhost",
                                          "m2.localhost",     "m3.localhost",     "localhost"};

namespace {

// Arguments are taken by value, so they live in the coroutine frame across the co_await and no
// reference can dangle.
Task<void> openssl(std::vector<std::string> args, std::string what) {
  args.insert(args.begin(), "openssl");
  ProcessSpec command{args, "", {}};
  int code = co_await runProcess(command);
  if (code != 0) throw Exception("openssl failed to " + what + " (exit code " + std::to_string(code) + ")");
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

}  // namespace

Task<CertificateFiles> prepareCertificates(std::string dir) {
  // Argument lists are built before each co_await: braced lists of texts
  // inside an awaited expression trip GCC's coroutine lowering.
  CertificateFiles f{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  const std::string caKey = dir + "/ca.key";

  // If any one of the four files is missing, the CA is regenerated too, so clients must trust the
  // new CA again.
  if (exists(f.caCert) && exists(caKey) && exists(f.serverCert) && exists(f.serverKey)) {
    std::vector<std::string> check = {"openssl", "x509", "-checkend", "86400", "-noout", "-in", f.serverCert};
    ProcessSpec command{check, "", {}};
    // openssl -checkend exits 0 only when the certificate does not expire within 86400 seconds;
    // any other exit code leads to regeneration.
    int fresh = co_await runProcess(command);
    if (fresh == 0) co_return f;
  }

  // The CA: only signs our server certificate.
  std::vector<std::string> ca = {"req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-keyout", caKey, "-out", f.caCert, "-days", "825", "-subj",
                                 "/CN=Quorvel development CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"};
  co_await openssl(ca, "make the CA");
  const std::string csr = dir + "/server.csr";
  std::vector<std::string> key = {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", f.serverKey, "-out", csr, "-subj", "/CN=api.m1.localhost"};
  co_await openssl(key, "make the server key");

  std::string san = "subjectAltName=";
  for (const char* name : kCertificateNames) san += std::string("DNS:") + name + ",";
  san += "IP:127.0.0.1";
  const std::string ext = dir + "/server.ext";
  std::string extText = "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                        "extendedKeyUsage=serverAuth\n" + san + "\n";
  GError* error = nullptr;
  if (!g_file_set_contents(ext.c_str(), extText.c_str(), gssize(extText.size()), &error)) throwIfError(error);
  // A positive serial of 120 random bits.
  std::vector<std::string> sign = {"x509", "-req", "-in", csr, "-CA", f.caCert, "-CAkey", caKey, "-set_serial",
                                   "0x1" + randomHex(15), "-days", "825", "-sha256", "-extfile", ext, "-out",
                                   f.serverCert};
  co_await openssl(sign, "sign the server certificate");
  // The temporary CSR and extension file are only inputs to signing; the return values of the
  // removals are ignored.
  g_remove(csr.c_str());
  g_remove(ext.c_str());
  g_chmod(caKey.c_str(), 0600);
  g_chmod(f.serverKey.c_str(), 0600);
  co_return f;
}

}  // namespace quorvel::devserver

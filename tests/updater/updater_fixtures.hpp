#pragma once
// What the updater tests set up for real: a scratch folder, a certificate authority with a
// server certificate for the loopback address, minisign keys and signatures made by the
// minisign tool, and an HTTPS server on a free loopback port.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wendra::updater_testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  fs::path path;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);
std::string base64(const std::string& bytes);

// Runs a shell command (of fixed tools on our own scratch paths); true when it exits with 0.
bool run_command(const std::string& command);

struct Certificates {
  fs::path ca_file, server_cert, server_key;
};
// A test CA and a server certificate for 127.0.0.1 and localhost signed by it.
Certificates make_certificates(const fs::path& folder);

struct SigningKey {
  fs::path public_file, secret_file;
  std::string public_base64() const { return base64(read_file(public_file)); }
};
SigningKey make_signing_key(const fs::path& folder, const std::string& name);

// Base64 of the minisign signature file of `file`: pre-hashed, or the legacy algorithm.
std::string sign_file(const SigningKey& key, const fs::path& file, bool legacy = false,
                      const std::string& trusted_comment = "wendra test release");

// Base64 of the signature that the release signing script (tools/sign-release.sh) makes for
// `file` as release `version` for `platform`.
std::string sign_release(const SigningKey& key, const fs::path& file, const std::string& version,
                         const std::string& platform);

// An HTTPS server on 127.0.0.1 with a free port, listening on its own thread until destroyed.
// It records every request's path and headers.
struct HttpsServer {
  explicit HttpsServer(const Certificates& certificates);
  ~HttpsServer();
  std::string address(const std::string& path) const;

  struct Seen {
    std::string path;
    httplib::Headers headers;
  };
  std::vector<Seen> requests();

  httplib::SSLServer server;
  int port = 0;

 private:
  std::mutex mutex_;
  std::vector<Seen> requests_;
  std::thread thread_;
};

// A loopback port that nothing listens on (bound once, then released).
int closed_port();

}  // namespace wendra::updater_testing

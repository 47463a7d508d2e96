/*
 * Builds the real pieces the updater tests run against: a temporary folder, a throwaway
 * certificate authority with a loopback server certificate made by the openssl command, minisign
 * keys and signatures made by the minisign tool and a release signing script, and a loopback HTTPS
 * server. Every tool step goes through run_command, which discards the tool's output and reports
 * only the exit status, so a failed step becomes a runtime_error naming it. The server records
 * requests on its own threads under a mutex, and requests() copies them out for the test.
 */
#include "tests/updater/updater_fixtures.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wendra::updater_testing {

ScratchFolder::ScratchFolder() {
  // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a mutable
  // buffer that ends with exactly them.
  std::string pattern = (fs::temp_directory_path() / "wendra-updater-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be removed.
  fs::remove_all(path, ignored);
}

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, because no characters reach the output
  // stream.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string base64(const std::string& bytes) {
  // The encoded length counts a terminating NUL, so it is dropped afterwards: 3 bytes give 4
  // characters plus the NUL, 5 in all, resized to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Both output streams go to /dev/null, and std::system returns 0 only when the shell command exits
// with status 0.
bool run_command(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

namespace {
// Single quotes keep a path with spaces as one shell word.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
}  // namespace

Certificates make_certificates(const fs::path& folder) {
  Certificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  fs::path ca_key = folder / "ca.key", request = folder / "server.csr", extensions = folder / "server.ext";
  write_file(extensions,
             "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
             "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
  // The three steps must run in this order: a self-signed CA and its key, then the server key with
  // its signing request, then the CA signs that request with the extensions. The && stops at the
  // first failure, and -CAcreateserial writes a serial file next to ca.pem.
  bool ok = run_command(
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                " -subj '/CN=Wendra Test CA' -addext basicConstraints=critical,CA:TRUE"
                " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
                quoted(ca_key) + " -out " + quoted(made.ca_file)) &&
            run_command(
                "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost"
                " -keyout " +
                quoted(made.server_key) + " -out " + quoted(request)) &&
            run_command("openssl x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(made.ca_file) +
                        " -CAkey " + quoted(ca_key) + " -CAcreateserial -extfile " + quoted(extensions) + " -out " +
                        quoted(made.server_cert));
  if (!ok) throw std::runtime_error("openssl could not make the test certificates");
  return made;
}

SigningKey make_signing_key(const fs::path& folder, const std::string& name) {
  SigningKey key{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, -f overwrites an earlier key pair, and stdin from /dev/null
  // keeps the tool from waiting on input.
  if (!run_command("minisign -G -W -f -p " + quoted(key.public_file) + " -s " + quoted(key.secret_file) +
                   " </dev/null"))
    throw std::runtime_error("minisign could not make a key");
  return key;
}

std::string sign_file(const SigningKey& key, const fs::path& file, bool legacy, const std::string& trusted_comment) {
  fs::path signature = file.string() + ".minisig";
  std::error_code ignored;
  // A signature left by an earlier call is removed first, so the file read back comes from this
  // run.
  fs::remove(signature, ignored);
  if (!run_command(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + quoted(key.secret_file) + " -m " +
                   quoted(file) + " -x " + quoted(signature) + " -t '" + trusted_comment + "' </dev/null"))
    throw std::runtime_error("minisign could not sign " + file.string());
  return base64(read_file(signature));
}

std::string sign_release(const SigningKey& key, const fs::path& file, const std::string& version,
                         const std::string& platform) {
  fs::path printed = file.string() + ".signature";
  // The parentheses make a subshell whose stdout goes into the .signature file; the redirection
  // that run_command appends then applies only to what the subshell itself writes.
  if (!run_command("(" + std::string(SIGN_RELEASE) + " " + quoted(key.secret_file) + " " + quoted(file) + " '" +
                   version + "' '" + platform + "' </dev/null >" + quoted(printed) + ")"))
    throw std::runtime_error("the release signing script could not sign " + file.string());
  std::string signature = read_file(printed);
  // One trailing newline printed by the script is dropped.
  if (!signature.empty() && signature.back() == '\n') signature.pop_back();
  return signature;
}

HttpsServer::HttpsServer(const Certificates& certificates)
    : server(certificates.server_cert.c_str(), certificates.server_key.c_str()) {
  if (!server.is_valid()) throw std::runtime_error("the HTTPS test server cannot load its certificate");
  // The pre-routing handler sees every request before routing; returning Unhandled lets routing go
  // on, so recording leaves responses unchanged. It runs on server threads, hence the lock.
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.path, request.headers});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A negative or zero result means no loopback port could be bound.
  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the HTTPS test server cannot bind");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  // Waits at most 500 times 2 ms, one second, for the listening thread, and carries on even if the
  // server never reports running.
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

HttpsServer::~HttpsServer() {
  // stop makes listen_after_bind return on the server thread, which is then joined.
  server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpsServer::address(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port) + path;
}

// Returns a copy taken under the lock, so the test never touches the list the server threads
// append to.
std::vector<HttpsServer::Seen> HttpsServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // The zero-initialised port asks the kernel for a free port, which getsockname then reports; if
  // any call fails the result stays 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

}  // namespace wendra::updater_testing

#include "tests/http/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace wendra::platform::testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

Key new_key() {
  // EVP_EC_gen gives null on failure, which require turns into an exception.
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  require(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The context ties the new certificate to its issuer, so values that depend on both, such as the
  // "hash" key identifier, can be worked out. No configuration database is passed.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "extension");
  // A location of -1 appends the extension after any already present.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

Certificate new_certificate(const char* common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Certificate certificate(X509_new(), X509_free);
  require(certificate != nullptr, "certificate");
  X509* cert = certificate.get();
  // Version field value 2 means X.509 v3, the version that can carry the extensions added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // The certificate is valid from one hour (-3600 s) before now until one day (86400 s) after.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // With no issuer the certificate is self-signed: its issuer name is its own subject name. It is
  // signed with issuer_key, which callers then pass as the certificate's own key.
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (issuer) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
  } else {
    // The authority may sign certificates and revocation lists, which lets it vouch for the server
    // certificate.
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
  }
  // X509_sign returns the signature's size, so anything not above zero means failure.
  require(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "signing");
  return certificate;
}

void write_pem(const std::string& path, X509* certificate, EVP_PKEY* key) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "opening a PEM file");
  // With no certificate given, the key is written instead, unencrypted because no cipher is
  // passed.
  bool ok = certificate ? PEM_write_X509(file, certificate) == 1
                        : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // The file is closed before the result is checked, so a failed write does not leave it open.
  std::fclose(file);
  require(ok, "writing PEM");
}

}  // namespace

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing. An empty path means no directory
  // was ever made.
  if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
}

TestCertificates make_test_certificates() {
  TestCertificates made;
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer from pattern.data() must be
  // writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "wendra-certs-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "temporary directory");
  // The directory is recorded at once, so if a later step throws, destroying `made` still removes
  // it.
  made.directory = pattern;
  Key ca_key = new_key();
  Certificate ca = new_certificate("Wendra Test Authority", ca_key.get(), nullptr, ca_key.get(), 1);
  Key server_key = new_key();
  // The server certificate gets serial 2, is signed with the authority's key, and names the
  // authority as its issuer.
  Certificate server = new_certificate("127.0.0.1", server_key.get(), ca.get(), ca_key.get(), 2);
  made.ca_file = (made.directory / "ca.pem").string();
  made.server_cert_file = (made.directory / "server.pem").string();
  made.server_key_file = (made.directory / "server-key.pem").string();
  write_pem(made.ca_file, ca.get(), nullptr);
  write_pem(made.server_cert_file, server.get(), nullptr);
  write_pem(made.server_key_file, nullptr, server_key.get());
  return made;
}

}  // namespace wendra::platform::testing

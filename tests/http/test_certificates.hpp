#pragma once
// A throw-away certificate authority and a server certificate it signed, written as PEM files
// into a fresh temporary directory (removed with the value).
#include <filesystem>
#include <string>

namespace wendra::platform::testing {

struct TestCertificates {
  std::filesystem::path directory;
  std::string ca_file;           // the authority's certificate
  std::string server_cert_file;  // valid for the address 127.0.0.1 only
  std::string server_key_file;
  ~TestCertificates();
};

// Throws std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates();

}  // namespace wendra::platform::testing

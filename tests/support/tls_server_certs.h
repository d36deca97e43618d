// A throwaway certificate authority and a server certificate it signed, for loopback tests.
#pragma once

#include <string>

namespace zlv::test {

struct TestCertificates {
  std::string caPem;          // the authority a client is to trust
  std::string serverCertPem;  // signed by the authority, names subjectAltName
  std::string serverKeyPem;
};

// subjectAltName in OpenSSL's notation, e.g. "IP:127.0.0.1".
TestCertificates MakeTestCertificates(const std::string& subjectAltName);

}  // namespace zlv::test

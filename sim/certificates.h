// The simulator's own certificate authority and server certificate (127.0.0.1), made on
// first start in its folder and reused afterwards. Clients trust DIR/ca.pem.
#pragma once

#include <openssl/ssl.h>

#include <filesystem>

namespace zlv::sim {

inline constexpr const char* kServerNames = "IP:127.0.0.1,DNS:localhost";

// Creates ca.pem, ca-key.pem, server.pem and server-key.pem in dir unless they exist; the
// server certificate names subjectAltName (OpenSSL's notation; tests name another host to
// see a client refuse it). Throws std::runtime_error on failure.
void EnsureCertificates(const std::filesystem::path& dir,
                        const char* subjectAltName = kServerNames);

// A TLS server context with the server certificate of dir. Throws std::runtime_error.
SSL_CTX* MakeServerContext(const std::filesystem::path& dir);

}  // namespace zlv::sim

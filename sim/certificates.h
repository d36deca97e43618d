// The simulator's own certificate authority and server certificate (127.0.0.1), made on
// first start in its folder and reused afterwards. Clients trust DIR/ca.pem.
#pragma once

#include <openssl/ssl.h>

#include <filesystem>

namespace zlv::sim {

// Creates ca.pem, ca-key.pem, server.pem and server-key.pem in dir unless they exist.
// Throws std::runtime_error on failure.
void EnsureCertificates(const std::filesystem::path& dir);

// A TLS server context with the server certificate of dir. Throws std::runtime_error.
SSL_CTX* MakeServerContext(const std::filesystem::path& dir);

}  // namespace zlv::sim

// The CaFile setting checked before any request: a file that cannot be read as PEM
// certificates would make every request fail with a certificate error far from its cause.
// Read through the one check for files a setting names: a FIFO, a device or a folder there is
// refused at once instead of being waited on.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace zlv {

// A certificate bundle: the system's holds some 150 certificates in about 220 KiB; a file of
// more than 16 MiB is no bundle.
inline constexpr std::uintmax_t kMaxCaFileBytes = 16 * 1024 * 1024;

// Why caFile cannot serve as the certificate file (UTF-8, for the user, naming the file; the
// caller names the setting); empty when it holds at least one PEM certificate and nothing
// unreadable.
std::string CaFileProblem(const std::filesystem::path& caFile);

// Adds the certificates and revocation lists of the PEM file caFile to store, as libcurl's
// own loading of a CA file does; returns why it could not (as CaFileProblem), else empty.
std::string AddCaFile(const std::filesystem::path& caFile, X509_STORE* store);

}  // namespace zlv

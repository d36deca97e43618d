// The CaFile setting checked before any request: a file that cannot be read as PEM
// certificates would make every request fail with a certificate error far from its cause.
#pragma once

#include <filesystem>
#include <string>

namespace zlv {

// Why caFile cannot serve as the certificate file (UTF-8, for the user, naming the file; the
// caller names the setting); empty when it holds at least one PEM certificate and nothing
// unreadable.
std::string CaFileProblem(const std::filesystem::path& caFile);

}  // namespace zlv

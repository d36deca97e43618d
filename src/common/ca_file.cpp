/*
 * Checks a certificate file before it is used. A directory or an unreadable file is rejected;
 * otherwise the file is parsed with PEM_X509_INFO_read and accepted only when parsing left no
 * OpenSSL error and at least one entry holds a certificate. Each problem comes back as one user
 * message built by Problem.
 */
#include "common/ca_file.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zlv {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct InfoListFree {
  void operator()(STACK_OF(X509_INFO) * list) const { sk_X509_INFO_pop_free(list, X509_INFO_free); }
};

std::string Problem(const std::filesystem::path& caFile, const std::string& why) {
  return "証明書ファイル " + caFile.string() + " を使えません: " + why;
}

}  // namespace

std::string CaFileProblem(const std::filesystem::path& caFile) {
  std::error_code error;
  if (std::filesystem::is_directory(caFile, error)) return Problem(caFile, "フォルダーです");
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(caFile.c_str(), "rb"));
  if (!file) return Problem(caFile, std::string("読み込めません（") + std::strerror(errno) + "）");
  // The queue is cleared first so that ERR_peek_last_error sees only this read's errors, and
  // cleared again after so that none reach later OpenSSL calls.
  ERR_clear_error();
  const std::unique_ptr<STACK_OF(X509_INFO), InfoListFree> items(
      PEM_X509_INFO_read(file.get(), nullptr, nullptr, nullptr));
  const unsigned long failure = ERR_peek_last_error();
  ERR_clear_error();
  if (!items || failure != 0) {
    const char* reason = failure != 0 ? ERR_reason_error_string(failure) : nullptr;
    return Problem(caFile, std::string("PEM 形式の証明書として読めません") +
                               (reason ? std::string("（") + reason + "）" : std::string()));
  }
  for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
    if (sk_X509_INFO_value(items.get(), i)->x509) return {};
  }
  return Problem(caFile, "証明書が含まれていません");
}

}  // namespace zlv

/*
 * Reads a PEM bundle into memory under the size cap, parses every item with OpenSSL, and either
 * reports why the file is unusable or loads its certificates and revocation lists into an
 * X509_STORE. Both public functions go through ReadItems, so the check made before requests and
 * the actual loading refuse exactly the same files.
 */
#include "common/net/ca_file.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>

#include "common/regular_file.h"

namespace zlv {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoListFree {
  void operator()(STACK_OF(X509_INFO) * list) const { sk_X509_INFO_pop_free(list, X509_INFO_free); }
};
using InfoList = std::unique_ptr<STACK_OF(X509_INFO), InfoListFree>;

std::string Problem(const std::filesystem::path& caFile, const std::string& why) {
  return "証明書ファイル " + caFile.string() + " を使えません: " + why;
}

// The PEM items of caFile, or why there are none usable (problem set).
InfoList ReadItems(const std::filesystem::path& caFile, std::string& problem) {
  // Failure is signalled through problem rather than the return value; once problem is set, bytes
  // is not used.
  const std::string bytes = ReadRegularFile(caFile, kMaxCaFileBytes, "証明書ファイル", problem);
  if (!problem.empty()) return nullptr;
  // BIO_new_mem_buf takes an int length, so the cap must fit in int for the cast below to keep
  // every byte.
  static_assert(kMaxCaFileBytes <= INT_MAX);
  const std::unique_ptr<BIO, BioFree> memory(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  // Clearing first means the peek below sees only this parse's errors, so a malformed block
  // anywhere rejects the whole file even when earlier items parsed.
  ERR_clear_error();
  InfoList items(memory ? PEM_X509_INFO_read_bio(memory.get(), nullptr, nullptr, nullptr)
                        : nullptr);
  const unsigned long failure = ERR_peek_last_error();
  ERR_clear_error();
  if (!items || failure != 0) {
    const char* reason = failure != 0 ? ERR_reason_error_string(failure) : nullptr;
    problem = Problem(caFile, std::string("PEM 形式の証明書として読めません") +
                                  (reason ? std::string("（") + reason + "）" : std::string()));
    return nullptr;
  }
  // A bundle holding only revocation lists or keys parses without error but has no certificate, so
  // it is refused.
  for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
    if (sk_X509_INFO_value(items.get(), i)->x509) return items;
  }
  problem = Problem(caFile, "証明書が含まれていません");
  return nullptr;
}

}  // namespace

std::string CaFileProblem(const std::filesystem::path& caFile) {
  std::string problem;
  ReadItems(caFile, problem);
  return problem;
}

std::string AddCaFile(const std::filesystem::path& caFile, X509_STORE* store) {
  std::string problem;
  const InfoList items = ReadItems(caFile, problem);
  if (!items) return problem;
  for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
    const X509_INFO* item = sk_X509_INFO_value(items.get(), i);
    // There is no rollback: items added before a failing one stay in store.
    if ((item->x509 && X509_STORE_add_cert(store, item->x509) != 1) ||
        (item->crl && X509_STORE_add_crl(store, item->crl) != 1)) {
      ERR_clear_error();
      return Problem(caFile, "証明書を登録できません");
    }
  }
  return {};
}

}  // namespace zlv

// Pre-signed storage URLs: what a URL allows is written into its query and
// bound to it by an HMAC-SHA-256 (RFC 2104) under the store's secret, so the
// storage routes need no session: a URL is its own permission, limited in
// time by `exp`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vemtra::service::storage {

// Everything a URL permits. PUT URLs carry upload_id, part (0 for a single
// upload) and length; GET URLs carry disposition, file_name and
// content_type. Both carry the key and `expires` (Unix seconds).
struct SignedFields {
  std::string method;  // "PUT" or "GET" (HEAD is checked as GET)
  std::string key;
  std::string upload_id{};
  int part = 0;
  std::uint64_t length = 0;
  std::int64_t expires = 0;
  std::string disposition{};  // as signed: a word of kDispositionNames (disposition.h)
  std::string file_name{};
  std::string content_type{};
};

enum class UrlCheck { kOk, kBadSignature, kExpired };

class UrlSigner {
 public:
  static constexpr std::size_t kSecretSize = 32;

  // Reads the secret from `file`, or creates it (mode 0600) when it does not
  // exist yet; two processes starting at once end up with the same secret.
  // Fails (status 500) when the file cannot be read or made, or holds
  // anything but kSecretSize bytes.
  static Result<UrlSigner> load_or_create(const std::filesystem::path& file);

  // REQUIRES: secret.size() == kSecretSize
  explicit UrlSigner(std::string secret) : secret_(std::move(secret)) {}

  // Hex HMAC-SHA-256 of the fields' canonical form.
  std::string sign(const SignedFields& fields) const;

  // kBadSignature unless `signature` is the fields' signature (compared in
  // constant time); then kExpired when now >= fields.expires.
  UrlCheck verify(const SignedFields& fields, std::string_view signature, std::int64_t now) const;

  // The query string (without "?") of a URL granting `fields`, ending with
  // its signature.
  std::string query(const SignedFields& fields) const;

 private:
  std::string secret_;
};

// Query parameters of a request, as the HTTP layer decoded them: the value of
// a name, or nullopt when absent.
using ParamLookup = std::function<std::optional<std::string>(const char* name)>;

// What a request's query claims to grant, with its signature; nullopt when a
// parameter is missing or malformed. `method` and `key` come from the request
// line, not the query.
struct PresentedUrl {
  SignedFields fields;
  std::string signature;
};
std::optional<PresentedUrl> read_presented_url(const std::string& method, const std::string& key,
                                               const ParamLookup& param);

}  // namespace vemtra::service::storage

/*
 * Signs and checks HMAC-SHA-256 over a length-prefixed canonical form of SignedFields, and writes
 * and reads the query strings that carry those signatures. load_or_create makes the secret file
 * only if it is absent, and then always reads it back through read_secret. Every process therefore
 * signs with whatever bytes the file holds. query writes the fields a URL needs, and
 * read_presented_url parses them back. verify can then recompute sign over them and compare the
 * results in constant time.
 */
#include "url_signer.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <type_traits>

#include "common/posix_file.h"
#include "storage_key.h"
#include "text_codec.h"

namespace vemtra::service::storage {
namespace {

// Prefix of every signed message; changing it changes every signature, so URLs already issued
// would stop verifying.
constexpr std::string_view kDomain = "vemtra-storage-url/v1\n";

// Each field as "<length>:<value>\n", so no choice of values can make two
// different grants read the same.
void append_field(std::string& out, std::string_view value) {
  // Example: "GET" appends "3:GET\n", and an empty field appends "0:\n", so an absent file name is
  // still a distinct field.
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

std::string canonical(const SignedFields& f) {
  std::string out(kDomain);
  append_field(out, f.method);
  append_field(out, f.key);
  append_field(out, f.upload_id);
  append_field(out, std::to_string(f.part));
  append_field(out, std::to_string(f.length));
  append_field(out, std::to_string(f.expires));
  append_field(out, f.disposition);
  append_field(out, f.file_name);
  append_field(out, f.content_type);
  return out;
}

template <class Int>
std::optional<Int> parse_decimal(const std::optional<std::string>& text) {
  // Missing or empty text fails, and from_chars must consume all of it, so "10x" fails. Signed
  // types also refuse negatives such as part=-1.
  if (!text || text->empty()) return std::nullopt;
  Int value{};
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_signed_v<Int>) {
    if (value < 0) return std::nullopt;
  }
  return value;
}

ApiError secret_error(const std::filesystem::path& file, const std::string& what) {
  return ApiError{500, "Storage signing secret " + file.string() + ": " + what, "storage_error"};
}

Result<std::string> read_secret(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return secret_error(file, errno_text(errno));
  // A secret readable by other users would let them mint URLs.
  if (::fchmod(fd.get(), 0600) != 0) return secret_error(file, errno_text(errno));
  // One byte larger than the secret, so that a longer file can show up: any count other than 32 is
  // reported as damaged.
  std::array<char, UrlSigner::kSecretSize + 1> buf{};
  const auto got = read_full(fd.get(), buf.data(), buf.size());
  if (got < 0) return secret_error(file, errno_text(errno));
  if (static_cast<std::size_t>(got) != UrlSigner::kSecretSize) {
    return secret_error(file,
                        "damaged (expected " + std::to_string(UrlSigner::kSecretSize) + " bytes)");
  }
  return std::string(buf.data(), UrlSigner::kSecretSize);
}

}  // namespace

Result<UrlSigner> UrlSigner::load_or_create(const std::filesystem::path& file) {
  // A new secret is made only when the file is absent; an existing file, even a damaged one, goes
  // straight to read_secret and fails there.
  if (::access(file.c_str(), F_OK) != 0) {
    // Written under a private name and linked into place: link() fails if
    // another process got there first, and then its secret wins.
    std::array<unsigned char, kSecretSize> secret{};
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) {
      return secret_error(file, "no randomness available");
    }
    const auto tmp = file.string() + ".tmp-" + random_id();
    {
      UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!fd.valid()) return secret_error(file, errno_text(errno));
      if (write_all(fd.get(), secret) != 0 || ::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return secret_error(file, errno_text(err));
      }
    }
    const int linked = ::link(tmp.c_str(), file.c_str());
    // errno is saved before unlink can overwrite it; the temporary name is removed whether or not
    // link succeeded.
    const int err = errno;
    ::unlink(tmp.c_str());
    // EEXIST means another process linked first; its file is then read like any existing one.
    if (linked != 0 && err != EEXIST) return secret_error(file, errno_text(err));
  }
  auto secret = read_secret(file);
  if (!secret) return secret.error();
  return UrlSigner(std::move(secret).value());
}

std::string UrlSigner::sign(const SignedFields& fields) const {
  const auto message = canonical(fields);
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_size = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
       &mac_size);
  return encode_hex({mac.data(), mac_size});
}

UrlCheck UrlSigner::verify(const SignedFields& fields, std::string_view signature,
                           std::int64_t now) const {
  const auto expected = sign(fields);
  // The length is checked first because CRYPTO_memcmp needs equal lengths; CRYPTO_memcmp does not
  // stop at the first difference.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return UrlCheck::kBadSignature;
  }
  // Expiry is exclusive: expires 100 verifies at 99 and is kExpired at 100. The signature is
  // checked first, so a bad signature never reports kExpired.
  return now >= fields.expires ? UrlCheck::kExpired : UrlCheck::kOk;
}

std::string UrlSigner::query(const SignedFields& f) const {
  std::string q;
  // Any method other than PUT gets the GET parameters. upload_id and disposition are written as
  // they are, while content type and file name go through percent_encode.
  if (f.method == "PUT") {
    q = "upload=" + f.upload_id + "&part=" + std::to_string(f.part) +
        "&len=" + std::to_string(f.length) + "&exp=" + std::to_string(f.expires);
  } else {
    q = "exp=" + std::to_string(f.expires) + "&disposition=" + f.disposition +
        "&type=" + percent_encode(f.content_type);
    // An empty file name is left out; read_presented_url reads an absent name as empty, which
    // gives the same canonical form.
    if (!f.file_name.empty()) q += "&name=" + percent_encode(f.file_name);
  }
  return q + "&sig=" + sign(f);
}

std::optional<PresentedUrl> read_presented_url(const std::string& method, const std::string& key,
                                               const ParamLookup& param) {
  PresentedUrl url;
  url.fields.method = method;
  url.fields.key = key;
  // Both kinds of URL need exp and sig, and any method other than PUT is read as a GET grant.
  const auto expires = parse_decimal<std::int64_t>(param("exp"));
  auto signature = param("sig");
  if (!expires || !signature) return std::nullopt;
  url.fields.expires = *expires;
  url.signature = std::move(*signature);
  if (method == "PUT") {
    auto upload_id = param("upload");
    const auto part = parse_decimal<int>(param("part"));
    const auto length = parse_decimal<std::uint64_t>(param("len"));
    // Any missing or non-decimal PUT parameter, including a negative part, rejects the whole URL.
    if (!upload_id || !part || !length) return std::nullopt;
    url.fields.upload_id = std::move(*upload_id);
    url.fields.part = *part;
    url.fields.length = *length;
    return url;
  }
  auto disposition = param("disposition");
  auto content_type = param("type");
  if (!disposition || !content_type) return std::nullopt;
  url.fields.disposition = std::move(*disposition);
  url.fields.content_type = std::move(*content_type);
  url.fields.file_name = param("name").value_or("");
  return url;
}

}  // namespace vemtra::service::storage

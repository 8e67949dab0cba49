/*
 * Implements the credential commands over a CredentialStore, keying each entry by the target
 * "<account>.<identifier>" with the user name account. Each command checks the account length
 * first, and secret_set also checks the value's UTF-16 size, so a refused call never reaches the
 * store. Plaintext copies made here are wiped after use. The handlers read their arguments, stop
 * on an argument error and answer the result. The viewer key handlers pass straight through to the
 * viewer key service.
 */
#include "commands/secret_commands.h"

#include "text/unicode_text.h"

namespace vemtra {

namespace {

constexpr std::size_t kLongestAccountBytes = 513;
constexpr std::size_t kLongestValueUtf16Bytes = 2560;

// Builds the limit message shared by the account and value checks, with the limit written into the
// text as a number.
Error too_long(const std::string& attribute, std::size_t limit) {
  return Error{"Attribute '" + attribute + "' is longer than platform limit of " +
               std::to_string(limit) + " chars"};
}

std::string target_name(const std::string& identifier, const std::string& account) {
  // The account comes first: account "e2ee" with identifier "app.example.test" gives
  // "e2ee.app.example.test".
  return account + "." + identifier;
}

Status check_account(const std::string& account) {
  // The length is counted in bytes of the string, so 513 one-byte characters pass and 514 fail.
  if (account.size() > kLongestAccountBytes) return too_long("user", kLongestAccountBytes);
  return {};
}

}  // namespace

Result<std::optional<SecretText>> secret_get(platform::CredentialStore& store,
                                             const std::string& identifier,
                                             const std::string& account) {
  if (Status checked = check_account(account); !checked) return checked.error();
  auto stored = store.read(target_name(identifier, account), account);
  if (!stored.ok()) return stored.error();
  // Nothing stored is a success with no value, which is distinct from an empty string.
  if (!stored->has_value()) return std::optional<SecretText>{};
  std::string& plain = **stored;
  std::optional<SecretText> value;
  // The checked text is copied into a SecretText before the wipe, so the store's own answer can be
  // wiped whether or not it was valid.
  if (text::is_valid_utf8(plain)) value.emplace(plain);
  wipe(plain);
  // The error is returned only after the wipe, so invalid bytes are wiped too.
  if (!value) return Error{"Data is not UTF-8 encoded"};
  return value;
}

Status secret_set(platform::CredentialStore& store, const std::string& identifier,
                  const std::string& account, std::string_view value) {
  if (Status checked = check_account(account); !checked) return checked;
  // The limit is 2,560 UTF-16 bytes, which is 1,280 units. 640 scalars above U+FFFF (two units
  // each) fit exactly, and one more ASCII character makes 2,562 bytes and fails.
  if (text::utf16_length(value) * 2 > kLongestValueUtf16Bytes) {
    return too_long("password encoded as UTF-16", kLongestValueUtf16Bytes);
  }
  // The store takes a standard string: this copy is wiped once written.
  std::string plain(value);
  Status written = store.write(target_name(identifier, account), account, plain);
  wipe(plain);
  return written;
}

Status secret_delete(platform::CredentialStore& store, const std::string& identifier,
                     const std::string& account) {
  if (Status checked = check_account(account); !checked) return checked;
  return store.remove(target_name(identifier, account), account);
}

Result<nlohmann::json> handle_secret_get(CommandCall& call) {
  const std::string account = call.args.text("account");
  if (auto error = argument_error(call)) return *error;
  return answer(secret_get(*call.services.credentials, call.services.config->identifier, account));
}

Result<nlohmann::json> handle_secret_set(CommandCall& call) {
  const std::string account = call.args.text("account");
  const SecretText value = call.args.secret_text("value");
  if (auto error = argument_error(call)) return *error;
  return answer(secret_set(*call.services.credentials, call.services.config->identifier, account,
                           value.view()));
}

Result<nlohmann::json> handle_secret_delete(CommandCall& call) {
  const std::string account = call.args.text("account");
  if (auto error = argument_error(call)) return *error;
  return answer(
      secret_delete(*call.services.credentials, call.services.config->identifier, account));
}

Result<nlohmann::json> handle_viewer_key_get(CommandCall& call) {
  // Arguments are read, and so checked, even though none is used.
  if (auto error = argument_error(call)) return *error;
  return text_or_null(call.services.viewer_key->get());
}

Result<nlohmann::json> handle_viewer_key_set(CommandCall& call) {
  std::optional<SecretText> value = call.args.optional_secret_text("value");
  if (auto error = argument_error(call)) return *error;
  // The value is moved into the service rather than copied.
  call.services.viewer_key->set(std::move(value));
  return nlohmann::json(nullptr);
}

}  // namespace vemtra

// In-memory credential store: the portable backend and the test fake.
#include <map>
#include <utility>

#include "platform/credentials.h"

namespace vemtra::platform {

namespace {

// Keeps entries in a map keyed by the (target, user) pair. Nothing locks it, in line with the
// one-thread rule of CredentialStore.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& target,
                                          const std::string& user) override {
    auto it = entries_.find({target, user});
    // An absent entry is a success holding nullopt, not an error.
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }

  Status write(const std::string& target, const std::string& user,
               const std::string& value) override {
    // Inserts or overwrites, so a second write under the same pair replaces the value.
    entries_[{target, user}] = value;
    return {};
  }

  Status remove(const std::string& target, const std::string& user) override {
    // Erasing an absent key does nothing, so removing a missing entry also succeeds.
    entries_.erase({target, user});
    return {};
  }

 private:
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store(const std::string&) {
  return std::make_unique<MemoryCredentialStore>();
}

}  // namespace vemtra::platform

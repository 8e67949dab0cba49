// The user's secret store. Values are kept under a target name and a user
// name; nothing is ever written to a plain file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/status.h"

namespace vemtra::platform {

// Not thread-safe: one thread (the UI thread) uses a store at a time.
// Error texts are complete and go to the Client unchanged:
//   "Couldn't access platform secure storage: <detail>" when no store can be
//   reached at all, "Platform secure storage failure: <detail>" otherwise.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Returns the bytes stored under (target, user), nullopt when none exist.
  // Other programs may have stored them: they are not checked to be UTF-8.
  virtual Result<std::optional<std::string>> read(const std::string& target,
                                                  const std::string& user) = 0;

  // Creates the entry or replaces its value. A failed write leaves an earlier
  // value in place.
  virtual Status write(const std::string& target, const std::string& user,
                       const std::string& value) = 0;

  // Removes the entry; succeeds when there was none.
  virtual Status remove(const std::string& target, const std::string& user) = 0;
};

// Linux: the Secret Service through libsecret, under a schema named after
// `application_identifier`. Dummy: in memory.
std::unique_ptr<CredentialStore> make_credential_store(const std::string& application_identifier);

}  // namespace vemtra::platform

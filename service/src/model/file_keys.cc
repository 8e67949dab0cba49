/*
 * Asks the database whether any clip row still names a storage key, and answers true when the read
 * itself fails.
 */
#include "model/file_keys.h"

namespace vemtra::service::model {

bool file_key_named(db::Database& db, const std::string& key) {
  const auto named = db.read([&](db::Connection& c) -> Result<bool> {
    db::Statement s(c, kFileKeyNamedSql);
    return s.bind(1, key).step();
  });
  return !named || named.value();
}

}  // namespace vemtra::service::model

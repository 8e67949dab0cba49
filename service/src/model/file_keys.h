// Which storage objects the clips still name: what lets the store's
// sweeper delete objects that a crash left without their clip.
#pragma once

#include <string>

#include "db/database.h"

namespace vemtra::service::model {

// The lookup file_key_named() makes, one key bound; an index of clips by
// object serves it, so a sweep costs a probe per object, not a table scan.
inline constexpr const char* kFileKeyNamedSql = "SELECT 1 FROM clips WHERE file_key = ? LIMIT 1";

// True when a clip (a deleted one's record included) names `key`, or when
// the database could not tell, so that nothing is deleted on a doubt.
bool file_key_named(db::Database& db, const std::string& key);

}  // namespace vemtra::service::model

// ServiceSettings: the service-wide switches and banners delivered with
// every AccountInfo, stored as one JSON row and merged by the admin.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "db/database.h"

namespace vemtra::service::model {

// Every member of ServiceSettings, defaults filled in for missing ones.
nlohmann::json read_settings(db::Connection& c);

// The settings as they stand now.
Result<nlohmann::json> current_settings(db::Database& db);

// Merges a validated patch (members replace members) and answers the result.
Result<nlohmann::json> merge_settings(db::Database& db, const nlohmann::json& patch);

}  // namespace vemtra::service::model

/*
 * Builds the service settings by laying the stored JSON row with id 1 over the fallback of each
 * setting that validation declares. Both reads and merges go through read_settings, so a member
 * missing from the row shows its fallback. A merge writes the whole result back as that one row.
 */
#include "model/settings.h"

#include "validation/bodies.h"

namespace vemtra::service::model {
namespace {

nlohmann::json defaults() {
  nlohmann::json all = nlohmann::json::object();
  for (const auto& setting : validation::settings()) all[setting.name] = setting.fallback;
  return all;
}

}  // namespace

nlohmann::json read_settings(db::Connection& c) {
  auto settings = defaults();
  db::Statement s(c, "SELECT json FROM settings WHERE id = 1");
  // update replaces top-level members only, so stored members win over fallbacks and members that
  // are no longer declared stay in the result.
  if (s.step()) settings.update(nlohmann::json::parse(s.text(0)));
  return settings;
}

Result<nlohmann::json> current_settings(db::Database& db) {
  return db.read([](db::Connection& c) -> Result<nlohmann::json> { return read_settings(c); });
}

Result<nlohmann::json> merge_settings(db::Database& db, const nlohmann::json& patch) {
  return db.write([&](db::Connection& c) -> Result<nlohmann::json> {
    auto settings = read_settings(c);
    // The patch lands on the filled-in settings, so the stored row ends up holding every member,
    // fallbacks included.
    settings.update(patch);
    db::Statement(c,
                  "INSERT INTO settings(id, json) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET json "
                  "= excluded.json")
        .bind(1, settings.dump())
        .run();
    return settings;
  });
}

}  // namespace vemtra::service::model

// libFuzzer target for what the API does with outside input before any
// handler runs: a request body parsed as JSON and checked against one of
// the body schemas, and query parameters checked against the query
// schemas. The first input byte picks the schema. Each check names the
// property a request must never break.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "validation/bodies.h"

using namespace vemtra::service::validation;

namespace {

const Schema& body_schema(std::uint8_t pick) {
  using Getter = const Schema& (*)();
  static constexpr Getter kBodies[] = {signup_body,
                                       login_body,
                                       web_link_body,
                                       create_clip_body,
                                       pin_body,
                                       upload_request_body,
                                       upload_parts_body,
                                       upload_abort_body,
                                       upload_complete_body,
                                       register_key_body,
                                       start_pairing_body,
                                       claim_pairing_body,
                                       reveal_pairing_body,
                                       approve_pairing_body,
                                       create_team_key_body,
                                       add_team_shares_body,
                                       migrate_body,
                                       settings_patch};
  return kBodies[pick % std::size(kBodies)]();
}

const Schema& query_schema(std::uint8_t pick) {
  using Getter = const Schema& (*)();
  static constexpr Getter kQueries[] = {file_url_query, list_query, changes_query};
  return kQueries[pick % std::size(kQueries)]();
}

// name=value pairs split on '&', every value a text, as the query arrives.
Json query_of(std::string_view text) {
  Json query = Json::object();
  while (!text.empty()) {
    const auto end = text.find('&');
    const auto pair = text.substr(0, end);
    const auto equals = pair.find('=');
    query[std::string(pair.substr(0, equals))] =
        equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return query;
}

// An accepted value is an object, and checking it again accepts it
// unchanged: normalising (trimming, lowering, defaults) is done once.
void check_accepted(const Schema& schema, const Json& input) {
  const auto first = check(schema, input);
  if (!first) {
    if (first.error().status != 400 || first.error().message.empty()) std::abort();
    return;
  }
  if (!first.value().is_object()) std::abort();
  const auto again = check(schema, first.value());
  if (!again || again.value() != first.value()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 0x80) {
    check_accepted(query_schema(data[0]), query_of(rest));
    return 0;
  }
  // As the routes do: a body that is not JSON never reaches a schema.
  const auto body = Json::parse(rest, nullptr, false);
  if (!body.is_discarded()) check_accepted(body_schema(data[0]), body);
  return 0;
}

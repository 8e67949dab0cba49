// Schema: a small declarative checker for request bodies and queries, in the
// manner of the Client's schema library, so that both report the same first
// violation with the same words. A schema is built once as data (a type, a
// list of steps with their messages, and what to do when a member is
// missing) and then parses JSON values into normalised ones: texts trimmed
// and lowered where the rule says so, defaults filled in, unknown members
// dropped.
//
// Messages: each step carries its own message or, when it has none, the
// generic wording of that kind of check ("String must contain at most 254
// character(s)", "Required", "Invalid uuid", ...).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace vemtra::service::validation {

using Json = nlohmann::json;

// The first violation: where (members joined with ".") and what.
struct Issue {
  std::string path;
  std::string message;
};

class Schema {
 public:
  using Predicate = bool (*)(std::string_view);

  static Schema string();
  static Schema number();
  static Schema boolean();
  static Schema literal_true();
  static Schema one_of(std::vector<std::string> values);
  static Schema array(Schema item);
  static Schema object(std::vector<std::pair<std::string, Schema>> fields);

  // Steps, applied in the order they are added.
  Schema& trim();
  Schema& lower();
  Schema& min(double n, std::string message = {});  // text length, number, list size
  Schema& max(double n, std::string message = {});
  Schema& length(double n, std::string message = {});
  Schema& must(Predicate predicate, std::string message = "Invalid");
  Schema& uuid();
  Schema& starts_with(std::string prefix);
  Schema& integer();
  Schema& positive();

  // A number may arrive as decimal text (queries).
  Schema& from_text();
  // Missing is fine; the member stays absent.
  Schema& optional();
  // null is a value of its own.
  Schema& nullable();
  // Missing means this value.
  Schema& otherwise(Json value);
  // Any violation, missing included, means this value.
  Schema& fallback(Json value);
  // Every violation of this member reads `message`.
  Schema& always_says(std::string message);

  // Parses `value` (nullptr when the member is missing). On success the
  // normalised value, or nothing for a missing optional member.
  std::variant<std::optional<Json>, Issue> parse(const Json* value,
                                                 const std::string& path = {}) const;

 private:
  enum class Type { kString, kNumber, kBoolean, kLiteralTrue, kEnum, kArray, kObject };
  enum class Op { kTrim, kLower, kMin, kMax, kLength, kMust, kStartsWith, kInteger, kPositive };
  struct Step {
    Op op;
    double n = 0;
    Predicate predicate = nullptr;
    std::string text;
    std::string message;
  };

  explicit Schema(Type type) : type_(type) {}
  Schema& add(Op op, double n = 0, std::string message = {}, Predicate predicate = nullptr,
              std::string text = {});
  std::variant<std::optional<Json>, Issue> parse_present(const Json& value,
                                                         const std::string& path) const;
  std::optional<std::string> check_type(const Json& value) const;
  std::optional<std::string> run_steps(Json& value) const;
  std::variant<std::optional<Json>, Issue> parse_members(const Json& value,
                                                         const std::string& path) const;
  std::string say(const std::string& generic) const { return always_.value_or(generic); }

  Type type_;
  std::vector<Step> steps_;
  std::vector<std::string> values_;                     // kEnum
  std::vector<Schema> item_;                            // kArray: one element
  std::vector<std::pair<std::string, Schema>> fields_;  // kObject, in order
  bool optional_ = false;
  bool nullable_ = false;
  bool from_text_ = false;
  std::optional<Json> default_;
  std::optional<Json> fallback_;
  std::optional<std::string> always_;
};

// Parses a whole body; a violation becomes a 400 with its message.
Result<Json> check(const Schema& schema, const Json& value);

}  // namespace vemtra::service::validation

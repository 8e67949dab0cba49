/*
 * Implements Schema: the builders record a type, an ordered list of steps and the policies for a
 * missing member. parse settles a missing member first, then parse_present turns query text into a
 * number, checks the type, runs the steps (which may rewrite the value) and recurses into arrays
 * and objects through parse_members. The first Issue found stops the walk and is passed up
 * unchanged, and check turns it into a 400 carrying only its message. Every message goes through
 * say, so an always_says text replaces all of a member's messages, "Required" and type errors
 * included.
 */
#include "validation/schema.h"

#include <cmath>
#include <string>
#include <string_view>

#include "base/text.h"

namespace vemtra::service::validation {
namespace {

// The "received ..." word of type messages; a NaN number reads "nan", and any kind not tested here
// falls through to "object".
std::string type_name(const Json& value) {
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "boolean";
  if (value.is_number()) return std::isnan(value.get<double>()) ? "nan" : "number";
  if (value.is_array()) return "array";
  if (value.is_null()) return "null";
  return "object";
}

// Numbers in messages as JavaScript prints them: integers without a point.
std::string number_text(double n) {
  // Whole numbers below 1e15 print without a point, so 254 gives "254"; anything else goes through
  // std::to_string, which gives six decimals, so 0.5 gives "0.500000".
  if (n == std::floor(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
  return std::to_string(n);
}

std::string expected(const std::string& what, const Json& value) {
  return "Expected " + what + ", received " + type_name(value);
}

// {"desktop", "mobile"} gives "'desktop' | 'mobile'"; an empty list gives an empty string.
std::string quoted_values(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "'" : " | '") + v + "'";
  return out;
}

// Integer JSON numbers pass at once; a float passes only when finite and whole, so 3.0 passes
// while 3.5 and infinity fail.
bool is_integral(const Json& value) {
  if (value.is_number_integer()) return true;
  const double d = value.get<double>();
  return std::isfinite(d) && d == std::floor(d);
}

}  // namespace

Schema Schema::string() { return Schema(Type::kString); }
Schema Schema::number() { return Schema(Type::kNumber); }
Schema Schema::boolean() { return Schema(Type::kBoolean); }
Schema Schema::literal_true() { return Schema(Type::kLiteralTrue); }

// The values keep their order, which fixes the wording of the enum messages built in check_type.
Schema Schema::one_of(std::vector<std::string> values) {
  Schema s(Type::kEnum);
  s.values_ = std::move(values);
  return s;
}

// item_ holds exactly this one schema; parse_members reads it with front().
Schema Schema::array(Schema item) {
  Schema s(Type::kArray);
  s.item_.push_back(std::move(item));
  return s;
}

// Members are parsed in this order, so the reported violation is the first one in declared order,
// not in the order of the body.
Schema Schema::object(std::vector<std::pair<std::string, Schema>> fields) {
  Schema s(Type::kObject);
  s.fields_ = std::move(fields);
  return s;
}

// An empty message makes run_steps use the generic wording of that kind of check.
Schema& Schema::add(Op op, double n, std::string message, Predicate predicate, std::string text) {
  steps_.push_back(Step{op, n, predicate, std::move(text), std::move(message)});
  return *this;
}

Schema& Schema::trim() { return add(Op::kTrim); }
Schema& Schema::lower() { return add(Op::kLower); }
Schema& Schema::min(double n, std::string message) { return add(Op::kMin, n, std::move(message)); }
Schema& Schema::max(double n, std::string message) { return add(Op::kMax, n, std::move(message)); }
Schema& Schema::length(double n, std::string message) {
  return add(Op::kLength, n, std::move(message));
}
Schema& Schema::must(Predicate predicate, std::string message) {
  return add(Op::kMust, 0, std::move(message), predicate);
}
Schema& Schema::uuid() { return must(text::is_uuid, "Invalid uuid"); }
// The prefix is kept in the step's text and in its message; this step has no generic wording.
Schema& Schema::starts_with(std::string prefix) {
  std::string message = "Invalid input: must start with \"" + prefix + "\"";
  return add(Op::kStartsWith, 0, std::move(message), nullptr, std::move(prefix));
}
Schema& Schema::integer() { return add(Op::kInteger); }
Schema& Schema::positive() { return add(Op::kPositive); }

Schema& Schema::from_text() {
  from_text_ = true;
  return *this;
}
Schema& Schema::optional() {
  optional_ = true;
  return *this;
}
Schema& Schema::nullable() {
  nullable_ = true;
  return *this;
}
// Unlike fallback, this value is used only when the member is missing; a present but invalid value
// still fails.
Schema& Schema::otherwise(Json value) {
  default_ = std::move(value);
  return *this;
}
Schema& Schema::fallback(Json value) {
  fallback_ = std::move(value);
  return *this;
}
Schema& Schema::always_says(std::string message) {
  always_ = std::move(message);
  return *this;
}

// For a missing member fallback wins over otherwise, which wins over optional. A null passes
// untouched only when nullable; otherwise it reaches the type check and fails, e.g. "Expected
// string, received null". A fallback also replaces any failure of a present value, including one
// deep inside its members.
std::variant<std::optional<Json>, Issue> Schema::parse(const Json* value,
                                                       const std::string& path) const {
  if (value == nullptr) {
    if (fallback_) return std::optional<Json>(*fallback_);
    if (default_) return std::optional<Json>(*default_);
    if (optional_) return std::optional<Json>();
    return Issue{path, say("Required")};
  }
  if (value->is_null() && nullable_) return std::optional<Json>(Json(nullptr));
  auto result = parse_present(*value, path);
  if (fallback_ && std::holds_alternative<Issue>(result)) return std::optional<Json>(*fallback_);
  return result;
}

// Answers the type message, or nothing when the kind matches; for an enum, a non-string gives
// "Expected 'a' | 'b', received number" and an unknown word gives "Invalid enum value. Expected
// 'a' | 'b', received 'c'".
std::optional<std::string> Schema::check_type(const Json& value) const {
  switch (type_) {
    case Type::kString:
      if (!value.is_string()) return expected("string", value);
      break;
    case Type::kNumber:
      if (!value.is_number()) return expected("number", value);
      break;
    case Type::kBoolean:
      if (!value.is_boolean()) return expected("boolean", value);
      break;
    case Type::kLiteralTrue:
      if (!value.is_boolean() || !value.get<bool>()) return "Invalid literal value, expected true";
      break;
    case Type::kEnum:
      if (!value.is_string()) return expected(quoted_values(values_), value);
      for (const auto& v : values_) {
        if (v == value.get<std::string>()) return std::nullopt;
      }
      return "Invalid enum value. Expected " + quoted_values(values_) + ", received '" +
             value.get<std::string>() + "'";
    case Type::kArray:
      if (!value.is_array()) return expected("array", value);
      break;
    case Type::kObject:
      if (!value.is_object()) return expected("object", value);
      break;
  }
  return std::nullopt;
}

// The size is measured again before each step, because an earlier trim or lower may have changed
// the value. Text counts UTF-16 units, an array its elements, a number its own value, and anything
// else 0.
std::optional<std::string> Schema::run_steps(Json& value) const {
  for (const auto& step : steps_) {
    const bool is_text = value.is_string();
    const double size =
        is_text ? static_cast<double>(text::utf16_length(value.get_ref<const std::string&>()))
        : value.is_array()  ? static_cast<double>(value.size())
        : value.is_number() ? value.get<double>()
                            : 0;
    const bool counted = is_text || value.is_array();
    // "String must contain at least 8 character(s)" and its kin.
    const auto count_text = [&](std::string_view bound) {
      std::string text = is_text ? "String must contain" : "Array must contain";
      text += bound;
      text += number_text(step.n);
      text += is_text ? " character(s)" : " element(s)";
      return text;
    };
    std::string generic;
    bool failed = false;
    switch (step.op) {
      case Op::kTrim:
        value = text::trim(value.get_ref<const std::string&>());
        break;
      case Op::kLower:
        value = text::lower(value.get_ref<const std::string&>());
        break;
      // On a number the bound reads as a value: min(5) on 3 gives "Number must be greater than or
      // equal to 5".
      case Op::kMin:
        failed = size < step.n;
        generic = counted ? count_text(" at least ")
                          : "Number must be greater than or equal to " + number_text(step.n);
        break;
      case Op::kMax:
        failed = size > step.n;
        generic = counted ? count_text(" at most ")
                          : "Number must be less than or equal to " + number_text(step.n);
        break;
      // length always uses the counting wording, even when the value is a number.
      case Op::kLength:
        failed = size != step.n;
        generic = count_text(" exactly ");
        break;
      // must has no generic wording; its message defaults to "Invalid", and uuid supplies "Invalid
      // uuid".
      case Op::kMust:
        failed = !step.predicate(value.get_ref<const std::string&>());
        break;
      case Op::kStartsWith:
        failed = value.get_ref<const std::string&>().rfind(step.text, 0) != 0;
        break;
      // A passing value below 9e15 in magnitude is stored again as an int64, so 7.0 becomes 7;
      // larger whole values stay floating.
      case Op::kInteger:
        failed = !is_integral(value);
        generic = "Expected integer, received float";
        if (!failed && std::fabs(value.get<double>()) < 9e15)
          value = static_cast<std::int64_t>(value.get<double>());
        break;
      case Op::kPositive:
        failed = size <= 0;
        generic = "Number must be greater than 0";
        break;
    }
    // The first failing step ends the run, so later steps neither run nor report.
    if (failed) return say(step.message.empty() ? generic : step.message);
  }
  return std::nullopt;
}

// Works on a copy, so normalising never touches the caller's JSON. With from_text a number schema
// accepts "7" as 7, while text that is not a decimal fails as "Expected number, received string".
std::variant<std::optional<Json>, Issue> Schema::parse_present(const Json& input,
                                                               const std::string& path) const {
  Json value = input;
  if (from_text_ && type_ == Type::kNumber && value.is_string()) {
    const auto number = text::parse_decimal(value.get_ref<const std::string&>());
    if (!number) return Issue{path, say("Expected number, received string")};
    value = *number;
  }
  if (auto wrong = check_type(value)) return Issue{path, say(*wrong)};
  if (auto failed = run_steps(value)) return Issue{path, *failed};
  // Steps on an object or array, such as a list's min or max, run before any of its members are
  // parsed.
  if (type_ == Type::kObject || type_ == Type::kArray) return parse_members(value, path);
  return std::optional<Json>(std::move(value));
}

// Paths join with ".", array items named by index, so a share's member reads "shares.0.userId".
// The output is built only from declared fields, which drops unknown members.
std::variant<std::optional<Json>, Issue> Schema::parse_members(const Json& value,
                                                               const std::string& path) const {
  const auto child_path = [&](const std::string& name) {
    return path.empty() ? name : path + "." + name;
  };
  if (type_ == Type::kArray) {
    Json out = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = item_.front().parse(&value[i], child_path(std::to_string(i)));
      if (auto* issue = std::get_if<Issue>(&item)) return *issue;
      out.push_back(std::move(*std::get<std::optional<Json>>(item)));
    }
    return std::optional<Json>(std::move(out));
  }
  Json out = Json::object();
  for (const auto& [name, schema] : fields_) {
    const auto found = value.find(name);
    auto member = schema.parse(found == value.end() ? nullptr : &*found, child_path(name));
    if (auto* issue = std::get_if<Issue>(&member)) return *issue;
    // A missing optional member yields nothing, so it stays absent from the output.
    if (auto& parsed = std::get<std::optional<Json>>(member)) out[name] = std::move(*parsed);
  }
  return std::optional<Json>(std::move(out));
}

// The Issue's path is dropped and only its message reaches the 400; an empty parse result becomes
// JSON null.
Result<Json> check(const Schema& schema, const Json& value) {
  auto parsed = schema.parse(&value);
  if (auto* issue = std::get_if<Issue>(&parsed)) return bad_request(issue->message);
  auto& out = std::get<std::optional<Json>>(parsed);
  return out ? std::move(*out) : Json(nullptr);
}

}  // namespace vemtra::service::validation

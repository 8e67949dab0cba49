/*
 * Reads a bridge command's arguments. CallInput carries the request's header map and raw body.
 * ArgReader parses the body once into a JSON object and then hands out typed members. The first
 * failure is kept in error_, and every later read returns an empty value, so a command can read
 * all of its arguments and check for an error once. A secret string is wiped from the parsed copy
 * when taken, and every string still held is wiped when the reader is destroyed.
 */
#include "bridge/call_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vemtra {

// The lookup uses the name exactly as given; the callers shown pass lower-case names. A null map
// counts as no headers.
std::optional<std::string> CallInput::header(const std::string& lower_name) const {
  if (headers == nullptr) return std::nullopt;
  auto it = headers->find(lower_name);
  if (it == headers->end()) return std::nullopt;
  return it->second;
}

bool CallInput::body_is_raw() const {
  std::string type = header("content-type").value_or("");
  // Parameters after ';' are dropped, whitespace is removed and case is folded, so
  // "Application/Octet-Stream; charset=x" counts as raw.
  type = type.substr(0, type.find(';'));
  std::erase_if(type, [](unsigned char c) { return std::isspace(c) != 0; });
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type == "application/octet-stream";
}

ArgReader::ArgReader(std::string_view command, const CallInput& input) : command_(command) {
  // A raw body cannot hold JSON arguments, so the reader fails before parsing.
  if (input.body_is_raw()) {
    error_ = "command " + command_ + ": expected JSON arguments";
    return;
  }
  // An empty body is an empty object: optional reads give nullopt, and required ones fail as
  // missing.
  if (input.body.empty()) {
    args_ = nlohmann::json::object();
    return;
  }
  // With no callback and exceptions off, invalid JSON yields a discarded value. That value is not
  // an object, so it fails the check below.
  args_ = nlohmann::json::parse(input.body.begin(), input.body.end(), nullptr, false);
  if (!args_.is_object()) {
    error_ = "command " + command_ + ": arguments must be a JSON object";
  }
}

const nlohmann::json* ArgReader::member(const char* name, bool required) {
  // Once an error is set, every lookup returns null, so only the first failure is reported.
  if (error_) return nullptr;
  auto it = args_.find(name);
  // A JSON null counts as absent, so an optional argument may be sent as null.
  if (it == args_.end() || it->is_null()) {
    if (required) error_ = "command " + command_ + ": missing required argument " + name;
    return nullptr;
  }
  return &*it;
}

void ArgReader::fail(const char* name, std::string_view expected) {
  error_ =
      "command " + command_ + ": invalid argument " + name + ": expected " + std::string(expected);
}

std::string ArgReader::text(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return {};
  if (!v->is_string()) {
    fail(name, "a string");
    return {};
  }
  return v->get<std::string>();
}

SecretText ArgReader::secret_text(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return {};
  if (!v->is_string()) {
    fail(name, "a string");
    return {};
  }
  return take_secret(name);
}

std::optional<SecretText> ArgReader::optional_secret_text(const char* name) {
  const nlohmann::json* v = member(name, false);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    fail(name, "a string or null");
    return std::nullopt;
  }
  return take_secret(name);
}

SecretText ArgReader::take_secret(const char* name) {
  // member() has already confirmed a string here, so operator[] reaches the existing member. The
  // copy goes into SecretText before the held string is wiped.
  std::string& held = args_[name].get_ref<std::string&>();
  SecretText value(held);
  wipe(held);
  return value;
}

ArgReader::~ArgReader() {
  // Destructors never throw; a wipe cut short leaves no more than was there.
  try {
    // Wipes every string still held, including ones that text() only copied out.
    wipe_strings(args_);
  } catch (...) {
  }
}

void wipe_strings(nlohmann::json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    // Iterating a structured value visits an object's values and an array's elements.
    for (auto& item : value) wipe_strings(item);
  }
}

std::optional<std::string> ArgReader::optional_text(const char* name) {
  const nlohmann::json* v = member(name, false);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    fail(name, "a string or null");
    return std::nullopt;
  }
  return v->get<std::string>();
}

bool ArgReader::boolean(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return false;
  if (!v->is_boolean()) {
    fail(name, "a boolean");
    return false;
  }
  return v->get<bool>();
}

std::vector<std::string> ArgReader::text_list(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return {};
  const auto is_text = [](const nlohmann::json& item) { return item.is_string(); };
  // Each element must be a string; [] passes and gives an empty list.
  if (!v->is_array() || !std::all_of(v->begin(), v->end(), is_text)) {
    fail(name, "an array of strings");
    return {};
  }
  return v->get<std::vector<std::string>>();
}

double ArgReader::positive_number(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return 0;
  // A non-number becomes -1, so one check refuses it along with 0, negatives and non-finite
  // values.
  const double d = v->is_number() ? v->get<double>() : -1;
  if (!std::isfinite(d) || d <= 0) {
    fail(name, "a number greater than 0");
    return 0;
  }
  return d;
}

std::optional<double> ArgReader::optional_size(const char* name) {
  const nlohmann::json* v = member(name, false);
  if (v == nullptr) return std::nullopt;
  const double d = v->is_number() ? v->get<double>() : -1;
  // Unlike positive_number, 0 is accepted here.
  if (!std::isfinite(d) || d < 0) {
    fail(name, "a number of at least 0, or null");
    return std::nullopt;
  }
  return d;
}

std::uint64_t ArgReader::whole_number(const char* name) {
  const nlohmann::json* v = member(name, true);
  if (v == nullptr) return 0;
  // Only unsigned integer tokens pass: -3 is parsed as signed and 3.0 as a float, so both fail.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  fail(name, "a whole number of at least 0");
  return 0;
}

std::optional<std::uint64_t> ArgReader::optional_whole_number(const char* name) {
  const nlohmann::json* v = member(name, false);
  if (v == nullptr) return std::nullopt;
  // The parser keeps 280 and 280.0 apart: only the first is an integer.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  fail(name, "a whole number of at least 0, or null");
  return std::nullopt;
}

}  // namespace vemtra

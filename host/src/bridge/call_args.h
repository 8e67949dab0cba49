// Reading a bridge call's arguments by exact member name and JSON type. The
// first problem found becomes the call's error text, naming the command and
// the argument; later reads then answer defaults and change nothing.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret_text.h"

namespace vemtra {

// Zeros every text inside `value` (member names stay): a reply or argument
// object that held a secret is wiped before it is freed.
void wipe_strings(nlohmann::json& value);

// One call as it left the page: its body and the request headers (names in
// lower case).
struct CallInput {
  const std::map<std::string, std::string>* headers = nullptr;
  std::span<const std::uint8_t> body;

  std::optional<std::string> header(const std::string& lower_name) const;
  // True when the body was sent as raw bytes (application/octet-stream);
  // anything else counts as JSON.
  bool body_is_raw() const;
};

// A call's headers and body, owned: moved into the dispatcher, so a worker
// keeps a body of several MiB without copying it.
struct CallData {
  std::map<std::string, std::string> headers;
  std::vector<std::uint8_t> body;

  CallInput input() const { return CallInput{&headers, body}; }
};

class ArgReader {
 public:
  // Parses the body as a JSON object; an empty body is an empty object.
  ArgReader(std::string_view command, const CallInput& input);
  // Wipes every argument text it still holds.
  ~ArgReader();
  ArgReader(const ArgReader&) = delete;
  ArgReader& operator=(const ArgReader&) = delete;

  std::string text(const char* name);
  std::optional<std::string> optional_text(const char* name);
  // As text and optional_text, for secret values: the reader's own copy is
  // wiped as the value is taken, so a second read finds it empty.
  SecretText secret_text(const char* name);
  std::optional<SecretText> optional_secret_text(const char* name);
  bool boolean(const char* name);
  // An array of strings (possibly empty).
  std::vector<std::string> text_list(const char* name);
  // A finite number greater than zero.
  double positive_number(const char* name);
  // A finite number ≥ 0, or null / left out.
  std::optional<double> optional_size(const char* name);
  // A whole number ≥ 0 (no fraction, no exponent form).
  std::uint64_t whole_number(const char* name);
  // A whole number ≥ 0 (no fraction, no exponent form), or null / left out.
  std::optional<std::uint64_t> optional_whole_number(const char* name);

  // The first problem, if any.
  const std::optional<std::string>& error() const { return error_; }

 private:
  // The member, or nullptr when left out or null; fails when required.
  const nlohmann::json* member(const char* name, bool required);
  void fail(const char* name, std::string_view expected);
  // Moves the string member `name` out into a SecretText and wipes it here.
  SecretText take_secret(const char* name);

  std::string command_;
  nlohmann::json args_;
  std::optional<std::string> error_;
};

}  // namespace vemtra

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

namespace vemtra {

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

class ArgReader {
 public:
  // Parses the body as a JSON object; an empty body is an empty object.
  ArgReader(std::string_view command, const CallInput& input);

  std::string text(const char* name);
  std::optional<std::string> optional_text(const char* name);
  bool boolean(const char* name);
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

  std::string command_;
  nlohmann::json args_;
  std::optional<std::string> error_;
};

}  // namespace vemtra

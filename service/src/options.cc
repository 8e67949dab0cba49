/*
 * Parses command-line arguments: split_args sorts them into positionals and known flags, and
 * parse_serve_options turns the serve flags into api::ServeOptions, starting from the default data
 * folder and checking each value. Each failure is a bad_request carrying a message meant for the
 * user.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "storage/object_store.h"

namespace vemtra::service {
namespace {

Result<std::uint64_t> parse_bytes(const std::string& flag, const std::string& value) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // from_chars must consume the whole text: "12k" stops early, "-1" fails for an unsigned type, an
  // overflow sets ec, and 0 is refused separately.
  if (ec != std::errc() || end != value.data() + value.size() || n == 0) {
    return bad_request(flag + " takes a positive number of bytes, not \"" + value + "\"");
  }
  return n;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::filesystem::path default_data_folder() {
  // An unset or empty XDG_DATA_HOME falls back to HOME; with HOME unset as well, the folder is
  // relative to the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "vemtra-service";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" /
         "vemtra-service";
}

Result<ParsedArgs> split_args(const std::vector<std::string>& args,
                              const std::vector<std::string>& with_value,
                              const std::vector<std::string>& switches) {
  ParsedArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Anything not starting with "--", and a bare "--", is positional. A value flag takes the next
    // argument even when that argument starts with "--".
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
      out.positional.push_back(arg);
    } else if (contains(with_value, arg)) {
      if (i + 1 == args.size()) return bad_request(arg + " needs a value");
      // A repeated flag keeps its last value, since the map entry is overwritten.
      out.flags[arg] = args[++i];
    } else if (contains(switches, arg)) {
      out.flags[arg] = "";
    } else {
      return bad_request("unknown option " + arg);
    }
  }
  return out;
}

Result<api::ServeOptions> parse_serve_options(const std::vector<std::string>& args) {
  auto parsed = split_args(
      args, {"--listen", "--data", "--public-url", "--single-max", "--part-size"}, {"--no-wait"});
  if (!parsed) return parsed.error();
  if (!parsed->positional.empty())
    return bad_request("unexpected argument " + parsed->positional.front());
  api::ServeOptions options;
  options.data = default_data_folder();
  auto& flags = parsed->flags;
  if (auto it = flags.find("--listen"); it != flags.end()) {
    // rfind takes the last colon, so "::1:8080" gives host "::1" and port 8080. An empty host
    // (":8080"), an empty or non-numeric port, and a port outside 0..65535 are refused.
    const auto colon = it->second.rfind(':');
    int port = -1;
    if (colon != std::string::npos) {
      const auto text = std::string_view(it->second).substr(colon + 1);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      if (ec != std::errc() || end != text.data() + text.size()) port = -1;
    }
    if (colon == std::string::npos || colon == 0 || port < 0 || port > 65535) {
      return bad_request("--listen takes HOST:PORT, not \"" + it->second + "\"");
    }
    options.host = it->second.substr(0, colon);
    options.port = port;
  }
  if (auto it = flags.find("--data"); it != flags.end()) options.data = it->second;
  options.changes_wait = flags.count("--no-wait") == 0;
  if (auto it = flags.find("--public-url"); it != flags.end()) {
    auto url = it->second;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
      return bad_request("--public-url takes an http:// or https:// origin");
    }
    options.public_url = url;
  }
  if (auto it = flags.find("--single-max"); it != flags.end()) {
    auto n = parse_bytes("--single-max", it->second);
    if (!n) return n.error();
    options.single_max = *n;
  }
  if (auto it = flags.find("--part-size"); it != flags.end()) {
    auto n = parse_bytes("--part-size", it->second);
    if (!n) return n.error();
    // parse_bytes has already refused 0, so only a positive value reaches the multiple check.
    if (*n % storage::kPartSizeUnit != 0) {
      return bad_request(
          "--part-size must be a multiple of 4194304 bytes (the Client's encrypted chunk)");
    }
    options.part_size = *n;
  }
  return options;
}

}  // namespace vemtra::service

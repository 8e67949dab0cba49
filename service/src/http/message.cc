/*
 * Helpers behind the Request and Response lookups and query parsing. Header lookups scan the field
 * list in order and compare names without regard to case, so the first match wins. set_header
 * erases every field of that name before appending, so afterwards the name appears once.
 * parse_query splits on '&', then on the first '=', and percent-decodes both halves.
 */
#include "message.h"

#include <strings.h>

#include <algorithm>

namespace vemtra::service::http {
namespace {

// Lengths are compared first so that strncasecmp covers the whole of both names: "Host" matches
// "host", but "Host" does not match "Hos".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const std::string* find_field(const Fields& fields, std::string_view name) {
  const auto it = std::find_if(fields.begin(), fields.end(),
                               [name](const auto& field) { return same_name(field.first, name); });
  return it == fields.end() ? nullptr : &it->second;
}

// Reads one hex digit in either case; -1 marks a non-digit, and decode then leaves the '%' as it
// is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a '%' not followed by two hex digits stays as it is.
std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // Two digits make one byte: "%2F" gives 2*16+15 = 47, which is '/'. The index then skips
      // both digits.
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

bool Request::has_header(std::string_view name) const {
  return find_field(headers, name) != nullptr;
}

std::string Request::header(std::string_view name) const {
  const auto* value = find_field(headers, name);
  return value ? *value : std::string();
}

std::string Request::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

bool Response::has_header(std::string_view name) const {
  return find_field(headers, name) != nullptr;
}

std::string Response::header(std::string_view name) const {
  const auto* value = find_field(headers, name);
  return value ? *value : std::string();
}

void Response::set_header(std::string name, std::string value) {
  // A case-insensitive match, so set_header("content-type", …) replaces a "Content-Type" field;
  // the new field goes at the end.
  std::erase_if(headers, [&name](const auto& field) { return same_name(field.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

void Response::set_content(std::string content, std::string content_type) {
  body = std::move(content);
  set_header("Content-Type", std::move(content_type));
}

std::multimap<std::string, std::string> parse_query(std::string_view query) {
  std::multimap<std::string, std::string> params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    // When no '&' remains, this was the last pair and the empty rest ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pieces, as in "a=1&&b" or a trailing '&', are skipped.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) {
      // A name without '=' is kept with an empty value, so has_param still finds it.
      params.emplace(decode(pair), std::string());
    } else {
      // Only the first '=' splits the pair: "a=b=c" yields a → "b=c". Repeated names all stay in
      // the multimap.
      params.emplace(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
  }
  return params;
}

}  // namespace vemtra::service::http

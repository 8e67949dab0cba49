// Shape checks and normalisation of the texts that arrive in request bodies.
// Lengths count UTF-16 code units, as the Client counts them, and trimming
// removes the same white space a JavaScript trim() removes, so that both
// sides agree on every limit (the decoding is common/utf8.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemtra::service::text {

// Length of the UTF-8 text in UTF-16 code units.
std::size_t utf16_length(std::string_view s);

// The text without leading and trailing white space (JavaScript's set).
std::string trim(std::string_view s);

// ASCII letters lowered; other characters are kept.
std::string lower(std::string_view s);

// The e-mail form: a local part of letters, digits and _ ' + - . that neither
// starts with a dot nor ends with a dot or an apostrophe, "@", one or more
// labels closed by a dot, a final label of two or more letters; no ".." at
// all. Letter case is ignored.
bool is_email(std::string_view s);

// 8-4-4-4-12 hexadecimal digits of either case.
bool is_uuid(std::string_view s);

// Exactly `count` lower-case hexadecimal digits.
bool is_lower_hex(std::string_view s, std::size_t count);

// "e2." + key id (32 lower-case hex) + "." + base64 characters + "=" padding.
bool is_e2_envelope(std::string_view s);

// The key id of an e2. envelope, or nothing when the text is not one.
std::optional<std::string> envelope_key_id(std::string_view s);

// "h1:" + 64 lower-case hexadecimal digits.
bool is_h1_hash(std::string_view s);

// A media type "type/subtype", each part made of letters, digits, _ . + -.
bool is_mime(std::string_view s);

// Standard base64, tolerant of missing or extra padding and of trailing bits,
// strict about characters. Nothing for a character outside the alphabet.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view s);

std::string encode_base64(const std::uint8_t* data, std::size_t size);
inline std::string encode_base64(const std::vector<std::uint8_t>& bytes) {
  return encode_base64(bytes.data(), bytes.size());
}

// 43 base64 characters and one "=": the text of a 32-byte value.
bool is_base64_32(std::string_view s);

// A device public key text: base64 of the 1,216-byte X-Wing key, ".", base64
// of the 32-byte X25519 key; text after a second dot is ignored.
bool is_device_public_key(std::string_view s);

// A decimal number as a query may carry it ("12", "-3", "1.5").
std::optional<double> parse_decimal(std::string_view s);

}  // namespace vemtra::service::text

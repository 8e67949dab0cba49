/*
 * Checks parse_host_command from the caller's side: each test builds a bridge call from headers
 * and a body, parses it by command name, and inspects either the typed arguments or the exact
 * error text. The table test pins the wording of argument errors, and the others cover optional
 * arguments, the raw-body path of save_append, and names that are not host commands.
 */
#include "commands/host_commands.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

// Headers and body of one call; the content type decides whether the body counts as JSON or raw
// bytes, as the raw-body tests below show.
struct Call {
  std::map<std::string, std::string> headers;
  std::string body;

  Call(std::string json, std::string content_type = "application/json") : body(std::move(json)) {
    headers["content-type"] = std::move(content_type);
  }
  // The CallInput holds a pointer to headers and a span over body, so it and anything parsed from
  // it borrow from this Call.
  CallInput input() const {
    return {&headers, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}};
  }
};

std::optional<Result<HostCommand>> parse(const char* name, const Call& call) {
  return parse_host_command(name, call.input());
}

// Each row names the fault it catches: a call that must fail before the
// command runs, with the text naming the command and the argument.
TEST(HostCommandArgs, BadArgumentsFailWithTextNamingCommandAndArgument) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  } cases[] = {
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":280.5})",
       "command resize_window: invalid argument durationMs: expected a whole number of at least 0, "
       "or null"},
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":-1})",
       "command resize_window: invalid argument durationMs: expected a whole number of at least 0, "
       "or null"},
      // 280.0 is a float to the JSON parser, not the whole number a page sends.
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":280.0})",
       "command resize_window: invalid argument durationMs: expected a whole number of at least 0, "
       "or null"},
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":"280"})",
       "command resize_window: invalid argument durationMs: expected a whole number of at least 0, "
       "or null"},
      {"resize_window", R"({"height":600,"resizable":true})",
       "command resize_window: missing required argument width"},
      {"resize_window", R"({"width":0,"height":600,"resizable":true})",
       "command resize_window: invalid argument width: expected a number greater than 0"},
      {"resize_window", R"({"width":440,"height":600,"resizable":"yes"})",
       "command resize_window: invalid argument resizable: expected a boolean"},
      {"resize_window", R"({"width":440,"height":600,"resizable":false,"minWidth":-5})",
       "command resize_window: invalid argument minWidth: expected a number of at least 0, or "
       "null"},
      {"save_begin", R"({"filename":"a.txt"})",
       "command save_begin: missing required argument fileName"},
      {"save_begin", R"({"fileName":7})",
       "command save_begin: invalid argument fileName: expected a string"},
      {"secret_set", R"({"account":"e2ee"})",
       "command secret_set: missing required argument value"},
      {"secret_set", R"({"account":"e2ee","value":null})",
       "command secret_set: missing required argument value"},
      {"download_file", R"({"url":"https://x/y"})",
       "command download_file: missing required argument fileName"},
      {"viewer_key_set", R"({"value":42})",
       "command viewer_key_set: invalid argument value: expected a string or null"},
      {"secret_get", R"(["e2ee"])", "command secret_get: arguments must be a JSON object"},
      {"secret_get", R"({"account":)", "command secret_get: arguments must be a JSON object"},
  };
  // Each case must be recognised as a host command (has_value), fail, and match the message
  // exactly, so rewording any error breaks this table.
  for (const Case& c : cases) {
    std::optional<Result<HostCommand>> r = parse(c.name, Call(c.body));
    ASSERT_TRUE(r.has_value()) << c.name;
    ASSERT_FALSE(r->ok()) << c.name << " " << c.body;
    EXPECT_EQ(r->error().message, c.error) << c.body;
  }
}

TEST(HostCommandArgs, ResizeWindowReadsOptionalArguments) {
  std::optional<Result<HostCommand>> r = parse(
      "resize_window",
      Call(
          R"({"width":440,"height":600,"resizable":true,"minWidth":360,"minHeight":420,"durationMs":280})"));
  // Whole JSON numbers such as 440 are accepted for the double fields; only durationMs demands a
  // whole number.
  ASSERT_TRUE(r && r->ok());
  const auto& args = std::get<ResizeWindowArgs>(r->value());
  EXPECT_EQ(args.width, 440);
  EXPECT_EQ(args.min_width, 360);
  EXPECT_EQ(args.min_height, 420);
  EXPECT_EQ(args.duration_ms, 280u);

  // A fractional width passes, and an explicit null for minWidth reads the same as leaving it out.
  r = parse("resize_window",
            Call(R"({"width":520.5,"height":300,"resizable":false,"minWidth":null})"));
  ASSERT_TRUE(r && r->ok());
  const auto& bare = std::get<ResizeWindowArgs>(r->value());
  EXPECT_EQ(bare.width, 520.5);
  EXPECT_FALSE(bare.min_width.has_value());
  EXPECT_FALSE(bare.duration_ms.has_value());  // left out: the default 17 steps
}

TEST(HostCommandArgs, ViewerKeyValueMayBeLeftOutOrNull) {
  // An empty body is read as no arguments, unlike the truncated JSON in the table above, which
  // fails as not an object.
  for (const char* body : {"", "{}", R"({"value":null})"}) {
    std::optional<Result<HostCommand>> r = parse("viewer_key_set", Call(body));
    ASSERT_TRUE(r && r->ok()) << body;
    EXPECT_FALSE(std::get<ViewerKeySetArgs>(r->value()).value.has_value()) << body;
  }
}

TEST(HostCommandArgs, SaveAppendPassesHeaderAndBodyKindThrough) {
  // An octet-stream content type marks the body raw; the parser does not decode x-path, which
  // arrives exactly as sent.
  Call raw("\x01\x02", "application/octet-stream");
  raw.headers["x-path"] = "%2Fhome%2Fa.txt";
  std::optional<Result<HostCommand>> r = parse("save_append", raw);
  ASSERT_TRUE(r && r->ok());
  const auto& args = std::get<SaveAppendArgs>(r->value());
  EXPECT_EQ(args.x_path, "%2Fhome%2Fa.txt");
  EXPECT_TRUE(args.body_is_raw);
  EXPECT_EQ(args.body.size(), 2u);

  // A JSON body is still accepted for save_append; only body_is_raw records the difference.
  r = parse("save_append", Call(R"({"data":[1,2]})"));
  ASSERT_TRUE(r && r->ok());
  EXPECT_FALSE(std::get<SaveAppendArgs>(r->value()).body_is_raw);
}

TEST(HostCommandArgs, RawBodyToAJsonCommandAndUnknownNames) {
  // A JSON command given a raw body fails with its own message before any argument is read, so
  // fileName is never reported missing.
  std::optional<Result<HostCommand>> r =
      parse("save_begin", Call("abc", "application/octet-stream"));
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().message, "command save_begin: expected JSON arguments");
  // Names outside the host table, and names differing only in letter case, give nullopt rather
  // than an error.
  EXPECT_FALSE(parse("window.show", Call("{}")).has_value());
  EXPECT_FALSE(parse("Save_Begin", Call("{}")).has_value());
}

}  // namespace
}  // namespace vemtra

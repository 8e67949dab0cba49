/*
 * Turns a bridge call name and its input into a typed HostCommand variant before any command runs.
 * save_append is handled first and takes its header, body kind and body span without reading JSON.
 * Every other name is looked up exactly in a static table whose lambdas pull named arguments
 * through one ArgReader. The reader records argument errors instead of stopping, so each lambda
 * builds its struct in full and parse_host_command checks the reader afterwards.
 */
#include "commands/host_commands.h"

#include <functional>
#include <map>

namespace vemtra {
namespace {

using Parser = std::function<HostCommand(ArgReader&)>;

// Built once on first use; the keys are string literals, so the string_view keys stay valid for
// the table's lifetime.
const std::map<std::string_view, Parser>& json_commands() {
  static const std::map<std::string_view, Parser> table = {
      {"download_file",
       [](ArgReader& r) {
         return DownloadFileArgs{r.text("url"), r.text("fileName")};
       }},
      {"resize_window",
       [](ArgReader& r) {
         return ResizeWindowArgs{
             r.positive_number("width"),   r.positive_number("height"),
             r.boolean("resizable"),       r.optional_size("minWidth"),
             r.optional_size("minHeight"), r.optional_whole_number("durationMs")};
       }},
      {"save_begin", [](ArgReader& r) { return SaveBeginArgs{r.text("fileName")}; }},
      {"save_finish", [](ArgReader& r) { return SaveFinishArgs{r.text("path")}; }},
      {"save_abort", [](ArgReader& r) { return SaveAbortArgs{r.text("path")}; }},
      {"secret_get", [](ArgReader& r) { return SecretGetArgs{r.text("account")}; }},
      {"secret_set",
       [](ArgReader& r) {
         return SecretSetArgs{r.text("account"), r.text("value")};
       }},
      {"secret_delete", [](ArgReader& r) { return SecretDeleteArgs{r.text("account")}; }},
      {"viewer_key_get", [](ArgReader&) { return ViewerKeyGetArgs{}; }},
      {"viewer_key_set", [](ArgReader& r) { return ViewerKeySetArgs{r.optional_text("value")}; }},
  };
  return table;
}

}  // namespace

std::optional<Result<HostCommand>> parse_host_command(std::string_view name,
                                                      const CallInput& input) {
  if (name == "save_append") {
    return Result<HostCommand>(
        SaveAppendArgs{input.header("x-path"), input.body_is_raw(), input.body});
  }
  auto it = json_commands().find(name);
  if (it == json_commands().end()) return std::nullopt;
  ArgReader reader(name, input);
  // Runs even when an argument is bad; the command built here is dropped below when the reader
  // holds an error.
  HostCommand command = it->second(reader);
  if (reader.error()) return Result<HostCommand>(Error{*reader.error()});
  return Result<HostCommand>(std::move(command));
}

}  // namespace vemtra

/*
 * Dispatches operator commands. run splits the arguments, finds the command name in a fixed table,
 * checks its count of positional words, opens the database under the data folder and passes an
 * Invocation to the command's function. Each command answers an Output, either a message or an
 * error. run prints the message to stdout with exit 0, or the error to stderr with exit 1, while
 * argument and usage problems exit 2. done turns a bare Status into that form with a fixed success
 * message.
 */
#include "admin/admin.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "admin/legacy_record.h"
#include "admin/plain_file.h"
#include "base/text.h"
#include "db/database.h"
#include "model/accounts.h"
#include "model/clips.h"
#include "model/settings.h"
#include "model/teams.h"
#include "options.h"
#include "validation/bodies.h"
#include "validation/requests.h"

namespace vemtra::service::admin {
namespace {

using Json = nlohmann::json;

// Everything one command gets: the open database, the data folder, the positional words after the
// command name, and the parsed flags keyed by name including the dashes.
struct Invocation {
  db::Database& db;
  std::filesystem::path data;
  std::vector<std::string> words;  // positionals after the command name
  std::map<std::string, std::string> flags;

  // Answers `otherwise` only when the flag is absent; a flag present with an empty value answers
  // that empty value.
  std::string flag(const std::string& name, const std::string& otherwise = {}) const {
    const auto it = flags.find(name);
    return it == flags.end() ? otherwise : it->second;
  }
};

// What a command prints on success.
using Output = Result<std::string>;

Output done(const Status& status, std::string message) {
  if (!status) return status.error();
  return message;
}

// The presence of --team decides whether a team is set, not its value.
std::optional<std::string> team_flag(const Invocation& in) {
  return in.flags.count("--team") != 0 ? std::optional(in.flag("--team")) : std::nullopt;
}

Output team_create(Invocation& in) {
  // The table's minimum of one word guarantees words[0] exists. The remaining words, possibly
  // none, go to create_team as member emails.
  auto name = validation::check(validation::team_name(), in.words[0]);
  if (!name) return name.error();
  return model::create_team(in.db, name->get<std::string>(),
                            {in.words.begin() + 1, in.words.end()});
}

Output apply_settings(Invocation& in) {
  // Parsing without exceptions yields a discarded value on malformed text, which is not an object,
  // so bad JSON gets the same message.
  const auto patch = Json::parse(in.words[0], nullptr, false);
  if (!patch.is_object()) return bad_request("settings takes a JSON object");
  const auto& known = validation::settings();
  // Rejects unknown keys by name before the schema check, so the operator sees exactly which key
  // is wrong.
  for (const auto& [name, value] : patch.items()) {
    const auto is_named = [&name = name](const validation::Setting& setting) {
      return setting.name == name;
    };
    if (std::none_of(known.begin(), known.end(), is_named))
      return bad_request("unknown setting " + name);
  }
  auto checked = validation::check(validation::settings_patch(), patch);
  if (!checked) return checked.error();
  auto merged = model::merge_settings(in.db, *checked);
  if (!merged) return merged.error();
  // Prints the whole merged settings, not just the patch.
  return merged->dump();
}

Output seed_plain(Invocation& in) {
  using validation::ContentType;
  // The type defaults to text. Only text, link or code pass the check below, and anything else
  // returns before `*type` is read.
  const auto type = value_named(validation::kContentTypeNames, in.flag("--type", "text"));
  if (type != ContentType::kText && type != ContentType::kLink && type != ContentType::kCode)
    return bad_request("--type is text, link or code");
  // Builds a text clip with no file and size 0; pinned comes from the bare --pinned flag.
  model::PlainClip clip{
      in.words[0], in.words[1], *type, team_flag(in), in.flags.count("--pinned") != 0, {}, 0};
  auto record = model::seed_plain_clip(in.db, clip);
  if (!record) return record.error();
  return record->id;
}

Output seed_plain_file(Invocation& in) {
  const std::filesystem::path path = in.words[1];
  // upload_request validates the file name and --mime. The clip's size is taken from the stored
  // file, not from this request.
  auto checked = validation::upload_request(
      Json{{"name", path.filename().string()}, {"size", 1}, {"mime", in.flag("--mime")}});
  if (!checked) return checked.error();
  // The owner is resolved before anything is written, so an unknown email stores no file.
  auto owner =
      in.db.read([&](db::Connection& c) { return model::user_id_by_email(c, in.words[0]); });
  if (!owner) return owner.error();
  auto stored = store_plain_file(in.data, path, *owner);
  if (!stored) return stored.error();
  const auto& media = checked->mime;
  model::PlainClip clip{
      in.words[0],   checked->name, validation::file_content_type(media),
      team_flag(in), false,         model::ClipFile{stored->key, checked->name, media},
      stored->size};
  auto record = model::seed_plain_clip(in.db, clip);
  if (!record) return record.error();
  return record->id;
}

Output legacy(Invocation& in) {
  if (in.flags.count("--key") == 0 || in.flags.count("--passphrase") == 0) {
    return bad_request("legacy needs --key BASE64 and --passphrase TEXT");
  }
  std::uint32_t iterations = kDefaultLegacyIterations;
  if (in.flags.count("--iterations") != 0) {
    const auto n = text::parse_decimal(in.flag("--iterations"));
    // Bounds the value only so it fits uint32_t. make_legacy_record then enforces 100000 to
    // 10000000.
    if (!n || *n < 0 || *n > 4e9) return bad_request("--iterations takes a whole number");
    iterations = static_cast<std::uint32_t>(*n);
  }
  auto record = make_legacy_record(in.flag("--key"), in.flag("--passphrase"), iterations);
  if (!record) return record.error();
  // The record JSON is printed only after set_legacy stored it; otherwise the store's error is
  // returned.
  return done(model::set_legacy(in.db, in.words[0], *record), record->dump());
}

// A command runs only when its count of positional words after the name is between min_words and
// max_words inclusive.
struct Command {
  const char* name;
  const char* usage;
  std::size_t min_words;
  std::size_t max_words;
  std::function<Output(Invocation&)> run;
};

const std::vector<Command>& commands() {
  // Large enough that team-create's member list is effectively unbounded.
  constexpr std::size_t kMany = 100000;
  // Built once on first use. Each call answers this same vector, so the iterators run compares
  // come from one container.
  static const std::vector<Command> table = {
      {"team-create", "team-create NAME EMAIL...", 1, kMany, team_create},
      {"team-add", "team-add TEAM_ID EMAIL", 2, 2,
       [](Invocation& in) {
         return done(model::add_team_member(in.db, in.words[0], in.words[1]), "added");
       }},
      {"team-remove", "team-remove TEAM_ID EMAIL", 2, 2,
       [](Invocation& in) {
         return done(model::remove_team_member(in.db, in.words[0], in.words[1]),
                     "removed; team key rotated");
       }},
      {"team-rotate", "team-rotate TEAM_ID", 1, 1,
       [](Invocation& in) {
         return done(model::rotate_team_key(in.db, in.words[0]), "team key rotated");
       }},
      {"ban", "ban EMAIL", 1, 1,
       [](Invocation& in) { return done(model::set_banned(in.db, in.words[0], true), "banned"); }},
      {"unban", "unban EMAIL", 1, 1,
       [](Invocation& in) {
         return done(model::set_banned(in.db, in.words[0], false), "unbanned");
       }},
      {"settings", "settings JSON", 1, 1, apply_settings},
      {"seed-plain", "seed-plain EMAIL TEXT [--type text|link|code] [--team TEAM_ID] [--pinned]", 2,
       2, seed_plain},
      {"seed-plain-file", "seed-plain-file EMAIL PATH [--mime TYPE] [--team TEAM_ID]", 2, 2,
       seed_plain_file},
      {"legacy", "legacy EMAIL --key BASE64 --passphrase TEXT [--iterations N]", 1, 1, legacy},
  };
  return table;
}

void print_usage() {
  std::fputs("usage: vemtra-service admin --data DIR COMMAND ...\ncommands:\n", stderr);
  for (const auto& command : commands()) std::fprintf(stderr, "  %s\n", command.usage);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  // The options in the first list take a value; --pinned takes none.
  auto parsed = split_args(
      args, {"--data", "--type", "--team", "--mime", "--key", "--passphrase", "--iterations"},
      {"--pinned"});
  if (!parsed) {
    std::fprintf(stderr, "error: %s\n", parsed.error().message.c_str());
    print_usage();
    return 2;
  }
  if (parsed->positional.empty()) {
    print_usage();
    return 2;
  }
  const auto name = parsed->positional.front();
  const auto command = std::find_if(commands().begin(), commands().end(),
                                    [&](const Command& c) { return name == c.name; });
  // Counts the words after the command name; for example, `team-add T1 a@b` gives 2.
  const std::size_t words = parsed->positional.size() - 1;
  if (command == commands().end() || words < command->min_words || words > command->max_words) {
    if (command != commands().end())
      std::fprintf(stderr, "usage: vemtra-service admin --data DIR %s\n", command->usage);
    else
      print_usage();
    return 2;
  }
  const std::filesystem::path data = parsed->flags.count("--data") != 0
                                         ? std::filesystem::path(parsed->flags["--data"])
                                         : default_data_folder();
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  auto db = db::Database::open(data / "service.db", 1);
  if (!db) {
    std::fprintf(stderr, "error: database: %s\n", db.error().message.c_str());
    return 1;
  }
  // The command sees only the words after its name. Flags pass through whole, so flags a command
  // doesn't read are ignored.
  Invocation in{
      **db, data, {parsed->positional.begin() + 1, parsed->positional.end()}, parsed->flags};
  auto output = command->run(in);
  if (!output) {
    std::fprintf(stderr, "error: %s\n", output.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", output->c_str());
  return 0;
}

}  // namespace vemtra::service::admin

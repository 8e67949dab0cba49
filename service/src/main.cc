// vemtra-service: the stand-in service. `serve` runs the HTTP API and the
// storage routes; `admin` runs one operator command against the same data.
#include <cstdio>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "api/server.h"
#include "common/version.h"
#include "options.h"

namespace {

// On stdout when asked for, on stderr after a usage error (exit status 2).
void usage(std::FILE* to) {
  std::fputs(
      "usage:\n"
      "  vemtra-service serve [--listen HOST:PORT] [--data DIR] [--public-url URL] [--single-max "
      "BYTES]"
      " [--part-size BYTES] [--no-wait]\n"
      "  vemtra-service admin [--data DIR] COMMAND ...\n"
      "  vemtra-service --help | --version\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    usage(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("vemtra-service %s\n", vemtra::kVersion);
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "serve") {
    auto options = vemtra::service::parse_serve_options(rest);
    if (!options) {
      std::fprintf(stderr, "error: %s\n", options.error().message.c_str());
      usage(stderr);
      return 2;
    }
    return vemtra::service::api::serve(*options);
  }
  if (args[0] == "admin") return vemtra::service::admin::run(rest);
  if (args[0].rfind('-', 0) == 0)
    std::fprintf(stderr, "error: unknown option %s\n", args[0].c_str());
  usage(stderr);
  return 2;
}

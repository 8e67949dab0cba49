// vemtra-service: the stand-in service. `serve` runs the HTTP API and the
// storage routes; `admin` runs one operator command against the same data.
#include <cstdio>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "api/server.h"
#include "options.h"

namespace {

void usage() {
  std::fputs(
      "usage:\n"
      "  vemtra-service serve [--listen HOST:PORT] [--data DIR] [--public-url URL] [--single-max BYTES]"
      " [--part-size BYTES]\n"
      "  vemtra-service admin [--data DIR] COMMAND ...\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage();
    return 2;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "serve") {
    auto options = vemtra::service::parse_serve_options(rest);
    if (!options) {
      std::fprintf(stderr, "error: %s\n", options.error().message.c_str());
      return 2;
    }
    return vemtra::service::api::serve(*options);
  }
  if (args[0] == "admin") return vemtra::service::admin::run(rest);
  usage();
  return 2;
}

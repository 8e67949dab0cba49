// A second copy of the program as far as the single-instance guard is
// concerned: `vemtra-windows-fixture IDENTIFIER TEXT` tries to hand TEXT
// over and exits 0 when it did, 3 when it would have started itself, 2 when
// the guard failed.
#include <cstdio>
#include <string>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto check = vemtra::platform::check_single_instance(argv[1], argv[2], [](const std::string&) {});
  if (!check.ok()) {
    std::fprintf(stderr, "%s\n", check.error().message.c_str());
    return 2;
  }
  return check->handed_over() ? 0 : 3;
}

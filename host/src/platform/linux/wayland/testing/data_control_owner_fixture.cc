// A Wayland clipboard owner for tests, for what wl-copy cannot do: offer
// several media types at once, such as the password-manager hint or an
// exclusion type next to the text, as a Wayland password manager does.
//
// Usage: vemtra-data-control-owner-fixture TYPE=VALUE...
// Prints "ready" once it owns the selection; exits when another program
// takes it or the compositor goes away.
#include <signal.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/wayland/data_control.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> offers;
  std::vector<std::string> types;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "usage: %s TYPE=VALUE...\n", argv[0]);
      return 2;
    }
    types.push_back(arg.substr(0, eq));
    offers[types.back()] = arg.substr(eq + 1);
  }
  auto control = vemtra::platform::DataControl::connect();
  if (!control) {
    std::fprintf(stderr, "no compositor with a data-control protocol\n");
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::uint32_t before = control->selection_changes();
  control->set_selection(types, [&offers](const std::string& type, vemtra::UniqueFd pipe) {
    const std::string& value = offers[type];
    (void)vemtra::write_all(pipe.get(),
                            {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
  });
  // Our own selection is the first change; the next is someone else's.
  while (control->selection_changes() == before) {
    if (!control->dispatch(-1)) return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const std::uint32_t ours = control->selection_changes();
  while (control->selection_changes() == ours) {
    if (!control->dispatch(-1)) return 0;
  }
  return 0;
}

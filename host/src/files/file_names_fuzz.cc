// libFuzzer target for the parsers of names and paths the page sends:
// safe_file_name and the x-path header. Checks the promises callers rely
// on, not just the absence of crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/file_names.h"
#include "files/x_path.h"
#include "text/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string safe = vemtra::safe_file_name(input);
  if (safe.empty() || safe.size() > 200 || safe == "." || safe == ".." ||
      safe.find('/') != std::string::npos || safe.find('\0') != std::string::npos ||
      !vemtra::text::is_valid_utf8(safe)) {
    std::abort();
  }

  const vemtra::Result<std::string> path = vemtra::decode_x_path_header(input);
  if (path.ok() && !vemtra::text::is_valid_utf8(*path)) std::abort();
  return 0;
}

// libFuzzer target: whatever a page sends to the bridge (method, origin,
// path, content type, body) must be decided on and read without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/bridge.h"
#include "commands/command_table.h"
#include "commands/resize_window.h"

namespace {

// Splits off the next field, up to a 0 byte.
std::string take(const std::uint8_t*& data, std::size_t& size) {
  std::string field;
  while (size > 0) {
    const std::uint8_t c = *data++;
    --size;
    if (c == 0) break;
    field += static_cast<char>(c);
  }
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemtra::platform::BridgeRequest request;
  request.method = take(data, size);
  request.path = take(data, size);
  request.headers["origin"] = take(data, size);
  request.headers["content-type"] = take(data, size);
  request.headers["x-path"] = take(data, size);
  request.body.assign(data, data + size);

  const vemtra::BridgeDecision decision =
      vemtra::check_bridge_request(request, "vemtra://localhost");
  const vemtra::CallInput input{&request.headers, request.body};
  const std::string name =
      decision.gate == vemtra::BridgeGate::kServe ? decision.command : "resize_window";
  (void)vemtra::find_command(name);
  vemtra::ArgReader args(name, input);
  (void)vemtra::read_resize_window_args(args);
  (void)args.optional_text("label");
  return 0;
}

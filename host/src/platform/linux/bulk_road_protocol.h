// What the host and its web process extension agree on for the bulk road
// (see bulk_road.h): the names of its two messages and the size of the
// memory they share. Both sides are built from this one header.
//
// "vemtra-bulk-open", no parameters: the reply carries one file descriptor,
// the view's shared memory (kBulkCapacity bytes, sealed against shrinking).
// "vemtra-bulk-call", parameters (sa{ss}t): command name, request headers,
// body length; the body lies at the start of the shared memory. The reply's
// parameters are (usay): status, content type, body.
#pragma once

#include <cstddef>

namespace vemtra::platform {

inline constexpr char kBulkOpenMessage[] = "vemtra-bulk-open";
inline constexpr char kBulkCallMessage[] = "vemtra-bulk-call";
inline constexpr char kBulkCallSignature[] = "(sa{ss}t)";
inline constexpr char kBulkReplySignature[] = "(usay)";
// One save chunk (4 MiB) and room to spare; pages are only taken as written.
inline constexpr std::size_t kBulkCapacity = std::size_t{8} << 20;

}  // namespace vemtra::platform

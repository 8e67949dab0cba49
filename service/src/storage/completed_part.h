// One uploaded part of a multipart upload as the client names it when it
// completes the upload. Apart from the store so that request checks can
// speak of parts without the store itself.
#pragma once

#include <string>

namespace vemtra::service::storage {

struct CompletedPart {
  int part_number = 0;
  std::string etag;  // as the part PUT answered it, quotes included or not
};

}  // namespace vemtra::service::storage

// The storage routes: PUT of single bodies and parts, GET and HEAD of
// objects, and CORS preflight, all under /storage/ and authorised by the
// pre-signed URL alone.
#pragma once

#include "http/router.h"
#include "object_store.h"

namespace vemtra::service::storage {

// Adds the routes to `router`. Their answers carry their own CORS headers
// (Access-Control-Allow-Origin "*", ETag exposed); server-wide defaults
// are added only where absent. PUT bodies are read by the route itself,
// bounded by their signed length (the buffered body limit does not apply).
// REQUIRES: `store` outlives the server the router goes to.
void mount_storage_routes(http::Router& router, ObjectStore& store);

}  // namespace vemtra::service::storage

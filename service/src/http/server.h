// Server: the HTTP library's server with our own connection loop. Every
// connection is read through a Connection, idle keep-alive connections
// wait in one poll instead of waking every few milliseconds, shut_down()
// ends them at once, and PUT routes may read their bodies themselves.
//
// Routes are registered before listening; shut_down() may be called from
// any thread.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "body_reader.h"

namespace vemtra::service::http {

class Server : public httplib::Server {
 public:
  using StreamingHandler =
      std::function<void(const httplib::Request&, httplib::Response&, BodyReader& body)>;

  // Registers a PUT handler that reads the request body itself from
  // `body`, in blocks of its choosing. A body it leaves unread ends the
  // connection after the answer.
  Server& put_streaming(const std::string& pattern, StreamingHandler handler);

  // Stops listening and ends every open connection, idle ones included, so
  // listen() returns without waiting out keep-alive timeouts. Called before
  // listen(), it makes listen() return at once.
  void shut_down();

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::mutex mu_;
  std::set<int> open_;  // GUARDED_BY(mu_): sockets being served
};

}  // namespace vemtra::service::http

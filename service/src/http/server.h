// Server: HTTP/1.1 over Boost.Beast and Asio. A few event-loop threads
// accept connections and read request heads (and the bodies of buffered
// routes) asynchronously, so an idle or slow client costs a socket and a
// few kilobytes, not a thread; a complete request is then handed to a pool
// of workers, where routes may block on the database or the disk and
// streaming routes read their bodies straight from the socket. The limits
// in limits.h apply to every connection.
//
// router(), bind() and run() from one thread, routes all added before
// run(); shut_down() from any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "limits.h"
#include "message.h"
#include "notice_board.h"
#include "router.h"

namespace vemtra::service::http {

class Session;

// How many connections the server keeps open, in all and from one address;
// beyond either, a new connection is answered 503 and closed.
struct ConnectionCaps {
  std::size_t total = kMaxConnections;
  std::size_t per_address = kMaxConnectionsPerAddress;
};

class Server {
 public:
  // `defaults` are added to every answer that does not set them itself.
  explicit Server(Fields defaults = {}, ConnectionCaps caps = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Router& router();

  // Where routes park requests (Response::park) and where the changes they
  // wait for are noticed. Any thread.
  NoticeBoard& notices();

  // Listens on host:port (port 0: a free one) with the system's largest
  // backlog, so clients connecting all at once (every desktop after a
  // restart) are queued rather than dropped. Answers the port, or -1.
  int bind(const std::string& host, int port);

  // Serves until shut_down(). Answers at once when shut_down() came first.
  void run();

  // Stops accepting and ends every connection, idle ones included.
  void shut_down();

  // What the connections share; defined in server_state.h for the
  // server's own files.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vemtra::service::http

// Session: one accepted connection. On the event loop it waits for a
// request (kIdleTimeout), reads its head (kHeadDeadline, kMaxHeadBytes,
// kMaxHeaderFields) and, for buffered routes, its body (kMaxBufferedBody,
// kBodyDeadline); a worker then runs the route and writes the answer, and
// the session returns to the loop for the next request, or closes. A route
// may park its request (Response::park): the session then waits on the
// loop, holding no worker, for the notice, the park's end or the client
// leaving, and runs the route again on a worker.
//
// Every refusal made before a route ran closes the connection unless the
// request carried no body: bytes left unread are never taken for a request.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "server_state.h"

namespace vemtra::service::http {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::State& state, boost::asio::ip::tcp::socket socket);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts serving, or answers 503 and closes when the server or the
  // peer's address is at its connection limit.
  void start();

 private:
  void arm(std::chrono::seconds limit);
  void disarm();
  void await_request();
  void read_head();
  void on_head(boost::beast::error_code ec);
  void on_body(boost::beast::error_code ec);
  void serve();  // on a worker
  // Sends a route's answer and hands the session back to the loop; on a
  // worker.
  void answer(Connection& connection, const Request& req, const Response& res, bool keep_alive);
  void park();          // on the loop
  void watch_peer();    // on the loop
  void unpark();        // on the loop: noticed or out of time
  void leave_parked();  // on the loop: the client is gone
  void resume();        // on a worker
  // What a refusal made before any route ran leaves of the connection.
  enum class Afterwards { kClose, kKeepAlive };
  // Answers a refusal made before any route ran.
  void refuse(const ApiError& error, Afterwards afterwards);
  void next_or_close(bool keep_alive);
  // Stops sending, and reads what the peer still sends for a moment, so
  // the answer is not lost to a reset before the peer reads it.
  void close_gracefully();
  void drain();

  Server::State& state_;
  boost::asio::ip::tcp::socket socket_;
  // Ends the phase the session is in (waiting, reading, writing a refusal,
  // draining) when it overruns its limit; unset while a worker has it.
  boost::asio::steady_timer deadline_;
  int fd_;
  std::string address_;
  bool admitted_ = false;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> head_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> body_;
  const Route* route_ = nullptr;
  std::vector<std::string> matches_;
  std::string outgoing_;  // an answer being written by the event loop
  std::size_t drained_ = 0;
  // A parked request: kept for its second run.
  Request parked_request_;
  Park park_;
  bool parked_keep_alive_ = false;
  bool parked_ = false;  // on the loop only
  std::uint64_t ticket_ = 0;
};

}  // namespace vemtra::service::http

#include "session.h"

#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <sstream>

#include "body_reader.h"
#include "connection.h"
#include "error_reply.h"
#include "limits.h"

namespace vemtra::service::http {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;

// After closing its side, a connection reads and drops what the peer still
// sends, up to this much for at most kDrainTime.
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr std::chrono::seconds kDrainTime{2};
// Where an answer's body is read from its source, in blocks of this size.
constexpr std::size_t kSendBlock = std::size_t{256} * 1024;

bool has_status_body(int status) { return status >= 200 && status != 204 && status != 304; }

// The status line and fields of `res` with the server's defaults added
// where absent, announcing `length` body bytes.
std::string head_text(const Response& res, const Fields& defaults, std::uint64_t length,
                      bool keep_alive) {
  bhttp::response_header<> head;
  head.version(11);
  head.result(static_cast<unsigned>(res.status));
  for (const auto& [name, value] : res.headers) head.insert(name, value);
  for (const auto& [name, value] : defaults) {
    if (!res.has_header(name)) head.insert(name, value);
  }
  if (has_status_body(res.status)) head.set(bhttp::field::content_length, std::to_string(length));
  if (!keep_alive) head.set(bhttp::field::connection, "close");
  std::ostringstream text;
  text << head;
  return text.str();
}

// A request body the parser has not read: the bytes after the head.
bool body_pending(const bhttp::request_parser<bhttp::empty_body>& head) {
  return head.chunked() || head.content_length().value_or(0) > 0;
}

void fill_request(const bhttp::request_header<>& head, const std::vector<std::string>& matches,
                  const std::string& address, Request& req) {
  req.method = std::string(head.method_string());
  const auto target = head.target();
  const auto query = target.find('?');
  req.path = std::string(target.substr(0, query));
  if (query != beast::string_view::npos) {
    req.params =
        parse_query(std::string_view(target.data() + query + 1, target.size() - query - 1));
  }
  for (const auto& field : head) {
    req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  req.matches = matches;
  req.remote_address = address;
}

// Runs a route; nothing thrown leaves for the worker.
template <typename Run>
void guarded(Response& res, Run&& run) {
  try {
    run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "handler: %s\n", e.what());
    res = Response{};
    send_error(res, {500, "Something went wrong on the server", "internal"});
  }
}

}  // namespace

Session::Session(Server::State& state, net::ip::tcp::socket socket)
    : state_(state),
      socket_(std::move(socket)),
      deadline_(socket_.get_executor()),
      fd_(socket_.native_handle()),
      buffer_(kMaxHeadBytes) {
  beast::error_code ec;
  address_ = socket_.remote_endpoint(ec).address().to_string();
  // Answers are written as head and body: without this, Nagle's algorithm
  // holds the body back for the client's delayed ACK (40 ms a request).
  socket_.set_option(net::ip::tcp::no_delay(true), ec);
  // Workers wait on the socket with poll, never in a blocking call.
  socket_.non_blocking(true, ec);
  std::lock_guard lock(state_.mu);
  state_.sockets.insert(fd_);
  if (state_.stopped) ::shutdown(fd_, SHUT_RDWR);
}

Session::~Session() {
  // Ended with its loop while parked (the server stopping).
  if (parked_) state_.notices.leave(park_.key, ticket_);
  std::lock_guard lock(state_.mu);
  state_.sockets.erase(fd_);
  if (admitted_) state_.release(address_);
}

void Session::start() {
  std::string refusal;
  admitted_ = state_.admit(address_, refusal);
  if (!admitted_) return refuse({503, refusal, "too_many_connections"}, Afterwards::kClose);
  await_request();
}

// One timer per phase, not per read: a client dripping a byte at a time
// costs the loop a read each, and no timer work.
void Session::arm(std::chrono::seconds limit) {
  deadline_.expires_after(limit);
  // The wait does not keep the session: a connection whose peer left ends
  // with its read, not with its timer.
  deadline_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    const auto self = weak.lock();
    // A timer moved on after it fired answers success to the old wait.
    if (ec || !self || self->deadline_.expiry() > std::chrono::steady_clock::now()) return;
    beast::error_code ignored;
    self->socket_.cancel(ignored);
  });
}

void Session::disarm() { deadline_.expires_at(std::chrono::steady_clock::time_point::max()); }

void Session::await_request() {
  head_.reset();
  body_.reset();
  route_ = nullptr;
  if (buffer_.size() > 0) return read_head();
  arm(kIdleTimeout);
  socket_.async_read_some(buffer_.prepare(512),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec || n == 0) return;
                            self->buffer_.commit(n);
                            self->read_head();
                          });
}

void Session::read_head() {
  head_.emplace();
  head_->header_limit(kMaxHeadBytes);
  // Streaming routes bound their own bodies; buffered ones are bounded
  // below, once the route is known. (This version's parser takes "none"
  // for a limit of zero where a length is declared.)
  head_->body_limit(std::numeric_limits<std::uint64_t>::max());
  arm(kHeadDeadline);
  bhttp::async_read_header(
      socket_, buffer_, *head_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Session::on_head(beast::error_code ec) {
  if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
    // The head did not end within the limit; the parser keeps the request
    // line's target once that line ended, so without one the line itself
    // is what is too long.
    if (head_->get().target().empty()) {
      return refuse({414, "The request line is too long", "uri_too_long"}, Afterwards::kClose);
    }
    return refuse({431, "The request header fields are too large", "header_too_large"},
                  Afterwards::kClose);
  }
  if (ec == bhttp::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return;
  }
  if (ec) return refuse({400, "Bad request", "bad_request"}, Afterwards::kClose);

  const auto& head = head_->get();
  if (static_cast<std::size_t>(std::distance(head.begin(), head.end())) > kMaxHeaderFields) {
    return refuse({431, "The request header fields are too large", "header_too_large"},
                  Afterwards::kClose);
  }
  // A transfer coding other than chunked leaves the body's end unknown.
  if (head.find(bhttp::field::transfer_encoding) != head.end() && !head_->chunked()) {
    return refuse({400, "Bad request", "bad_request"}, Afterwards::kClose);
  }
  const std::string path(head.target().substr(0, head.target().find('?')));
  route_ = state_.router.find(std::string(head.method_string()), path, matches_);
  if (!route_) {
    // Nothing of the request is left unread only when it carried no body.
    return refuse(not_found(), head_->keep_alive() && !body_pending(*head_) ? Afterwards::kKeepAlive
                                                                            : Afterwards::kClose);
  }
  const bool buffered_body = !route_->streaming && body_pending(*head_);
  // The parser checks a declared length against its limit only while it
  // reads the head.
  if (buffered_body && head_->content_length().value_or(0) > kMaxBufferedBody) {
    return refuse({413, "The request body is too large", "too_large"}, Afterwards::kClose);
  }
  // A client that waits for leave to send its body (curl does, above
  // 1 MiB) gets it once the route is known; a later refusal still closes.
  if (body_pending(*head_) && beast::iequals(head[bhttp::field::expect], "100-continue")) {
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    ::send(fd_, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  if (!buffered_body) {
    disarm();
    return net::post(state_.workers, [self = shared_from_this()] { self->serve(); });
  }
  body_.emplace(std::move(*head_));
  head_.reset();
  body_->body_limit(kMaxBufferedBody);
  arm(kBodyDeadline);
  bhttp::async_read(
      socket_, buffer_, *body_,
      [self = shared_from_this()](beast::error_code read, std::size_t) { self->on_body(read); });
}

void Session::on_body(beast::error_code ec) {
  if (ec == bhttp::error::body_limit) {
    return refuse({413, "The request body is too large", "too_large"}, Afterwards::kClose);
  }
  if (ec == bhttp::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return;
  }
  if (ec) return refuse({400, "Bad request", "bad_request"}, Afterwards::kClose);
  disarm();
  net::post(state_.workers, [self = shared_from_this()] { self->serve(); });
}

void Session::serve() {
  // Nothing of the event loop touches the stream until next_or_close.
  Request req;
  Response res;
  Connection connection(fd_, buffer_);
  bool keep_alive = false;
  if (body_) {
    fill_request(body_->get().base(), matches_, address_, req);
    req.body = std::move(body_->get().body());
    keep_alive = body_->keep_alive();
    guarded(res, [&] { route_->handler(req, res); });
  } else {
    fill_request(head_->get().base(), matches_, address_, req);
    keep_alive = head_->keep_alive();
    if (route_->streaming) {
      const auto length = head_->chunked()
                              ? std::nullopt
                              : std::optional<std::uint64_t>(head_->content_length().value_or(0));
      BodyReader body(connection, length);
      guarded(res, [&] { route_->streaming(req, res, body); });
    } else {
      guarded(res, [&] { route_->handler(req, res); });
    }
  }
  keep_alive = keep_alive && !res.close && !connection.must_close();
  if (res.park && !req.resumed) {
    parked_request_ = std::move(req);
    park_ = std::move(*res.park);
    parked_keep_alive_ = keep_alive;
    return net::post(socket_.get_executor(), [self = shared_from_this()] { self->park(); });
  }
  answer(connection, req, res, keep_alive);
}

void Session::answer(Connection& connection, const Request& req, const Response& res,
                     bool keep_alive) {
  const bool streamed = static_cast<bool>(res.stream);
  const std::uint64_t length = streamed ? res.stream_length : res.body.size();
  const auto head = head_text(res, state_.defaults, length, keep_alive);
  bool sent = connection.send_all(head.data(), head.size());
  if (sent && req.method != "HEAD" && has_status_body(res.status)) {
    if (!streamed) {
      sent = connection.send_all(res.body.data(), res.body.size());
    } else {
      std::vector<char> block(
          static_cast<std::size_t>(std::min<std::uint64_t>(kSendBlock, length)));
      for (std::uint64_t offset = 0; sent && offset < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - offset));
        const long got = res.stream(offset, block.data(), want);
        // A source cut short ends the answer rather than padding it.
        sent = got > 0 && connection.send_all(block.data(), static_cast<std::size_t>(got));
        offset += got > 0 ? static_cast<std::uint64_t>(got) : 0;
      }
    }
  }
  net::post(socket_.get_executor(),
            [self = shared_from_this(), keep = keep_alive && sent] { self->next_or_close(keep); });
}

void Session::park() {
  const auto wake = [weak = weak_from_this(), loop = socket_.get_executor()] {
    net::post(loop, [weak] {
      if (const auto self = weak.lock()) self->unpark();
    });
  };
  switch (state_.notices.park(park_.key, park_.seen, wake, ticket_)) {
    case NoticeBoard::Parking::full:
      parked_request_ = Request{};
      return refuse({429, "Too many requests are waiting for this account", "too_many_waiting"},
                    parked_keep_alive_ ? Afterwards::kKeepAlive : Afterwards::kClose);
    case NoticeBoard::Parking::noticed:
      return net::post(state_.workers, [self = shared_from_this()] { self->resume(); });
    case NoticeBoard::Parking::parked:
      break;
  }
  parked_ = true;
  // The timer holds the session while it waits; the loop's other handlers
  // for it do not.
  deadline_.expires_at(park_.until);
  deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->unpark();
  });
  watch_peer();
}

// A parked client sends nothing until it has its answer, so the socket
// turning readable means it left (or broke off the request).
void Session::watch_peer() {
  socket_.async_wait(net::socket_base::wait_read, [weak = weak_from_this()](beast::error_code ec) {
    const auto self = weak.lock();
    if (!self || !self->parked_ || ec == net::error::operation_aborted) return;
    char byte;
    const auto n = ::recv(self->fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A request sent ahead stays buffered in the kernel for after this one.
    if (n > 0) return;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return self->watch_peer();
    }
    self->leave_parked();
  });
}

void Session::unpark() {
  if (!parked_) return;
  parked_ = false;
  state_.notices.leave(park_.key, ticket_);
  deadline_.cancel();
  beast::error_code ignored;
  socket_.cancel(ignored);
  net::post(state_.workers, [self = shared_from_this()] { self->resume(); });
}

void Session::leave_parked() {
  parked_ = false;
  state_.notices.leave(park_.key, ticket_);
  deadline_.cancel();
}

void Session::resume() {
  Request req = std::move(parked_request_);
  req.resumed = true;
  Response res;
  Connection connection(fd_, buffer_);
  guarded(res, [&] { route_->handler(req, res); });
  answer(connection, req, res, parked_keep_alive_ && !res.close);
}

void Session::next_or_close(bool keep_alive) {
  if (keep_alive) return await_request();
  close_gracefully();
}

void Session::refuse(const ApiError& error, Afterwards afterwards) {
  const bool keep_alive = afterwards == Afterwards::kKeepAlive;
  Response res;
  send_error(res, error);
  outgoing_ = head_text(res, state_.defaults, res.body.size(), keep_alive) + res.body;
  arm(kStallTimeout);
  net::async_write(socket_, net::buffer(outgoing_),
                   [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                     if (ec) return;
                     self->next_or_close(keep_alive);
                   });
}

void Session::close_gracefully() {
  beast::error_code ec;
  socket_.shutdown(net::ip::tcp::socket::shutdown_send, ec);
  if (ec) return;
  arm(kDrainTime);
  buffer_.clear();
  drain();
}

void Session::drain() {
  if (drained_ >= kDrainBytes) return;
  socket_.async_read_some(buffer_.prepare(buffer_.max_size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return;
                            self->drained_ += n;
                            self->drain();
                          });
}

}  // namespace vemtra::service::http

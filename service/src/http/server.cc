/*
 * Runs the accept chain and the server's lifecycle. accept_next keeps one accept pending and deals
 * each socket to a loop, where a Session starts. admit and release keep the connection counts
 * under mu. run starts a thread per loop and blocks until stopped is set, then closes the
 * acceptor, joins the workers and stops the loops.
 */
#include "server.h"

#include <sys/socket.h>

#include <boost/asio/steady_timer.hpp>
#include <cstdio>

#include "limits.h"
#include "server_state.h"
#include "session.h"

namespace vemtra::service::http {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// After a failed accept (out of descriptors), the next one waits this long.
constexpr std::chrono::milliseconds kAcceptRetry{100};

void accept_next(Server::State& state) {
  state.acceptor.async_accept(state.next_loop(), [&state](boost::system::error_code ec,
                                                          tcp::socket socket) {
    // Aborted or closed means run() closed the acceptor: no further accept is queued, and the
    // chain ends.
    if (ec == net::error::operation_aborted || !state.acceptor.is_open()) return;
    if (ec) {
      // Any other error retries after kAcceptRetry; the handler holds the timer's shared_ptr so
      // the timer lives until it fires.
      auto timer = std::make_shared<net::steady_timer>(state.acceptor.get_executor(), kAcceptRetry);
      timer->async_wait([&state, timer](boost::system::error_code) { accept_next(state); });
      return;
    }
    // Set up on the connection's own loop: a crowd connecting at once
    // costs both loops, not the accepting one alone.
    const auto loop = socket.get_executor();
    net::post(loop, [&state, socket = std::move(socket)]() mutable {
      std::make_shared<Session>(state, std::move(socket))->start();
    });
    accept_next(state);
  });
}

}  // namespace

Server::State::State(Fields default_fields, ConnectionCaps connection_caps)
    : defaults(std::move(default_fields)),
      caps(connection_caps),
      notices(kMaxWaitingPerAccount),
      loops(kIoThreads),
      acceptor(loops.front().io),
      workers(kWorkerThreads) {}

net::io_context& Server::State::next_loop() { return loops[dealt++ % loops.size()].io; }

bool Server::State::admit(const std::string& address, std::string& refusal) {
  std::lock_guard lock(mu);
  // The total is checked first, so a full server refuses every address, even one with nothing
  // open.
  if (open >= caps.total) {
    refusal = "The service has too many connections; try again shortly";
    return false;
  }
  auto& mine = open_per_address[address];
  // With caps {3, 2}, a third connection from one address is refused here while the total still
  // has room.
  if (mine >= caps.per_address) {
    refusal = "Too many connections from your address; try again shortly";
    return false;
  }
  ++mine;
  ++open;
  return true;
}

// REQUIRES: mu held.
void Server::State::release(const std::string& address) {
  --open;
  const auto it = open_per_address.find(address);
  // An address's entry goes once its last connection is released.
  if (it != open_per_address.end() && --it->second == 0) open_per_address.erase(it);
}

Server::Server(Fields defaults, ConnectionCaps caps)
    : state_(std::make_unique<State>(std::move(defaults), caps)) {}

Router& Server::router() { return state_->router; }

NoticeBoard& Server::notices() { return state_->notices; }

Server::~Server() {
  // shut_down first, so that run() on another thread returns and connections end; the join then
  // waits for any worker still running.
  shut_down();
  state_->workers.join();
}

int Server::bind(const std::string& host, int port) {
  boost::system::error_code ec;
  // Only "localhost" is mapped by name; any other host must be a literal address, or bind answers
  // -1.
  const auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return -1;
  auto& acceptor = state_->acceptor;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  // Read back from the socket, so port 0 answers the port the system chose.
  return acceptor.local_endpoint().port();
}

void Server::run() {
  auto& state = *state_;
  accept_next(state);
  std::vector<std::thread> threads;
  for (auto& loop : state.loops) threads.emplace_back([&loop] { loop.io.run(); });
  {
    std::unique_lock lock(state.mu);
    // Returns at once if shut_down ran first, since stopped is already true.
    state.stopping.wait(lock, [&state] { return state.stopped; });
  }
  // The acceptor lives on the first loop, so it is closed by a handler posted there rather than
  // from this thread.
  net::post(state.acceptor.get_executor(), [&state] {
    boost::system::error_code ignored;
    state.acceptor.close(ignored);
  });
  // Every worker ends quickly once its socket is shut down.
  state.workers.join();
  // stop makes each loop's run() return despite its work guard.
  for (auto& loop : state.loops) loop.io.stop();
  for (auto& thread : threads) thread.join();
}

void Server::shut_down() {
  std::lock_guard lock(state_->mu);
  state_->stopped = true;
  // Shutting down both directions ends every session's socket, idle and parked ones included, so
  // their pending reads and worker polls end.
  for (const int fd : state_->sockets) ::shutdown(fd, SHUT_RDWR);
  state_->stopping.notify_all();
}

}  // namespace vemtra::service::http

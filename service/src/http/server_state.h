// What the server's sessions share: the routes, the event loop, the worker
// pool, the connection counts and the board parked requests wait on. Private to the server.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "message.h"
#include "notice_board.h"
#include "router.h"
#include "server.h"

namespace vemtra::service::http {

struct Server::State {
  State(Fields default_fields, ConnectionCaps connection_caps);

  // Counts a new connection from `address`; false (nothing counted) when
  // the server or that address is at its limit, with the refusal's text.
  bool admit(const std::string& address, std::string& refusal);
  void release(const std::string& address);

  Router router;
  const Fields defaults;
  const ConnectionCaps caps;
  NoticeBoard notices;

  std::mutex mu;
  std::condition_variable stopping;
  bool stopped = false;                                 // GUARDED_BY(mu)
  std::size_t open = 0;                                 // GUARDED_BY(mu)
  std::map<std::string, std::size_t> open_per_address;  // GUARDED_BY(mu)
  std::set<int> sockets;                                // GUARDED_BY(mu): every session's

  // One event loop per I/O thread, each run by that thread alone: a
  // connection lives on one loop, so its handlers need no strand and a
  // burst of events on many connections takes no lock shared between the
  // threads. Connections are dealt to the loops in turn.
  struct Loop {
    Loop() : io(1), keep_running(boost::asio::make_work_guard(io)) {}
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running;
  };
  boost::asio::io_context& next_loop();

  // Destroyed before the members above: pending handlers hold sessions,
  // whose destructors release their counts.
  std::deque<Loop> loops;
  std::size_t dealt = 0;  // used by the accepting loop only
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::thread_pool workers;
};

}  // namespace vemtra::service::http

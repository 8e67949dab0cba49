/*
 * Runs download_file against a real HTTP server on loopback inside a temporary home. The tests
 * check the saved name and bytes, the numbered name used when a name is taken, and the error texts
 * for failing statuses, redirects, cut bodies and oversized bodies. They also check that each
 * failure leaves the Downloads folder empty. LoopbackServer serves on its own thread for the life
 * of each test, and DownloadFileTest builds the folder lookup from the TempHome.
 */
#include "files/download_file.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/testing/temp_home.h"

namespace vemtra {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// A real HTTP server on loopback with the responses the tests need.
class LoopbackServer {
 public:
  LoopbackServer() {
    // 50,000 bytes with a declared length.
    server_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(big_body(), "application/octet-stream");
    });
    // The same body without a length: only what arrives can be counted.
    server_.Get("/unsized", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](std::size_t, httplib::DataSink& sink) {
                                         // The whole body goes in one chunked write, then done.
                                         // With no declared length, the size cap can act only on
                                         // bytes received.
                                         const std::string body = big_body();
                                         sink.write(body.data(), body.size());
                                         sink.done();
                                         return true;
                                       });
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      // A successful empty body, used to check that an empty file is still saved.
      res.set_content("", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      // Redirects to a file: URL, which the download must refuse.
      res.set_redirect("file:///x.txt");
    });
    server_.Get("/to-missing", [](const httplib::Request&, httplib::Response& res) {
      // A relative redirect to a 404, so the error must name both the final URL and the first one.
      res.set_redirect("/missing");
    });
    server_.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // /hops/N redirects N times before landing. For example, /hops/5 redirects to /hops/4, and
      // so on down to /hops/0, which answers "landed".
      const int left = std::stoi(req.matches[1]);
      if (left == 0) {
        res.set_content("landed", "text/plain");
      } else {
        res.set_redirect("/hops/" + std::to_string(left - 1));
      }
    });
    // Promises a body and hangs up before its first byte.
    server_.Get("/cut-at-once", [](const httplib::Request&, httplib::Response& res) {
      // The provider returns false at once: 100,000 bytes are declared and none are sent.
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    });
    // Promises 100,000 bytes, sends 10 and hangs up.
    server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 // Writes 10 of the declared 100,000 bytes, then stops.
                                 sink.write("0123456789", 10);
                                 return false;
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread. The loop after it waits until the
    // server runs, so the first request does not race its start-up.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    // stop comes before join; otherwise listen never returns and join would block.
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  static std::string big_body() {
    std::string body;
    // Cycles through a to z so that a reordered or truncated copy compares unequal.
    for (int i = 0; i < 50'000; ++i) body += static_cast<char>('a' + i % 26);
    return body;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class DownloadFileTest : public ::testing::Test {
 protected:
  Result<std::string> download(const std::string& url, const std::string& file_name,
                               std::uint64_t max_bytes = 1 << 20) {
    // The default cap of 1 << 20 = 1,048,576 bytes is well above the 50,000-byte body.
    return download_file([this] { return Result<fs::path>(home_.downloads()); }, url, file_name,
                         max_bytes);
  }

  // Members are destroyed in reverse order, so the server stops before the temporary home is
  // removed.
  TempHome home_;
  LoopbackServer server_;
};

TEST_F(DownloadFileTest, SavesTheBodyUnderTheSafeNameInACreatedDownloadsFolder) {
  // The name "a<b>.bin" is saved as "a_b_.bin".
  Result<std::string> saved = download(server_.url("/file"), "a<b>.bin");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(*saved, (home_.downloads() / "a_b_.bin").string());
  EXPECT_EQ(TempHome::read_file(*saved), LoopbackServer::big_body());
  EXPECT_EQ(home_.download_names(), std::set<std::string>{"a_b_.bin"});
}

TEST_F(DownloadFileTest, NeverOverwritesAndSavesEmptyBodies) {
  ASSERT_TRUE(download(server_.url("/file"), "x.txt").ok());
  // The name is now taken, so the second download gets "x (1).txt". The first file keeps its
  // 50,000 bytes.
  Result<std::string> second = download(server_.url("/empty"), "x.txt");
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(*second, (home_.downloads() / "x (1).txt").string());
  EXPECT_EQ(TempHome::read_file(*second), "");
  EXPECT_EQ(TempHome::read_file(home_.downloads() / "x.txt"), LoopbackServer::big_body());
}

TEST_F(DownloadFileTest, FailingStatusNamesTheUrlAndAnyRedirect) {
  // The message has the form "download failed: <url>: status code 404". After a redirect,
  // "(redirected from <first url>)" follows.
  EXPECT_EQ(download(server_.url("/missing"), "m.txt").error().message,
            "download failed: " + server_.url("/missing") + ": status code 404");
  EXPECT_EQ(download(server_.url("/to-missing"), "m.txt").error().message,
            "download failed: " + server_.url("/missing") + ": status code 404 (redirected from " +
                server_.url("/to-missing") + ")");
  EXPECT_TRUE(home_.download_names().empty());
}

TEST_F(DownloadFileTest, FollowsFiveRedirectsButNotSix) {
  // /hops/5 takes five redirects; /hops/6 needs six and fails, leaving only five.txt.
  Result<std::string> five = download(server_.url("/hops/5"), "five.txt");
  ASSERT_TRUE(five.ok()) << five.error().message;
  EXPECT_EQ(TempHome::read_file(*five), "landed");

  Result<std::string> six = download(server_.url("/hops/6"), "six.txt");
  ASSERT_FALSE(six.ok());
  EXPECT_TRUE(six.error().message.starts_with("download failed: ")) << six.error().message;
  EXPECT_EQ(home_.download_names(), std::set<std::string>{"five.txt"});
}

TEST_F(DownloadFileTest, ABodyCutShortLeavesNothingBehind) {
  // Both cuts come after a successful status, so they are reported as save failures, and the
  // partial file is removed.
  for (const char* path : {"/cut", "/cut-at-once"}) {
    Result<std::string> cut = download(server_.url(path), "cut.bin");
    ASSERT_FALSE(cut.ok()) << path;
    EXPECT_TRUE(cut.error().message.starts_with("couldn't save the file: "))
        << path << ": " << cut.error().message;
    EXPECT_TRUE(home_.download_names().empty()) << path;
  }
}

TEST_F(DownloadFileTest, NothingLongerThanTheDeclaredSizeIsKept) {
  const std::uint64_t size = LoopbackServer::big_body().size();
  for (const char* path : {"/file", "/unsized"}) {
    // A cap of 49,999 bytes, one below the body, refuses both the sized and the unsized body.
    Result<std::string> longer = download(server_.url(path), "big.bin", size - 1);
    ASSERT_FALSE(longer.ok()) << path;
    EXPECT_EQ(longer.error().message, "download failed: the download is bigger than the file")
        << path;
    EXPECT_TRUE(home_.download_names().empty()) << path;
  }
  // A cap equal to the body's 50,000 bytes is accepted, because only a count above the cap fails.
  Result<std::string> exact = download(server_.url("/unsized"), "exact.bin", size);
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ(TempHome::read_file(*exact), LoopbackServer::big_body());
}

TEST_F(DownloadFileTest, RefusesOtherSchemesAndUnreachableServers) {
  for (const std::string& url : std::vector<std::string>{"file:///x.txt", "ftp://127.0.0.1/x",
                                                         "/relative", server_.url("/to-file")}) {
    Result<std::string> refused = download(url, "x");
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_TRUE(refused.error().message.starts_with("download failed: "))
        << refused.error().message;
  }
  // Port 1 on loopback is expected to have no listener, so the connection fails.
  Result<std::string> unreachable = download("http://127.0.0.1:1/x", "x");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_TRUE(unreachable.error().message.starts_with("download failed: "))
      << unreachable.error().message;
  EXPECT_TRUE(home_.download_names().empty());
}

TEST_F(DownloadFileTest, AFolderLookupThatFailsIsReportedAndNothingIsWritten) {
  // The lookup fails before any folder is created, so the Downloads folder still does not exist
  // afterwards.
  const DownloadsFolder lost = [] { return Result<fs::path>(Error{"no home folder"}); };
  EXPECT_EQ(download_file(lost, server_.url("/file"), "x.bin", 1 << 20).error().message,
            "couldn't find the Downloads folder: no home folder");
  EXPECT_FALSE(fs::exists(home_.downloads()));
}

}  // namespace
}  // namespace vemtra

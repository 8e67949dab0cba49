// The storage routes as a real server on loopback, driven over HTTP.
#include "storage_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "http/server.h"
#include "http/testing/loopback.h"
#include "object_store.h"
#include "storage_key.h"
#include "test_support.h"
#include "test_url.h"

namespace vemtra::service::storage {
namespace {

// Keeps the path and query from "/storage/" on, dropping scheme and host, because the client is
// already bound to the port; substr throws if the URL holds no "/storage/".
std::string path_of(const std::string& url) { return url.substr(url.find("/storage/")); }

// Raw sockets (http::testing::connect_loopback) serve requests the HTTP
// client cannot make (cut short) or answers it would alter (it
// percent-decodes header values).
using http::testing::connect_loopback;

// Sends `request` and answers the raw head of the answer.
std::string raw_head(int port, const std::string& request) {
  // A failed connect gives an empty head, which every later find in the caller then misses.
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  ssize_t n = 0;
  // Reads until the blank line that ends the head has arrived or the peer closes; body bytes read
  // along with it are dropped.
  while (answer.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Without a blank line, find gives npos and the whole answer is returned.
  return answer.substr(0, answer.find("\r\n\r\n"));
}

// Each test gets a fresh directory, a server on a port the kernel picks, and an ObjectStore whose
// clock can be moved forward through skew_.
class StorageRoutesTest : public ::testing::Test {
 protected:
  // Virtual so LargeBodyTest can raise the single-PUT limit; it is called from SetUp, not the
  // constructor, so the override takes effect.
  virtual std::uint64_t single_max() const { return 6 * kMiB; }

  void SetUp() override {
    // Binding comes first because the store's base URL needs the chosen port.
    port_ = server_.bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    auto store = ObjectStore::open(
        {dir_.path(), "http://127.0.0.1:" + std::to_string(port_), single_max(), 4 * kMiB,
         [this] { return std::chrono::system_clock::now() + skew_.load(); }});
    ASSERT_TRUE(store.ok()) << store.error().message;
    store_ = std::move(store).value();
    // Routes are mounted before the server thread starts running.
    mount_storage_routes(server_.router(), *store_);
    thread_ = std::thread([this] { server_.run(); });
  }
  void TearDown() override {
    // shut_down comes before join so the thread inside server_.run() has a reason to return.
    server_.shut_down();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }

  // std::get throws if the store answers with a multipart grant, which happens for sizes above
  // single_max().
  SingleGrant single(std::uint64_t size) {
    auto grant = store_->request_upload("alice", size);
    EXPECT_TRUE(grant.ok());
    return std::get<SingleGrant>(grant.value());
  }

  // Uploads `body` in one PUT and completes it; answers the key.
  std::string upload(const std::string& body) {
    const auto grant = single(body.size());
    auto res = client().Put(path_of(grant.url), body, "application/octet-stream");
    EXPECT_TRUE(res && res->status == 200);
    // A single upload is completed with no upload id and no parts.
    EXPECT_TRUE(store_->complete(grant.key, std::nullopt, {}).ok());
    return grant.key;
  }

  // The disposition, name and type are signed into the URL and come back as the GET answer's
  // headers.
  std::string link(const std::string& key, Disposition disposition = Disposition::kAttachment,
                   const std::string& name = "f.bin",
                   const std::string& type = "application/octet-stream") {
    auto file = store_->file_url(key, disposition, name, type);
    EXPECT_TRUE(file.ok());
    return path_of(file->url);
  }

  TestDir dir_;
  http::Server server_;
  int port_ = 0;
  std::atomic<std::chrono::seconds> skew_{std::chrono::seconds(0)};
  std::unique_ptr<ObjectStore> store_;
  std::thread thread_;
};

TEST_F(StorageRoutesTest, SinglePutAndGetRoundTrip) {
  const auto body = pattern_bytes(100'000, 1);
  const auto grant = single(body.size());
  httplib::Headers headers;
  // Content-Type goes through Put's own argument, so it is left out of the header list.
  for (const auto& [name, value] : grant.headers) {
    if (name != "Content-Type") headers.emplace(name, value);
  }
  auto put = client().Put(path_of(grant.url), headers, body, grant.headers.at("Content-Type"));
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  const auto etag = put->get_header_value("ETag");
  // 34 = the store's etag plus the two quotes handle_put puts around it.
  EXPECT_EQ(etag.size(), 34u);
  EXPECT_EQ(etag.front(), '"');
  // The web view reads ETag only when the answer exposes it to scripts.
  EXPECT_EQ(put->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(put->get_header_value("Access-Control-Expose-Headers").find("ETag"), std::string::npos);

  ASSERT_TRUE(store_->complete(grant.key, std::nullopt, {}).ok());
  auto get = client().Get(
      link(grant.key, Disposition::kAttachment, "r\xC3\xA9sum\xC3\xA9.pdf", "application/pdf"));
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_TRUE(get->body == body);
  EXPECT_EQ(get->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(get->get_header_value("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), "*");
  // A raw socket, because the HTTP client would percent-decode the header and hide the filename*
  // encoding.
  const auto head = raw_head(
      port_, "GET " + link(grant.key, Disposition::kAttachment, "r\xC3\xA9sum\xC3\xA9.pdf") +
                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Each two-byte "é" (C3 A9) becomes one '_' in the quoted fallback, and the exact bytes are kept
  // percent-encoded in filename*.
  EXPECT_NE(head.find("\r\nContent-Disposition: attachment; filename=\"r_sum_.pdf\"; "
                      "filename*=UTF-8''r%C3%A9sum%C3%A9.pdf\r\n"),
            std::string::npos)
      << head;
}

TEST_F(StorageRoutesTest, PreflightAllowsThePut) {
  const auto grant = single(10);
  // The preflight goes to the PUT URL but needs no valid signature: every OPTIONS under /storage/
  // answers 204.
  auto res =
      client().Options(path_of(grant.url), {{"Origin", "vemtra://app"},
                                            {"Access-Control-Request-Method", "PUT"},
                                            {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
  EXPECT_NE(res->get_header_value("Access-Control-Allow-Headers").find("Content-Type"),
            std::string::npos);
}

TEST_F(StorageRoutesTest, MultipartPartsPutOutOfOrder) {
  const auto body = pattern_bytes(10 * kMiB + 5, 2);
  auto grant = store_->request_upload("alice", body.size());
  const auto g = std::get<MultipartGrant>(grant.value());
  // With this store's limits, 10 MiB + 5 bytes needs three parts.
  ASSERT_EQ(g.part_count, 3u);
  // Part URLs are asked for in the order 3, 1, 2, and the PUTs follow that order.
  auto urls = store_->part_urls(g.key, g.upload_id, body.size(), {3, 1, 2});
  ASSERT_TRUE(urls.ok());
  std::vector<CompletedPart> done;
  for (const auto& u : urls.value()) {
    // substr clamps the last part to what remains: part 3 gets 10 MiB + 5 − 2 × part_size bytes.
    const auto start = (u.part_number - 1) * g.part_size;
    auto res =
        client().Put(path_of(u.url), body.substr(start, g.part_size), "application/octet-stream");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // The ETag is passed on exactly as received, quotes included.
    done.push_back({u.part_number, res->get_header_value("ETag")});
  }
  auto size = store_->complete(g.key, g.upload_id, done);
  ASSERT_TRUE(size.ok()) << size.error().message;
  auto get = client().Get(link(g.key));
  ASSERT_TRUE(get);
  EXPECT_TRUE(get->body == body);
}

TEST_F(StorageRoutesTest, RangeRequests) {
  const auto body = pattern_bytes(100, 3);
  const auto key = upload(body);
  struct Case {
    const char* range;
    int status;
    const char* content_range;
    std::size_t first, length;
  };
  // first and length give the expected body slice: "bytes=-5" is the last five bytes (95–99),
  // "50-1000" is clamped to 99, a start at the size is 416, and a list of ranges is answered
  // whole.
  const Case cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/100", 0, 10},
      {"bytes=-5", 206, "bytes 95-99/100", 95, 5},
      {"bytes=90-", 206, "bytes 90-99/100", 90, 10},
      {"bytes=50-1000", 206, "bytes 50-99/100", 50, 50},
      {"bytes=100-", 416, "bytes */100", 0, 0},
      {"bytes=0-1,4-5", 200, "", 0, 100},
      // An invalid range or an unknown unit is ignored (RFC 9110 14.2).
      {"items=0-5", 200, "", 0, 100},
      {"bytes=abc", 200, "", 0, 100},
      {"bytes=9-3", 200, "", 0, 100},
  };
  for (const auto& c : cases) {
    auto res = client().Get(link(key), {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << c.range;
    EXPECT_TRUE(res->body == body.substr(c.first, c.length)) << c.range;
  }
  // HEAD reports the full length with an empty body.
  auto head = client().Head(link(key));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "100");
  EXPECT_TRUE(head->body.empty());
}

TEST_F(StorageRoutesTest, TamperedAndExpiredUrlsAre403) {
  const auto body = pattern_bytes(64, 4);
  const auto grant = single(body.size());
  auto tampered_sig = path_of(grant.url);
  // The signature ends the URL; the last digit is always changed to a different one.
  tampered_sig.back() = tampered_sig.back() == '0' ? '1' : '0';
  auto longer = path_of(grant.url);
  // The signed length is changed from 64 to 65, so the signature no longer matches.
  longer.replace(longer.find("&len=64"), 7, "&len=65");
  auto other_key = path_of(grant.url);
  // Swaps the first id digit between 'a' and 'b': still a valid key for the route, but not the one
  // signed.
  other_key.replace(other_key.find("/alice/") + 7, 1,
                    other_key[other_key.find("/alice/") + 7] == 'a' ? "b" : "a");
  // Drops "&sig=" and everything after it.
  auto unsigned_url = path_of(grant.url).substr(0, path_of(grant.url).find("&sig="));
  for (const auto& path : {tampered_sig, longer, other_key, unsigned_url}) {
    auto res = client().Put(path, body, "application/octet-stream");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  }
  // A refused body of part size is read and dropped, so a client that sends
  // it all before reading still gets the 403 rather than a broken connection.
  auto big = client().Put(tampered_sig, std::string(8 * kMiB, 'x'), "application/octet-stream");
  ASSERT_TRUE(big) << httplib::to_string(big.error());
  EXPECT_EQ(big->status, 403);
  // A GET URL is no PUT URL.
  auto as_get = client().Get(path_of(grant.url));
  ASSERT_TRUE(as_get);
  EXPECT_EQ(as_get->status, 403);

  // The refused attempts used nothing up: the genuine URL still uploads.
  ASSERT_EQ(client().Put(path_of(grant.url), body, "application/octet-stream")->status, 200);
  ASSERT_TRUE(store_->complete(grant.key, std::nullopt, {}).ok());
  const auto get_path = link(grant.key, Disposition::kInline);
  auto as_attachment = get_path;
  // 18 = length of "disposition=inline"; the disposition is signed, so changing it gives 403.
  as_attachment.replace(as_attachment.find("disposition=inline"), 18, "disposition=attachment");
  EXPECT_EQ(client().Get(as_attachment)->status, 403);
  EXPECT_EQ(client().Get(get_path)->status, 200);

  // Moving the clock by exactly the GET lifetime already counts as expired.
  skew_ = kGetUrlLifetime;
  auto expired = client().Get(get_path);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 403);
  EXPECT_NE(expired->body.find("url_expired"), std::string::npos);

  const auto late = single(body.size());
  // The late grant was signed at skew kGetUrlLifetime; adding kPutUrlLifetime puts the PUT at the
  // end of its lifetime.
  skew_ = kGetUrlLifetime + kPutUrlLifetime;
  EXPECT_EQ(client().Put(path_of(late.url), body, "application/octet-stream")->status, 403);
}

TEST_F(StorageRoutesTest, ContentLengthMustMatchTheSignedLength) {
  const auto grant = single(64);
  // One byte short of the signed 64 gives 400 before anything is stored, so completion also fails
  // with 400.
  auto res = client().Put(path_of(grant.url), std::string(63, 'x'), "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(store_->complete(grant.key, std::nullopt, {}).error().status, 400);
}

// A client that drops the connection halfway leaves no body that completion
// could take for the whole.
TEST_F(StorageRoutesTest, BrokenPutLeavesNoBody) {
  const auto grant = single(4 * kMiB);
  const int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  const auto head = "PUT " + path_of(grant.url) +
                    " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(4 * kMiB) +
                    "\r\n\r\n";
  // The head announces 4 MiB, then only 2 MiB of body is sent before the socket closes.
  const auto half = std::string(head) + std::string(2 * kMiB, 'z');
  ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
  ::close(fd);

  // An upload's files live under uploads/<owner>/<object id>.
  const auto upload_dir = dir_.path() / "uploads" / "alice" / parse_key(grant.key)->object_id;
  // The server notices the closed connection on its own thread; wait for it
  // to give up the temporary file.
  for (int i = 0; i < 200 && std::distance(std::filesystem::directory_iterator(upload_dir), {}) > 1;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(upload_dir), {}), 1)
      << "only upload.meta";
  const auto result = store_->complete(grant.key, std::nullopt, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "The file has not been uploaded");
}

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is the peak resident size in KiB.
  return usage.ru_maxrss;
}

// 160 MiB up and down: the body must go to disk while it arrives and come
// back from disk while it is sent, never gathered in memory.
constexpr std::uint64_t kLargeSize = 160 * kMiB;

// The most a TCP connection's kernel buffers may hold in flight: the
// sender's send buffer and the receiver's receive buffer at their largest
// (the third figure of each setting).
std::uint64_t socket_buffer_limit() {
  std::uint64_t total = 0;
  for (const char* setting : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
    std::ifstream in(setting);
    // An unreadable setting leaves all three at 0 and adds nothing.
    std::uint64_t low = 0, initial = 0, most = 0;
    in >> low >> initial >> most;
    total += most;
  }
  return total;
}

class LargeBodyTest : public StorageRoutesTest {
 protected:
  // Raised so the whole 160 MiB fits one PUT instead of becoming a multipart grant.
  std::uint64_t single_max() const override { return kLargeSize; }  // the whole body in one PUT
};

TEST_F(LargeBodyTest, StreamsThroughDisk) {
  constexpr std::uint64_t kSize = kLargeSize;
  const auto grant = single(kSize);
  const auto upload_dir = dir_.path() / "uploads" / "alice" / parse_key(grant.key)->object_id;
  const auto block = pattern_bytes(kMiB, 5);
  // maybe_unused because it is read only in the memory check that sanitizer builds leave out.
  [[maybe_unused]] const auto rss_before = peak_rss_kib();
  std::uint64_t on_disk_midway = 0;
  auto put = client().Put(
      path_of(grant.url), kSize,
      [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // At exactly half the body, records the size of the "incoming-" file being written.
        if (offset == kSize / 2) {
          for (const auto& entry : std::filesystem::directory_iterator(upload_dir)) {
            if (entry.path().filename().string().rfind("incoming-", 0) == 0)
              on_disk_midway = entry.file_size();
          }
        }
        return sink.write(block.data(), std::min<std::size_t>(length, block.size()));
      },
      "application/octet-stream");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  // Half the body sent: all but what the kernel's socket buffers and the
  // splice pipe may hold must already be in the file.
  const auto in_flight = std::min(socket_buffer_limit() + 2 * kMiB, kSize / 2);
  EXPECT_GT(on_disk_midway, kSize / 2 - in_flight);
  ASSERT_TRUE(store_->complete(grant.key, std::nullopt, {}).ok());

  std::uint64_t received = 0;
  bool same = true;
  // The body is checked as it arrives against the repeating 1 MiB pattern, so the test never holds
  // all 160 MiB itself.
  auto get = client().Get(link(grant.key), [&](const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      same = same && data[i] == block[(received + i) % block.size()];
    received += size;
    return true;
  });
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(same);
#if !defined(__SANITIZE_ADDRESS__)
  // Client and server share this process; either one buffering the body
  // would raise the peak by its full size.
  EXPECT_LT(peak_rss_kib() - rss_before, static_cast<long>(48 * 1024));
#endif
}

}  // namespace
}  // namespace vemtra::service::storage

/*
 * Runs the service binary as a child process with its stdout on a pipe, and reads the first line
 * to learn the address the service chose. Admin commands run to completion and hand back their
 * trimmed output. Api wraps cpp-httplib calls into Answer values. The sign-up and log-in helpers
 * post fixed credentials and return a client that carries the returned bearer token. The remaining
 * helpers build well-formed inputs of the shapes the service checks.
 */
#include "harness.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "base/text.h"

namespace vemtra::service::testing {
namespace {

// The pointers point into the strings of `args`, so `args` must outlive the returned vector; the
// trailing nullptr ends the list, as execv requires.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the binary with stdout on a pipe; answers the pid and the pipe.
pid_t spawn(std::vector<std::string> args, int* stdout_fd) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    // A test that dies must not leave its service running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    auto argv = argv_of(args);
    // execv returns only on failure; _exit then ends the child with 127 without running the test
    // process's exit handlers.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must close its write end, or read() on the pipe would never see end-of-file after
  // the child exits.
  close(fds[1]);
  *stdout_fd = fds[0];
  return pid;
}

// Reads until end-of-file; a read error also ends the loop and returns what arrived so far.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  path_ =
      std::filesystem::temp_directory_path() / ("vemtra-service-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ServiceProcess::ServiceProcess(const std::filesystem::path& data,
                               const std::vector<std::string>& extra_args) {
  // A refused upload may close the connection while a client still writes.
  ::signal(SIGPIPE, SIG_IGN);
  // Port 0 lets the system pick a free port; the service reports the real one in its first line.
  std::vector<std::string> args = {VEMTRA_SERVICE_BINARY, "serve",  "--listen",
                                   "127.0.0.1:0",         "--data", data.string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out = -1;
  pid_ = spawn(args, &out);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads one byte at a time until a newline arrives or 20 seconds pass. The 200 ms poll keeps the
  // deadline checked while the child is silent, and a read of zero bytes (the child exited) stops
  // early.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(out, &c, 1) != 1) break;
    line += c;
  }
  close(out);
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) {
    kill_hard();
    throw std::runtime_error("service did not start: " + line);
  }
  origin_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
  port_ = std::stoi(origin_.substr(origin_.rfind(':') + 1));
}

ServiceProcess::~ServiceProcess() {
  // A pid of -1 means the constructor never spawned a child or kill_hard already reaped it.
  // waitpid below blocks with no timeout.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

void ServiceProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Resetting the pid keeps the destructor from signalling a process that was already reaped.
  pid_ = -1;
}

int run_admin(const std::filesystem::path& data, const std::vector<std::string>& args,
              std::string* output) {
  std::vector<std::string> all = {VEMTRA_SERVICE_BINARY, "admin", "--data", data.string()};
  all.insert(all.end(), args.begin(), args.end());
  int out = -1;
  const pid_t pid = spawn(all, &out);
  auto text = read_all(out);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (output != nullptr) *output = text;
  // A child that ended by a signal reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Api::Api(const std::string& origin, std::string token)
    : origin_(origin), token_(std::move(token)) {}

Answer Api::send(const std::string& method, const std::string& path, const std::string& body,
                 const httplib::Headers& extra) {
  httplib::Client client(origin_);
  httplib::Headers headers = extra;
  if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
  // The result starts as an error, so an unlisted method yields an Answer with status 0.
  httplib::Result res{nullptr, httplib::Error::Unknown};
  if (method == "GET") res = client.Get(path, headers);
  if (method == "DELETE") res = client.Delete(path, headers);
  if (method == "OPTIONS") res = client.Options(path, headers);
  if (method == "POST") res = client.Post(path, headers, body, "application/json");
  if (method == "PUT") res = client.Put(path, headers, body, "application/json");
  if (method == "PATCH") res = client.Patch(path, headers, body, "application/json");
  Answer answer;
  if (!res) return answer;
  answer.status = res->status;
  answer.headers = res->headers;
  answer.raw = res->body;
  // Parses without exceptions. Bad JSON or an empty body is discarded and then stored as null.
  answer.body = Json::parse(res->body, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  return answer;
}

Answer Api::get(const std::string& path) { return send("GET", path, ""); }
Answer Api::post(const std::string& path, const Json& body) {
  // A null Json sends an empty body instead of the text "null".
  return send("POST", path, body.is_null() ? "" : body.dump());
}
Answer Api::put(const std::string& path, const Json& body) {
  return send("PUT", path, body.dump());
}
Answer Api::patch(const std::string& path, const Json& body) {
  return send("PATCH", path, body.dump());
}
Answer Api::del(const std::string& path) { return send("DELETE", path, ""); }

namespace {

Api signed_in(const ServiceProcess& service, const Answer& answer, std::string* user_id) {
  // A non-2xx answer records a non-fatal failure and returns a client without a token, so the test
  // goes on.
  if (answer.status < 200 || answer.status > 299) {
    ADD_FAILURE() << "sign-in refused: " << answer.raw;
    return Api(service.origin());
  }
  if (user_id != nullptr) *user_id = answer.body["user"]["id"].get<std::string>();
  return Api(service.origin(), answer.body["token"].get<std::string>());
}

}  // namespace

Api sign_up(const ServiceProcess& service, const std::string& email, std::string* user_id,
            const std::string& device_type, const std::string& label) {
  Api anonymous(service.origin());
  return signed_in(service,
                   anonymous.post("/api/auth/signup", {{"email", email},
                                                       {"password", "correct horse"},
                                                       {"deviceType", device_type},
                                                       {"deviceLabel", label}}),
                   user_id);
}

Api log_in(const ServiceProcess& service, const std::string& email, const std::string& label) {
  Api anonymous(service.origin());
  return signed_in(service,
                   anonymous.post("/api/auth/login", {{"email", email},
                                                      {"password", "correct horse"},
                                                      {"deviceType", "desktop"},
                                                      {"deviceLabel", label}}),
                   nullptr);
}

// For example, key_id('a') is 32 'a' characters.
std::string key_id(char fill) { return std::string(32, fill); }

std::string envelope(const std::string& key, const std::string& body) {
  return "e2." + key + "." + body;
}

std::string content_hash(int n) {
  char buf[65];
  // The format gives 64 lowercase hex digits, zero-padded; content_hash(1) is "h1:" followed by 63
  // zeros and a 1.
  std::snprintf(buf, sizeof buf, "%064x", n);
  return std::string("h1:") + buf;
}

std::string public_key(char seed) {
  const std::vector<std::uint8_t> kem(1216, static_cast<std::uint8_t>(seed));
  const std::vector<std::uint8_t> dh(32, static_cast<std::uint8_t>(seed));
  return text::encode_base64(kem) + "." + text::encode_base64(dh);
}

std::string base64_32(char seed) {
  // 32 bytes encode to 44 base64 characters, including one '=' of padding.
  return text::encode_base64(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(seed)));
}

std::string sealed_box(const std::string& tag) {
  return "s1." + text::encode_base64(std::vector<std::uint8_t>(tag.begin(), tag.end()));
}

void register_key(Api& api, const std::string& key, char public_seed) {
  const auto answer =
      api.put("/api/e2ee/key", {{"keyId", key}, {"publicKey", public_key(public_seed)}});
  // ASSERT_EQ fails the test but returns only from this helper; the caller keeps running.
  ASSERT_EQ(answer.status, 204) << answer.raw;
}

}  // namespace vemtra::service::testing

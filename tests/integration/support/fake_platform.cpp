/*
 * Starts the local platform as a node child process and drives it. start checks that the server
 * script and node exist, has make-ca.sh write a throw-away CA and server certificate into a fresh
 * temporary folder, spawns the server with port 0 for HTTP, HTTPS and control, and reads the
 * single JSON line in which it reports the ports it got. The ports and the folder stay on the
 * object: the URLs and the control calls are built from them, and control uses a libsoup session
 * of its own. The destructor closes the server's stdin, terminates and reaps it, and removes the
 * four key files and the folder.
 */
#include "support/fake_platform.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "framework/gobj.hpp"
#include "test_paths.hpp"

namespace korvane::testing {

namespace {

using framework::adopt;
using framework::gbytes_ptr;
using framework::gchar_ptr;
using framework::GErrorSlot;

std::string source_dir() { return kSourceDir; }

// Runs a helper to its end with its standard output discarded, searching PATH for args[0]. It
// returns false, with the reason in why_not, when the helper cannot be spawned or does not exit
// normally with status 0.
bool run(const std::vector<std::string>& args, std::string* why_not) {
  std::vector<char*> argv;
  // argv is a null-terminated array pointing into the strings of args, so args must stay alive
  // until the call returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int status = 0;
  GErrorSlot error;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, error.out())) {
    *why_not = fmt::format("{} could not run: {}", args[0], error.message());
    return false;
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    *why_not = fmt::format("{} failed", args[0]);
    return false;
  }
  return true;
}

// Reads one byte at a time so that nothing past the newline is consumed. It stops at the newline
// (which is not kept), at end of file or on a read error, so a server that exits before reporting
// yields the text read so far, possibly empty.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

// Every early return destroys the object built so far, and its destructor removes whatever folder
// and process exist by then.
std::unique_ptr<FakePlatform> FakePlatform::start(std::string* why_not) {
  const std::string server = source_dir() + "/tests/fake_platform/server.mjs";
  if (!g_file_test(server.c_str(), G_FILE_TEST_EXISTS)) {
    *why_not = "the local platform is missing: " + server;
    return nullptr;
  }
  gchar_ptr node(g_find_program_in_path("node"));
  if (!node) {
    *why_not = "node is not installed: the local platform cannot run";
    return nullptr;
  }
  const std::string node_path = node.get();

  std::unique_ptr<FakePlatform> platform(new FakePlatform());
  // The Xs are replaced by a unique suffix. The folder holds the CA and server key pairs that
  // make-ca.sh writes, which are the same four files the destructor unlinks.
  gchar_ptr dir(g_dir_make_tmp("korvane-platform-XXXXXX", nullptr));
  platform->dir_ = dir.get();
  if (!run({source_dir() + "/tests/fake_platform/make-ca.sh", platform->dir_}, why_not)) return nullptr;
  platform->ca_file_ = platform->dir_ + "/ca.pem";

  // Port 0 on each listener lets the system pick free ports, which is why the real ports must be
  // read back from the server's first line.
  std::vector<std::string> args = {node_path,
                                   server,
                                   "--http",
                                   "127.0.0.1:0",
                                   "--https",
                                   "127.0.0.1:0",
                                   "--cert",
                                   platform->dir_ + "/server.pem",
                                   "--key",
                                   platform->dir_ + "/server-key.pem",
                                   "--control",
                                   "127.0.0.1:0",
                                   "--exit-with-stdin"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out_fd = -1;
  GErrorSlot error;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child's exit to the destructor's waitpid. stdin and
  // stdout come back as pipes, and stderr is inherited.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                &platform->pid_, &platform->stdin_fd_, &out_fd, nullptr, error.out())) {
    *why_not = fmt::format("the local platform did not start: {}", error.message());
    return nullptr;
  }
  // Blocks until the server prints its first line, e.g.
  // {"http":41234,"https":41235,"control":41236}. Only that line is read before the pipe is
  // closed.
  const std::string ready_line = read_line(out_fd);
  close(out_fd);
  // With allow_exceptions false, a garbled or empty line parses to a discarded value instead of
  // throwing, and that value then fails the is_object check.
  auto ready = nlohmann::json::parse(ready_line, nullptr, false);
  if (!ready.is_object() || !ready["http"].is_number() || !ready["https"].is_number() ||
      !ready["control"].is_number()) {
    *why_not = "the local platform did not report its ports: " + ready_line;
    return nullptr;
  }
  platform->http_port_ = ready["http"].get<int>();
  platform->https_port_ = ready["https"].get<int>();
  platform->control_port_ = ready["control"].get<int>();
  return platform;
}

// stdin is closed first, then SIGTERM is sent. waitpid reaps the child so that no zombie is left,
// and g_spawn_close_pid releases GLib's handle.
FakePlatform::~FakePlatform() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  if (!dir_.empty()) {
    for (const char* f : {"ca.pem", "ca-key.pem", "server.pem", "server-key.pem"}) g_unlink((dir_ + "/" + f).c_str());
    g_rmdir(dir_.c_str());
  }
}

std::string FakePlatform::http_url() const { return fmt::format("http://127.0.0.1:{}", http_port_); }
std::string FakePlatform::https_url() const { return fmt::format("https://127.0.0.1:{}", https_port_); }

std::string FakePlatform::unreachable_url() {
  // Bind a free port, then let it go: nothing listens there for the rest of the test.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  close(fd);
  return fmt::format("http://127.0.0.1:{}", port);
}

// Answers the response body parsed as JSON; a null body means no request body is sent. It throws
// runtime_error when no answer arrives or the status is not 200, with method, path, status and
// body in the message, so a failing control call fails the test that made it.
nlohmann::json FakePlatform::control(const std::string& method, const std::string& path, const nlohmann::json& body) {
  // A session of its own, used synchronously on the test's thread and never by the code under test.
  auto session = adopt(soup_session_new());
  const std::string address = fmt::format("http://127.0.0.1:{}{}", control_port_, path);
  auto message = adopt(soup_message_new(method.c_str(), address.c_str()));
  if (!body.is_null()) {
    const std::string text = body.dump();
    gbytes_ptr bytes(g_bytes_new(text.data(), text.size()));
    soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
  }
  GErrorSlot error;
  gbytes_ptr answer(soup_session_send_and_read(session.get(), message.get(), nullptr, error.out()));
  const unsigned status = soup_message_get_status(message.get());
  if (!answer) throw std::runtime_error("control API unreachable: " + error.message());
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(answer.get(), &size));
  // An empty body may give null data, which becomes an empty string here; parse then throws on any
  // text that is not JSON.
  std::string text(data ? data : "", size);
  if (status != 200) throw std::runtime_error(fmt::format("control {} {} answered {}: {}", method, path, status, text));
  return nlohmann::json::parse(text);
}

}  // namespace korvane::testing

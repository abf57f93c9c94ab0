// The local platform (tests/fake_platform/server.mjs) as integration tests drive it: started on
// free loopback ports over HTTP and HTTPS (a certificate of a throw-away CA made for the run),
// reset between tests, steered and inspected through its control API.
#pragma once

#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace korvane::testing {

class FakePlatform {
 public:
  // Starts the server; nothing (and the reason in `why_not`) when node, openssl or the
  // server's sources are missing, so that a test can skip with that reason.
  static std::unique_ptr<FakePlatform> start(std::string* why_not);
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  std::string http_url() const;   // "http://127.0.0.1:PORT"
  std::string https_url() const;  // "https://127.0.0.1:PORT", certified by `ca_file()`
  const std::string& ca_file() const { return ca_file_; }
  // A loopback address where nothing listens (a port that was free a moment ago).
  static std::string unreachable_url();

  // One call of the control API; the answer's JSON (an error's JSON fails the test).
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nlohmann::json());
  // Back to a fresh platform: accounts, no session, no override, an empty request log.
  void reset() { control("POST", "/reset"); }
  // The logged requests whose path is `path`, oldest first.
  nlohmann::json requests(const std::string& path) { return control("GET", "/requests?path=" + path); }
  nlohmann::json all_requests() { return control("GET", "/requests"); }

 private:
  FakePlatform() = default;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int http_port_ = 0, https_port_ = 0, control_port_ = 0;
  std::string dir_, ca_file_;
};

// The demo account that every fake platform knows.
inline constexpr const char* kDemoLogin = "demo.eleve";
inline constexpr const char* kDemoPassword = "demo";

}  // namespace korvane::testing

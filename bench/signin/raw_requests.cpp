// The yardstick of the sign-in benchmark: the requests that the program's sign-in made, made again as plainly as
// libsoup allows (one session, its cookie jar, no redirect followed, each body read whole before the next request),
// without a page, a bridge or a keyring. Every request goes over a kept-alive connection when one is idle (libsoup
// opens a new one for a POST unless it is marked idempotent), so only the first pays for a connection's handshakes.
// Server certificates are checked against SSL_CERT_FILE when it is set.
//
//   bench-raw-requests BASE_URL FILE
//
// FILE holds one request a line: METHOD, a tab, the path, a tab, the content type (empty without a body), a tab and
// the body. Prints raw_ms=... (first request sent -> last body read) and requests=N.
#include <libsoup/soup.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Request {
  std::string method, path, type, body;
};

std::vector<Request> read_requests(const char* file) {
  std::vector<Request> requests;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    Request r;
    std::size_t at = 0;
    std::string* fields[] = {&r.method, &r.path, &r.type, &r.body};
    for (int i = 0; i < 4; ++i) {
      const auto tab = i < 3 ? line.find('\t', at) : std::string::npos;
      *fields[i] = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (!r.method.empty()) requests.push_back(r);
  }
  return requests;
}

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench-raw-requests BASE_URL FILE\n");
    return 2;
  }
  const std::vector<Request> requests = read_requests(argv[2]);
  SoupSession* session = soup_session_new_with_options("user-agent", "korvane-desktop", "timeout", 0u, nullptr);
  soup_session_add_feature_by_type(session, SOUP_TYPE_COOKIE_JAR);
  if (const char* anchors = g_getenv("SSL_CERT_FILE")) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(anchors, &error);
    if (!database) {
      std::fprintf(stderr, "bench-raw-requests: %s: %s\n", anchors, error->message);
      return 1;
    }
    soup_session_set_tls_database(session, database);
    g_object_unref(database);
  }

  // What a process loads once for its first connection (GIO's proxy resolver and TLS backend with their modules)
  // is loaded here, as the program loads it at launch: the time below is the requests'.
  g_proxy_resolver_get_default();
  g_tls_backend_get_default();

  const double start = now_ms();
  for (const Request& r : requests) {
    const std::string url = std::string(argv[1]) + r.path;
    SoupMessage* message = soup_message_new(r.method.c_str(), url.c_str());
    if (!message) {
      std::fprintf(stderr, "bench-raw-requests: bad address %s\n", url.c_str());
      return 1;
    }
    soup_message_add_flags(message, static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_IDEMPOTENT));
    if (!r.type.empty()) {
      GBytes* body = g_bytes_new(r.body.data(), r.body.size());
      soup_message_set_request_body_from_bytes(message, r.type.c_str(), body);
      g_bytes_unref(body);
    }
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session, message, nullptr, &error);
    if (!answer) {
      std::fprintf(stderr, "bench-raw-requests: %s %s: %s\n", r.method.c_str(), r.path.c_str(), error->message);
      return 1;
    }
    g_bytes_unref(answer);
    g_object_unref(message);
  }
  std::printf("raw_ms=%.2f requests=%zu\n", now_ms() - start, requests.size());
  g_object_unref(session);
  return 0;
}

// Check, download and installation against the local platform's update feed over
// HTTPS. The signing key is made here with minisign, so nothing secret is kept. The
// runtime runs on a manual clock: the time limits pass only when a test moves it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/builder.hpp"
#include "framework/clock.hpp"
#include "framework/plugins/updater.hpp"
#include "framework/updater/checker.hpp"
#include "framework/updater/install.hpp"
#include "support/manual_clock.hpp"
#include "support/platform_test.hpp"

namespace korvane::framework::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run;

using testing::manual_clock;

// Runs a task on the runtime without waiting for it: its outcome comes through the future.
template <class T>
std::future<T> start(Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto outcome = promise->get_future();
  auto finish = [](Task<T> t, std::shared_ptr<std::promise<T>> into) -> Task<void> {
    into->set_value(co_await std::move(t));
  };
  spawn(finish(std::move(task), std::move(promise)));
  return outcome;
}

// Polls `done` for up to ten seconds.
bool soon(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    g_usleep(10000);
  }
  return done();
}

template <class T>
bool answered(std::future<T>& outcome, std::chrono::milliseconds within = 10s) {
  return outcome.wait_for(within) == std::future_status::ready;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string base64(const std::string& text) {
  gchar_ptr encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
  return encoded.get();
}

// A scratch folder with a key pair and an installed program.
class Scratch {
 public:
  Scratch() {
    dir_ = fs::temp_directory_path() / ("korvane-updater-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "bin");
    fs::permissions(dir_, fs::perms(0755));
    fs::permissions(dir_ / "bin", fs::perms(0755));
    ok_ = sh("minisign -G -W -f -p " + (dir_ / "key.pub").string() + " -s " + (dir_ / "key.sec").string() +
             " >/dev/null 2>&1");
    write(program(), old_program());
    fs::permissions(program(), fs::perms(0755));
  }
  ~Scratch() {
    fs::permissions(dir_ / "bin", fs::perms(0755));
    fs::remove_all(dir_);
  }
  bool ready() const { return ok_; }
  fs::path program() const { return dir_ / "bin" / "korvane-desktop"; }
  static std::string old_program() { return "#!/bin/sh\necho 0.1.3\n"; }
  minisign::PublicKey key() const { return *minisign::parse_public_key(read(dir_ / "key.pub")); }
  std::string public_key_base64() const { return base64(read(dir_ / "key.pub")); }
  // The Base64 of the signature file of `contents`, made with `legacy` for the plain form.
  std::string sign(const std::string& contents, bool legacy = false) const {
    write(dir_ / "package", contents);
    sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir_ / "key.sec").string() + " -m " +
       (dir_ / "package").string() + " -x " + (dir_ / "package.minisig").string() + " -t 'korvane-desktop 0.1.4'" +
       " >/dev/null 2>&1");
    return base64(read(dir_ / "package.minisig"));
  }

 private:
  fs::path dir_;
  bool ok_ = false;
};

// The updater's lines in the log, as the logging facility would receive them.
std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

const bool kLogCaptured = [] {
  g_log_set_writer_func(
      +[](GLogLevelFlags, const GLogField* fields, gsize n, gpointer) {
        std::string domain, message;
        for (gsize i = 0; i < n; ++i) {
          std::string_view key = fields[i].key;
          const char* value = static_cast<const char*>(fields[i].value);
          if (key == "GLIB_DOMAIN") domain = value;
          if (key == "MESSAGE") message = value;
        }
        if (domain == "korvane-updater") log_lines().push_back(message);
        return G_LOG_WRITER_HANDLED;
      },
      nullptr, nullptr);
  return true;
}();

class Updater : public testing::PlatformTest {
 protected:
  void SetUp() override {
    manual_clock();
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    if (!scratch_.ready()) GTEST_SKIP() << "minisign is missing";
  }

  void TearDown() override { log_lines().clear(); }

  std::string endpoint() { return platform().https_url() + "/discover/desktop/latest.json"; }
  void answer(const std::string& path, nlohmann::json override) {
    override["path"] = path;
    platform().control("POST", "/overrides", override);
  }
  std::string package_url() { return platform().https_url() + "/discover/desktop/package"; }

  // Publishes `version` with `package`, signed over `signed_bytes`.
  void publish(const std::string& version, const std::string& package, const std::string& signed_bytes,
               bool truncate = false) {
    nlohmann::json feed = {
        {"version", version},
        {"notes", "Corrections et améliorations"},
        {"pub_date", "2026-12-01T09:00:00Z"},
        {"platforms",
         {{std::string(platform_key()), {{"url", package_url()}, {"signature", scratch_.sign(signed_bytes)}}}}}};
    platform().control("PUT", "/update", {{"feed", feed}, {"package", base64(package)}, {"truncate", truncate}});
  }

  // An HTTP session that trusts the local platform's certificate; made on the thread that uses it.
  static gobj_ptr<SoupSession> local_session() {
    auto s = adopt(soup_session_new());
    GErrorSlot error;
    auto db = adopt(g_tls_file_database_new(std::getenv("SSL_CERT_FILE"), error.out()));
    soup_session_set_tls_database(s.get(), db.get());
    return s;
  }

  static gobj_ptr<SoupSession> session() {
    // The session of an operation belongs to the runtime thread.
    auto make = []() -> Task<gobj_ptr<SoupSession>> { co_return local_session(); };
    return run(make());
  }

  Outcome<std::optional<Release>> check_now(std::vector<std::string> endpoints) {
    return run(check(session(), std::move(endpoints), "0.1.3"));
  }

  Release release() {
    auto found = check_now({endpoint()});
    EXPECT_TRUE(found && *found) << (found ? "no update" : found.error());
    return found && *found ? **found : Release{};
  }

  Outcome<void> install(Release r, std::vector<nlohmann::json>* messages = nullptr) {
    ProgressFn progress = [messages](const nlohmann::json& m) {
      if (messages) messages->push_back(m);
    };
    return run(download_and_install(session(), std::move(r), scratch_.key(), scratch_.program(), progress));
  }

  // Downloads and installs `r` without waiting; `received` counts the bytes that have arrived.
  std::future<Outcome<void>> start_install(Release r, std::shared_ptr<std::atomic<std::size_t>> received) {
    ProgressFn progress = [received](const nlohmann::json& m) {
      if (m["event"] == "Progress") *received += m["data"]["chunkLength"].get<std::size_t>();
    };
    return start(download_and_install(session(), std::move(r), scratch_.key(), scratch_.program(), progress));
  }

  // The plugin as the page reaches it, from the window "main", granted every update operation.
  AppHandle updater_app() {
    AppContext context;
    context.version = "0.1.3";
    context.updater = {{endpoint()}, scratch_.public_key_base64()};
    GrantEntry main;
    main.windows = {"main"};
    main.webviews = {"main"};
    for (const char* op : {"updater.check", "updater.download", "updater.install", "updater.download_and_install"})
      context.grant.allowed[op] = {main};
    Builder builder;
    builder.plugin(std::make_unique<plugins::Updater>([] { return Outcome<gobj_ptr<SoupSession>>(local_session()); },
                                                      scratch_.program()));
    auto app = builder.build(std::move(context), 0, nullptr);
    EXPECT_TRUE(app) << app.error();
    return app ? *app : nullptr;
  }

  // Dispatches `cmd` as the page would; the future holds the answer's envelope, {"ok": ...} or {"err": ...}.
  static std::future<nlohmann::json> call(const AppHandle& app, const std::string& cmd, nlohmann::json args = {}) {
    auto envelope = std::make_shared<std::promise<nlohmann::json>>();
    auto answer = envelope->get_future();
    nlohmann::json message = {{"cmd", cmd}};
    if (!args.is_null()) message["args"] = std::move(args);
    app->dispatch(Caller{"main", "main", true, ""}, message,
                  Responder([envelope](std::string e) { envelope->set_value(nlohmann::json::parse(e)); }));
    return answer;
  }

  // Moves the clock to a second before `limit`, where `pending` still waits, then to `limit`, where it has failed
  // with `error`, written once to the log as a failure of `step`.
  template <class T>
  static void expect_failure_at(std::future<Outcome<T>>& pending, std::chrono::seconds limit, const std::string& step,
                                const std::string& error) {
    manual_clock().advance(limit - 1s);
    EXPECT_FALSE(answered(pending, 300ms)) << "answered a second early";
    manual_clock().advance(1s);
    ASSERT_TRUE(answered(pending));
    auto outcome = pending.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), error);
    EXPECT_EQ(log_lines(), std::vector<std::string>{step + " failed: " + error});
  }

  // The last request to `path` once its connection has closed: whether the client left
  // before the end ("abandoned") and how much had been sent by then.
  nlohmann::json closed_request(const std::string& path) {
    nlohmann::json last;
    for (int i = 0; i < 500; ++i) {
      last = requests(path).back();
      if (last.contains("abandoned")) break;
      g_usleep(10000);
    }
    return last;
  }

  std::size_t package_requests() { return requests("/discover/desktop/package").size(); }
  nlohmann::json requests(const std::string& path) { return platform().requests(path); }

  void expect_program_untouched() {
    EXPECT_EQ(read(scratch_.program()), Scratch::old_program());
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.program().parent_path()), fs::directory_iterator()), 1);
  }

  Scratch scratch_;
};

TEST_F(Updater, OffersOnlyANewerVersion) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  auto newer = check_now({endpoint()});
  ASSERT_TRUE(newer && *newer) << (newer ? "no update" : newer.error());
  EXPECT_EQ((*newer)->version, "0.1.4");
  EXPECT_EQ((*newer)->current_version, "0.1.3");
  EXPECT_EQ((*newer)->notes, "Corrections et améliorations");
  EXPECT_EQ((*newer)->date, "2026-12-01T09:00:00Z");
  EXPECT_EQ((*newer)->url, package_url());

  for (const char* version : {"0.1.3", "0.1.2"}) {
    publish(version, package, package);
    auto none = check_now({endpoint()});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value()) << version;
  }
  platform().control("DELETE", "/update");  // the feed answers 204: nothing offered
  auto nothing = check_now({endpoint()});
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_FALSE(nothing->has_value());
}

TEST_F(Updater, FeedFailuresAreErrorsAndTheNextEndpointIsTried) {
  std::string http_endpoint = platform().http_url() + "/discover/desktop/latest.json";
  auto clear = check_now({http_endpoint});
  ASSERT_FALSE(clear);
  EXPECT_NE(clear.error().find("HTTPS"), std::string::npos) << clear.error();
  EXPECT_TRUE(requests("/discover/desktop/latest.json").empty()) << "no request may travel in the clear";
  EXPECT_EQ(log_lines(), std::vector<std::string>{"the update check failed: " + clear.error()});

  platform().control("PUT", "/update", {{"feed", {{"error", "maintenance"}}}, {"status", 503}});
  EXPECT_FALSE(check_now({endpoint()}));
  platform().control("PUT", "/update", {{"feed", "not a feed"}});
  EXPECT_FALSE(check_now({endpoint()}));

  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  auto second = check_now({testing::FakePlatform::unreachable_url() + "/latest.json", endpoint()});
  ASSERT_TRUE(second && *second) << (second ? "no update" : second.error());
}

TEST_F(Updater, InstallsExactlyThePackageWithProgress) {
  std::string package = "#!/bin/sh\necho 0.1.4\n" + std::string(300 * 1024, '#') + "\n";
  publish("0.1.4", package, package);
  std::vector<nlohmann::json> messages;
  auto installed = install(release(), &messages);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read(scratch_.program()), package);
  EXPECT_EQ(fs::status(scratch_.program()).permissions(), fs::perms(0755));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.program().parent_path()), fs::directory_iterator()), 1);

  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(messages.back(), (nlohmann::json{{"event", "Finished"}}));
  std::size_t total = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) total += messages[i]["data"]["chunkLength"].get<std::size_t>();
  EXPECT_EQ(total, package.size());
}

TEST_F(Updater, PlainDownloadVerifiesAndThenInstalls) {
  const std::string package = "#!/bin/sh\necho 0.1.4 plain\n";
  publish("0.1.4", package, package);
  auto staged = run(download(session(), release(), scratch_.key(), scratch_.program(), {}));
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(read(staged->path()), package);
  EXPECT_EQ(read(scratch_.program()), Scratch::old_program()) << "a download alone installs nothing";

  auto sig = minisign::parse_signature_base64(release().signature);
  ASSERT_TRUE(staged->commit(*sig, scratch_.key()));
  EXPECT_EQ(read(scratch_.program()), package);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.program().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Updater, ABadPackageNeverReplacesTheProgram) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", "#!/bin/sh\necho tampered\n", package);  // signature of other bytes
  auto tampered = install(release());
  ASSERT_FALSE(tampered);
  EXPECT_NE(tampered.error().find("verification"), std::string::npos) << tampered.error();
  expect_program_untouched();
  EXPECT_FALSE(run(download(session(), release(), scratch_.key(), scratch_.program(), {})));
  expect_program_untouched();

  publish("0.1.4", package + std::string(200 * 1024, '#'), package + std::string(200 * 1024, '#'), true);
  auto truncated = install(release());
  ASSERT_FALSE(truncated);
  expect_program_untouched();
}

// What a test of this binary, run as nobody, printed and how it ended.
struct NobodysRun {
  int wait_status = 0;
  std::string output;
};

// Runs `test` of this binary as nobody with `variables` added to the environment; the reason
// when it cannot be started. Nobody may be unable to reach the build tree (a clone in root's
// home), so a copy of the binary runs, from a folder of its own that is removed afterwards:
// the binary needs nothing from the tree, and the test it runs must need nothing from the clone.
std::expected<NobodysRun, std::string> run_as_nobody(
    const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string folder = (fs::temp_directory_path() / "korvane-as-nobody-XXXXXX").string();
  if (!mkdtemp(folder.data())) return std::unexpected("no folder for the copy: " + std::string(g_strerror(errno)));
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{folder};
  const fs::path copy = fs::path(folder) / "suite";
  std::error_code failed;
  fs::copy_file("/proc/self/exe", copy, failed);
  if (!failed) fs::permissions(folder, fs::perms(0755), failed);
  if (!failed) fs::permissions(copy, fs::perms(0755), failed);
  if (failed) return std::unexpected("cannot copy this suite to " + folder + ": " + failed.message());

  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, "GSETTINGS_BACKEND", "memory", TRUE);  // nobody has no settings
  // LeakSanitizer fails a run whose suppressions it cannot read once it finds a leak: they go along with the copy.
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    std::string options = lsan;
    if (auto at = options.find("suppressions="); at != std::string::npos) {
      at += std::string_view("suppressions=").size();
      const auto end = std::min(options.find(':', at), options.size());
      const fs::path suppressions = fs::path(folder) / "lsan.supp";
      fs::copy_file(options.substr(at, end - at), suppressions, failed);
      if (!failed) fs::permissions(suppressions, fs::perms(0644), failed);
      if (failed) return std::unexpected("cannot copy the leak suppressions: " + failed.message());
      options.replace(at, end - at, suppressions.string());
      environment = g_environ_setenv(environment, "LSAN_OPTIONS", options.c_str(), TRUE);
    }
  }
  for (const auto& [name, value] : variables)
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);

  const std::string filter = "--gtest_filter=" + test;
  std::vector<char*> argv = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  auto become_nobody = +[](gpointer) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  };
  gchar* out = nullptr;
  gchar* err = nullptr;
  int status = 0;
  GErrorSlot error;
  const bool started = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, become_nobody, nullptr, &out,
                                    &err, &status, error.out());
  g_strfreev(environment);
  gchar_ptr out_text(out), err_text(err);
  if (!started) return std::unexpected("nobody cannot run a copy of this suite: " + std::string(error.message()));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125) return std::unexpected("root cannot become nobody here");
  return NobodysRun{status, std::string(out ? out : "") + (err ? err : "")};
}

// Run as nobody, from a copy of this binary, by UnwritableFolderIsRefusedBeforeTheDownload
// below: everything comes from the environment, and nothing is fetched, so neither the local
// platform nor anything else of the clone is needed. Asked to run, it never skips.
TEST(UpdaterAsNobody, RefusesAFolderOfRoot) {
  const char* url = std::getenv("KORVANE_TEST_RELEASE_URL");
  if (!url) GTEST_SKIP() << "only run by Updater.UnwritableFolderIsRefusedBeforeTheDownload";
  const char* signature = std::getenv("KORVANE_TEST_RELEASE_SIGNATURE");
  const char* program = std::getenv("KORVANE_TEST_PROGRAM");
  const char* key = std::getenv("KORVANE_TEST_PUBLIC_KEY");
  ASSERT_TRUE(signature && program && key) << "the release's signature, the program and the key must be given too";
  auto public_key = minisign::parse_public_key_base64(key);
  ASSERT_TRUE(public_key) << public_key.error();
  Release r;
  r.url = url;
  r.signature = signature;
  // Made on the runtime thread, which owns it; it reaches nothing, since the folder is refused first.
  auto make = []() -> Task<gobj_ptr<SoupSession>> { co_return adopt(soup_session_new()); };
  auto refused = run(download_and_install(run(make()), r, *public_key, program, {}));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("cannot write in"), std::string::npos) << refused.error();
}

TEST_F(Updater, UnwritableFolderIsRefusedBeforeTheDownload) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  Release r = release();
  if (geteuid() != 0) {
    fs::permissions(scratch_.program().parent_path(), fs::perms(0555));
    auto refused = install(r);
    fs::permissions(scratch_.program().parent_path(), fs::perms(0755));
    ASSERT_FALSE(refused);
  } else {
    // Root may write anywhere: the refusal is played as nobody.
    const std::string child = "UpdaterAsNobody.RefusesAFolderOfRoot";
    auto nobody = run_as_nobody(child, {{"KORVANE_TEST_RELEASE_URL", r.url},
                                        {"KORVANE_TEST_RELEASE_SIGNATURE", r.signature},
                                        {"KORVANE_TEST_PROGRAM", scratch_.program().string()},
                                        {"KORVANE_TEST_PUBLIC_KEY", scratch_.public_key_base64()}});
    if (!nobody) GTEST_SKIP() << nobody.error();
    ASSERT_TRUE(WIFEXITED(nobody->wait_status) && WEXITSTATUS(nobody->wait_status) == 0) << nobody->output;
    // Neither skipped nor missed by the filter: it ran and passed.
    ASSERT_NE(nobody->output.find("[       OK ] " + child), std::string::npos) << nobody->output;
  }
  expect_program_untouched();
  EXPECT_EQ(package_requests(), 0u) << "nothing is fetched for a folder that cannot take it";
}

TEST_F(Updater, RedirectsAreCheckedBeforeTheyAreFollowed) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  // Within HTTPS a redirect is followed, relative or absolute.
  answer("/moved/latest.json", {{"status", 301}, {"headers", {{"location", "/discover/desktop/latest.json"}}}});
  answer("/old/latest.json",
         {{"status", 302}, {"headers", {{"location", platform().https_url() + "/moved/latest.json"}}}});
  auto moved = check_now({platform().https_url() + "/old/latest.json"});
  ASSERT_TRUE(moved && *moved) << (moved ? "no update" : moved.error());

  // To plain HTTP it is refused before anything is sent there, for the feed and the package.
  const std::string clear_feed = platform().http_url() + "/discover/desktop/latest.json";
  answer("/clear/latest.json", {{"status", 302}, {"headers", {{"location", clear_feed}}}});
  auto clear = check_now({platform().https_url() + "/clear/latest.json"});
  ASSERT_FALSE(clear);
  EXPECT_NE(clear.error().find("redirected away from HTTPS"), std::string::npos) << clear.error();

  Release r = release();
  r.url = platform().https_url() + "/clear/package";
  answer("/clear/package",
         {{"status", 307}, {"headers", {{"location", platform().http_url() + "/discover/desktop/package"}}}});
  auto refused = install(r);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("redirected away from HTTPS"), std::string::npos) << refused.error();
  expect_program_untouched();

  for (const auto& request : platform().all_requests()) EXPECT_NE(request["scheme"], "http") << request["url"];
  EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(Updater, AFeedBeyondOneMebibyteIsUnreadable) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  const std::string feed = "/discover/desktop/latest.json";
  // Announced, or sent without a length: refused once the limit is passed, the rest never read.
  for (bool chunked : {false, true}) {
    platform().control("DELETE", "/overrides");
    answer(feed, {{"status", 200},
                  {"stream",
                   {{"head", "{\"version\":\"0.1.4\",\"notes\":\""},
                    {"repeat", std::string(1024, 'x')},
                    {"times", 64 * 1024},
                    {"tail", "\"}"},
                    {"chunked", chunked}}}});
    auto refused = check_now({endpoint()});
    ASSERT_FALSE(refused) << chunked;
    EXPECT_EQ(refused.error(), "the update feed cannot be read: the update feed is larger than 1 MiB") << chunked;
    auto sent = closed_request(feed);
    EXPECT_EQ(sent["abandoned"], true) << chunked;
    EXPECT_LT(sent["bytesSent"].get<std::int64_t>(), 16 << 20) << chunked;
  }
  EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(Updater, APackageBeyondItsLimitIsRefusedBeforeItIsRead) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  // A gibibyte announced: refused at its head.
  answer("/discover/desktop/package",
         {{"status", 200},
          {"stream", {{"head", ""}, {"repeat", std::string(1 << 20, '#')}, {"times", 1024}, {"tail", ""}}}});
  auto refused = install(release());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the update is larger than 256 MiB");
  expect_program_untouched();
  auto sent = closed_request("/discover/desktop/package");
  EXPECT_EQ(sent["abandoned"], true);
  EXPECT_LT(sent["bytesSent"].get<std::int64_t>(), 64 << 20);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"the update failed: the update is larger than 256 MiB"});
}

// The page never closes an update it was offered: the plugin holds only the one found last.
TEST_F(Updater, ACheckThatFindsAnUpdateReleasesTheOneFoundBefore) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n";
  publish("0.1.4", package, package);
  auto app = updater_app();
  ASSERT_TRUE(app);
  auto check = [&] {
    auto answer = call(app, "updater.check").get();
    EXPECT_TRUE(answer.contains("ok")) << answer;
    return answer["ok"]["rid"].get<ResourceTable::Id>();
  };
  const auto first = check();
  const auto second = check();
  EXPECT_NE(first, second);
  EXPECT_FALSE(app->resources().close(first)) << "the update found first is still held";
  EXPECT_TRUE(app->resources().close(second));
}

// Downloads and installations take turns. Each round stages the update, then races a second download of it
// against its installation, in both orders: the installation asked for while the second download verifies its
// package, and the second download asked for as the installation begins. Whoever wins, every call answers, with
// success or the refusal of a turn taken, and the program is the old one or the new one, whole, with its mode.
TEST_F(Updater, ASecondDownloadRacingAnInstallationNeverDamagesTheProgram) {
  // Large enough that verifying it takes a while, so that the second download's verification overlaps the commit.
  const std::string package = "#!/bin/sh\necho 0.1.4\n" + std::string(24 << 20, '#') + "\n";
  publish("0.1.4", package, package);
  auto app = updater_app();
  ASSERT_TRUE(app);
  auto found = call(app, "updater.check").get();
  ASSERT_TRUE(found.contains("ok")) << found;
  const nlohmann::json rid = {{"rid", found["ok"]["rid"]}};
  const nlohmann::json refused = {{"err", "an update is already being downloaded or installed"}};
  const fs::path folder = scratch_.program().parent_path();

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write(scratch_.program(), Scratch::old_program());
    fs::permissions(scratch_.program(), fs::perms(0755));
    auto first = call(app, "updater.download", rid).get();
    ASSERT_EQ(first, nlohmann::json({{"ok", nullptr}}));

    std::future<nlohmann::json> second, installed;
    if (round % 2 == 0) {
      // Once the platform has sent the whole package again, the second download is verifying it.
      const std::size_t before = package_requests();
      second = call(app, "updater.download", rid);
      ASSERT_TRUE(soon([&] {
        auto sent = requests("/discover/desktop/package");
        return sent.size() > before && sent.back()["status"] == 200;
      }));
      installed = call(app, "updater.install", rid);
    } else {
      installed = call(app, "updater.install", rid);
      second = call(app, "updater.download", rid);
    }
    ASSERT_TRUE(answered(installed, 60s));
    ASSERT_TRUE(answered(second, 60s));
    const auto install_answer = installed.get(), second_answer = second.get();
    EXPECT_TRUE(install_answer == nlohmann::json({{"ok", nullptr}}) || install_answer == refused) << install_answer;
    EXPECT_TRUE(second_answer == nlohmann::json({{"ok", nullptr}}) || second_answer == refused) << second_answer;
    if (round % 2 == 1) {
      EXPECT_EQ(second_answer, refused) << "a download asked for during an installation";
    }

    const std::string now = read(scratch_.program());
    EXPECT_TRUE(now == Scratch::old_program() || now == package) << now.size() << " bytes installed";
    EXPECT_EQ(now == package, install_answer.contains("ok"));
    struct stat st {};
    ASSERT_EQ(::stat(scratch_.program().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Beside the program, at most the second download's staged package, held for an installation to come.
    EXPECT_LE(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  }
  EXPECT_TRUE(app->resources().close(rid["rid"].get<ResourceTable::Id>()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The feed has two minutes from sending to its last byte, however it trickles in; then the check fails, the rest
// is never read and the failure is logged.
TEST_F(Updater, AFeedThatTricklesFailsTwoMinutesAfterItWasSent) {
  const std::string feed = "/discover/desktop/latest.json";
  answer(feed, {{"status", 200},
                {"stream",
                 {{"head", "{\"version\":\"0.1.4\",\"notes\":\""},
                  {"repeat", " "},
                  {"times", 1000000},
                  {"everyMs", 20},
                  {"tail", "\"}"}}}});
  auto checked = start(check(session(), {endpoint()}, "0.1.3"));
  ASSERT_TRUE(soon([&] {
    auto sent = requests(feed);
    return !sent.empty() && sent[0].value("bytesSent", 0) > 40;
  }));
  expect_failure_at(checked, 120s, "the update check", "the update feed gave no complete answer within 120 seconds");
  EXPECT_EQ(closed_request(feed)["abandoned"], true);
}

// A package may take long to come, but not a minute without a byte, whether nothing at all comes or its answer
// stops half way. Each byte counts the minute again: a package that trickles steadily for minutes is installed.
TEST_F(Updater, APackageFailsAfterAMinuteWithoutAByte) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n" + std::string(64 * 1024, '#') + "\n";
  publish("0.1.4", package, package);
  const std::string path = "/discover/desktop/package";
  const Release r = release();
  struct Case {
    const char* name;
    nlohmann::json override;
    std::size_t bytes_first;  // what arrives before the server stalls
  };
  const Case cases[] = {
      {"no answer at all", {{"hang", true}}, 0},
      {"half a package, then nothing",
       {{"status", 200},
        {"stream",
         {{"head", "#!/bin/sh\necho 0.1.4\n"},
          {"repeat", "#"},
          {"times", 64 * 1024},
          {"tail", "\n"},
          {"hangAfter", 4096}}}},
       4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_lines().clear();
    platform().control("DELETE", "/overrides");
    answer(path, c.override);
    const std::size_t before = package_requests();
    auto received = std::make_shared<std::atomic<std::size_t>>(0);
    auto installing = start_install(r, received);
    ASSERT_TRUE(soon([&] { return package_requests() > before && *received == c.bytes_first; }));
    expect_failure_at(installing, 60s, "the update", "the download received nothing for 60 seconds");
    expect_program_untouched();
  }
}

TEST_F(Updater, APackageThatTricklesForMinutesIsInstalled) {
  const std::string package = "#!/bin/sh\necho 0.1.4\n" + std::string(150, '#') + "\n";
  publish("0.1.4", package, package);
  answer("/discover/desktop/package",
         {{"status", 200},
          {"stream",
           {{"head", "#!/bin/sh\necho 0.1.4\n"}, {"repeat", "#"}, {"times", 150}, {"tail", "\n"}, {"everyMs", 20}}}});
  auto received = std::make_shared<std::atomic<std::size_t>>(0);
  auto installing = start_install(release(), received);
  // Half a minute passes between two bytes, six times over: three minutes in all.
  for (int step = 0; step < 6; ++step) {
    const std::size_t seen = *received;
    ASSERT_TRUE(soon([&] { return *received > seen; }));
    manual_clock().advance(30s);
  }
  ASSERT_TRUE(answered(installing));
  auto outcome = installing.get();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(read(scratch_.program()), package);
}

}  // namespace
}  // namespace korvane::framework::updater

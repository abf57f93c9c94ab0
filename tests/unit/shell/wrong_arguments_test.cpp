// Every command and operation of the real program, called through the page's entry point
// with a table of wrong arguments: each one answers an error, and the process stays up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>

#include "app/context.hpp"
#include "framework/builder.hpp"
#include "shell/run.hpp"

namespace korvane::shell {
namespace {

using nlohmann::json;
using framework::ArgKind;

class WrongArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Nothing of the developer's own: files go to a folder of the test's, and no session bus answers.
    home_ = std::filesystem::temp_directory_path() / ("korvane-wrong-args-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home_ / "no-bus").string()).c_str(), 1);
    framework::Builder builder;
    configure(builder);
    auto built = builder.build(app::build_context(nullptr), 0, nullptr);
    ASSERT_TRUE(built) << built.error();
    app_ = *built;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // The envelope of the one answer to {cmd, args} from the local page of "main".
  static std::string call(const json& message) {
    auto answer = std::make_shared<std::promise<std::string>>();
    framework::Responder responder([answer](std::string e) { answer->set_value(std::move(e)); });
    app_->dispatch(framework::Caller{"main", "main", true, ""}, message, responder);
    auto future = answer->get_future();
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "<no answer>";
    return future.get();
  }

  static inline std::filesystem::path home_;
  static inline framework::AppHandle app_;
};

// A value each kind accepts, so that only the key under test is wrong.
json sample(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text:
      return "x";
    case ArgKind::Integer:
      return 1;
    case ArgKind::Boolean:
      return false;
    case ArgKind::Number:
      return 1.5;
    case ArgKind::Record:
      return json::object();
    case ArgKind::List:
      return json::array();
    case ArgKind::Any:
      return nullptr;
  }
  return nullptr;
}

// Whether value can never be read as kind (records also read from arrays and objects).
bool wrong_for(ArgKind kind, const json& value, bool required) {
  if (kind == ArgKind::Any) return false;
  if (value.is_null()) return required;
  switch (kind) {
    case ArgKind::Text:
      return !value.is_string();
    case ArgKind::Integer:
      return !value.is_number_integer();
    case ArgKind::Boolean:
      return !value.is_boolean();
    case ArgKind::Number:
      return !value.is_number();
    case ArgKind::Record:
      return !value.is_object() && !value.is_array();
    case ArgKind::List:
      return !value.is_array();
    case ArgKind::Any:
      break;
  }
  return false;
}

TEST_F(WrongArguments, EveryEntryAnswersAnErrorForEveryWrongArgument) {
  const json wrong_values[] = {nullptr, 7, true, json::array({1}), json{{"a", 1}}, std::string(1 << 20, 'w'), -1.5};
  std::size_t entries = 0, calls = 0;
  for (const auto& [name, entry] : app_->registry().entries()) {
    ++entries;
    json valid = json::object();
    for (const auto& spec : entry.args) valid[spec.key] = sample(spec.kind);
    for (std::size_t i = 0; i < entry.args.size(); ++i) {
      const auto& spec = entry.args[i];
      // Only a key whose earlier keys hold plain samples can be the one reported.
      bool reported_first = true;
      for (std::size_t j = 0; j < i; ++j) reported_first = reported_first && entry.args[j].kind != ArgKind::Record;
      const std::string named = "invalid args `" + spec.key + "` for command `" + name + "`";

      for (const json& value : wrong_values) {
        if (!wrong_for(spec.kind, value, spec.required)) continue;
        json args = valid;
        args[spec.key] = value;
        args["zz_not_an_argument"] = {{"x", 1}};  // keys no record names change nothing
        std::string answer = call({{"cmd", name}, {"args", args}});
        ++calls;
        ASSERT_TRUE(answer.starts_with("{\"err\":")) << name << " " << spec.key << "=" << value.dump().substr(0, 40)
                                                     << " -> " << answer.substr(0, 200);
        if (reported_first) {
          EXPECT_NE(answer.find(named), std::string::npos) << answer.substr(0, 200);
        }
      }
      if (spec.required) {
        json args = valid;
        args.erase(spec.key);
        std::string answer = call({{"cmd", name}, {"args", args}});
        ++calls;
        if (reported_first)
          EXPECT_EQ(answer, (json{{"err", named + ": command " + name + " missing required key " + spec.key}}.dump()));
        else
          EXPECT_TRUE(answer.starts_with("{\"err\":")) << answer;
      }
    }
  }
  // The core operations, the plugins' and the application's commands are all in the one table.
  EXPECT_GT(entries, 40u);
  EXPECT_GT(calls, 100u);
  EXPECT_EQ(call({{"cmd", "app.version"}}), R"({"ok":"0.1.3"})");
}

TEST_F(WrongArguments, MessagesThatAreNoCallAreAnswered) {
  const json messages[] = {nullptr, 5, "login", json::array({"app.name"}), json{{"args", json::object()}},
                           json{{"cmd", 5}}, json{{"cmd", nullptr}}};
  for (const json& m : messages) EXPECT_EQ(call(m), R"({"err":"invalid call"})") << m.dump();
  // Arguments that are no object count as none.
  for (const json& args : {json(nullptr), json(3), json::array({1}), json("x")})
    EXPECT_EQ(call({{"cmd", "app.name"}, {"args", args}}), R"({"ok":"korvane-desktop"})") << args.dump();
  EXPECT_EQ(call({{"cmd", "Login"}}), R"({"err":"Command Login not found"})");
  EXPECT_EQ(call({{"cmd", "store.nope"}}), R"({"err":"store.nope not allowed"})");
  // The store's path was read by hand once, and a number there ended the process.
  EXPECT_TRUE(call({{"cmd", "store.get"}, {"args", {{"path", 0}}}}).starts_with(R"({"err":"invalid args `path`)"));
  EXPECT_TRUE(call({{"cmd", "opener.open_url"}, {"args", {{"url", 0}}}}).starts_with(R"({"err":)"));
  EXPECT_EQ(call({{"cmd", "store.get"}, {"args", {{"path", "t.json"}, {"key", "k"}}}}), R"({"ok":null})");
}

}  // namespace
}  // namespace korvane::shell

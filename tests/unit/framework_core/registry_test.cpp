// The one way of declaring what a page can call: argument records read in declaration
// order with the framework's texts, the thread chosen by the return type, state by type,
// answers written once, and nothing a body throws escaping.
#include "framework/registry.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace korvane::framework {
namespace {

using nlohmann::json;

// Arguments of a login command. Its describe maps each field to a camelCase key, and all three
// keys are required.
struct LoginArgs {
  std::string server_url;
  std::string email;
  std::string password;
};
// Found by overload on the tag type. The order of the entries is the order in which keys are read
// and in which the first error is chosen.
constexpr auto describe(korvane::json::Tag<LoginArgs>) {
  return korvane::json::record<LoginArgs>("LoginArgs", korvane::json::required("serverUrl", &LoginArgs::server_url),
                                          korvane::json::required("email", &LoginArgs::email),
                                          korvane::json::required("password", &LoginArgs::password));
}

// Two integer fields that probe the reader's range checks for an unsigned 32-bit target and a
// signed 64-bit one.
struct Numbers {
  std::uint32_t n = 0;
  std::int64_t seq = 0;
};
constexpr auto describe(korvane::json::Tag<Numbers>) {
  return korvane::json::record<Numbers>("Numbers", korvane::json::required("n", &Numbers::n),
                                        korvane::json::required("seq", &Numbers::seq));
}

// Default source for limit, so an absent or null limit reads as 50.
std::uint32_t fifty() { return 50; }
struct CallArgs {
  std::string room_id;
  std::uint32_t limit = 0;
  std::optional<bool> voice_only;
  std::string label = "Conversation";
};
// Mixes the three kinds of entry. A required key must be present. A defaulted key falls back to a
// function or, for label, to the value the field starts with. An optional key is left as nullopt.
constexpr auto describe(korvane::json::Tag<CallArgs>) {
  return korvane::json::record<CallArgs>(
      "CallArgs", korvane::json::required("roomId", &CallArgs::room_id),
      korvane::json::defaulted("limit", &CallArgs::limit, &fifty),
      korvane::json::optional("voiceOnly", &CallArgs::voice_only), korvane::json::defaulted("label", &CallArgs::label));
}

// An error text has two parts: a prefix naming the key and the command, then a detail that names
// both again.
TEST(ReadArgs, MissingRequiredKeyNamesCommandAndKey) {
  auto args = read_args<LoginArgs>("login", json{{"serverUrl", "https://x"}, {"email", "a"}});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error(), "invalid args `password` for command `login`: command login missing required key password");
}

TEST(ReadArgs, TheFirstBadKeyInDeclarationOrderIsReported) {
  // The object's own order (and its sorted order) put `email` first; the record reads serverUrl first.
  auto args = read_args<LoginArgs>("login", json{{"email", 1}, {"serverUrl", 2}});
  ASSERT_FALSE(args);
  // Type errors quote the offending value and the expected type. The null case shows that null for
  // a required key is a type error, not an absent key.
  EXPECT_EQ(args.error(), "invalid args `serverUrl` for command `login`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(read_args<LoginArgs>("login", json{{"serverUrl", nullptr}}).error(),
            "invalid args `serverUrl` for command `login`: invalid type: null, expected a string");
}

TEST(ReadArgs, IntegerRules) {
  struct Case {
    json value;
    bool u32_ok;
    bool i64_ok;
  };
  // Each value is tried once as n (u32) and once as seq (i64). The u32 maximum fits but one more
  // does not. Negatives and the int64 minimum fit only i64. Fractions, strings, booleans and the
  // uint64 maximum fit neither.
  const Case cases[] = {
      {json(0), true, true},
      {json(4294967295u), true, true},
      {json(4294967296u), false, true},
      {json(-1), false, true},
      {json(1.5), false, false},
      {json("5"), false, false},
      {json(true), false, false},
      {json(std::numeric_limits<std::int64_t>::min()), false, true},
      {json(std::numeric_limits<std::uint64_t>::max()), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto u32 = read_args<Numbers>("chat_messages", json{{"n", c.value}, {"seq", 0}});
    auto i64 = read_args<Numbers>("chat_messages", json{{"n", 0}, {"seq", c.value}});
    EXPECT_EQ(static_cast<bool>(u32), c.u32_ok);
    EXPECT_EQ(static_cast<bool>(i64), c.i64_ok);
    // Whatever the reason for the failure, a u32 rejection is reported against key n with the
    // command prefix.
    if (!c.u32_ok) {
      EXPECT_TRUE(u32.error().starts_with("invalid args `n` for command `chat_messages`: "));
    }
  }
  // The wording separates a wrong type from a number out of range: the string gets "invalid type",
  // and the negative for u32 gets "invalid value".
  EXPECT_EQ(read_args<Numbers>("chat_mark_read", json{{"n", 1}, {"seq", "12"}}).error(),
            "invalid args `seq` for command `chat_mark_read`: invalid type: string \"12\", expected i64");
  EXPECT_EQ(read_args<Numbers>("chat_messages", json{{"n", -3}, {"seq", 1}}).error(),
            "invalid args `n` for command `chat_messages`: invalid value: integer `-3`, expected u32");
}

TEST(ReadArgs, OptionalKeysTakeTheirDefaultWhenAbsentOrNullAndOtherKeysAreIgnored) {
  // Absent keys, null values and unknown keys are all accepted. The first two give the defaults,
  // and extra keys are skipped.
  for (const json& object : {json{{"roomId", "r"}},
                             json{{"roomId", "r"}, {"limit", nullptr}, {"voiceOnly", nullptr}, {"label", nullptr}},
                             json{{"roomId", "r"}, {"extra", {1, 2}}}}) {
    SCOPED_TRACE(object.dump());
    auto args = read_args<CallArgs>("start_call", object);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->limit, 50u);
    EXPECT_EQ(args->voice_only, std::nullopt);
    EXPECT_EQ(args->label, "Conversation");
  }
  auto given = read_args<CallArgs>("start_call", json{{"roomId", "r"}, {"limit", 7}, {"voiceOnly", true}});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->limit, 7u);
  EXPECT_EQ(given->voice_only, true);
  // An optional key that is present with the wrong type is still an error, not a fallback to
  // nullopt.
  EXPECT_EQ(read_args<CallArgs>("start_call", json{{"roomId", "r"}, {"voiceOnly", "yes"}}).error(),
            "invalid args `voiceOnly` for command `start_call`: invalid type: string \"yes\", expected a boolean");
}

// --- the registry -------------------------------------------------------------------------

struct Counter {
  int value = 0;
};

// An error type with its own to_json, showing that the err branch is written through the error
// type's JSON conversion.
struct Failure {
  std::string why;
};
void to_json(json& out, const Failure& f) { out = "échec: " + f.why; }

// What a call produced: the envelope text and the thread on which the responder ran.
struct Answer {
  std::string envelope;
  std::thread::id thread;
};

// Runs one call and waits for its one answer.
Answer call(const Registry& registry, const std::string& name, json args = json::object(),
            const ManagedState* state = nullptr) {
  // Shared so the responder lambda can hold the promise by copy. A second set_value on the same
  // promise would throw, so an answer given twice could not go unnoticed.
  auto answer = std::make_shared<std::promise<Answer>>();
  // The responder records the thread it runs on, which is how the tests tell main-thread commands
  // from runtime ones.
  Call c{name, std::move(args), Invoker{"main"}, Responder([answer](std::string e) {
           answer->set_value({std::move(e), std::this_thread::get_id()});
         })};
  // run is true for a known name and false for an unknown one, as the end of the next test shows.
  EXPECT_TRUE(registry.run(CallContext{nullptr, state}, std::move(c))) << name;
  auto future = answer->get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
  return future.get();
}

// A plain return value runs the body on the calling thread. A Task return runs it on the runtime,
// so that answer arrives from another thread.
TEST(Registry, TheReturnTypeDecidesTheThreadAndTheAnswerIsWrittenOnce) {
  Registry r;
  r.add("now", [](const LoginArgs& a) { return a.email; });
  r.add("later", [](LoginArgs a) -> Task<std::expected<std::vector<std::string>, std::string>> {
    co_return std::vector<std::string>{a.server_url, a.email};
  });
  r.add("nothing", [] {});
  r.add("fails", []() -> std::expected<int, Failure> { return std::unexpected(Failure{"x"}); });
  r.add("fails_later", []() -> Task<std::expected<void, std::string>> { co_return std::unexpected("non"); });
  // find exposes the thread an entry was given at add time, without running it.
  EXPECT_EQ(r.find("now")->runs, Runs::MainThread);
  EXPECT_EQ(r.find("later")->runs, Runs::Runtime);

  const json login{{"serverUrl", "s"}, {"email", "é\""}, {"password", "p"}};
  Answer now = call(r, "now", login);
  // The result is wrapped under ok; the quote is escaped and é is kept as UTF-8.
  EXPECT_EQ(now.envelope, R"({"ok":"é\""})");
  EXPECT_EQ(now.thread, std::this_thread::get_id());
  Answer later = call(r, "later", login);
  EXPECT_EQ(later.envelope, R"({"ok":["s","é\""]})");
  EXPECT_NE(later.thread, std::this_thread::get_id());
  // A void body answers ok with null. An unexpected value answers err with the error's JSON, here
  // produced through Failure's to_json.
  EXPECT_EQ(call(r, "nothing").envelope, R"({"ok":null})");
  EXPECT_EQ(call(r, "fails").envelope, R"({"err":"échec: x"})");
  EXPECT_EQ(call(r, "fails_later").envelope, R"({"err":"non"})");
  // The argument rejection, on either thread.
  EXPECT_EQ(call(r, "later", json{{"serverUrl", "s"}}).envelope,
            (json{{"err", "invalid args `email` for command `later`: command later missing required key email"}}.dump()));
  // Names are case-sensitive, so Now is unknown and run returns false.
  EXPECT_FALSE(r.run(CallContext{}, Call{"Now", json::object(), Invoker{}, Responder{}}));
}

TEST(Registry, ANameIsDeclaredOnce) {
  Registry r;
  r.add("chat_rooms", [] { return 1; });
  // Adding a name twice throws logic_error and leaves the first handler in place.
  EXPECT_THROW(r.add("chat_rooms", [] { return 2; }), std::logic_error);
  // The first declaration stands.
  EXPECT_EQ(call(r, "chat_rooms").envelope, R"({"ok":1})");
}

// What the page's contract says of each entry: the argument record and the answer as the page receives them.
TEST(Registry, TheSignatureGivesThePageItsTypes) {
  Registry r;
  r.add("now", [](const LoginArgs& a) { return a.email; });
  r.add("later", [](LoginArgs) -> Task<std::expected<std::vector<std::string>, std::string>> {
    co_return std::vector<std::string>{};
  });
  r.add("nothing", [] {});
  r.add("maybe", []() -> std::expected<std::optional<std::int64_t>, Failure> { return std::nullopt; });
  r.add("done_later", []() -> Task<std::expected<void, std::string>> { co_return std::expected<void, std::string>{}; });
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"now", "LoginArgs", "string"},
      {"later", "LoginArgs", "string[]"},
      {"nothing", "Record<string, never>", "null"},
      {"maybe", "Record<string, never>", "number | null"},
      {"done_later", "Record<string, never>", "null"},
  };
  // One writer is used across all entries. LoginArgs appears in two signatures, yet its interface
  // is written only once, with keys in declaration order.
  korvane::json::TypeScript ts;
  for (const auto& [name, args, result] : cases) {
    // A command with no arguments takes Record<string, never>. Void and optional results become
    // null or a union with null, and the error type is not part of the page's result.
    const PageShape shape = r.find(name)->page_shape(ts);
    EXPECT_EQ(shape.args, args) << name;
    EXPECT_EQ(shape.result, result) << name;
  }
  // The argument record is written once, as the page sends it.
  EXPECT_EQ(ts.text(), "\nexport interface LoginArgs {\n  serverUrl: string;\n  email: string;\n  password: string;\n}\n");
}

TEST(Registry, NothingABodyThrowsEscapes) {
  Registry r;
  // Thrown exceptions become err answers holding the command name and the exception's what(),
  // whether thrown inside a plain body or a Task.
  r.add("throws", []() -> int { throw std::runtime_error("boom"); });
  r.add("throws_later", []() -> Task<int> {
    throw std::out_of_range("later boom");
    co_return 1;
  });
  // A JSON parse error from inside the body is caught the same way. Its detail comes from the
  // library, so only the prefix is checked.
  r.add("throws_json", [](const LoginArgs&) { return json::parse("{"); });
  EXPECT_EQ(call(r, "throws").envelope, R"({"err":"command throws failed: boom"})");
  EXPECT_EQ(call(r, "throws_later").envelope, R"({"err":"command throws_later failed: later boom"})");
  EXPECT_TRUE(call(r, "throws_json", json{{"serverUrl", ""}, {"email", ""}, {"password", ""}})
                  .envelope.starts_with(R"({"err":"command throws_json failed: )"));
}

TEST(Registry, StateIsPassedByTypeAndItsAbsenceIsAnError) {
  Registry r;
  // A shared_ptr parameter is filled from ManagedState by its type, and Invoker gives the caller.
  // Neither is read from the JSON arguments, which are empty here.
  r.add("count", [](std::shared_ptr<Counter> c, const Invoker& caller) {
    ++c->value;
    return caller.window;
  });
  r.add("count_later", [](std::shared_ptr<Counter> c) -> Task<int> { co_return ++c->value; });
  ManagedState state;
  auto counter = std::make_shared<Counter>();
  // The test keeps its own pointer to the Counter it hands over, so it can inspect the value after
  // both calls.
  state.manage(counter);
  EXPECT_EQ(call(r, "count", json::object(), &state).envelope, R"({"ok":"main"})");
  EXPECT_EQ(call(r, "count_later", json::object(), &state).envelope, R"({"ok":2})");
  // Both calls saw the same Counter: the first raised it to 1 and the second to 2.
  EXPECT_EQ(counter->value, 2);
  // With no state store, the call still sends an answer, and that answer is an err.
  EXPECT_TRUE(call(r, "count").envelope.starts_with(R"({"err":)"));
  EXPECT_TRUE(call(r, "count_later", json::object(), nullptr).envelope.starts_with(R"({"err":)"));
}

TEST(Registry, DescribesEachEntrysArguments) {
  Registry r;
  r.add("start_call", [](const CallArgs&) {});
  const auto& specs = r.find("start_call")->args;
  // One spec per record entry, in declaration order. Each spec carries the key, whether it is
  // required, and a kind derived from the field's type: string gives Text, uint32 gives Integer,
  // and optional bool gives Boolean and is not required.
  ASSERT_EQ(specs.size(), 4u);
  EXPECT_EQ(specs[0].key, "roomId");
  EXPECT_TRUE(specs[0].required);
  EXPECT_EQ(specs[0].kind, ArgKind::Text);
  EXPECT_EQ(specs[1].kind, ArgKind::Integer);
  EXPECT_EQ(specs[2].kind, ArgKind::Boolean);
  EXPECT_FALSE(specs[2].required);
}

}  // namespace
}  // namespace korvane::framework

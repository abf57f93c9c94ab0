// Everything a page can call, declared one way: the application's commands, the
// framework's core operations and the plugins' operations share one table.
//
//   A command (src/shell/command_table.cpp), one line:
//     r.add("chat_rooms", commands::chat_rooms);
//   A plugin operation (in the plugin's `operations(Registry&)`), one line:
//     r.add("store.get", [this](const StoreKey& key) { return get(key); });
//
// The body's signature says the rest:
//   - where it runs: a body that returns Task<...> runs as a task of its own on the
//     runtime; any other body runs at once on the main thread;
//   - its arguments: one parameter of a described record type (json/describe.hpp)
//     receives them, read key by key in declaration order. A required key that is
//     absent, or a value of the wrong type, stops the call before the body with
//     "invalid args `{key}` for command `{name}`: {detail}"; an optional or
//     defaulted key that is absent or null takes its default; other keys are ignored;
//   - what else it needs, by type: std::shared_ptr<S> the managed state S,
//     AppHandle the application, const Invoker& the calling window;
//   - its answer: the returned value written once as JSON (void: null); the error of
//     a std::expected written as JSON (a text as a JSON string, an AppError as its
//     message). Nothing the body throws escapes: the call answers it as an error.
// The same signature gives the page's view of each entry (its argument record and its
// answer as TypeScript types), from which the build writes the page's contract.
// A name is declared once: a second declaration is a programming fault and throws.
// Names with a facility prefix ("store.get") are framework operations and pass the
// access check; names without one are the application's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.hpp"
#include "framework/managed_state.hpp"
#include "framework/responder.hpp"
#include "framework/runtime.hpp"
#include "framework/task.hpp"
#include "json/record.hpp"
#include "json/typescript.hpp"

namespace korvane::framework {

// The window a call came from ("" for calls that come from no window), and which of its pages
// (Window::page): what answers the call later reaches that page only.
struct Invoker {
  std::string window;
  std::uint64_t page = 0;
};

// The argument record of a body that takes none.
struct NoArgs {};
constexpr auto describe(json::Tag<NoArgs>) { return json::record<NoArgs>("NoArgs"); }

enum class Runs { MainThread, Runtime };
enum class ArgKind { Text, Integer, Boolean, Number, Record, List, Any };

// One argument key of an entry, as its record declares it.
struct ArgSpec {
  std::string key;
  ArgKind kind;
  bool required;
};

// One call on its way to a body.
struct Call {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  Invoker invoker;
  Responder responder;
};

// What a body may ask for besides its arguments.
struct CallContext {
  AppHandle app;  // empty outside a running application (tests)
  const ManagedState* state = nullptr;
};

// An entry as the page sees it: the TypeScript types of its argument record and of its answer.
struct PageShape {
  std::string args;
  std::string result;
};

struct Entry {
  Runs runs;
  std::vector<ArgSpec> args;
  std::function<void(const CallContext&, Call)> run;
  // Writes the interfaces of the records the entry takes and answers into `ts`, and names its types.
  PageShape (*page_shape)(json::TypeScript& ts) = nullptr;
};

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view detail);
// The same with the detail "command {command} missing required key {key}".
std::string missing_argument_text(std::string_view command, std::string_view key);
// The rejection of a call whose body threw.
std::string failure_text(std::string_view name, std::string_view what);

// Reads a call's arguments into the record A, in A's declaration order.
template <class A>
std::expected<A, std::string> read_args(std::string_view command, const nlohmann::json& object) {
  A out{};
  std::string failure;
  json::detail::each_field<A>([&](std::size_t, const auto& field) {
    using M = typename std::remove_cvref_t<decltype(field)>::member_type;
    const nlohmann::json* value = nullptr;
    if (object.is_object()) {
      auto it = object.find(std::string(field.key));
      if (it != object.end()) value = &*it;
    }
    const bool required = field.presence == json::Presence::required;
    if (!value || (value->is_null() && !required)) {
      if (required) {
        failure = missing_argument_text(command, field.key);
        return false;
      }
      json::detail::take_default(field, out);
      return true;
    }
    auto read = json::read_value<M>(*value);
    if (!read) {
      failure = invalid_argument_text(command, field.key, read.error().message);
      return false;
    }
    out.*field.member = std::move(*read);
    return true;
  });
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return out;
}

namespace detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using result = R;
  using params = std::tuple<P...>;
};
template <class R, class... P>
struct Signature<R (*)(P...) noexcept> : Signature<R (*)(P...)> {};
template <class R, class... P>
struct Signature<R(P...)> : Signature<R (*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const noexcept> : Signature<R (*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...)> : Signature<R (*)(P...)> {};

template <class T>
struct TaskResult {
  static constexpr bool is_task = false;
};
template <class T>
struct TaskResult<Task<T>> {
  static constexpr bool is_task = true;
  using type = T;
};

template <class T>
inline constexpr bool is_expected = false;
template <class T, class E>
inline constexpr bool is_expected<std::expected<T, E>> = true;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
struct SharedPtr {
  static constexpr bool value = false;
};
template <class T>
struct SharedPtr<std::shared_ptr<T>> {
  static constexpr bool value = true;
  using element = T;
};

template <class... P>
struct FirstRecord {
  using type = NoArgs;
};
template <class H, class... T>
struct FirstRecord<H, T...> {
  using type = std::conditional_t<json::Described<std::remove_cvref_t<H>>, std::remove_cvref_t<H>,
                                  typename FirstRecord<T...>::type>;
};

template <class Params>
struct ArgsOf;
template <class... P>
struct ArgsOf<std::tuple<P...>> {
  static_assert((0 + ... + (json::Described<std::remove_cvref_t<P>> ? 1 : 0)) <= 1,
                "a body takes at most one argument record");
  using type = typename FirstRecord<P...>::type;
};

template <class M>
constexpr ArgKind kind_of() {
  if constexpr (is_optional<M>)
    return kind_of<typename M::value_type>();
  else if constexpr (std::is_same_v<M, std::string>)
    return ArgKind::Text;
  else if constexpr (std::is_same_v<M, bool>)
    return ArgKind::Boolean;
  else if constexpr (std::is_integral_v<M>)
    return ArgKind::Integer;
  else if constexpr (std::is_floating_point_v<M>)
    return ArgKind::Number;
  else if constexpr (std::is_same_v<M, nlohmann::json>)
    return ArgKind::Any;
  else if constexpr (json::Described<M>)
    return ArgKind::Record;
  else
    return ArgKind::List;
}

template <class A>
std::vector<ArgSpec> arg_specs() {
  std::vector<ArgSpec> specs;
  json::detail::each_field<A>([&](std::size_t, const auto& field) {
    using M = typename std::remove_cvref_t<decltype(field)>::member_type;
    specs.push_back({std::string(field.key), kind_of<M>(), field.presence == json::Presence::required});
    return true;
  });
  return specs;
}

// What the page receives from a body that returns R.
template <class R>
struct AnswerOf {
  using type = R;
};
template <class T>
struct AnswerOf<Task<T>> : AnswerOf<T> {};
template <class T, class E>
struct AnswerOf<std::expected<T, E>> : AnswerOf<T> {};
template <>
struct AnswerOf<void> {
  using type = std::nullptr_t;
};

template <class F>
PageShape page_shape(json::TypeScript& ts);

template <class E>
std::string error_json(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return nlohmann::json(std::string_view(error)).dump();
  } else {
    nlohmann::json value = error;  // the error type's to_json
    return value.dump();
  }
}

template <class R>
void answer(const Responder& responder, const R& result) {
  if constexpr (is_expected<R>) {
    if (!result) {
      responder.reject(error_json(result.error()));
    } else if constexpr (std::is_void_v<typename R::value_type>) {
      responder.resolve("null");
    } else {
      responder.resolve(json::write(*result));
    }
  } else {
    responder.resolve(json::write(result));
  }
}

// A call's arguments, once read, and what the body may ask for.
template <class A>
struct Bound {
  const CallContext& context;
  Invoker invoker;
  A args;
};

template <class P, class A>
bool available(const Bound<A>& bound) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, AppHandle>) {
    return static_cast<bool>(bound.context.app);
  } else if constexpr (SharedPtr<D>::value) {
    return bound.context.state && bound.context.state->template get<typename SharedPtr<D>::element>();
  } else {
    return true;
  }
}

template <class P, class A>
decltype(auto) param(Bound<A>& bound) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, A>) {
    return std::move(bound.args);
  } else if constexpr (std::is_same_v<D, AppHandle>) {
    return (bound.context.app);
  } else if constexpr (std::is_same_v<D, Invoker>) {
    return (bound.invoker);
  } else if constexpr (SharedPtr<D>::value) {
    return bound.context.state->template get<typename SharedPtr<D>::element>();
  } else {
    static_assert(SharedPtr<D>::value, "a body parameter is an argument record, AppHandle, Invoker or shared state");
  }
}

template <class F, class A, class... P>
decltype(auto) call_body(const F& body, Bound<A>& bound, std::tuple<P...>*) {
  return body(param<P, A>(bound)...);
}

template <class A, class... P>
bool all_available(const Bound<A>& bound, std::tuple<P...>*) {
  return (available<P, A>(bound) && ...);
}

template <class F>
using Params = typename Signature<F>::params;
template <class F>
using ArgsRecord = typename ArgsOf<Params<F>>::type;

template <class F>
void run_now(const F& body, const CallContext& context, Call& call) {
  auto args = read_args<ArgsRecord<F>>(call.name, call.args);
  if (!args) return call.responder.reject_text(args.error());
  Bound<ArgsRecord<F>> bound{context, std::move(call.invoker), std::move(*args)};
  if (!all_available(bound, static_cast<Params<F>*>(nullptr)))
    return call.responder.reject_text(failure_text(call.name, "what it needs is not managed"));
  using R = typename Signature<F>::result;
  if constexpr (std::is_void_v<R>) {
    call_body(body, bound, static_cast<Params<F>*>(nullptr));
    call.responder.resolve("null");
  } else {
    const auto result = call_body(body, bound, static_cast<Params<F>*>(nullptr));
    answer(call.responder, result);
  }
}

template <class F>
Task<void> run_task(F body, CallContext context, Call call) {
  const Responder responder = call.responder;
  try {
    auto args = read_args<ArgsRecord<F>>(call.name, call.args);
    if (!args) {
      responder.reject_text(args.error());
      co_return;
    }
    Bound<ArgsRecord<F>> bound{context, std::move(call.invoker), std::move(*args)};
    if (!all_available(bound, static_cast<Params<F>*>(nullptr))) {
      responder.reject_text(failure_text(call.name, "what it needs is not managed"));
      co_return;
    }
    using T = typename TaskResult<typename Signature<F>::result>::type;
    auto task = call_body(body, bound, static_cast<Params<F>*>(nullptr));
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      responder.resolve("null");
    } else {
      const T result = co_await std::move(task);
      answer(responder, result);
    }
  } catch (const std::exception& e) {
    responder.reject_text(failure_text(call.name, e.what()));
  } catch (...) {
    responder.reject_text(failure_text(call.name, "unknown exception"));
  }
}

template <class F>
PageShape page_shape(json::TypeScript& ts) {
  using A = ArgsRecord<F>;
  PageShape shape;
  if constexpr (std::is_same_v<A, NoArgs>) {
    shape.args = "Record<string, never>";
  } else {
    ts.add_arguments<A>();
    shape.args = std::string(json::description<A>.name);
  }
  shape.result = ts.type_of<typename AnswerOf<typename Signature<F>::result>::type>();
  return shape;
}

}  // namespace detail

class Registry {
 public:
  // Declares what `name` runs. Throws std::logic_error when the name is already declared.
  template <class F>
  Registry& add(std::string name, F body) {
    if (entries_.contains(name)) throw std::logic_error("the page's operation " + name + " is declared twice");
    using Result = typename detail::Signature<F>::result;
    Entry entry;
    entry.args = detail::arg_specs<detail::ArgsRecord<F>>();
    entry.page_shape = &detail::page_shape<F>;
    if constexpr (detail::TaskResult<Result>::is_task) {
      entry.runs = Runs::Runtime;
      entry.run = [body](const CallContext& context, Call call) {
        spawn(detail::run_task(body, context, std::move(call)));
      };
    } else {
      entry.runs = Runs::MainThread;
      entry.run = [body](const CallContext& context, Call call) { detail::run_now(body, context, call); };
    }
    entries_.emplace(std::move(name), std::move(entry));
    return *this;
  }

  const Entry* find(std::string_view name) const;
  const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }

  // Runs the entry named call.name; false (and no answer) when there is none.
  // Nothing the body throws escapes: the call is answered as an error.
  bool run(const CallContext& context, Call call) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace korvane::framework

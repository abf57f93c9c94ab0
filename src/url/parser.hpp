// The URL Standard's basic URL parser: one state machine that parses whole addresses and, started
// in a given state on an existing URL, implements the setters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace korvane::url {

class Parser {
 public:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // A whole address, optionally relative to `base`.
  static std::expected<Url, ParseError> parse(std::string_view input, const Url* base);

  // Runs the machine on `url` from `state_override` (the setters' way in). Answers false when the
  // parser fails; `url` is then left as it was.
  static bool parse_into(Url& url, std::string_view input, State state_override);

  // Special-scheme helpers shared with the getters.
  static bool is_special_scheme(std::string_view scheme);
  static std::optional<std::uint16_t> default_port(std::string_view scheme);
  static std::string serialize(const Url& url);
  static std::string serialize_path(const Url& url);

 private:
  Parser(std::string input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(std::move(input)), base_(base), url_(url), override_(state_override) {}

  // nullopt: finished (or stopped early by a setter); otherwise the failure.
  std::optional<ParseError> run();

  // One step of the machine for the current byte; the character is `c`, -1 at the end.
  enum class Step { Continue, Return, Fail };
  Step step(int c);

  bool remaining_starts_with(char c) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() && input_[next] == c;
  }
  bool special() const { return is_special_scheme(url_.scheme_); }
  bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }
  void shorten_path();
  bool starts_with_windows_drive_letter_at(std::ptrdiff_t index) const;

  std::string input_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::optional<ParseError> error_;
};

}  // namespace korvane::url

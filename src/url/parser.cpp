/*
 * Runs the URL Standard's basic parser as a state machine that reads one byte at a time, and
 * serialises the resulting Url. parse and parse_into build a Parser around cleaned input, a
 * reference to the Url to fill and an optional base. run then feeds step one byte per call, and -1
 * once the bytes are used up. States hand over by setting state_ and often stepping pointer_ back
 * one, so the same byte, or the end, is read again in the next state. buffer_ collects scheme,
 * credential, host, port, segment or query text until a delimiter flushes it into the Url, and a
 * state override makes several states stop early with Step::Return.
 */
#include "url/parser.hpp"

#include "url/encode.hpp"
#include "url/host.hpp"

namespace korvane::url {

namespace {

using detail::ascii_lower;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

// The end marker passed to step; real bytes arrive widened to 0–255, so they never equal it.
constexpr int kEof = -1;

// Covers every byte up to 0x20: NUL, all C0 controls and the space.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere. A setter's value
// keeps its outer spaces.
std::string clean_input(std::string_view raw, bool trim) {
  // parse passes trim=true and parse_into passes false.
  if (trim) {
    while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
  }
  std::string out;
  out.reserve(raw.size());
  for (const char c : raw) {
    if (!is_tab_or_newline(c)) out += c;
  }
  // The filtered bytes pass through detail::to_well_formed_utf8, and the machine reads its result
  // byte by byte.
  return detail::to_well_formed_utf8(out);
}

// ASCII-only case folding through ascii_lower, used for the percent-encoded dot forms; strings of
// different lengths never match.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A lone dot segment: "." or "%2e" in any case, so "%2E" counts too.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

// Two dots with either or both written as %2e, each form matched case-insensitively.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Two bytes, an ASCII letter then ':' or '|', as in "C|"; the normalised form below accepts only
// ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

}  // namespace

// Exactly six schemes are special; "file" is among them but has no default port below.
bool Parser::is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// file and every non-special scheme answer nullopt, so the Port state never drops a port for them.
std::optional<std::uint16_t> Parser::default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// An opaque path is returned verbatim; otherwise each segment gets a leading '/', so [] gives ""
// and ["a",""] gives "/a/".
std::string Parser::serialize_path(const Url& url) {
  if (url.opaque_path_) return *url.opaque_path_;
  std::string out;
  for (const auto& segment : url.path_) {
    out += '/';
    out += segment;
  }
  return out;
}

// The "//" part is written only when a host exists, even the empty one; '@' only follows a
// non-empty username or password, and ':' only a non-empty password.
std::string Parser::serialize(const Url& url) {
  std::string out = url.scheme_ + ":";
  if (url.host_) {
    out += "//";
    if (!url.username_.empty() || !url.password_.empty()) {
      out += url.username_;
      if (!url.password_.empty()) out += ":" + url.password_;
      out += '@';
    }
    out += *url.host_;
    // The Port state stores port_ only when it differs from the scheme's default, so it is printed
    // as stored.
    if (url.port_) out += ":" + std::to_string(*url.port_);
  }
  // Without this, a path whose first segment is empty would read back as a host.
  if (!url.host_ && !url.opaque_path_ && url.path_.size() > 1 && url.path_.front().empty()) out += "/.";
  out += serialize_path(url);
  if (url.query_) out += "?" + *url.query_;
  if (url.fragment_) out += "#" + *url.fragment_;
  return out;
}

// The Parser fills the Url through its reference; on failure the Url is dropped and only the error
// returns.
std::expected<Url, ParseError> Parser::parse(std::string_view input, const Url* base) {
  Url url;
  Parser parser(clean_input(input, true), base, url, std::nullopt);
  if (auto error = parser.run()) return std::unexpected(*error);
  return url;
}

bool Parser::parse_into(Url& url, std::string_view input, State state_override) {
  // The machine changes the URL as it goes; a failure must leave the caller's copy untouched.
  Url copy = url;
  Parser parser(clean_input(input, false), nullptr, copy, state_override);
  // The constructor only records the override; this line makes the machine start in that state
  // instead of SchemeStart.
  parser.state_ = state_override;
  // run answers nullopt both on completion and on an early Return, so both commit the copy.
  if (parser.run()) return false;
  url = std::move(copy);
  return true;
}

// After a Continue, a pointer at or past the end means the end marker was just handled, so the
// loop stops; otherwise the pointer advances. States that move pointer_ back (to -1 in Scheme, or
// by one elsewhere) rely on this ++ landing on the byte or end they want read again.
std::optional<ParseError> Parser::run() {
  const auto size = static_cast<std::ptrdiff_t>(input_.size());
  while (true) {
    // Widening through unsigned char keeps bytes 0x80–0xFF positive and distinct from kEof.
    const int c = pointer_ < size ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]) : kEof;
    switch (step(c)) {
      case Step::Fail:
        return error_;
      case Step::Return:
        return std::nullopt;
      case Step::Continue:
        break;
    }
    if (pointer_ >= size) return std::nullopt;
    ++pointer_;
  }
}

void Parser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
  if (!path.empty()) path.pop_back();
}

// True when input_ at index begins with a drive letter followed by the end, '/', '\', '?' or '#';
// "C:x" does not count, and a negative index answers false.
bool Parser::starts_with_windows_drive_letter_at(std::ptrdiff_t index) const {
  if (index < 0) return false;
  const std::string_view rest = std::string_view(input_).substr(static_cast<std::size_t>(index));
  if (rest.size() < 2 || !is_windows_drive_letter(rest.substr(0, 2))) return false;
  if (rest.size() == 2) return true;
  const char third = rest[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Handles byte c in state_ and answers whether to go on, stop with success, or fail; fail stores
// the error that run hands back.
Parser::Step Parser::step(int c) {
  using Kind = ParseError::Kind;
  const auto fail = [this](Kind kind) {
    error_ = ParseError(kind);
    return Step::Fail;
  };
  // At the end ch is '\0', so each delimiter test that could match '\0' also checks eof.
  const char ch = c == kEof ? '\0' : static_cast<char>(c);
  const bool eof = c == kEof;
  // The end of an authority or host: EOF, "/", "?", "#", and "\" in special URLs.
  const auto ends_authority = [&] { return eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\'); };

  switch (state_) {
    case State::SchemeStart:
      // A leading letter starts the scheme; anything else is read again as a schemeless input, or
      // fails under an override.
      if (!eof && is_ascii_alpha(ch)) {
        buffer_ += ascii_lower(ch);
        state_ = State::Scheme;
      } else if (!override_) {
        state_ = State::NoScheme;
        --pointer_;
      } else {
        return fail(Kind::RelativeUrlWithoutBase);
      }
      return Step::Continue;

    case State::Scheme:
      if (!eof && (detail::is_ascii_digit(ch) || is_ascii_alpha(ch) || ch == '+' || ch == '-' || ch == '.')) {
        buffer_ += ascii_lower(ch);
      } else if (ch == ':' && !eof) {
        if (override_) {
          // The scheme setter may not cross between special and non-special schemes, nor make a
          // "file" URL out of one with credentials or a port, nor leave "file" with an empty host.
          if (special() != is_special_scheme(buffer_)) return Step::Return;
          if ((includes_credentials() || url_.port_) && buffer_ == "file") return Step::Return;
          if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) return Step::Return;
        }
        // Each refusal above returns before the scheme is assigned, so parse_into reports success
        // with the URL unchanged.
        url_.scheme_ = buffer_;
        if (override_) {
          // After a scheme change, a port equal to the new default is dropped, e.g. port 443 when
          // setting "https".
          if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
          return Step::Return;
        }
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::File;
        } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::PathOrAuthority;
          ++pointer_;
        } else {
          // A non-special scheme with no '/' after the colon gets an opaque path, as in
          // "mailto:x".
          url_.opaque_path_ = std::string();
          state_ = State::OpaquePath;
        }
      } else if (!override_) {
        // Not a scheme after all: the buffer is discarded, and pointer -1 makes run restart at
        // byte 0 in NoScheme.
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;
      } else {
        return fail(Kind::RelativeUrlWithoutBase);
      }
      return Step::Continue;

    case State::NoScheme:
      // Needs a base; against a base with an opaque path only a fragment-only input such as "#x"
      // succeeds, taking scheme, path and query from the base.
      if (!base_) return fail(Kind::RelativeUrlWithoutBase);
      if (base_->opaque_path_ && ch != '#') return fail(Kind::RelativeUrlWithCannotBeABaseBase);
      if (base_->opaque_path_) {
        url_.scheme_ = base_->scheme_;
        url_.opaque_path_ = base_->opaque_path_;
        url_.query_ = base_->query_;
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (base_->scheme_ != "file") {
        state_ = State::Relative;
        --pointer_;
      } else {
        state_ = State::File;
        --pointer_;
      }
      return Step::Continue;

    case State::SpecialRelativeOrAuthority:
      // Two slashes start a new authority; anything else is relative to the base.
      if (ch == '/' && remaining_starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::Relative;
        --pointer_;
      }
      return Step::Continue;

    case State::PathOrAuthority:
      if (ch == '/' && !eof) {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return Step::Continue;

    case State::Relative:
      url_.scheme_ = base_->scheme_;
      // A slash, or '\' when special, leads to an authority or an absolute path; otherwise the
      // base's credentials, host, port, path and query are copied, and at the end of input all of
      // them remain.
      if (ch == '/' && !eof) {
        state_ = State::RelativeSlash;
      } else if (special() && ch == '\\') {
        state_ = State::RelativeSlash;
      } else {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (ch == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (ch == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (!eof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::Path;
          --pointer_;
        }
      }
      return Step::Continue;

    case State::RelativeSlash:
      // A second slash of either kind in special URLs opens an authority; otherwise the path is
      // absolute and the host fields come from the base.
      if (special() && (ch == '/' || ch == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (ch == '/' && !eof) {
        state_ = State::Authority;
      } else {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
        state_ = State::Path;
        --pointer_;
      }
      return Step::Continue;

    case State::SpecialAuthoritySlashes:
      // Without the second '/', SpecialAuthorityIgnoreSlashes still accepts the input, so "http:h"
      // reaches the authority with host "h".
      if (ch == '/' && remaining_starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        --pointer_;
      }
      return Step::Continue;

    case State::SpecialAuthorityIgnoreSlashes:
      // Skips any run of '/' and '\' before the authority.
      if (eof || (ch != '/' && ch != '\\')) {
        state_ = State::Authority;
        --pointer_;
      }
      return Step::Continue;

    case State::Authority:
      if (ch == '@' && !eof) {
        // Each '@' flushes the buffer into the credentials; from the second '@' on, "%40" is
        // prepended, since the earlier '@' belongs to the userinfo. The first ':' overall switches
        // to the password, which also takes every later ':', and each byte is encoded with the
        // userinfo set.
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (const char b : buffer_) {
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          detail::append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                                         std::string_view(&b, 1), EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (ends_authority()) {
        // An '@' with nothing after it is an empty host. Otherwise the pointer goes back over the
        // host text and the delimiter: for "u@host/", five back from '/', and run's ++ lands on
        // 'h'.
        if (at_sign_seen_ && buffer_.empty()) return fail(Kind::EmptyHost);
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += ch;
      }
      return Step::Continue;

    case State::Host:
    case State::Hostname:
      // With an override on a file URL, the host setters go through FileHost instead.
      if (override_ && url_.scheme_ == "file") {
        --pointer_;
        state_ = State::FileHost;
      } else if (ch == ':' && !eof && !inside_brackets_) {
        if (buffer_.empty()) return fail(Kind::EmptyHost);
        // The hostname setter stops at ':' before any host is stored.
        if (override_ == State::Hostname) return Step::Return;
        // parse_host takes the opaque-host route for non-special schemes, and its error kind is
        // passed on.
        auto host = detail::parse_host(buffer_, !special());
        if (!host) return fail(host.error().kind());
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::Port;
      } else if (ends_authority()) {
        // The delimiter is stepped back so PathStart reads it; only special schemes reject an
        // empty buffer here.
        --pointer_;
        if (special() && buffer_.empty()) return fail(Kind::EmptyHost);
        // A setter may not empty the host while credentials or a port remain; it stops with the
        // URL as before.
        if (override_ && buffer_.empty() && (includes_credentials() || url_.port_)) return Step::Return;
        auto host = detail::parse_host(buffer_, !special());
        if (!host) return fail(host.error().kind());
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::PathStart;
        if (override_) return Step::Return;
      } else {
        if (ch == '[') inside_brackets_ = true;
        if (ch == ']') inside_brackets_ = false;
        buffer_ += ch;
      }
      return Step::Continue;

    case State::Port:
      // Digits accumulate; any other byte ends the port at a delimiter or under an override (the
      // port setter keeps 8080 from "8080x"), and fails elsewhere.
      if (!eof && is_ascii_digit(ch)) {
        buffer_ += ch;
      } else if (ends_authority() || override_) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          // The bound is checked after each digit, so a long string fails before the 32-bit value
          // can wrap: "65536" fails, "065535" passes.
          for (const char digit : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            if (port > 65535) return fail(Kind::InvalidPort);
          }
          if (default_port(url_.scheme_) == port) {
            url_.port_.reset();
          } else {
            url_.port_ = static_cast<std::uint16_t>(port);
          }
          buffer_.clear();
        }
        if (override_) return Step::Return;
        state_ = State::PathStart;
        --pointer_;
      } else {
        return fail(Kind::InvalidPort);
      }
      return Step::Continue;

    case State::File:
      // The host starts empty; a slash goes to FileSlash, and a file base lends its host, path and
      // query, all of which remain at the end of input.
      url_.scheme_ = "file";
      url_.host_ = std::string();
      if (!eof && (ch == '/' || ch == '\\')) {
        state_ = State::FileSlash;
      } else if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (ch == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (ch == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (!eof) {
          url_.query_.reset();
          // A path starting with a drive letter replaces the base path instead of shortening it:
          // with a file base, "D|/x" gives "/D:/x".
          if (!starts_with_windows_drive_letter_at(pointer_)) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::Path;
          --pointer_;
        }
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return Step::Continue;

    case State::FileSlash:
      if (!eof && (ch == '/' || ch == '\\')) {
        state_ = State::FileHost;
      } else {
        if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          if (!starts_with_windows_drive_letter_at(pointer_) && !base_->path_.empty() &&
              is_normalized_windows_drive_letter(base_->path_.front())) {
            url_.path_.push_back(base_->path_.front());
          }
        }
        state_ = State::Path;
        --pointer_;
      }
      return Step::Continue;

    case State::FileHost:
      // Collects the host up to a delimiter, which is read again in the next state.
      if (eof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
        --pointer_;
        if (!override_ && is_windows_drive_letter(buffer_)) {
          // "file://C|/x": the drive letter is the first path segment, not a host; the buffer
          // carries it into the path state.
          state_ = State::Path;
        } else if (buffer_.empty()) {
          url_.host_ = std::string();
          if (override_) return Step::Return;
          state_ = State::PathStart;
        } else {
          auto host = detail::parse_host(buffer_, !special());
          if (!host) return fail(host.error().kind());
          if (*host == "localhost") host->clear();
          url_.host_ = std::move(*host);
          if (override_) return Step::Return;
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_ += ch;
      }
      return Step::Continue;

    case State::PathStart:
      // Special URLs consume one '/' or '\' here and read anything else again; non-special ones
      // start the query or fragment at '?' or '#' unless a setter runs.
      if (special()) {
        state_ = State::Path;
        if (eof || (ch != '/' && ch != '\\')) --pointer_;
      } else if (!override_ && ch == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
      } else if (!override_ && ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (!eof) {
        state_ = State::Path;
        if (ch != '/') --pointer_;
      } else if (override_ && !url_.host_) {
        url_.path_.emplace_back();
      }
      return Step::Continue;

    case State::Path: {
      // A segment ends at the end, at '/', at '\' in special URLs, and at '?' or '#' unless a
      // setter runs, which keeps them in the segment.
      const bool slash = (!eof && ch == '/') || (special() && ch == '\\');
      if (eof || slash || (!override_ && (ch == '?' || ch == '#'))) {
        // ".." drops the last segment and, when no slash follows, adds an empty one, so "/a/.."
        // gives "/"; "." likewise gives "/a/" for "/a/." and is dropped before a slash.
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash) url_.path_.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
          url_.path_.emplace_back();
        } else if (!is_single_dot(buffer_)) {
          // The first segment of a file path written "C|" is stored as "C:".
          if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
          url_.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (ch == '?' && !eof) {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (ch == '#' && !eof) {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        }
      } else {
        // Other bytes are percent-encoded one at a time with the path set.
        detail::append_percent_encoded(buffer_, std::string_view(&ch, 1), EncodeSet::Path);
      }
      return Step::Continue;
    }

    case State::OpaquePath:
      // Bytes get only the C0-control set; '?' and '#' switch to the query and fragment.
      if (ch == '?' && !eof) {
        url_.query_ = std::string();
        state_ = State::Query;
      } else if (ch == '#' && !eof) {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (ch == ' ' && !eof) {
        // A space right before the query or fragment is escaped, so that the path never ends in a
        // space that a later edit could leave dangling.
        *url_.opaque_path_ += (remaining_starts_with('?') || remaining_starts_with('#')) ? "%20" : " ";
      } else if (!eof) {
        detail::append_percent_encoded(*url_.opaque_path_, std::string_view(&ch, 1), EncodeSet::C0Control);
      }
      return Step::Continue;

    case State::Query:
      // Query bytes are buffered and encoded together at '#' or the end, with the special-query
      // set for special schemes; under an override '#' is no delimiter and goes into the buffer.
      if ((!override_ && ch == '#' && !eof) || eof) {
        if (!url_.query_) url_.query_ = std::string();
        detail::append_percent_encoded(*url_.query_, buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        buffer_.clear();
        if (ch == '#' && !eof) {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        }
      } else {
        buffer_ += ch;
      }
      return Step::Continue;

    case State::Fragment:
      // Each byte is appended encoded; the end adds nothing, so "#" alone leaves an empty but
      // present fragment.
      if (!eof) {
        if (!url_.fragment_) url_.fragment_ = std::string();
        detail::append_percent_encoded(*url_.fragment_, std::string_view(&ch, 1), EncodeSet::Fragment);
      }
      return Step::Continue;
  }
  // Reached only for a state_ value outside the enumerators, since every case returns.
  return Step::Continue;
}

}  // namespace korvane::url

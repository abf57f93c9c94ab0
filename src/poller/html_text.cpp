#include "poller/html_text.hpp"

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane::poller {

namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8

// The code point that starts at `at` and its length in bytes; an ill-formed sequence (a stray
// byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF) reads as U+FFFD over its first
// byte, as a browser's decoder reads it.
std::pair<char32_t, std::size_t> next_code_point(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (at + len > s.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(cp), bytes)));
}

// Characters that are not text: C0 controls other than white space, U+FFFE and U+FFFF. libxml2
// drops them as it reads, and the page's reading drops them too.
bool is_dropped_control(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The white space a line is trimmed of, written once: the ASCII white space, the line tabulation
// and Unicode's other spaces and line separators, the no-break ones and U+FEFF included.
bool is_trimmed_space(char32_t c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r' || c == ' ' || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// ---------------------------------------------------------------------------------------------
// The pass before libxml2.
//
// libxml2 2.9 reads HTML as HTML 4 did, where a browser follows HTML5's tokenizer. Its tree
// building (which element closes which) is kept; what it would read otherwise is given to it
// already read:
// - the input is valid UTF-8, line breaks are LF, a form feed is a space (libxml2 drops it) and
//   NUL goes;
// - text holds no character reference but "&lt;" and "&amp;": every reference is decoded here
//   as browsers decode them (the numeric ones from 128 to 159 as windows-1252, 0, surrogates and
//   what lies beyond U+10FFFF as U+FFFD, the legacy names without ";"), so libxml2 sees no
//   reference it could read otherwise, and an "&" that starts none stays text;
// - a "<" that starts no tag ("x < 3", "<3") is text, "</>" nothing; comments, bogus comments
//   ("<![if !supportLists]>", "<?php ... >") and doctypes go;
// - tags come out as "<name>" or "</name>", without attributes (nothing reads them), a tag cut
//   by the end of the input goes; html, head and body tags go (a fragment's parser ignores
//   them); end tags go before the first start tag of the body's, as a fragment's parser ignores
//   them there, and later "</br>" is "<br>" and "</p>" an empty paragraph (see tag());
// - the contents of raw-text elements (script, style, xmp, iframe, noembed, noframes, and
//   noscript, as the page parses with scripting on) and of title and textarea run to their end
//   tag whatever they hold, and <plaintext> to the end;
// - a line feed right after <pre>, <listing> or <textarea> goes;
// - a template's contents go, and xmp, listing, plaintext, menu, dir, center and search close
//   an open paragraph first, as in a browser.
// The whole is given inside <body>, where libxml2 opens no implied paragraph around text.

constexpr std::array<char16_t, 32> kWindows1252{0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                                0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The names a reference may give without its ";" (HTML5's legacy list), longest match first is
// found by trying each.
constexpr std::array<std::string_view, 106> kLegacyNames{
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",  "Igrave", "Iuml",   "LT",     "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde",
    "auml",   "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute", "ecirc",
    "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave",
    "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute",
    "ocirc",  "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",
    "raquo",  "reg",    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

// The code point of a reference's name, 0 for an unknown one. libxml2's table holds HTML 4's
// names (all of them HTML5's too); HTML5 adds upper-case forms of five and moved lang and rang.
char32_t named_reference(std::string_view name) {
  if (name == "lang") return 0x27E8;
  if (name == "rang") return 0x27E9;
  std::string key(name);
  if (key == "AMP" || key == "COPY" || key == "GT" || key == "LT" || key == "QUOT" || key == "REG")
    std::transform(key.begin(), key.end(), key.begin(), ascii_lower);
  const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key.c_str()));
  return entity ? static_cast<char32_t>(entity->value) : 0;
}

class Prepass {
 public:
  explicit Prepass(std::string_view html) : in_(sanitise(html)) {}

  std::string run() {
    out_.reserve(in_.size() + in_.size() / 8 + 16);
    out_ = "<body>";
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '&') {
        reference();
      } else if (c == '<') {
        markup();
      } else {
        out_.push_back(c);
        ++at_;
      }
    }
    if (templates_ > 0) out_.resize(before_template_);
    return std::move(out_);
  }

 private:
  // Valid UTF-8, LF line breaks, form feeds as spaces, no NUL.
  static std::string sanitise(std::string_view html) {
    std::string s;
    s.reserve(html.size());
    for (std::size_t at = 0; at < html.size();) {
      auto [cp, len] = next_code_point(html, at);
      at += len;
      if (cp == '\r') {
        if (at < html.size() && html[at] == '\n') ++at;
        cp = '\n';
      } else if (cp == '\f') {
        cp = ' ';
      } else if (cp == 0) {
        continue;
      }
      append_utf8(s, cp);
    }
    return s;
  }

  char peek(std::size_t ahead = 0) const { return at_ + ahead < in_.size() ? in_[at_ + ahead] : '\0'; }

  bool starts_with_nocase(std::size_t at, std::string_view word) const {
    if (at + word.size() > in_.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (ascii_lower(in_[at + i]) != word[i]) return false;
    return true;
  }

  // A decoded character, written so that libxml2 reads it back as that character.
  void emit(char32_t cp) {
    if (cp == '<') {
      out_ += "&lt;";
    } else if (cp == '&') {
      out_ += "&amp;";
    } else if (cp == '\f') {
      out_.push_back(' ');
    } else if (!is_dropped_control(cp)) {
      append_utf8(out_, cp);
    }
  }

  // At an "&" of text: the reference it starts, decoded, or the "&" as text.
  void reference() {
    std::size_t p = at_ + 1;
    if (peek(1) == '#') {
      p = at_ + 2;
      const bool hex = p < in_.size() && (in_[p] == 'x' || in_[p] == 'X');
      if (hex) ++p;
      const std::size_t digits = p;
      char32_t value = 0;
      for (; p < in_.size(); ++p) {
        const char c = in_[p];
        int digit = 0;
        if (is_ascii_digit(c)) {
          digit = c - '0';
        } else if (hex && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') {
          digit = ascii_lower(c) - 'a' + 10;
        } else {
          break;
        }
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
      }
      if (p == digits) {  // "&#" or "&#x" without a digit: text
        out_ += "&amp;";
        ++at_;
        return;
      }
      if (p < in_.size() && in_[p] == ';') ++p;
      if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        value = 0xFFFD;
      } else if (value >= 0x80 && value <= 0x9F) {
        value = kWindows1252[value - 0x80];
      }
      emit(value);
      at_ = p;
      return;
    }
    while (p < in_.size() && is_ascii_alnum(in_[p])) ++p;
    const std::string_view name(in_.data() + at_ + 1, p - at_ - 1);
    if (!name.empty() && p < in_.size() && in_[p] == ';') {
      if (char32_t cp = named_reference(name)) {
        emit(cp);
        at_ = p + 1;
        return;
      }
    }
    std::string_view longest;
    for (std::string_view legacy : kLegacyNames)
      if (legacy.size() > longest.size() && name.starts_with(legacy)) longest = legacy;
    if (!longest.empty()) {
      emit(named_reference(longest));
      at_ += 1 + longest.size();
      return;
    }
    out_ += "&amp;";
    ++at_;
  }

  // At a "<": a tag, a comment, a bogus comment, a doctype, or a "<" of text.
  void markup() {
    const char next = peek(1);
    if (is_ascii_alpha(next)) {
      tag(false);
    } else if (next == '/' && is_ascii_alpha(peek(2))) {
      tag(true);
    } else if (next == '/' && peek(2) == '>') {
      at_ += 3;
    } else if (next == '/' && at_ + 2 < in_.size()) {
      skip_past('>', at_ + 2);
    } else if (next == '!' && peek(2) == '-' && peek(3) == '-') {
      comment();
    } else if (next == '!' || next == '?') {
      skip_past('>', at_ + 2);
    } else {
      out_ += "&lt;";
      ++at_;
    }
  }

  void skip_past(char end, std::size_t from) {
    const std::size_t found = in_.find(end, from);
    at_ = found == std::string::npos ? in_.size() : found + 1;
  }

  // "<!--" ... "-->" or "--!>"; "<!-->" and "<!--->" are empty comments; an open one runs to
  // the end.
  void comment() {
    const std::size_t body = at_ + 4;
    if (peek(4) == '>') {
      at_ = body + 1;
      return;
    }
    if (peek(4) == '-' && peek(5) == '>') {
      at_ = body + 2;
      return;
    }
    for (std::size_t dashes = in_.find("--", body); dashes != std::string::npos; dashes = in_.find("--", dashes + 1)) {
      if (dashes + 2 < in_.size() && in_[dashes + 2] == '>') {
        at_ = dashes + 3;
        return;
      }
      if (dashes + 3 < in_.size() && in_[dashes + 2] == '!' && in_[dashes + 3] == '>') {
        at_ = dashes + 4;
        return;
      }
    }
    at_ = in_.size();
  }

  // Reads a tag from its "<" to its ">" (the attributes' quoted values may hold ">"); its
  // lower-case name, or nothing when the input ends inside it.
  std::optional<std::string> read_tag(bool end) {
    std::size_t p = at_ + (end ? 2 : 1);
    std::string name;
    while (p < in_.size() && !is_ascii_space(in_[p]) && in_[p] != '/' && in_[p] != '>')
      name.push_back(ascii_lower(in_[p++]));
    while (p < in_.size() && in_[p] != '>') {
      const char c = in_[p];
      if (c == '=') {
        // A value: skip white space, then a quoted value runs to its quote.
        ++p;
        while (p < in_.size() && is_ascii_space(in_[p])) ++p;
        if (p < in_.size() && (in_[p] == '"' || in_[p] == '\'')) {
          const std::size_t close = in_.find(in_[p], p + 1);
          if (close == std::string::npos) {
            p = in_.size();
            break;
          }
          p = close + 1;
        }
        continue;
      }
      ++p;
    }
    if (p >= in_.size()) {
      at_ = in_.size();
      return std::nullopt;
    }
    at_ = p + 1;
    return name;
  }

  static bool plain_name(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-'; });
  }

  void tag(bool end) {
    std::optional<std::string> name = read_tag(end);
    if (!name) return;
    if (!end && !in_body_)
      in_body_ =
          !(*name == "base" || *name == "basefont" || *name == "bgsound" || *name == "link" || *name == "meta" ||
            *name == "noframes" || *name == "script" || *name == "style" || *name == "template" || *name == "title");
    if (*name == "html" || *name == "head" || *name == "body") return;
    // A template's contents are a fragment of their own, never read: they go, and nothing in them closes an element
    // outside.
    if (*name == "template") {
      if (!end && templates_++ == 0) {
        before_template_ = out_.size();
        in_body_before_template_ = in_body_;
        in_body_ = false;
      } else if (end && templates_ > 0 && --templates_ == 0) {
        out_.resize(before_template_);
        in_body_ = in_body_before_template_;
      }
      return;
    }
    // A name libxml2 would read otherwise ("a:b", "p$") is some unknown element to a browser.
    if (!plain_name(*name)) *name = "x-unknown";
    if (end) {
      // At the fragment's top, before a start tag of the body's, a browser ignores every end tag. Later, "</br>" is
      // a line break, and a "</p>" closes a paragraph, or opens and closes an empty one when none is open: as an
      // empty paragraph, whose breaks end no line, both read alike.
      if (!in_body_) return;
      out_ += *name == "br" ? "<br>" : *name == "p" ? "<p></p>" : "</" + *name + ">";
      return;
    }
    // These close an open paragraph, as the blocks do, without being blocks themselves.
    if (*name == "xmp" || *name == "listing" || *name == "plaintext" || *name == "menu" || *name == "dir" ||
        *name == "center" || *name == "search")
      out_ += "</p>";
    out_ += "<" + *name + ">";
    if (*name == "script" || *name == "style" || *name == "xmp" || *name == "iframe" || *name == "noembed" ||
        *name == "noframes" || *name == "noscript") {
      raw_text(*name, false);
    } else if (*name == "title" || *name == "textarea") {
      raw_text(*name, true);
    } else if (*name == "plaintext") {
      while (at_ < in_.size()) text_byte();
    } else if ((*name == "pre" || *name == "listing") && peek() == '\n') {
      ++at_;
    }
  }

  // One byte of text that holds no reference, as text.
  void text_byte() {
    const char c = in_[at_++];
    if (c == '<') {
      out_ += "&lt;";
    } else if (c == '&') {
      out_ += "&amp;";
    } else {
      out_.push_back(c);
    }
  }

  // The contents of an element whose text runs to its own end tag, "</name" followed by white
  // space, "/" or ">", as text; references are decoded in title and textarea only.
  void raw_text(const std::string& name, bool references) {
    if (name == "textarea" && peek() == '\n') ++at_;
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '<' && peek(1) == '/' && starts_with_nocase(at_ + 2, name)) {
        const char after = at_ + 2 + name.size() < in_.size() ? in_[at_ + 2 + name.size()] : '\0';
        if (is_ascii_space(after) || after == '/' || after == '>') {
          read_tag(true);
          break;
        }
      }
      if (c == '&' && references) {
        reference();
      } else {
        text_byte();
      }
    }
    out_ += "</" + name + ">";
  }

  std::string in_;
  std::string out_;
  std::size_t at_ = 0;
  bool in_body_ = false;  // a start tag other than the head's elements has been read
  int templates_ = 0;     // the templates open
  std::size_t before_template_ = 0;
  bool in_body_before_template_ = false;
};

// ---------------------------------------------------------------------------------------------
// The lines, from libxml2's elements and text.

bool is_block(std::string_view name) {
  static constexpr std::array<std::string_view, 39> kBlocks{
      "address", "article",  "aside",      "blockquote", "caption", "dd",    "details", "dialog", "div", "dl",
      "dt",      "fieldset", "figcaption", "figure",     "footer",  "form",  "h1",      "h2",     "h3",  "h4",
      "h5",      "h6",       "header",     "hgroup",     "hr",      "li",    "main",    "nav",    "ol",  "p",
      "pre",     "section",  "summary",    "table",      "tbody",   "tfoot", "thead",   "tr",     "ul"};
  return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool is_dropped(std::string_view name) {
  return name == "script" || name == "style" || name == "template" || name == "head" || name == "title" ||
         name == "noscript";
}

class Lines {
 public:
  void start(std::string_view name) {
    const bool cell = name == "td" || name == "th";
    if (dropping_ == 0 && cell && !open_.empty() && open_.back().cells++ > 0) text(" ");
    open_.push_back({std::string(name), 0});
    if (dropping_ > 0 || is_dropped(name)) {
      ++dropping_;
      return;
    }
    if (name == "br") {
      end_line();
    } else if (is_block(name)) {
      soft_break();
    }
    if (name == "pre") ++pre_;
  }

  void end(std::string_view name) {
    // libxml2 closes what it opened, in order; an end it reports for nothing open is passed over.
    auto it = std::find_if(open_.rbegin(), open_.rend(), [&](const Open& o) { return o.name == name; });
    if (it == open_.rend()) return;
    while (!open_.empty()) {
      Open last = std::move(open_.back());
      open_.pop_back();
      if (dropping_ > 0) {
        --dropping_;
      } else {
        if (is_block(last.name)) soft_break();
        if (last.name == "pre") --pre_;
      }
      if (last.name == name) break;
    }
  }

  void text(std::string_view s) {
    if (dropping_ > 0) return;
    for (char c : s) {
      if (c == '\n' && pre_ > 0) {
        end_line();
      } else if (is_ascii_space(c)) {
        if (line_.empty() || line_.back() != ' ') line_.push_back(' ');
      } else {
        line_.push_back(c);
        blank_ = false;
      }
    }
  }

  // The lines joined with "\n", without empty lines at either end or two in a row.
  std::string finish() {
    soft_break();
    std::vector<std::string_view> kept;
    for (const std::string& line : lines_)
      if (!line.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(line);
    if (!kept.empty() && kept.back().empty()) kept.pop_back();
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) out.push_back('\n');
      out += kept[i];
    }
    return out;
  }

 private:
  struct Open {
    std::string name;
    int cells;
  };

  // A block's start or end: the line ends when it holds more than ASCII white space.
  void soft_break() {
    if (!blank_) end_line();
  }

  void end_line() {
    lines_.push_back(trim_white_space(line_));
    line_.clear();
    blank_ = true;
  }

  std::vector<Open> open_;
  int dropping_ = 0;
  int pre_ = 0;
  std::string line_;
  bool blank_ = true;  // the line holds only ASCII white space
  std::vector<std::string> lines_;
};

Lines& lines_of(void* context) { return *static_cast<Lines*>(context); }

void on_start(void* context, const xmlChar* name, const xmlChar**) {
  lines_of(context).start(reinterpret_cast<const char*>(name));
}
void on_end(void* context, const xmlChar* name) { lines_of(context).end(reinterpret_cast<const char*>(name)); }
void on_text(void* context, const xmlChar* text, int length) {
  lines_of(context).text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

struct FreeContext {
  void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [cp, len] = next_code_point(text, begin);
    if (!is_trimmed_space(cp)) break;
    begin += len;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    auto [cp, len] = next_code_point(text, at);
    at += len;
    if (!is_trimmed_space(cp)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string html_to_text(std::string_view html) {
  if (html.empty()) return {};
  // libxml2 sets up its globals once, before a first parse on any thread.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });

  const std::string prepared = Prepass(html).run();
  if (prepared.size() > INT_MAX) return {};

  std::unique_ptr<htmlParserCtxt, FreeContext> context(htmlNewParserCtxt());
  if (!context) return {};
  // A handler that builds nothing: elements and text go to the lines, the rest is passed over.
  // The context frees it with itself.
  auto* handler = static_cast<htmlSAXHandler*>(xmlMalloc(sizeof(htmlSAXHandler)));
  if (!handler) return {};
  std::memset(handler, 0, sizeof(htmlSAXHandler));
  handler->startElement = on_start;
  handler->endElement = on_end;
  handler->characters = on_text;
  handler->cdataBlock = on_text;
  handler->ignorableWhitespace = on_text;
  xmlFree(context->sax);
  context->sax = reinterpret_cast<xmlSAXHandler*>(handler);

  Lines lines;
  context->userData = &lines;
  constexpr int kOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED |
                           HTML_PARSE_NODEFDTD | HTML_PARSE_RECOVER;
  // No document comes back: the handler makes none.
  htmlDocPtr document =
      htmlCtxtReadMemory(context.get(), prepared.data(), static_cast<int>(prepared.size()), nullptr, "UTF-8", kOptions);
  if (document) xmlFreeDoc(document);
  return lines.finish();
}

}  // namespace korvane::poller

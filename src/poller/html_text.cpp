#include "poller/html_text.hpp"

#include <glib.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::poller {

namespace {

// The white space a line is trimmed of, written once: the ASCII white space, the line tabulation
// and Unicode's other spaces and line separators, the no-break ones and U+FEFF included.
bool is_trimmed_space(gunichar c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r' || c == ' ' || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// The code points that gumbo's decoder turns into U+FFFD where browsers keep them: C0 controls
// other than white space and NUL, DEL, C1 controls, noncharacters.
bool is_control_or_noncharacter(gunichar c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// What stands for them in the source that gumbo reads: the last private-use code point, which
// the tokenizer treats as it treats them (a character like any letter that is not ASCII), and
// which the reading drops with them.
constexpr gunichar kStandIn = 0x10FFFD;

// Characters that are not text: controls other than white space, noncharacters, and the stand-in.
bool is_dropped_control(gunichar c) { return c == 0 || is_control_or_noncharacter(c) || c == kStandIn; }

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// ---------------------------------------------------------------------------------------------
// Element names, compared by their local name whatever their namespace, as the page compares
// localName.

// The lower-case name of an element, for the few names gumbo's table lacks ("dialog"). gumbo
// keeps the tag's source text, where a "</>" just before the tag (which the tokenizer ignores)
// stays in front of it.
std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  while (piece.length >= 3 && std::string_view(piece.data, 3) == "</>") piece.data += 3, piece.length -= 3;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

bool is_block(const GumboElement& element) {
  switch (element.tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
      return true;
    case GUMBO_TAG_UNKNOWN:
      return element_name(element) == "dialog";
    default:
      return false;
  }
}

// Elements whose contents are never read.
bool is_dropped(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HEAD ||
         tag == GUMBO_TAG_TITLE || tag == GUMBO_TAG_NOSCRIPT;
}

// The elements that own list items (their items' marks count from them).
bool is_list(GumboTag tag) {
  return tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || tag == GUMBO_TAG_MENU || tag == GUMBO_TAG_DIR;
}

// An attribute's value read by the standard's rules for parsing integers ("  +3x" is 3), or
// nothing when it is absent, holds no integer or one beyond 32 bits.
std::optional<std::int64_t> integer_attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  if (!attribute) return std::nullopt;
  std::string_view s(attribute->value);
  std::size_t at = 0;
  while (at < s.size() && is_ascii_space(s[at])) ++at;
  bool negative = false;
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) negative = s[at++] == '-';
  if (at >= s.size() || s[at] < '0' || s[at] > '9') return std::nullopt;
  std::int64_t value = 0;
  for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
    value = value * 10 + (s[at] - '0');
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------------------------
// The lines.

class Lines {
 public:
  // Text of the tree; inside pre its white space is kept and each line feed ends the line.
  void text(std::string_view s, bool pre) {
    for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) {
      const gunichar c = g_utf8_get_char(p);
      if (is_dropped_control(c)) continue;
      if (pre) {
        if (c == '\n') {
          end_line();
          continue;
        }
        if (c == '\f' || c == '\r') {
          content_.push_back(' ');
        } else {
          content_.append(p, g_utf8_next_char(p) - p);
        }
        verbatim_ = true;
        if (c >= 0x80 || !is_ascii_space(static_cast<char>(c))) blank_ = false;
      } else if (c < 0x80 && is_ascii_space(static_cast<char>(c))) {
        if (content_.empty() || content_.back() != ' ') content_.push_back(' ');
      } else {
        content_.append(p, g_utf8_next_char(p) - p);
        blank_ = false;
      }
    }
  }

  // A block's start or end: the line ends when it holds more than ASCII white space; a line of
  // white space alone is forgotten (a list item's mark stays for the text to come).
  void soft_break() {
    if (!blank_) {
      end_line();
    } else {
      content_.clear();
      verbatim_ = false;
    }
  }

  void end_line() {
    std::string line = verbatim_ ? verbatim_line() : trim_white_space(content_);
    if (line.empty()) {
      while (!mark_.empty() && mark_.back() == ' ') mark_.pop_back();
      line = std::move(mark_);
    } else {
      line.insert(0, mark_);
    }
    lines_.push_back(std::move(line));
    content_.clear();
    mark_.clear();
    blank_ = true;
    verbatim_ = false;
  }

  // A list item's start: its line opens with the mark.
  void mark(std::string mark) {
    soft_break();
    mark_ = std::move(mark);
  }

  // A list item's end: a mark whose line got no text goes.
  void end_item() {
    soft_break();
    mark_.clear();
  }

  // The lines joined with "\n", without empty lines at either end or two in a row.
  std::string finish() {
    soft_break();
    std::string out;
    bool empty_pending = false;
    for (const std::string& line : lines_) {
      if (line.empty()) {
        empty_pending = !out.empty();
        continue;
      }
      if (!out.empty()) out += empty_pending ? "\n\n" : "\n";
      empty_pending = false;
      out += line;
    }
    return out;
  }

 private:
  // A line written inside pre, as written; white space alone is an empty line.
  std::string verbatim_line() const {
    const bool white = std::all_of(content_.begin(), content_.end(), is_ascii_space);
    return white ? std::string() : content_;
  }

  std::string content_;
  std::string mark_;
  bool blank_ = true;      // the line holds only ASCII white space
  bool verbatim_ = false;  // the line holds text written inside pre
  std::vector<std::string> lines_;
};

// ---------------------------------------------------------------------------------------------
// The walk: an explicit stack, so that no nesting can exhaust the thread's stack.

struct List {
  bool ordered;
  std::int64_t next;
  std::int64_t step;
};

std::int64_t count_items(const GumboElement& list) {
  std::int64_t n = 0;
  for (unsigned i = 0; i < list.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(list.children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_LI) ++n;
  }
  return n;
}

std::string item_mark(const GumboElement& item, std::vector<List>& lists) {
  std::string mark(2 * (lists.empty() ? 0 : lists.size() - 1), ' ');
  if (lists.empty() || !lists.back().ordered) return mark + "• ";
  List& list = lists.back();
  const std::int64_t n = integer_attribute(item, "value").value_or(list.next);
  list.next = n + list.step;
  return mark + std::to_string(n) + ". ";
}

// An svg element whose contents are read as HTML, or a MathML element whose text is: the
// tokenizer reads no CDATA section inside them.
bool is_integration_point(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT) return false;
  const GumboElement& element = node.v.element;
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG)
    return element.tag == GUMBO_TAG_DESC || element.tag == GUMBO_TAG_TITLE || element.tag == GUMBO_TAG_FOREIGNOBJECT;
  if (element.tag_namespace == GUMBO_NAMESPACE_MATHML)
    return element.tag == GUMBO_TAG_MI || element.tag == GUMBO_TAG_MO || element.tag == GUMBO_TAG_MN ||
           element.tag == GUMBO_TAG_MS || element.tag == GUMBO_TAG_MTEXT;
  return false;
}

struct Frame {
  const GumboNode* element;  // null for the body
  unsigned next = 0;
  int cells = 0;
};

std::string read_body(const GumboNode& body) {
  Lines lines;
  std::vector<List> lists;
  int pre = 0;
  std::vector<Frame> stack{{&body}};
  auto leave = [&](const GumboElement& element) {
    const GumboTag tag = element.tag;
    if (tag == GUMBO_TAG_PRE) --pre;
    if (is_list(tag)) lists.pop_back();
    if (tag == GUMBO_TAG_LI) {
      lines.end_item();
    } else if (is_block(element)) {
      lines.soft_break();
    }
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const GumboVector& children = frame.element->v.element.children;
    if (frame.next == children.length) {
      if (stack.size() > 1) leave(frame.element->v.element);
      stack.pop_back();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(children.data[frame.next++]);
    // What gumbo builds for an <isindex> (an element that browsers no longer expand) is not read.
    if (node->parse_flags & GUMBO_INSERTION_FROM_ISINDEX) continue;
    // A CDATA section where browsers no longer allow one reads as a comment.
    if (node->type == GUMBO_NODE_CDATA && is_integration_point(*frame.element)) continue;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      lines.text(node->v.text.text, pre > 0);
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    const GumboTag tag = element.tag;
    if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && frame.cells++ > 0) lines.text(" ", pre > 0);
    if (is_dropped(tag)) continue;
    if (tag == GUMBO_TAG_BR) {
      lines.end_line();
      continue;
    }
    if (tag == GUMBO_TAG_LI) {
      lines.mark(item_mark(element, lists));
    } else if (is_block(element)) {
      lines.soft_break();
    }
    if (tag == GUMBO_TAG_PRE) ++pre;
    if (tag == GUMBO_TAG_OL) {
      const bool reversed = gumbo_get_attribute(&element.attributes, "reversed") != nullptr;
      const std::int64_t start = integer_attribute(element, "start").value_or(reversed ? count_items(element) : 1);
      lists.push_back({true, start, reversed ? -1 : 1});
    } else if (is_list(tag)) {
      lists.push_back({false, 1, 1});
    }
    stack.push_back({node});
  }
  return lines.finish();
}

const GumboNode* body_of(const GumboNode* html) {
  const GumboVector& children = html->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

// The part of the source that is read: its first kHtmlTextReadBytes, cut before a character that
// the cut would split, and no further than its kHtmlTextReadTags-th tag ("<" then a letter or "/").
std::string_view head_of(std::string_view html) {
  std::string_view head = html;
  if (head.size() > kHtmlTextReadBytes) {
    std::size_t cut = kHtmlTextReadBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(html[cut]) & 0xC0) == 0x80; ++back) --cut;
    head = html.substr(0, cut);
  }
  std::size_t tags = 0;
  for (std::size_t at = head.find('<'); at != std::string_view::npos && at + 1 < head.size();
       at = head.find('<', at + 1)) {
    const char next = head[at + 1];
    const bool tag = next == '/' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (tag && ++tags > kHtmlTextReadTags) return head.substr(0, at);
  }
  return head;
}

// The document the fragment is read in: no quirks, its body open. gumbo reads the rest as a
// page's body reads it (its fragment mode follows an older rule that keeps HTML elements inside
// svg and math). The <wbr>, which reads as nothing, makes a later <frameset> one to ignore, as in
// a fragment.
constexpr std::string_view kDocumentHead = "<!DOCTYPE html><body><wbr>";

struct FreeOutput {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::string trim_white_space(std::string_view text) {
  const char* begin = text.data();
  const char* const end = text.data() + text.size();
  while (begin < end && is_trimmed_space(g_utf8_get_char_validated(begin, end - begin)))
    begin = g_utf8_next_char(begin);
  const char* last = begin;  // just past the last character that is not trimmed
  for (const char* p = begin; p < end;) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    p = g_utf8_next_char(p);
    if (!is_trimmed_space(c)) last = std::min(p, end);
  }
  return std::string(begin, last);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An end tag at `p` ("</" then a letter), and the source read past its name. gumbo puts the text
// that ends a form ("<form>x</form>") after the form: an empty comment in front of "</form" makes it
// place that text first (the reading drops comments). The cost: inside an element whose contents
// are text (textarea, xmp), such an end tag reads with "<!---->" before it.
const char* append_end_tag(std::string& out, const char* p, const char* end) {
  const char* name_end = p + 2;
  while (name_end < end && *name_end != '>' && *name_end != '/' && !is_ascii_space(*name_end)) ++name_end;
  const std::string_view name(p + 2, static_cast<std::size_t>(name_end - (p + 2)));
  if (name.size() == 4 && g_ascii_strncasecmp(name.data(), "form", 4) == 0) out += "<!---->";
  out.append(p, name_end);
  return name_end;
}

// The source with each control and noncharacter in it written as the stand-in, and a form's end
// tag as append_end_tag writes it; every other byte, ill-formed UTF-8 included, as it is (gumbo
// decodes that as browsers do).
void append_source(std::string& out, std::string_view html) {
  const char* p = html.data();
  const char* const end = html.data() + html.size();
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '<' && end - p > 2 && p[1] == '/' && is_ascii_letter(p[2])) {
      p = append_end_tag(out, p, end);
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(*p++);
      continue;
    }
    const gunichar cp = g_utf8_get_char_validated(p, end - p);
    if (cp == static_cast<gunichar>(-1) || cp == static_cast<gunichar>(-2)) {
      out.push_back(*p++);
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (is_control_or_noncharacter(cp)) {
      char bytes[6];
      out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(kStandIn, bytes)));
    } else {
      out.append(p, next);
    }
    p = next;
  }
}

std::string html_to_text(std::string_view html) {
  if (html.empty()) return {};
  std::string document(kDocumentHead);
  append_source(document, head_of(html));
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // nothing reads them
  std::unique_ptr<GumboOutput, FreeOutput> output(gumbo_parse_with_options(&options, document.data(), document.size()));
  if (!output) return {};
  const GumboNode* body = body_of(output->root);
  if (!body) return {};
  std::string text = read_body(*body);
  // gumbo decodes as browsers do, one U+FFFD for each ill-formed sequence; the text is checked all the same.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                    &g_free);
    text = valid.get();
  }
  return text;
}

}  // namespace korvane::poller

/*
 * Reads the establishment configuration from YAML text in two passes. compose turns libyaml's
 * event stream into a flat Document of nodes, and Reader then walks that graph into an
 * EstablishmentConfig. Neither pass throws: each answers a message that names the problem and its
 * one-based line and column. Composing refuses a second document, aliases to anchors not yet
 * complete, and nesting deeper than kMaxDepth. Reading applies each field's type rules, ignores
 * unknown keys and requires `server`.
 */
#include "config/yaml_reader.hpp"

#include <fmt/format.h>
#include <yaml.h>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "config/yaml_scalar.hpp"

namespace korvane::config::yaml {
namespace {

// These are the core schema's tags in the full form in which libyaml reports a `!!` shorthand.
// scalar_kind compares whole tags against them.
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";

struct Mark {
  std::size_t line = 0;    // from 0, as the parser counts
  std::size_t column = 0;  // from 0
};

std::string at(Mark mark) { return fmt::format(" at line {} column {}", mark.line + 1, mark.column + 1); }

Mark mark_of(const yaml_mark_t& m) { return Mark{m.line, m.column}; }

// The document as a graph of nodes held in one vector. An alias is the index of the
// node it names, so a file full of aliases costs no copies, and nothing here recurses:
// a deeply nested value that the reader skips costs no stack either.
struct Node {
  enum class Kind { Scalar, Mapping, Sequence };
  Kind kind = Kind::Scalar;
  std::string value;  // scalars only
  std::string tag;    // as the parser resolved it ("" when none was written)
  // Only plain scalars without a tag are typed by their spelling, so a quoted "null" stays a
  // string.
  bool plain = false;
  Mark mark;
  std::vector<std::size_t> children;  // a mapping's keys and values alternate
};

struct Document {
  std::vector<Node> nodes;
  std::optional<std::size_t> root;  // none for a text without any document
};

// Owns the libyaml parser, so it is deleted on every return path of compose.
struct Parser {
  yaml_parser_t parser;
  Parser() { yaml_parser_initialize(&parser); }
  ~Parser() { yaml_parser_delete(&parser); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

// Each turn of compose's loop gets a fresh event, which is deleted when the turn ends, even on an
// early return.
struct Event {
  yaml_event_t event{};
  ~Event() { yaml_event_delete(&event); }
};

// libyaml leaves absent tags and anchors as null pointers; here they become empty text, which the
// rest of the code reads as none.
std::string text_of(const yaml_char_t* p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

// Reader errors, such as bad encoding, carry a byte offset and sometimes the offending value in
// hex instead of a line mark. Scanner and parser errors name the problem's position and, when one
// is set, the context's position too.
std::string parser_message(const yaml_parser_t& p) {
  std::string problem = p.problem ? p.problem : "unknown YAML error";
  if (p.error == YAML_READER_ERROR) {
    if (p.problem_value != -1) return fmt::format("{} (#{:X}) at byte {}", problem, p.problem_value, p.problem_offset);
    return fmt::format("{} at byte {}", problem, p.problem_offset);
  }
  std::string message = problem + at(mark_of(p.problem_mark));
  if (p.context) message += fmt::format(", {}{}", p.context, at(mark_of(p.context_mark)));
  return message;
}

// Nodes are appended in event order, so a collection's index always precedes its children's. Each
// new node is attached to the innermost open collection or, when none is open, becomes the root.
std::expected<Document, std::string> compose(std::string_view text) {
  Parser holder;
  yaml_parser_t& parser = holder.parser;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  Document doc;
  // When an anchor name is defined twice, the later definition replaces the earlier one, so an
  // alias names the latest complete definition.
  std::map<std::string, std::size_t, std::less<>> anchors;
  // Open collections, each with the anchor it registers once it is complete: an alias
  // inside its own anchored node would make the graph a cycle, so it is refused as an
  // alias to an anchor not yet defined.
  std::vector<std::pair<std::size_t, std::string>> open;
  int documents = 0;

  // A mapping's children therefore alternate key and value, in the order the parser reports them.
  auto attach = [&](std::size_t index) {
    if (open.empty()) {
      doc.root = index;
    } else {
      doc.nodes[open.back().first].children.push_back(index);
    }
  };
  auto add_node = [&](Node node) {
    doc.nodes.push_back(std::move(node));
    return doc.nodes.size() - 1;
  };

  for (;;) {
    Event holder_event;
    yaml_event_t& event = holder_event.event;
    if (!yaml_parser_parse(&parser, &event)) return std::unexpected(parser_message(parser));
    const Mark mark = mark_of(event.start_mark);

    switch (event.type) {
      // For a text with no document at all, root stays empty here.
      case YAML_STREAM_END_EVENT:
        return doc;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1)
          return std::unexpected("the text holds more than one YAML document, the second" + at(mark));
        break;
      case YAML_SCALAR_EVENT: {
        const auto& s = event.data.scalar;
        Node node;
        node.kind = Node::Kind::Scalar;
        node.value.assign(reinterpret_cast<const char*>(s.value), s.length);
        node.tag = text_of(s.tag);
        node.plain = s.style == YAML_PLAIN_SCALAR_STYLE;
        node.mark = mark;
        const std::size_t index = add_node(std::move(node));
        // A scalar's anchor is usable at once, because a scalar cannot contain an alias.
        if (s.anchor) anchors[text_of(s.anchor)] = index;
        attach(index);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        Node node;
        node.kind = mapping ? Node::Kind::Mapping : Node::Kind::Sequence;
        node.tag = text_of(mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
        node.mark = mark;
        const std::size_t index = add_node(std::move(node));
        attach(index);
        // Example: `&a [*a]`, with no earlier anchor named a, fails with unknown anchor `a`.
        open.emplace_back(index, text_of(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor));
        // Stop before the parser goes deeper: its time grows with the square of the depth.
        if (open.size() > kMaxDepth)
          return std::unexpected(fmt::format("the text nests deeper than {} levels{}", kMaxDepth, at(mark)));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The pair is moved out before pop_back destroys it. Only from this point can aliases
        // refer to the collection.
        auto [index, anchor] = std::move(open.back());
        open.pop_back();
        if (!anchor.empty()) anchors[anchor] = index;
        break;
      }
      case YAML_ALIAS_EVENT: {
        const std::string name = text_of(event.data.alias.anchor);
        auto found = anchors.find(name);
        if (found == anchors.end()) return std::unexpected(fmt::format("unknown anchor `{}`{}", name, at(mark)));
        // An alias attaches the existing node's index again, so one node may sit in several places
        // without being copied.
        attach(found->second);
        break;
      }
      // Stream start and document end carry nothing to keep.
      default:
        break;
    }
  }
}

// What a scalar stands for once its style and tag are taken into account.
PlainKind scalar_kind(const Node& n) {
  // Example: a plain true is resolved by its spelling, while a quoted "true" is a string.
  if (n.tag.empty()) return n.plain ? resolve_plain(n.value) : PlainKind::String;
  if (n.tag == kNullTag) return PlainKind::Null;
  if (n.tag == kBoolTag) return PlainKind::Bool;
  if (n.tag == kIntTag) return PlainKind::Int;
  if (n.tag == kFloatTag) return PlainKind::Float;
  return PlainKind::String;  // "!", "!!str" and any tag of the user's own
}

std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Mapping:
      return "map";
    case Node::Kind::Sequence:
      return "sequence";
    case Node::Kind::Scalar:
      break;
  }
  switch (scalar_kind(n)) {
    case PlainKind::Null:
      return "null";
    // A scalar tagged as a boolean whose text is not a boolean word falls through and is described
    // as a string.
    case PlainKind::Bool: {
      bool ignored = false;
      if (read_bool_word(n.value, ignored)) return fmt::format("boolean `{}`", n.value);
      break;
    }
    case PlainKind::Int:
      return fmt::format("integer `{}`", n.value);
    case PlainKind::Float:
      return fmt::format("floating point `{}`", n.value);
    case PlainKind::String:
      break;
  }
  return fmt::format("string \"{}\"", n.value);
}

// Holds a reference to the Document, so the Document must outlive the reader, as it does in
// read_establishment_config.
class Reader {
 public:
  explicit Reader(const Document& doc) : doc_(doc) {}

  // An empty text has no root; it reads like an empty mapping and so fails only on the missing
  // `server`, and without a position.
  std::expected<EstablishmentConfig, std::string> read() {
    std::optional<Mark> mark;
    std::vector<std::size_t> entries;
    if (doc_.root) {
      auto root = record_entries(*doc_.root, "", "struct EstablishmentConfig");
      if (!root) return std::unexpected(root.error());
      entries = std::move(*root);
      mark = doc_.nodes[*doc_.root].mark;
    }

    EstablishmentConfig config;
    bool have_server = false;
    bool have_features = false;
    // Entries are stepped as key and value pairs; keys other than the two known ones are passed
    // over without a word.
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
      auto key = field_name(entries[i], "");
      if (!key) return std::unexpected(key.error());
      if (*key == "server") {
        // A repeated key is refused at its second occurrence rather than overwriting the first.
        if (have_server) return std::unexpected(duplicate(entries[i], "", "server"));
        have_server = true;
        auto server = read_server(entries[i + 1]);
        if (!server) return std::unexpected(server.error());
        config.server = std::move(*server);
      } else if (*key == "features") {
        if (have_features) return std::unexpected(duplicate(entries[i], "", "features"));
        have_features = true;
        auto features = read_features(entries[i + 1]);
        if (!features) return std::unexpected(features.error());
        config.features = *features;
      }
    }
    // `features` may be left out and keeps its defaults; `server` may not.
    if (!have_server) return std::unexpected("missing field `server`" + (mark ? at(*mark) : std::string()));
    return config;
  }

 private:
  const Node& node(std::size_t index) const { return doc_.nodes[index]; }

  // The alternating keys and values of a record's mapping; an empty unquoted value
  // counts as an empty mapping.
  std::expected<std::vector<std::size_t>, std::string> record_entries(std::size_t index, std::string_view path,
                                                                      std::string_view record) const {
    const Node& n = node(index);
    if (n.kind == Node::Kind::Mapping) return n.children;
    // Example: `server:` with nothing after it reads as a mapping with no entries, so url stays
    // absent; `server: ~` is not empty text and is refused.
    if (n.kind == Node::Kind::Scalar && n.plain && n.value.empty() && (n.tag.empty() || n.tag == kNullTag)) {
      return std::vector<std::size_t>{};
    }
    return std::unexpected(fmt::format("{}invalid type: {}, expected {}{}", path, describe(n), record, at(n.mark)));
  }

  // Any scalar can be a key whatever its kind, so `1:` is the field named "1". The answered view
  // points into the Document.
  std::expected<std::string_view, std::string> field_name(std::size_t index, std::string_view path) const {
    const Node& n = node(index);
    if (n.kind != Node::Kind::Scalar) {
      return std::unexpected(
          fmt::format("{}invalid type: {}, expected field identifier{}", path, describe(n), at(n.mark)));
    }
    return std::string_view(n.value);
  }

  std::string duplicate(std::size_t key, std::string_view path, std::string_view name) const {
    return fmt::format("{}duplicate field `{}`{}", path, name, at(node(key).mark));
  }

  std::expected<ServerConfig, std::string> read_server(std::size_t index) const {
    // The prefix that starts every message about the server section.
    constexpr std::string_view path = "server: ";
    auto entries = record_entries(index, path, "struct ServerConfig");
    if (!entries) return std::unexpected(entries.error());

    ServerConfig server;
    bool have_url = false;
    for (std::size_t i = 0; i + 1 < entries->size(); i += 2) {
      auto key = field_name((*entries)[i], path);
      if (!key) return std::unexpected(key.error());
      // Keys other than url are ignored.
      if (*key != "url") continue;
      if (have_url) return std::unexpected(duplicate((*entries)[i], path, "url"));
      have_url = true;

      const Node& value = node((*entries)[i + 1]);
      if (value.kind != Node::Kind::Scalar) {
        return std::unexpected(
            fmt::format("server.url: invalid type: {}, expected a string or null{}", describe(value), at(value.mark)));
      }
      // Only an unquoted null word (or an explicit null tag) means "no address"; any
      // other scalar is the address as written, so that 8080 stays the text 8080.
      if (scalar_kind(value) == PlainKind::Null && (value.plain || value.tag == kNullTag)) {
        // Example: `url: null` gives no address, while `url: "null"` gives the text null.
        server.url.reset();
      } else {
        server.url = value.value;
      }
    }
    return server;
  }

  std::expected<FeatureFlags, std::string> read_features(std::size_t index) const {
    constexpr std::string_view path = "features: ";
    auto entries = record_entries(index, path, "struct FeatureFlags");
    if (!entries) return std::unexpected(entries.error());

    // Each entry pairs a key name with a member pointer, so one loop handles matching, duplicates
    // and assignment for all four flags.
    struct Flag {
      std::string_view name;
      bool FeatureFlags::*field;
      bool seen = false;
    };
    std::array<Flag, 4> flags{{{"chat", &FeatureFlags::chat},
                               {"notifications", &FeatureFlags::notifications},
                               {"videoconference", &FeatureFlags::videoconference},
                               {"matrix", &FeatureFlags::matrix}}};
    FeatureFlags features;
    for (std::size_t i = 0; i + 1 < entries->size(); i += 2) {
      auto key = field_name((*entries)[i], path);
      if (!key) return std::unexpected(key.error());
      // A key that matches no flag is ignored.
      for (Flag& flag : flags) {
        if (*key != flag.name) continue;
        if (flag.seen) return std::unexpected(duplicate((*entries)[i], path, flag.name));
        flag.seen = true;
        auto value = read_bool((*entries)[i + 1], flag.name);
        if (!value) return std::unexpected(value.error());
        features.*flag.field = *value;
      }
    }
    return features;
  }

  // One of the six core boolean words without quotes, or a scalar explicitly tagged as
  // a boolean; "yes", "on", 1 and a quoted "true" are all refused.
  std::expected<bool, std::string> read_bool(std::size_t index, std::string_view name) const {
    const Node& n = node(index);
    bool value = false;
    // Example: `!!bool "yes"` passes the kind test but fails read_bool_word, so it is refused as
    // well.
    if (n.kind == Node::Kind::Scalar && scalar_kind(n) == PlainKind::Bool && read_bool_word(n.value, value)) {
      return value;
    }
    return std::unexpected(
        fmt::format("features.{}: invalid type: {}, expected a boolean{}", name, describe(n), at(n.mark)));
  }

  const Document& doc_;
};

}  // namespace

// Composing finishes before reading starts, so a syntax error is reported ahead of any field
// error.
std::expected<EstablishmentConfig, std::string> read_establishment_config(std::string_view text) {
  auto doc = compose(text);
  if (!doc) return std::unexpected(doc.error());
  return Reader(*doc).read();
}

}  // namespace korvane::config::yaml

// Differential test against Node's URL: a few thousand inputs made by deterministic pseudo-random
// assembly and mutation of URL fragments are parsed here and by node_url_oracle.mjs, and every
// attribute is compared. Node 20 implements a slightly older URL Standard; the few places where the
// current standard changed are recognised and counted, never silently ignored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "test_paths.hpp"

namespace korvane::url {
namespace {

using nlohmann::json;

// splitmix64: the corpus must be the same on every run and every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// clang-format off
const std::vector<std::string> kSchemes = {
    "http:", "https:", "HTTP:", "ws:", "wss:", "ftp:", "file:", "foo:", "data:", "mailto:", "blob:", "sc:",
    "a+b-c.d:", "", "1x:", "javascript:"};
const std::vector<std::string> kSlashes = {"//", "//", "/", "\\\\", "\\", "///", "", "/\\", "////"};
const std::vector<std::string> kUserinfo = {
    "", "", "", "user@", "user:pass@", "u:p:q@", "@", "a@b@", ":@", "%40@", "\u00E9:x@", "us er@"};
const std::vector<std::string> kHosts = {
    "example.com", "EXAMPLE.com", "ent.example.fr", "127.0.0.1", "0x7f.1", "0177.0.0.1", "4294967295",
    "4294967296", "1.2.3", "999.1.1.1", "1.2.3.4.", "1.2.3.4.5", "0x", "[::1]", "[1:2:3:4:5:6:7:8]",
    "[::ffff:192.168.0.1]", "[1::2::3]", "[0:0:1:0:0:0:0:0]", "[::]", "[1:0:0:2:0:0:0:3]", "[::1.2.3]",
    "[fe80::1%251]", "localhost", "LOCALHOST", "xn--nxasmm1c", "b\u00FCcher.de", "fa\u00DF.de", "a b",
    "a%20b", "%41.com", "a<b", "", "..", "foo.09", "foo.0x", "foo.1e", "\u00FF", "a\u3002b",
    "\uFF25\uFF38.com", "a..b", "-x.y", "\u65E5\u672C.jp", "%zz", "%ef%bc%a1.com", "a^b", "a|b", "x_y.z",
    "a%2", "[", "]", "h:1:2"};
const std::vector<std::string> kPorts = {
    "", "", "", ":", ":80", ":443", ":21", ":8080", ":0", ":65535", ":65536", ":0080", ":x", ":99999999999999",
    ": 1"};
const std::vector<std::string> kPaths = {
    "", "/", "/a/b/c", "/a/./b/../c", "/%2e/%2E%2e/x", "/..", "/.", "/a/..", "/C:/x", "/C|/x", "C:", "/a b",
    "/a%zzb", "/\u00E9", "/a\\b", "/^`{}", "//x", "/a/b/", "/./.", "a/b", "../x", "/ ", "./c:/d", "..\\..",
    "/\x7F", "/<\">", "/%2e%2e/%2e", "a:b", "/.//x", "x ", "/;a=b,c"};
const std::vector<std::string> kQueries = {"", "", "?", "?a=b", "?a b'\"<>", "?\u00E9", "?x?y", "?%zz", "?a^b`{}"};
const std::vector<std::string> kFragments = {"", "", "#", "#x", "#a b`<>", "#\u00E9", "#x#y", "#%00"};
const std::vector<std::string> kNoise = {
    " ", "\t", "\n", "\\", "/", ":", "@", "?", "#", "[", "]", "%", ".", "\u00E9", "%2e", "%00", "\x01", "0", "x",
    "^", "|", "'"};
const std::vector<std::optional<std::string>> kBases = {
    std::nullopt, std::nullopt, std::nullopt, "http://example.com/a/b?q#f", "file:///C:/dir/file", "about:blank",
    "sc://host/dir/", "file://host/share/x", "https://u:p@h:8080/x/y/z"};
const std::vector<std::string> kNewSchemes = {
    "http", "https", "ws", "wss", "ftp", "file", "foo", "HTTPS", "ws:x", "1", "a b"};
// clang-format on

struct Case {
  std::string input;
  std::optional<std::string> base;
  std::optional<std::string> protocol;
};

std::string assemble(Random& random) {
  std::string s = random.pick(kSchemes);
  const bool authority = random.below(4) != 0;
  if (authority) s += random.pick(kSlashes) + random.pick(kUserinfo) + random.pick(kHosts) + random.pick(kPorts);
  s += random.pick(kPaths) + random.pick(kQueries) + random.pick(kFragments);
  // A few mutations: insert noise, drop a byte, or double a slice.
  const std::size_t mutations = random.below(3);
  for (std::size_t i = 0; i < mutations && !s.empty(); ++i) {
    const std::size_t at = random.below(s.size() + 1);
    switch (random.below(3)) {
      case 0:
        s.insert(at, random.pick(kNoise));
        break;
      case 1:
        // Never cut a UTF-8 sequence: only ASCII bytes are dropped.
        if (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) s.erase(at, 1);
        break;
      default:
        s.insert(at, s.substr(at, random.below(6)));
        break;
    }
  }
  return s;
}

bool is_well_formed_utf8(const std::string& s) {
  // Mutations that double a slice may split a multi-byte sequence; such inputs are dropped, since
  // Node only ever sees strings.
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

std::vector<Case> make_corpus(std::size_t count) {
  Random random(0x6B6F7276616E65ULL);
  std::vector<Case> corpus;
  while (corpus.size() < count) {
    Case c{assemble(random), random.pick(kBases), std::nullopt};
    if (random.below(6) == 0) c.protocol = random.pick(kNewSchemes);
    if (is_well_formed_utf8(c.input)) corpus.push_back(std::move(c));
  }
  return corpus;
}

json ours(const Case& c) {
  std::optional<Url> base;
  if (c.base) base = *parse(*c.base);
  auto url = parse(c.input, base ? &*base : nullptr);
  if (!url) return json{{"failure", true}};
  if (c.protocol) url->set_protocol(*c.protocol);
  return json{{"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
              {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
              {"hostname", url->hostname()}, {"port", url->port()},         {"pathname", url->pathname()},
              {"search", url->search()},     {"hash", url->hash()}};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Where the current URL Standard moved after Node 20, or where Node 20 has a fault of its own, our
// answer differs from Node's in a known way. Answers the reason, or nothing when the difference is
// unexplained. Each reason is checked narrowly: all other attributes must agree.
std::optional<std::string> known_divergence(const Case& c, const json& mine, const json& node) {
  if (mine.contains("failure") != node.contains("failure")) {
    // The standard no longer runs IDNA on ASCII hosts: "xn--" labels that are not valid Punycode
    // parse (Node 20 rejects them).
    if (!mine.contains("failure") && mine["hostname"].get<std::string>().find("xn--") != std::string::npos) {
      return "ASCII xn-- labels are not validated (newer standard)";
    }
    // A base with an opaque path takes nothing but a fragment; Node 20 also resolves some other
    // references that contain "#" against it.
    if (mine.contains("failure") && c.base && parse(*c.base)->has_opaque_path() && !c.input.starts_with('#') &&
        c.input.find('#') != std::string::npos) {
      return "Node resolves a non-fragment reference against an opaque-path base (Node fault)";
    }
    return std::nullopt;
  }
  if (mine.contains("failure")) return std::nullopt;
  for (const auto& [name, value] : mine.items()) {
    if (name != "pathname" && name != "href" && value != node[name]) return std::nullopt;
  }
  const std::string my_path = mine["pathname"];
  const std::string node_path = node["pathname"];
  // "^" joined the path percent-encode set.
  if (replace_all(my_path, "%5E", "^") == node_path) return "^ is escaped in paths (newer standard)";
  // An opaque path's last space before "?" or "#" is escaped.
  if (!my_path.starts_with('/') && my_path.ends_with("%20") &&
      my_path.substr(0, my_path.size() - 3) + " " == node_path) {
    return "an opaque path's space before ? or # is escaped (newer standard)";
  }
  // "x:/a/.." keeps the empty segment that the ".." leaves: its path is "/", not "".
  if (!parse(mine["href"].get<std::string>())->is_special() && my_path.ends_with('/') &&
      my_path.substr(0, my_path.size() - 1) == node_path) {
    return "Node drops the empty segment a trailing .. leaves in a non-special path (Node fault)";
  }
  // Only a two-character segment such as "C:" is a drive letter; Node 20 also protects a first
  // file segment that merely starts with one ("u:p") from "..".
  if (mine["protocol"] == "file:" && node_path.size() > 4 && node_path[0] == '/' && node_path[2] == ':' &&
      node_path[3] != '/') {
    const std::size_t end = node_path.find('/', 1);
    if (end != std::string::npos && replace_all(node_path.substr(end), "^", "%5E") == my_path) {
      return "Node takes a file segment that starts with a drive letter for a drive letter (Node fault)";
    }
  }
  return std::nullopt;
}

bool node_available() { return std::system("command -v node >/dev/null 2>&1") == 0; }

TEST(NodeOracle, CorpusMatchesNodeUrl) {
  if (!node_available()) GTEST_SKIP() << "node is not on PATH; the differential URL test needs it";
  const auto corpus = make_corpus(4000);

  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "korvane-url-oracle-" + std::to_string(::getpid());
  const auto in_path = dir / (stem + ".in");
  const auto out_path = dir / (stem + ".out");
  {
    std::ofstream in(in_path);
    for (const auto& c : corpus) {
      json line{{"input", c.input}, {"base", c.base ? json(*c.base) : json(nullptr)}};
      if (c.protocol) line["protocol"] = *c.protocol;
      in << line.dump() << '\n';
    }
  }
  const std::string script = std::string(korvane::testing::kSourceDir) + "/tests/unit/url/node_url_oracle.mjs";
  const std::string command = "node '" + script + "' < '" + in_path.string() + "' > '" + out_path.string() + "'";
  const int status = std::system(command.c_str());
  std::vector<json> answers;
  {
    std::ifstream out(out_path);
    for (std::string line; std::getline(out, line);) {
      if (!line.empty()) answers.push_back(json::parse(line));
    }
  }
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  ASSERT_EQ(status, 0) << command;
  ASSERT_EQ(answers.size(), corpus.size());

  std::map<std::string, int> divergences;
  int agreed = 0;
  int failures = 0;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const json mine = ours(corpus[i]);
    failures += mine.contains("failure") ? 1 : 0;
    if (mine == answers[i]) {
      ++agreed;
      continue;
    }
    if (const auto reason = known_divergence(corpus[i], mine, answers[i])) {
      ++divergences[*reason];
      continue;
    }
    ADD_FAILURE() << "input " << json(corpus[i].input).dump() << " base "
                  << (corpus[i].base ? json(*corpus[i].base).dump() : "null")
                  << (corpus[i].protocol ? " protocol " + *corpus[i].protocol : "") << "\n  ours: " << mine.dump()
                  << "\n  node: " << answers[i].dump();
  }
  std::printf("[node-oracle] %zu inputs (%d rejected), %d identical\n", corpus.size(), failures, agreed);
  for (const auto& [reason, count] : divergences)
    std::printf("[node-oracle] known divergence: %s: %d\n", reason.c_str(), count);
  EXPECT_GT(agreed, 3000);
}

}  // namespace
}  // namespace korvane::url

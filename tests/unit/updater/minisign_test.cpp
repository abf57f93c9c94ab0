// Known-answer vectors made with Debian's minisign 0.11 (fixtures/): one key
// pair for the tests, another key, and one package signed in both forms.
#include "framework/updater/minisign.hpp"
#include "test_paths.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace korvane::framework::updater::minisign {
namespace {

// Reads the named fixture whole and in binary mode from the source tree, so the bytes are exactly
// the ones that were signed and no line endings are translated.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(korvane::testing::kSourceDir) + "/tests/unit/updater/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies each char into a byte vector, which is the form that verify takes.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Encodes text as padded Base64, three input bytes to four output characters, so the tests can
// build the single-string forms of the key and signature files. For example, "ab" gives n =
// 0x616200, which yields 'Y', 'W' and 'I', then one '=' for the missing byte: "YWI=".
std::string base64(const std::string& text) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    // The first byte always exists because i < size, and it fills the top 8 of the 24 bits.
    std::uint32_t n = static_cast<std::uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<std::uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) n |= static_cast<std::uint8_t>(text[i + 2]);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    // One missing byte pads only the last character, and two missing bytes pad the last two.
    out += i + 1 < text.size() ? table[(n >> 6) & 63] : '=';
    out += i + 2 < text.size() ? table[n & 63] : '=';
  }
  return out;
}

// Each case re-reads its signature, copies the package and applies one change. It then expects the
// same accept or reject answer from verify on memory and from verify_file on a file descriptor.
TEST(Minisign, KnownAnswers) {
  const auto key = parse_public_key(fixture("test.pub"));
  const auto other = parse_public_key(fixture("other.pub"));
  ASSERT_TRUE(key && other);
  const auto package = bytes(fixture("package.bin"));

  struct Case {
    const char* name;
    const char* signature_file;
    // Edits the package copy or the parsed signature in place. An empty function leaves both as
    // read.
    std::function<void(std::vector<std::uint8_t>&, Signature&)> change;
    // Points into the key and other optionals above, so those must outlive the table.
    const PublicKey* key;
    bool verifies;
  };
  // Only the two untouched forms under test.pub and the other key's own signature under other.pub
  // may verify. Every tampered byte, wrong key, mismatched key id or forced Prehashed form must be
  // refused.
  const Case cases[] = {
      {"prehashed form", "package.prehashed.minisig", {}, &*key, true},
      {"plain form", "package.legacy.minisig", {}, &*key, true},
      {"bit flipped in the package (prehashed)", "package.prehashed.minisig",
       [](auto& data, auto&) { data[3] ^= 0x01; }, &*key, false},
      {"bit flipped in the package (plain)", "package.legacy.minisig", [](auto& data, auto&) { data.back() ^= 0x80; },
       &*key, false},
      {"truncated package", "package.prehashed.minisig", [](auto& data, auto&) { data.pop_back(); }, &*key, false},
      {"bit flipped in the signature", "package.prehashed.minisig", [](auto&, auto& sig) { sig.signature[10] ^= 0x04; },
       &*key, false},
      {"bit flipped in the trusted comment", "package.prehashed.minisig",
       [](auto&, auto& sig) { sig.trusted_comment[0] ^= 0x01; }, &*key, false},
      {"bit flipped in the global signature", "package.legacy.minisig",
       [](auto&, auto& sig) { sig.global_signature[63] ^= 0x01; }, &*key, false},
      {"plain signature read as prehashed", "package.legacy.minisig",
       [](auto&, auto& sig) { sig.form = Form::Prehashed; }, &*key, false},
      {"signed by another key", "package.otherkey.minisig", {}, &*key, false},
      {"another key named by the signature's key id", "package.prehashed.minisig",
       [](auto&, auto& sig) { sig.key_id[0] ^= 0x01; }, &*key, false},
      {"verified against another key", "package.prehashed.minisig", {}, &*other, false},
      {"the other key's own signature", "package.otherkey.minisig", {}, &*other, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed again on each pass because a change edits the signature in place and must not leak
    // into the next case.
    auto sig = parse_signature(fixture(c.signature_file));
    ASSERT_TRUE(sig) << sig.error();
    // A fresh copy on each pass, for the same reason, since changes flip or drop package bytes.
    auto data = package;
    if (c.change) c.change(data, *sig);
    EXPECT_EQ(verify(data, *sig, *c.key).has_value(), c.verifies);
    // The same answer for the file, read from disk a slice at a time or mapped.
    int fd = memfd_create("package", MFD_CLOEXEC);
    // A short write would leave verify_file a truncated package, so the whole length must be
    // written in one call.
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    EXPECT_EQ(verify_file(fd, *sig, *c.key).has_value(), c.verifies);
    close(fd);
  }
}

// Checks that the form marker and the trusted comment are read from each file, and that the
// signature names the key id of test.pub.
TEST(Minisign, ReadsBothSignatureFormsAndTheKeyId) {
  auto prehashed = parse_signature(fixture("package.prehashed.minisig"));
  auto plain = parse_signature(fixture("package.legacy.minisig"));
  auto key = parse_public_key(fixture("test.pub"));
  ASSERT_TRUE(prehashed && plain && key);
  EXPECT_EQ(prehashed->form, Form::Prehashed);
  EXPECT_EQ(plain->form, Form::Plain);
  EXPECT_EQ(prehashed->trusted_comment, "timestamp:1765700000 file:package.bin hashed");
  EXPECT_EQ(prehashed->key_id, key->key_id);
  // The file names the id as minisign prints it: 609372F3C1EDE407, stored little-endian.
  const KeyId id = {0x07, 0xE4, 0xED, 0xC1, 0xF3, 0x72, 0x93, 0x60};
  EXPECT_EQ(key->key_id, id);
}

// Passes both fixture files through the local encoder into their Base64 forms. The parsed pair
// must still verify the untouched package.
TEST(Minisign, Base64FormsAsTheBuildAndTheFeedCarryThem) {
  auto key = parse_public_key_base64(base64(fixture("test.pub")));
  auto sig = parse_signature_base64(base64(fixture("package.legacy.minisig")));
  ASSERT_TRUE(key && sig);
  EXPECT_TRUE(verify(bytes(fixture("package.bin")), *sig, *key));

  // The application's own key in its configured form: 152 characters for a 114-byte key file.
  const char* shipped =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDkzNkEzODk1QzEwRTZEMzUKUldRMWJRN0JsVGhxazl3c3JGa2NmbGVFTGlS"
      "WmtNeUtETVY2MnJsZG1FeHUxbG8xZzB1NGJvcXIK";
  EXPECT_TRUE(parse_public_key_base64(shipped));
}

TEST(Minisign, RefusesMalformedFiles) {
  const std::string good_sig = fixture("package.prehashed.minisig");
  const std::string good_key = fixture("test.pub");
  // The fifth entry has a payload of the expected size with an unrecognised two-byte prefix. The
  // last entry is a good signature whose first line does not start with "untrusted comment:".
  const std::string bad_signatures[] = {
      "",
      "untrusted comment: x\n",
      good_sig.substr(0, good_sig.find("trusted comment:")),            // no trusted comment
      "untrusted comment: x\nnot base64!\ntrusted comment: t\nAAAA\n",  //
      "untrusted comment: x\n" + base64("Xy" + std::string(72, 'a')) + "\ntrusted comment: t\n" +
          base64(std::string(64, 'g')),
      "comment: x\n" + good_sig.substr(good_sig.find('\n') + 1),  // wrong first line
  };
  for (const auto& text : bad_signatures) EXPECT_FALSE(parse_signature(text)) << text;
  // Not Base64 at all, so there is nothing to parse.
  EXPECT_FALSE(parse_signature_base64("%%%"));

  // A key payload of the expected size whose two-byte prefix names another algorithm.
  std::string other_algorithm = "untrusted comment: x\n" + base64("Xd" + std::string(40, 'k')) + "\n";
  // "RWQ=" carries at most three bytes, far too short for a key. The last entry is the real key
  // with its comment line removed.
  const std::string bad_keys[] = {"", "untrusted comment: x\n", "untrusted comment: x\nRWQ=\n", other_algorithm,
                                  good_key.substr(good_key.find('\n') + 1)};
  for (const auto& text : bad_keys) EXPECT_FALSE(parse_public_key(text)) << text;
  EXPECT_FALSE(parse_public_key_base64(good_key));  // the file itself is not its Base64 form
}

}  // namespace
}  // namespace korvane::framework::updater::minisign

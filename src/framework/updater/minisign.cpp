/*
 * Reads minisign public keys and signature files, and checks data or an open file against them
 * with libsodium. The parsers split the text into lines and decode the Base64 lines. They then cut
 * the fixed-size byte layouts into PublicKey and Signature. Both verify paths first compare key
 * ids through same_key, which also initializes libsodium. They then pass either the data itself
 * (plain form) or its BLAKE2b-512 hash (prehashed form) to verify_message. verify_message checks
 * the signature, then the global signature over that signature and the trusted comment.
 */
#include "framework/updater/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace korvane::framework::updater::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Runs sodium_init once across all threads. verify and verify_file reach libsodium only after
// same_key has called this, and from_base64 calls it itself.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be trusted
  });
}

std::expected<std::vector<std::uint8_t>, std::string> from_base64(std::string_view text) {
  ensure_sodium();
  // Three bytes per four characters, plus room for the final group: a 56-character key line gets
  // 45 bytes of room for its 42 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, and decoding must consume the whole text, so trailing or embedded
  // characters, spaces included, make the line invalid.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected("invalid Base64");
  // Shrinks to the decoded length so that callers can check exact sizes such as 42 or 74.
  out.resize(length);
  return out;
}

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line end adds no empty line, but an empty line in between stays as an empty entry, so
  // the fixed line indexes the parsers use still hold. Example: "a\r\nb\n" gives "a" and "b".
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

std::string hex(const KeyId& id) {
  // Minisign shows the id as the little-endian number it stores.
  std::string out;
  char digits[3];
  // Walks the bytes last to first, so ids stored as 01, 02, …, 08 print as 0807060504030201. The
  // buffer holds two digits and the terminator.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    out += digits;
  }
  return out;
}

std::expected<std::string, std::string> decoded_text(std::string_view base64) {
  auto bytes = from_base64(base64);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  // Only the first two lines count: the first must be the untrusted comment, and anything after
  // the key line is ignored.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected("invalid public key file");
  auto bytes = from_base64(lines[1]);
  // The key line decodes to 42 bytes: a 2-byte algorithm tag, an 8-byte key id at offset 2 and the
  // 32-byte Ed25519 key at offset 10.
  if (!bytes || bytes->size() != 42) return std::unexpected("invalid public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("unsupported public key algorithm");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64) {
  auto text = decoded_text(base64);
  if (!text) return std::unexpected("invalid public key: " + text.error());
  return parse_public_key(*text);
}

std::expected<Signature, std::string> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("invalid signature file");
  auto bytes = from_base64(lines[1]);
  // 74 bytes: the 2-byte tag, the 8-byte key id at offset 2 and the 64-byte signature at offset
  // 10.
  if (!bytes || bytes->size() != 74) return std::unexpected("invalid signature");
  Signature sig;
  // The tag picks the form and is compared byte for byte: "Ed" signs the data itself, "ED" signs
  // its hash.
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
    sig.form = Form::Plain;
  else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
    sig.form = Form::Prehashed;
  else
    return std::unexpected("unsupported signature algorithm");
  std::copy_n(bytes->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(bytes->begin() + 10, 64, sig.signature.begin());
  // Kept without its prefix and otherwise exactly as read, because the global signature covers
  // exactly these bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("invalid global signature");
  std::copy(global->begin(), global->end(), sig.global_signature.begin());
  return sig;
}

std::expected<Signature, std::string> parse_signature_base64(std::string_view base64) {
  auto text = decoded_text(base64);
  if (!text) return std::unexpected("invalid signature: " + text.error());
  return parse_signature(*text);
}

namespace {

// The signature over `message` (the file itself, or its hash in the prehashed form), then
// the global signature over the file's signature and the trusted comment.
std::expected<void, std::string> verify_message(std::span<const std::uint8_t> message, const Signature& signature,
                                                const PublicKey& key) {
  // crypto_sign_verify_detached answers 0 only when the 64-byte signature matches. The data
  // signature is checked before the trusted comment.
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
    return std::unexpected("signature verification failed");
  // The global message is the 64-byte data signature followed by the trusted comment's bytes, with
  // no separator.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return std::unexpected("trusted comment signature verification failed");
  return {};
}

std::expected<void, std::string> same_key(const Signature& signature, const PublicKey& key) {
  ensure_sodium();
  // The key ids are compared before any hashing, so a wrong key is refused at once, with both ids
  // shown in minisign's notation.
  if (signature.key_id != key.key_id)
    return std::unexpected("signature made with key " + hex(signature.key_id) + ", expected key " + hex(key.key_id));
  return {};
}

std::string read_failure(int error) { return std::string("cannot read the update: ") + std::strerror(error); }

}  // namespace

std::expected<void, std::string> verify(std::span<const std::uint8_t> data, const Signature& signature,
                                        const PublicKey& key) {
  if (auto checked = same_key(signature, key); !checked) return checked;
  if (signature.form == Form::Plain) return verify_message(data, signature, key);
  // Unkeyed BLAKE2b with its 64-byte output, the value the prehashed form signs.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  return verify_message(hash, signature, key);
}

std::expected<void, std::string> verify_file(int fd, const Signature& signature, const PublicKey& key) {
  if (auto checked = same_key(signature, key); !checked) return checked;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(read_failure(errno));
  const auto size = static_cast<std::size_t>(st.st_size);

  if (signature.form == Form::Plain) {
    // Ed25519 reads its message whole: the file is mapped, its pages are the page cache's.
    if (size == 0) return verify_message({}, signature, key);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return std::unexpected(read_failure(errno));
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    // The mapping is released before returning, whether verification passed or not.
    auto verified = verify_message({static_cast<const std::uint8_t*>(mapped), size}, signature, key);
    ::munmap(mapped, size);
    return verified;
  }

  // The prehashed form signs the file's BLAKE2b-512 hash: read it a slice at a time.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Slices of 1 MiB: a 2.5 MiB file takes three reads, of 1, 1 and 0.5 MiB.
  std::vector<std::uint8_t> slice(1 << 20);
  std::size_t done = 0;
  while (done < size) {
    // pread at explicit offsets leaves the descriptor's file position untouched.
    ssize_t n = ::pread(fd, slice.data(), std::min(slice.size(), size - done), static_cast<off_t>(done));
    // An interrupted read is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // A zero-length read before the size from fstat is reached means the file is shorter than that
    // size; it is reported as EIO.
    if (n <= 0) return std::unexpected(read_failure(n < 0 ? errno : EIO));
    crypto_generichash_update(&state, slice.data(), static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return verify_message(hash, signature, key);
}

}  // namespace korvane::framework::updater::minisign

// Minisign signatures, checked with libsodium: the public key file, the
// signature file, and the verification of both signature forms (Ed25519 over
// the file itself, "Ed", or over its BLAKE2b-512 hash, "ED"), including the
// global signature that binds the trusted comment to the file's signature.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace korvane::framework::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Form { Plain, Prehashed };

struct Signature {
  Form form = Form::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file ("untrusted comment: ..." then the key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text);
// The same file written as one Base64 text, as build settings carry it.
std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64);

// The text of a signature file (four lines).
std::expected<Signature, std::string> parse_signature(std::string_view file_text);
// The same file written as one Base64 text, as the update feed carries it.
std::expected<Signature, std::string> parse_signature_base64(std::string_view base64);

// Checks that `data` was signed by `key`: the key ids agree, the signature of the
// data holds and the global signature over it and the trusted comment holds.
std::expected<void, std::string> verify(std::span<const std::uint8_t> data, const Signature& signature,
                                        const PublicKey& key);
// The same check of the whole file open as `fd`, without holding it in memory: the
// prehashed form hashes it a slice at a time, the plain form maps it.
std::expected<void, std::string> verify_file(int fd, const Signature& signature, const PublicKey& key);

}  // namespace korvane::framework::updater::minisign

// Embedded front-end files: a build-time table of Brotli-compressed files keyed
// by URL path, found through a perfect hash, decompressed on every request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework {

struct EmbeddedFile {
  std::string_view key;  // "/index.html"
  std::span<const std::uint8_t> compressed;
};

// The generated table: files plus the perfect-hash slots (-1 for empty).
struct EmbeddedTable {
  std::span<const EmbeddedFile> files;
  std::span<const std::int16_t> slots;  // size is a power of two
  std::uint32_t seed = 0;
};

// FNV-1a over the key, mixed with the table's seed; shared by the generator.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h ^ (h >> 15);
}

class EmbeddedAssets {
 public:
  EmbeddedAssets(EmbeddedTable table, std::string script_hash)
      : table_(table), script_hash_(std::move(script_hash)) {}

  // Called once when the application starts; embedded files need nothing.
  void setup() const {}
  // The decompressed bytes of key, or nothing when no file has that key.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // Every file with its stored (compressed) bytes.
  std::span<const EmbeddedFile> list() const { return table_.files; }
  // The script hashes that a content-security policy of page would name.
  std::vector<std::string> script_hashes(std::string_view page) const;

 private:
  const EmbeddedFile* find(std::string_view key) const;
  EmbeddedTable table_;
  std::string script_hash_;
};

// Decompresses one complete Brotli stream; nothing when it is damaged.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

struct ServedFile {
  std::vector<std::uint8_t> bytes;
  std::string media_type;
};

// The request path as a file path: one trailing and one leading "/" removed,
// percent-decoded as UTF-8 (invalid sequences replaced); empty means "index.html".
std::string request_path_to_file(std::string_view path);

// The media type from the file's name, else from its first bytes.
std::string media_type_of(std::string_view key, std::span<const std::uint8_t> bytes);

// Serving rule of the application scheme: the file, else the page itself.
std::optional<ServedFile> serve(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace korvane::framework

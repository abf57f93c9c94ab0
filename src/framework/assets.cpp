/*
 * Serves the embedded page files. A request path is percent-decoded and made into a file key,
 * which is looked up in a hashed table of Brotli-compressed files. The file is decompressed and
 * given a media type from its extension or its first bytes. serve tries several key forms, ending
 * with the root index page.
 */
#include "framework/assets.hpp"

#include <brotli/decode.h>

#include <array>

namespace korvane::framework {

// Decodes in 64 KiB chunks, appending what each step wrote, and loops while the decoder reports
// full output; truncated or corrupt input ends with another result and answers nullopt.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> chunk{};
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

const EmbeddedFile* EmbeddedAssets::find(std::string_view key) const {
  if (table_.slots.empty()) return nullptr;
  // The mask works as a modulo only for a power-of-two slot count. A negative slot is empty, and
  // only the one file in the slot is compared with the key.
  std::size_t mask = table_.slots.size() - 1;
  std::int16_t index = table_.slots[asset_hash(key, table_.seed) & mask];
  if (index < 0) return nullptr;
  const EmbeddedFile& file = table_.files[static_cast<std::size_t>(index)];
  return file.key == key ? &file : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (!file) return std::nullopt;
  return brotli_decompress(file->compressed);
}

// Answers the one stored hash whatever page is named.
std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view) const { return {script_hash_}; }

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every ill-formed UTF-8 sequence with U+FFFD.
std::string utf8_lossy(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  while (i < in.size()) {
    unsigned char c = s[i];
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      min = 0x10000;
    }
    // Lead bytes outside those ranges (continuation bytes, 0xC0, 0xC1, 0xF5 and above) keep len 0
    // and are replaced one byte at a time.
    std::size_t good = 1;
    // The lead byte keeps its low 7-len bits: for lead 0xE2, 0xFF>>4 is 0x0F, giving 2.
    std::uint32_t cp = len ? (c & (0xFF >> (len + 1))) : 0;
    if (len) {
      while (good < len && i + good < in.size() && (s[i + good] & 0xC0) == 0x80) {
        cp = (cp << 6) | (s[i + good] & 0x3F);
        ++good;
      }
    }
    // Overlong forms (below min), values above U+10FFFF and surrogates are rejected even with the
    // right byte count.
    if (len && good == len && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // A maximal subpart of an ill-formed sequence is replaced once.
      i += (len && good > 1) ? good : 1;
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string request_path_to_file(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An escape needs two following characters; a bad or short one stays literal, so a trailing
    // "%4" is kept as is.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    decoded.push_back(path[i]);
  }
  // Decoded bytes may form invalid UTF-8, which is replaced before the key is used.
  std::string file = utf8_lossy(decoded);
  if (!file.empty() && file.front() == '/') file.erase(0, 1);
  // The root path, "/" or empty, becomes index.html.
  if (file.empty()) file = "index.html";
  return file;
}

std::string media_type_of(std::string_view key, std::span<const std::uint8_t> bytes) {
  if (ends_with(key, ".html") || ends_with(key, ".htm")) return "text/html";
  if (ends_with(key, ".js") || ends_with(key, ".mjs")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (ends_with(key, ".png")) return "image/png";
  if (ends_with(key, ".webp")) return "image/webp";
  // Unknown extensions are sniffed from at most the first 64 bytes.
  std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 64));
  if (head.starts_with("\x89PNG")) return "image/png";
  if (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "image/webp";
  if (head.find("<svg") != std::string_view::npos) return "image/svg+xml";
  if (head.find("<!doctype html") != std::string_view::npos || head.find("<!DOCTYPE html") != std::string_view::npos)
    return "text/html";
  return "application/octet-stream";
}

std::optional<ServedFile> serve(const EmbeddedAssets& assets, std::string_view request_path) {
  std::string path = request_path_to_file(request_path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html", then "/index.html", so an
  // unknown path gets the index page.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    if (auto bytes = assets.get(key)) {
      std::string type = media_type_of(key, *bytes);
      return ServedFile{std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

}  // namespace korvane::framework

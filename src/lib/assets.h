#pragma once
// The page, compiled into the program: a table from path to brotli-compressed content.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qiro::host {

struct Asset {
  std::string_view path;                  // "/index.html", "/assets/app-….js", …
  std::span<const unsigned char> brotli;  // the stored, compressed bytes
};

// Every embedded entry, in a fixed order (generated at build time).
[[nodiscard]] std::span<const Asset> assetTable();

// The entry for the path part of a request ("/" means "/index.html"); a query or fragment
// is ignored. Returns nullptr for anything not in the table.
[[nodiscard]] const Asset* findAsset(std::string_view path);

// Decompresses one entry. Throws std::runtime_error when the stored bytes are damaged.
[[nodiscard]] std::string decompressAsset(const Asset& asset);

// Content-Type for a file name by its extension; "application/octet-stream" otherwise.
[[nodiscard]] std::string_view mimeTypeFor(std::string_view path);

}  // namespace qiro::host

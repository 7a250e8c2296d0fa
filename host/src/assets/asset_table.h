#pragma once
// The embedded UI bundle: Brotli-compressed files keyed by "/path". The table itself is
// generated at build time from dist/ (bundle_table.cpp in the build tree).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velumo::assets {

struct AssetEntry {
  std::string_view key;                       // "/index.html", "/assets/…"
  std::span<const std::uint8_t> compressed;   // Brotli stream
};

// Read-only view over the table; exact-match lookup.
class AssetTable {
 public:
  constexpr explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
  [[nodiscard]] const AssetEntry* find(std::string_view key) const {
    for (const auto& e : entries_)
      if (e.key == key) return &e;
    return nullptr;
  }
  [[nodiscard]] std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The table built into the executable (defined in the generated bundle_table.cpp).
const AssetTable& embedded_bundle();

}  // namespace velumo::assets

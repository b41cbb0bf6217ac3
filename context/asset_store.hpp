#pragma once
// The page's files, Brotli-compressed, in perfect-hash tables generated at
// build time (tools/build/pack.cpp). Lookups hash once, compare one key, allocate nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets.hpp"

namespace velnor::context {

// (key, one complete Brotli stream): the entry the framework iterates.
using fw::AssetEntry;

// A constant perfect-hash table: `lookup` is generated (gperf) and returns the
// one entry a key can occupy, or null.
struct AssetTable {
  const AssetEntry* (*lookup)(std::string_view key) = nullptr;
  std::span<const AssetEntry> entries;  // entry order, for iterate
};

struct PageHashEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};
struct PageHashTable {
  const PageHashEntry* (*lookup)(std::string_view key) = nullptr;
  std::span<const PageHashEntry> entries;
};

class AssetStore {
 public:
  AssetStore(AssetTable files, std::span<const std::string_view> global_hashes, PageHashTable page_hashes)
      : files_(files), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // Decompresses the whole entry into a new buffer; nothing when the key is
  // absent or the stream is damaged. Keeps nothing between calls.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // Every (key, compressed bytes) pair in entry order.
  std::span<const AssetEntry> iterate() const { return files_.entries; }
  // The global script hashes followed by the page's own (always none here).
  std::vector<std::string_view> script_hashes(std::string_view page_key) const;

  const AssetEntry* find(std::string_view key) const { return files_.lookup ? files_.lookup(key) : nullptr; }

 private:
  AssetTable files_;
  std::span<const std::string_view> global_hashes_;
  PageHashTable page_hashes_;
};

// Decodes one Brotli stream; nothing on a damaged stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// The store of this build, assembled from the generated tables (velnor_assets).
AssetStore generated_asset_store();

}  // namespace velnor::context

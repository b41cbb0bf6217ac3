/*
 * Decodes stored Brotli entries and builds the script hash list of a page. get finds the entry
 * with the generated lookup and passes its compressed bytes to brotli_decompress, which grows its
 * output buffer by doubling until the decoder stops asking for room. script_hashes joins the
 * global list with the page's own list when a page table exists.
 */
#include "context/asset_store.hpp"

#include <brotli/decode.h>

namespace velnor::context {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // start at the stored size and grow: most entries are text and expand 3-5x
  std::vector<std::uint8_t> out(stream.size() < 64 ? 64 : stream.size());
  const std::uint8_t* next_in = stream.data();
  size_t avail_in = stream.size();
  size_t produced = 0;
  BrotliDecoderResult result;
  for (;;) {
    std::uint8_t* next_out = out.data() + produced;
    size_t avail_out = out.size() - produced;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // The decoder moves next_out forward, so the amount written follows from the space left.
    produced = out.size() - avail_out;
    // The loop also ends on an error or on NEEDS_MORE_INPUT (a cut-off stream); the check after it
    // rejects all of these except success.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    out.resize(out.size() * 2);
  }
  // The decoder state is released before either return.
  BrotliDecoderDestroyInstance(state);
  // trailing bytes after a finished stream count as damage too
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  // Cuts off the unused doubled space.
  out.resize(produced);
  return out;
}

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return brotli_decompress(entry->data);
}

std::vector<std::string_view> AssetStore::script_hashes(std::string_view page_key) const {
  std::vector<std::string_view> out(global_hashes_.begin(), global_hashes_.end());
  // Without a page lookup only the global hashes are returned.
  if (page_hashes_.lookup) {
    if (const PageHashEntry* page = page_hashes_.lookup(page_key))
      out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  }
  return out;
}

}  // namespace velnor::context

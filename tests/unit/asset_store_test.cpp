// The packed store against the staged page folder it was built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <openssl/evp.h>

#include "context/asset_store.hpp"

namespace fs = std::filesystem;
using velnor::context::brotli_decompress;
using velnor::context::generated_asset_store;

namespace {

// The folder is $VELNOR_BUILD/web, or build/web relative to the working folder when that variable
// is unset.
fs::path staged() {
  return fs::path(std::getenv("VELNOR_BUILD") ? std::getenv("VELNOR_BUILD") : "build") / "web";
}

// The file is read in binary mode so the bytes compare exactly with the decompressed entry.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// There are nine named files plus 20 font faces in 3 formats each, which makes 69 keys.
std::set<std::string> expected_keys() {
  std::set<std::string> keys = {"/index.html",
                                "/app.js",
                                "/styles.css",
                                "/manual.md",
                                "/encoding.min.js",
                                "/velnor-logo.png",
                                "/vendor/katex/katex.min.js",
                                "/vendor/katex/katex.min.css",
                                "/vendor/katex/contrib/auto-render.min.js"};
  for (const char* face :
       {"AMS-Regular",      "Caligraphic-Bold",  "Caligraphic-Regular", "Fraktur-Bold",
        "Fraktur-Regular",  "Main-Bold",         "Main-BoldItalic",     "Main-Italic",
        "Main-Regular",     "Math-BoldItalic",   "Math-Italic",         "SansSerif-Bold",
        "SansSerif-Italic", "SansSerif-Regular", "Script-Regular",      "Size1-Regular",
        "Size2-Regular",    "Size3-Regular",     "Size4-Regular",       "Typewriter-Regular"})
    for (const char* format : {"ttf", "woff", "woff2"})
      keys.insert(std::string("/vendor/katex/fonts/KaTeX_") + face + "." + format);
  return keys;
}

}  // namespace

TEST(AssetStore, HoldsExactlyThePageFilesAndEachDecompressesToTheStagedBytes) {
  auto store = generated_asset_store();
  std::set<std::string> keys;
  for (const auto& entry : store.iterate()) keys.insert(std::string(entry.key));
  // The count is checked apart from the set, because the set would silently merge a duplicated
  // key.
  EXPECT_EQ(store.iterate().size(), 69u);
  EXPECT_EQ(keys, expected_keys());

  for (const auto& entry : store.iterate()) {
    auto plain = store.get(entry.key);
    ASSERT_TRUE(plain) << entry.key;
    // The key loses its leading slash to become a path under the staged folder, so "/app.js" is
    // read from <staged>/app.js.
    EXPECT_EQ(*plain, read_file(staged() / std::string(entry.key).substr(1))) << entry.key;
    // find must return the address of the very entry that iterate yielded, not an equal copy.
    EXPECT_EQ(store.find(entry.key), &entry) << "lookup lands on its own entry: " << entry.key;
  }
}

TEST(AssetStore, MissesAreCaseSensitiveAndExact) {
  auto store = generated_asset_store();
  // Each of these misses in one way: by case, by a missing or extra slash, as a prefix or
  // extension of a real key, as an empty key, as a bare folder, or with a wrong font format.
  for (const char* key : {"/App.js", "app.js", "/app.js/", "/app.j", "/app.jsx", "", "/", "/index.htm",
                          "/vendor/katex/", "/vendor/katex/fonts/KaTeX_Main-Regular.woff3"})
    EXPECT_FALSE(store.get(key)) << key;
}

TEST(AssetStore, EveryGetDecompressesAnew) {
  auto store = generated_asset_store();
  auto a = store.get("/app.js"), b = store.get("/app.js");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // Equal contents but different buffers show that each get produces a fresh decompression.
  EXPECT_NE(a->data(), b->data());
}

TEST(AssetStore, DamagedStreamsDecodeToNothing) {
  auto store = generated_asset_store();
  auto stream = store.find("/styles.css")->data;
  std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  // Half of a valid stream, the whole stream with one extra zero byte, and 64 bytes of 0xFF must
  // all be refused.
  EXPECT_FALSE(brotli_decompress(std::span(bytes).first(bytes.size() / 2))) << "truncated";
  bytes.push_back(0);
  EXPECT_FALSE(brotli_decompress(bytes)) << "trailing garbage";
  std::vector<std::uint8_t> noise(64, 0xFF);
  EXPECT_FALSE(brotli_decompress(noise));
}

TEST(AssetStore, ScriptHashesAreTheFourScriptsInOrder) {
  auto store = generated_asset_store();
  auto hashes = store.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 4u);
  for (auto h : hashes) {
    // The length 53 is 8 for "'sha256-", 44 base64 characters for a 32-byte digest, and 1 for the
    // closing quote.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("'")) << h;
  }
  // This listed order is the order in which the four hashes must come back.
  const char* scripts[] = {"app.js", "encoding.min.js", "vendor/katex/contrib/auto-render.min.js",
                           "vendor/katex/katex.min.js"};
  for (size_t i = 0; i < 4; ++i) {
    auto bytes = read_file(staged() / scripts[i]);
    unsigned char digest[32];
    unsigned int n = 0;
    ASSERT_TRUE(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr));
    unsigned char b64[64];
    // EVP_EncodeBlock writes 44 characters plus a terminating NUL for 32 bytes, and len excludes
    // the NUL.
    int len = EVP_EncodeBlock(b64, digest, static_cast<int>(n));
    EXPECT_EQ(hashes[i],
              "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(len)) + "'")
        << scripts[i];
  }
  // the page has no hashes of its own
  EXPECT_EQ(store.script_hashes("/app.js"), hashes);
}

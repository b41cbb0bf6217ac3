// Build-time asset packer: compresses every file of the staged page folder as
// one Brotli stream and writes the store's tables.
//
//   velnor-pack <staged folder> <output folder>
//
// Output: assets.blob (the compressed streams back to back), assets.gperf (the
// key list; gperf turns it into the perfect-hash lookup), assets_table.cpp (the
// entry table, the script hashes and the empty per-page table).
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The page's scripts, in the order the store lists their hashes.
constexpr std::array<const char*, 4> kScripts = {
    "/app.js", "/encoding.min.js", "/vendor/katex/contrib/auto-render.min.js", "/vendor/katex/katex.min.js"};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "velnor-pack: " << message << "\n";
  std::exit(1);
}

std::vector<unsigned char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) fail("cannot write " + path.string());
}

std::vector<unsigned char> compress(std::span<const unsigned char> plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             plain.data(), &size, out.data()))
    fail("brotli compression failed");
  out.resize(size);
  return out;
}

std::string sha256_source(std::span<const unsigned char> plain) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr)) fail("sha256 failed");
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

// A C++ string literal for a key (keys are plain path text, but be exact anyway).
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: velnor-pack <staged folder> <output folder>");
  const fs::path stage = argv[1];
  const fs::path out = argv[2];
  if (!fs::is_directory(stage)) fail(stage.string() + " is not a folder");
  fs::create_directories(out);

  struct File {
    std::string key;
    std::vector<unsigned char> plain;
  };
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(stage)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = entry.path().lexically_relative(stage).generic_string();
    files.push_back({"/" + rel, read_all(entry.path())});
  }
  // entry order: by key, so the table does not depend on the order of the listing
  std::ranges::sort(files, {}, &File::key);

  std::string blob;
  std::string entries;
  std::string gperf =
      "%language=C++\n"
      "%define class-name AssetHash\n"
      "%define lookup-function-name find\n"
      "%struct-type\n"
      "%readonly-tables\n"
      "%compare-lengths\n"
      "%global-table\n"
      "%define word-array-name kAssetSlots\n"
      "%define length-table-name kAssetSlotLengths\n"
      "%omit-struct-type\n"
      "%define initializer-suffix ,-1\n"
      "struct AssetSlot { const char* name; int index; };\n"
      "%%\n";
  size_t plain_total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    auto packed = compress(files[i].plain);
    plain_total += files[i].plain.size();
    entries += "    {" + literal(files[i].key) + "sv, {velnor_asset_blob + " + std::to_string(blob.size()) +
               ", " + std::to_string(packed.size()) + "}},\n";
    blob.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    gperf += files[i].key + ", " + std::to_string(i) + "\n";
  }

  std::string hashes;
  for (const char* key : kScripts) {
    auto it = std::ranges::find(files, std::string(key), &File::key);
    if (it == files.end()) fail(std::string("script missing from the staged page: ") + key);
    hashes += "    " + literal(sha256_source(it->plain)) + "sv,\n";
  }

  std::string table =
      "// Generated by velnor-pack from the staged page; do not edit.\n"
      "#include <cstdint>\n#include <cstring>\n#include <string_view>\n\n"
      "#include \"context/asset_store.hpp\"\n\n"
      "using namespace std::literals;\n\n"
      "asm(\".section .rodata\\n\"\n"
      "    \".balign 16\\n\"\n"
      "    \".globl velnor_asset_blob\\n\"\n"
      "    \"velnor_asset_blob:\\n\"\n"
      "    \".incbin \\\"" +
      (fs::absolute(out) / "assets.blob").string() +
      "\\\"\\n\"\n"
      "    \".previous\\n\");\n"
      "extern \"C\" const std::uint8_t velnor_asset_blob[];\n\n"
      "namespace velnor::context {\nnamespace {\n\n"
      "struct AssetSlot {\n  const char* name;\n  int index;\n};\n\n"
      "#include \"assets_lookup.inc\"\n\n"
      "const AssetEntry kEntries[] = {\n" +
      entries +
      "};\n\n"
      "const std::string_view kGlobalHashes[] = {\n" +
      hashes +
      "};\n\n"
      "const AssetEntry* find_file(std::string_view key) {\n"
      "  const AssetSlot* slot = AssetHash::find(key.data(), key.size());\n"
      "  return slot ? &kEntries[slot->index] : nullptr;\n"
      "}\n\n"
      "// No page has hashes of its own.\n"
      "const PageHashEntry* find_page(std::string_view) { return nullptr; }\n\n"
      "}  // namespace\n\n"
      "AssetStore generated_asset_store() {\n"
      "  return AssetStore(AssetTable{&find_file, kEntries}, kGlobalHashes, PageHashTable{&find_page, {}});\n"
      "}\n\n"
      "}  // namespace velnor::context\n";

  write_all(out / "assets.blob", blob);
  write_all(out / "assets.gperf", gperf);
  write_all(out / "assets_table.cpp", table);
  std::cout << "velnor-pack: " << files.size() << " files, " << plain_total << " bytes plain, " << blob.size()
            << " bytes stored\n";
  return 0;
}

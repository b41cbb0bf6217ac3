// The answers of the bridge. Byte buffers dominate (a whole document or
// image), so they are written straight into the answer's one buffer, sized up
// front: base64 for a record's bytes, a table of the 256 byte texts for a
// plain decimal array.
#include "host/json_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

namespace velnor::host {

namespace {

// Each byte's decimal text followed by a comma, packed in four bytes, and its
// length with the comma.
struct ByteText {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<ByteText, 256> make_byte_table() {
  std::array<ByteText, 256> table{};
  for (int b = 0; b < 256; ++b) {
    ByteText& t = table[b];
    int n = 0;
    if (b >= 100) t.text[n++] = static_cast<char>('0' + b / 100);
    if (b >= 10) t.text[n++] = static_cast<char>('0' + b / 10 % 10);
    t.text[n++] = static_cast<char>('0' + b % 10);
    t.text[n++] = ',';
    for (int k = n; k < 4; ++k) t.text[k] = ',';
    t.length = static_cast<std::uint8_t>(n);
  }
  return table;
}
constexpr auto kByteTable = make_byte_table();

// 0: written as is; otherwise the escape's second character ('u' for \u00XX).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr auto kEscape = make_escape_table();

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void write_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  const std::size_t length = 2 + (n + 2) / 3 * 4;
  out.resize_and_overwrite(start + length, [&](char* p, std::size_t) {
    char* w = p + start;
    const std::uint8_t* b = bytes.data();
    *w++ = '"';
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
      const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8) | b[i + 2];
      w[0] = kBase64[v >> 18];
      w[1] = kBase64[(v >> 12) & 63];
      w[2] = kBase64[(v >> 6) & 63];
      w[3] = kBase64[v & 63];
      w += 4;
    }
    if (i < n) {
      const bool two = i + 1 < n;
      const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (two ? std::uint32_t{b[i + 1]} << 8 : 0);
      w[0] = kBase64[v >> 18];
      w[1] = kBase64[(v >> 12) & 63];
      w[2] = two ? kBase64[(v >> 6) & 63] : '=';
      w[3] = '=';
      w += 4;
    }
    *w = '"';
    // not the op's second argument: this library passes the capacity there
    return start + length;
  });
}

void write_json(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char e = kEscape[static_cast<unsigned char>(text[i])];
    if (e == 0) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (e == 'u') {
      static constexpr char hex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(text[i]);
      const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(u, 6);
    } else {
      const char pair[2] = {'\\', e};
      out.append(pair, 2);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void write_json(std::string& out, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    out.append("[]");
    return;
  }
  const std::size_t start = out.size();
  // "[" + at most four characters a byte (the last comma becomes "]")
  const std::size_t worst = 1 + 4 * bytes.size();
  out.resize_and_overwrite(start + worst, [&](char* p, std::size_t) {
    char* w = p + start;
    *w++ = '[';
    for (const std::uint8_t b : bytes) {
      const ByteText& t = kByteTable[b];
      std::memcpy(w, t.text, 4);  // always four; only `length` of them count
      w += t.length;
    }
    w[-1] = ']';
    return static_cast<std::size_t>(w - p);
  });
}

void write_json(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void write_json(std::string& out, Nothing) { out.append("null"); }

void write_json(std::string& out, const FileDoc& doc) {
  out.append("{\"path\":");
  write_json(out, doc.path);
  out.append(",\"name\":");
  write_json(out, doc.name);
  out.append(",\"folder\":");
  write_json(out, doc.folder);
  out.append(",\"base64\":");
  write_base64(out, doc.bytes);
  out.push_back('}');
}

void write_json(std::string& out, const SearchHit& hit) {
  out.append("{\"path\":");
  write_json(out, hit.path);
  out.append(",\"relativePath\":");
  write_json(out, hit.relative_path);
  out.append(",\"line\":");
  write_json(out, hit.line);
  out.append(",\"column\":");
  write_json(out, hit.column);
  out.append(",\"snippet\":");
  write_json(out, hit.snippet);
  out.push_back('}');
}

void write_json(std::string& out, const ImageData& image) {
  out.append("{\"mime\":");
  write_json(out, image.mime);
  out.append(",\"base64\":");
  write_base64(out, image.bytes);
  out.push_back('}');
}

}  // namespace velnor::host

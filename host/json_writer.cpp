// The answers of the bridge. Byte buffers dominate (a whole document or image
// as a decimal array), so they go through a table of the 256 byte texts into
// one buffer sized for the worst case up front.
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

std::string fresh_buffer() {
  std::string out;
  out.reserve(128);
  return out;
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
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

void write_json_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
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

void write_json_unsigned(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void write_json_null(std::string& out) { out.append("null"); }

void serialize_file_doc(const FileDoc& doc, std::string& out) {
  out.append("{\"path\":");
  write_json_string(out, doc.path);
  out.append(",\"name\":");
  write_json_string(out, doc.name);
  out.append(",\"folder\":");
  write_json_string(out, doc.folder);
  out.append(",\"bytes\":");
  write_json_bytes(out, doc.bytes);
  out.push_back('}');
}

void serialize_search_hit(const SearchHit& hit, std::string& out) {
  out.append("{\"path\":");
  write_json_string(out, hit.path);
  out.append(",\"relativePath\":");
  write_json_string(out, hit.relative_path);
  out.append(",\"line\":");
  write_json_unsigned(out, hit.line);
  out.append(",\"column\":");
  write_json_unsigned(out, hit.column);
  out.append(",\"snippet\":");
  write_json_string(out, hit.snippet);
  out.push_back('}');
}

void serialize_image_data(const ImageData& image, std::string& out) {
  out.append("{\"mime\":");
  write_json_string(out, image.mime);
  out.append(",\"bytes\":");
  write_json_bytes(out, image.bytes);
  out.push_back('}');
}

std::string respond_file_doc_json(FileDoc doc) {
  std::string out = fresh_buffer();
  serialize_file_doc(doc, out);
  return out;  // `doc` and its four buffers are released here
}

std::string respond_image_json(ImageData image) {
  std::string out = fresh_buffer();
  serialize_image_data(image, out);
  return out;
}

std::string json_optional_file_doc(std::optional<FileDoc> doc) {
  if (!doc) return json_null();
  return respond_file_doc_json(std::move(*doc));
}

std::string json_search_hits(std::vector<SearchHit> hits) {
  std::string out = fresh_buffer();
  out.push_back('[');
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i) out.push_back(',');
    serialize_search_hit(hits[i], out);
  }
  out.push_back(']');
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = fresh_buffer();
  write_json_string(out, text);
  return out;
}

std::string json_optional_string(const std::optional<std::string>& text) {
  return text ? json_string(*text) : json_null();
}

std::string json_null() { return "null"; }

void drop_optional_file_doc(std::optional<FileDoc>& doc) { doc.reset(); }

void respond_file_doc(fw::Responder& responder, Outcome<FileDoc> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  responder.resolve(respond_file_doc_json(std::move(*outcome)));
}

void respond_optional_file_doc(fw::Responder& responder, Outcome<std::optional<FileDoc>> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  std::string json = json_optional_file_doc(std::move(*outcome));
  drop_optional_file_doc(*outcome);
  responder.resolve(std::move(json));
}

void respond_image_data(fw::Responder& responder, Outcome<ImageData> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  responder.resolve(respond_image_json(std::move(*outcome)));
}

void respond_search_hits(fw::Responder& responder, Outcome<std::vector<SearchHit>> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  responder.resolve(json_search_hits(std::move(*outcome)));
}

void respond_string(fw::Responder& responder, std::string value) { responder.resolve(json_string(value)); }

void respond_optional_string(fw::Responder& responder, Outcome<std::optional<std::string>> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  responder.resolve(json_optional_string(*outcome));
}

void respond_optional_string(fw::Responder& responder, std::optional<std::string> value) {
  responder.resolve(json_optional_string(value));
}

void respond_nothing(fw::Responder& responder, Outcome<Nothing> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error()));
  responder.resolve(json_null());
}

}  // namespace velnor::host

/*
 * Maps a requested address to an asset response without any platform code. serve_asset runs
 * request_path to strip the origin, query and fragment and decode the path. asset_key then
 * normalises the result into a store key. A fixed list of fallback keys is tried against the
 * store, and content_type_for picks the type from the request path and the found bytes.
 */
#include "framework/serve.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace velnor::fw {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes each '%' followed by two hex digits into one byte, so "%2F" becomes '/'; a '%' without
// two valid hex digits after it is copied unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// Splits on both '/' and '\', drops empty and "." segments and joins the rest each behind a '/',
// so "a\./b//c" gives "/a/b/c" and an empty path gives "/".
std::string asset_key(std::string_view path) {
  std::string key;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string request_path(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  if (address.starts_with(kOrigin)) address.remove_prefix(kOrigin.size());
  if (address.ends_with('/')) address.remove_suffix(1);
  // Decoding comes after the query and fragment are cut, so an encoded '?' or '#' stays part of
  // the path.
  std::string path = text::utf8_lossy(percent_decode(address));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
  auto extension = [&]() -> std::string_view {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  };
  auto by_extension = [&]() -> std::string {
    std::string_view ext = extension();
    if (ext == "css") return "text/css";
    if (ext == "html") return "text/html";
    if (ext == "js") return "text/javascript";
    if (ext == "svg") return "image/svg+xml";
    return "text/html";
  };
  // SVG paths are typed by extension alone, without looking at the bytes.
  if (path.ends_with(".svg")) return by_extension();

  auto starts = [&](std::string_view magic, size_t at = 0) {
    return body.size() >= at + magic.size() && std::memcmp(body.data() + at, magic.data(), magic.size()) == 0;
  };
  // Known file signatures at the start of the body decide the type before any extension; the WebP
  // check needs "RIFF" at offset 0 and "WEBP" at offset 8.
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("BM")) return "image/bmp";
  if (starts("%PDF-")) return "application/pdf";
  if (starts("wOFF") || starts("wOF2")) return "application/font-woff";
  if (starts(std::string_view("\x00\x01\x00\x00\x00", 5)) || starts("OTTO")) return "application/font-sfnt";
  // an HTML document: a document-type declaration or an html tag first
  size_t i = 0;
  // A UTF-8 byte-order mark and then leading whitespace are skipped before the case-insensitive
  // HTML check.
  if (starts("\xEF\xBB\xBF")) i = 3;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
  auto starts_nocase = [&](std::string_view word) {
    if (body.size() < i + word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      unsigned char c = body[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      if (c != static_cast<unsigned char>(word[k])) return false;
    }
    return true;
  };
  if (starts_nocase("<!doctype html") || starts_nocase("<html")) return "text/html";
  // An unknown or missing extension also ends as text/html.
  return by_extension();
}

AssetResponse serve_asset(const BoxedAssets& assets, std::string_view address) {
  const std::string path = request_path(address);
  const std::string key = asset_key(path);
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string answered;
  // Fallbacks in order: the exact key, the key with ".html", the key as a folder's index, then the
  // root index, so an unknown route such as "/settings" is answered by "/index.html".
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if ((bytes = assets.get(candidate))) {
      answered = std::move(candidate);
      break;
    }
  }

  AssetResponse response;
  if (!bytes) {
    const std::string text = "asset not found: " + path;
    // Reached only when even "/index.html" is absent; the body names the decoded request path.
    response.status = 500;
    response.content_type = "text/plain";
    response.body.assign(text.begin(), text.end());
    return response;
  }
  // Only answers found under a ".html" key are rewritten as UTF-8 text; all others keep their
  // bytes.
  if (answered.ends_with(".html")) {
    std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string text = text::utf8_lossy(raw);
    bytes->assign(text.begin(), text.end());
  }
  // Typed from the request path, not the matched key, so "/docs" served from "/docs/index.html"
  // has no extension and is typed by sniffing its bytes, with text/html as the fallback.
  response.content_type = content_type_for(path, *bytes);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kOrigin));
  response.body = std::move(*bytes);
  return response;
}

}  // namespace velnor::fw

// The scan of a payload the JSON reader refused: which top-level members
// hold an integer beyond 64 bits or a lone surrogate escape, so that the
// refusal can name the argument (dispatcher.cpp).
#include "host/json_scan.hpp"

#include <cstdio>
#include <unordered_set>

#include "text/utf8.hpp"

namespace velnor::host {

namespace {

// The caller passes only strict integer tokens, so there is at least one digit. Leading zeros go,
// keeping one digit, and the magnitude is compared with the int64 minimum's when negative, the
// uint64 maximum otherwise: by length first, then as text, which orders equal-length digit strings
// numerically. For example 18446744073709551616 has 20 digits like the limit and sorts after it.
bool beyond_64_bits(std::string_view number) {
  const bool negative = number.front() == '-';
  if (negative) number.remove_prefix(1);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  return number.size() > limit.size() || (number.size() == limit.size() && number > limit);
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool strict_number(std::string_view n) {
  // One index walks the grammar; digits consumes a run of ASCII digits and returns its length, so
  // zero means a required part is missing.
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    return i - from;
  };
  if (i < n.size() && n[i] == '-') ++i;
  // A leading 0 takes exactly one digit, so for 012 the index stops at 1 and the final length
  // check refuses it; a bare minus fails here.
  if (i < n.size() && n[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < n.size() && n[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n.size();
}

// Appends as many bytes as put_utf8 reports writing into the four-byte buffer.
void append_utf8(std::string& out, std::uint32_t cp) {
  char buf[4];
  out.append(buf, text::put_utf8(buf, cp));
}

}  // namespace

void append_debug_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // a refusal never carries bytes that are not UTF-8
      const text::Utf8Step step = text::decode_utf8(text, i);
      if (step.well_formed) {
        out.append(text.substr(i, step.length));
      } else {
        for (std::size_t k = 0; k < step.length; ++k) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i + k]));
          out.append(buf);
        }
      }
      // The loop's own increment takes the sequence's last byte, so i lands just after it.
      i += step.length - 1;
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out.append(buf);
        } else {
          out.push_back(ch);
        }
    }
  }
}

// Kind stays malformed, and end stays 0, when the syntax breaks, the text ends early or nesting
// passes 1024 levels. A non-strict number, or a string with a bad escape or byte, is still
// accepted as a value and records its first fault in bad.
UnholdableScan::Value UnholdableScan::value(int depth) {
  Value v;
  space();
  v.begin = pos_;
  if (pos_ >= text_.size() || depth > 1024) return v;
  const char c = text_[pos_];
  if (c == '"') {
    bool lone = false;
    if (!string(&v.shown, nullptr, lone, &v.bad)) return v;
    v.kind = Kind::string;
    v.unholdable = lone;
  } else if (c == '[' || c == '{') {
    ++pos_;
    const bool object = c == '{';
    space();
    if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
      ++pos_;
    } else {
      for (;;) {
        if (object) {
          space();
          bool lone = false;
          // A key holding a lone surrogate makes the whole object count as unholdable.
          if (pos_ >= text_.size() || text_[pos_] != '"' || !string(nullptr, nullptr, lone, &v.bad)) return v;
          v.unholdable |= lone;
          space();
          if (pos_ >= text_.size() || text_[pos_++] != ':') return v;
        }
        Value element = value(depth + 1);
        if (element.kind == Kind::malformed) return v;
        v.unholdable |= element.unholdable;
        // Only the first fault in document order is kept.
        if (v.bad.empty()) v.bad = std::move(element.bad);
        space();
        if (pos_ >= text_.size()) return v;
        const char next = text_[pos_++];
        if (next == (object ? '}' : ']')) break;
        if (next != ',') return v;
      }
    }
    v.kind = object ? Kind::object : Kind::array;
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    const std::size_t start = pos_;
    if (c == '-') ++pos_;
    bool integer = true;
    // Takes the longest run of number characters: without a point or exponent it is an integer, so
    // 1e5 is other, and a run like 1-2 fails strict_number and becomes other with its fault, so
    // only strict integers reach the 64-bit check.
    while (pos_ < text_.size() &&
           std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos) {
      if (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E') integer = false;
      ++pos_;
    }
    v.kind = integer ? Kind::integer : Kind::other;
    v.shown = std::string(text_.substr(start, pos_ - start));
    if (!strict_number(v.shown)) {
      v.bad = "number `" + v.shown + "`";
      v.kind = Kind::other;
    }
    v.unholdable = v.kind == Kind::integer && beyond_64_bits(v.shown);
  } else {
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        v.kind = Kind::other;
        break;
      }
    }
    if (v.kind == Kind::malformed) return v;
  }
  v.end = pos_;
  return v;
}

// Builds repaired while walking: copied marks how far text_ has been copied, and each replacement
// appends the untouched text up to it, then the replacement, then moves copied past the original.
// False for a non-object, a malformed or an empty one, with repaired possibly partly built.
bool UnholdableScan::object(std::unordered_map<std::string, std::string>& set_aside,
                            std::unordered_map<std::string, std::string>& malformed, std::string& repaired) {
  space();
  if (pos_ >= text_.size() || text_[pos_] != '{') return false;
  std::unordered_set<std::string> seen;
  std::size_t copied = 0;
  ++pos_;
  space();
  if (pos_ < text_.size() && text_[pos_] == '}') return false;  // nothing to set aside
  for (;;) {
    space();
    const std::size_t key_begin = pos_;
    std::string key;
    bool lone = false;
    std::string bad_key;
    if (pos_ >= text_.size() || text_[pos_] != '"' || !string(nullptr, &key, lone, &bad_key)) return false;
    // a key no command reads, as far as the reader is concerned
    lone |= !bad_key.empty();
    if (lone) {
      repaired.append(text_.substr(copied, key_begin - copied));
      repaired.append("\"\\ufffd\"");
      copied = pos_;
    }
    space();
    if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
    Value v = value(1);
    if (v.kind == Kind::malformed) return false;
    // Only the first member of each readable key is set aside; a repeated or replaced key is not
    // recorded, though its value is still nulled in repaired.
    const bool first = !lone && seen.insert(key).second;
    if (v.unholdable || !v.bad.empty()) {
      if (first) set_aside.emplace(key, std::string(text_.substr(v.begin, v.end - v.begin)));
      if (first && !v.bad.empty()) malformed.emplace(key, v.bad);
      repaired.append(text_.substr(copied, v.begin - copied));
      repaired.append("null");
      copied = v.end;
    }
    space();
    if (pos_ >= text_.size()) return false;
    const char next = text_[pos_++];
    if (next == '}') break;
    if (next != ',') return false;
  }
  repaired.append(text_.substr(copied));
  return true;
}

// end follows the last element that held nothing, so before runs from after the bracket to that
// element's end: for [7, 99999999999999999999] it returns the second element with before = 7. A
// closing bracket where a comma is expected, a malformed element or [] ends the search with
// nullopt.
std::optional<UnholdableScan::Value> UnholdableScan::first_unholdable_element(std::string_view& before) {
  space();
  if (pos_ >= text_.size() || text_[pos_++] != '[') return std::nullopt;
  const std::size_t begin = pos_;
  std::size_t end = begin;
  for (;;) {
    Value v = value(1);
    if (v.kind == Kind::malformed) return std::nullopt;
    if (v.unholdable) {
      before = text_.substr(begin, end - begin);
      return v;
    }
    end = v.end;
    space();
    if (pos_ >= text_.size() || text_[pos_++] != ',') return std::nullopt;
  }
}

void UnholdableScan::space() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
    ++pos_;
}

// On too little text or a non-hex digit pos_ may be left partly advanced, so callers restore it.
bool UnholdableScan::hex4(std::uint32_t& out) {
  if (pos_ + 4 > text_.size()) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const char h = text_[pos_++];
    out <<= 4;
    if (h >= '0' && h <= '9')
      out |= static_cast<std::uint32_t>(h - '0');
    else if (h >= 'a' && h <= 'f')
      out |= static_cast<std::uint32_t>(h - 'a' + 10);
    else if (h >= 'A' && h <= 'F')
      out |= static_cast<std::uint32_t>(h - 'A' + 10);
    else
      return false;
  }
  return true;
}

// Expects pos_ on the opening quote and leaves it after the closing one. Decoded text gathers in
// piece and is flushed whenever a lone surrogate interrupts and at the end. Only the first fault
// goes to bad and reading goes on; false comes only when the text ends inside the string.
bool UnholdableScan::string(std::string* shown, std::string* text, bool& lone, std::string* bad) {
  ++pos_;
  auto malformed = [&](std::string what) {
    if (bad && bad->empty()) *bad = std::move(what);
  };
  std::string piece;
  auto flush = [&] {
    if (shown) append_debug_escaped(*shown, piece);
    if (text) text->append(piece);
    piece.clear();
  };
  auto lone_surrogate = [&](std::uint32_t unit) {
    flush();
    lone = true;
    if (shown) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u{%x}", unit);
      shown->append(buf);
    }
    if (text) append_utf8(*text, 0xFFFD);
  };
  if (shown) shown->push_back('"');
  for (;;) {
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    if (c == '"') break;
    // A raw control byte is a fault but is still kept by the plain-character path below.
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "control character U+%04X in a string", static_cast<unsigned char>(c));
      malformed(buf);
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      const text::Utf8Step step = text::decode_utf8(text_, pos_ - 1);
      if (!step.well_formed) malformed("invalid UTF-8 in a string");
      piece.append(text_.substr(pos_ - 1, step.length));
      pos_ += step.length - 1;
      continue;
    }
    if (c != '\\') {
      piece.push_back(c);
      continue;
    }
    if (pos_ >= text_.size()) return false;
    const char e = text_[pos_++];
    switch (e) {
      case '"':
        piece.push_back('"');
        break;
      case '\\':
        piece.push_back('\\');
        break;
      case '/':
        piece.push_back('/');
        break;
      case 'b':
        piece.push_back('\b');
        break;
      case 'f':
        piece.push_back('\f');
        break;
      case 'n':
        piece.push_back('\n');
        break;
      case 'r':
        piece.push_back('\r');
        break;
      case 't':
        piece.push_back('\t');
        break;
      case 'u': {
        std::uint32_t unit;
        // pos_ goes back to just after the u, so the characters that follow are read as ordinary
        // content and the escape adds nothing.
        if (const std::size_t at = pos_; !hex4(unit)) {
          pos_ = at;
          malformed("invalid escape in a string");
          break;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const std::size_t after = pos_;
          std::uint32_t low;
          if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u' &&
              (pos_ += 2, hex4(low)) && low >= 0xDC00 && low <= 0xDFFF) {
            append_utf8(piece, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          } else {
            // pos_ returns to just after the high escape, so what follows, even another escape, is
            // read on its own.
            pos_ = after;
            lone_surrogate(unit);
          }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          lone_surrogate(unit);
        } else {
          append_utf8(piece, unit);
        }
        break;
      }
      default:
        // the escape's character is kept, so the string still ends where it does
        malformed("invalid escape in a string");
        break;
    }
  }
  flush();
  if (shown) shown->push_back('"');
  return true;
}

}  // namespace velnor::host

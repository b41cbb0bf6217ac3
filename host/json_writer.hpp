#pragma once
// The host's own JSON writer and the answerers of the command bridge. Compact,
// fixed key order, only the quotation mark, the backslash and the control
// characters escaped (lower-case hex); everything else, non-ASCII, "/" and
// U+007F included, is written unchanged. Byte buffers are decimal arrays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/call.hpp"
#include "host/commands.hpp"
#include "host/records.hpp"

namespace velnor::host {

// Appending writers: each appends one JSON value to `out`.
void write_json_string(std::string& out, std::string_view text);
void write_json_bytes(std::string& out, std::span<const std::uint8_t> bytes);
void write_json_unsigned(std::string& out, std::uint64_t value);
void write_json_null(std::string& out);
void serialize_file_doc(const FileDoc& doc, std::string& out);
void serialize_search_hit(const SearchHit& hit, std::string& out);
void serialize_image_data(const ImageData& image, std::string& out);

// Whole answers: a fresh buffer (room for 128 bytes, grown as needed) holding
// one value. The record-taking ones release the record once written.
std::string respond_file_doc_json(FileDoc doc);
std::string respond_image_json(ImageData image);
std::string json_optional_file_doc(std::optional<FileDoc> doc);  // object or "null"
std::string json_search_hits(std::vector<SearchHit> hits);       // "[]" when empty
std::string json_string(std::string_view text);
std::string json_optional_string(const std::optional<std::string>& text);  // string or "null"
std::string json_null();                                                   // "null"

// Answerers: an error string rejects the call unchanged; a success resolves
// it with the JSON text above. Each answers exactly once.
void respond_file_doc(fw::Responder& responder, Outcome<FileDoc> outcome);
void respond_optional_file_doc(fw::Responder& responder, Outcome<std::optional<FileDoc>> outcome);
void respond_image_data(fw::Responder& responder, Outcome<ImageData> outcome);
void respond_search_hits(fw::Responder& responder, Outcome<std::vector<SearchHit>> outcome);
void respond_string(fw::Responder& responder, std::string value);
void respond_optional_string(fw::Responder& responder, Outcome<std::optional<std::string>> outcome);
void respond_optional_string(fw::Responder& responder, std::optional<std::string> value);
void respond_nothing(fw::Responder& responder, Outcome<Nothing> outcome);

// Releases an optional FileDoc: nothing when absent, else its four buffers.
void drop_optional_file_doc(std::optional<FileDoc>& doc);

}  // namespace velnor::host

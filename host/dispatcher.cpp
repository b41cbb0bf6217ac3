// The eleven command names, their argument keys and the reading rules for
// each kind of argument. Everything a command does lives in its own file.
#include "host/dispatcher.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <simdjson.h>

#include "host/commands.hpp"
#include "host/json_writer.hpp"

namespace velnor::host {

namespace {

namespace dom = simdjson::dom;

// Quotes a found string as JSON readers usually do in their messages.
void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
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
  out.push_back('"');
}

// Shortest text that reads back to the same double, never in exponent form,
// with ".0" on whole numbers.
std::string describe_float(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (text.find('.') == std::string::npos && text.find_first_of("ni") == std::string::npos) text += ".0";
  return text;
}

// "string \"abc\"", "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "a sequence", "a map".
std::string describe(dom::element value) {
  switch (value.type()) {
    case dom::element_type::STRING: {
      std::string out = "string ";
      append_debug_quoted(out, value.get_string().value_unsafe());
      return out;
    }
    case dom::element_type::BOOL: return value.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
    case dom::element_type::INT64: return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
    case dom::element_type::UINT64: return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
    case dom::element_type::DOUBLE: return "floating point `" + describe_float(value.get_double().value_unsafe()) + "`";
    case dom::element_type::NULL_VALUE: return "null";
    case dom::element_type::ARRAY: return "a sequence";
    case dom::element_type::OBJECT: return "a map";
  }
  return "a value";
}

std::string type_reason(dom::element found, std::string_view expected) {
  std::string reason = "invalid type: " + describe(found) + ", expected ";
  reason += expected;
  return reason;
}

std::string u8_range_reason(std::string_view number) {
  std::string reason = "invalid value: integer `";
  reason += number;
  reason += "`, expected u8";
  return reason;
}

// The arguments of one call, parsed on first use. A payload that is not a
// JSON object (or not JSON at all) counts as an object without keys.
class Arguments {
 public:
  Arguments(std::string_view command, const fw::Payload& payload) : command_(command), payload_(payload) {}

  std::expected<std::string, std::string> string(std::string_view key) {
    auto found = required(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_string()) return refuse(key, type_reason(*found, "a string"));
    return std::string(found->get_string().value_unsafe());
  }

  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) {
    if (is_raw()) return refuse(key, raw_reason(key));
    auto found = lookup(key);
    if (!found || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return refuse(key, type_reason(*found, "a string"));
    return std::optional<std::string>(std::string(found->get_string().value_unsafe()));
  }

  std::expected<bool, std::string> boolean(std::string_view key) {
    auto found = required(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_bool()) return refuse(key, type_reason(*found, "a boolean"));
    return found->get_bool().value_unsafe();
  }

  std::expected<std::vector<std::string>, std::string> string_list(std::string_view key) {
    auto found = required(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_array()) return refuse(key, type_reason(*found, "a sequence"));
    const dom::array list = found->get_array().value_unsafe();
    std::vector<std::string> values;
    values.reserve(list.size());
    for (const dom::element element : list) {
      if (!element.is_string()) return refuse(key, type_reason(element, "a string"));
      values.emplace_back(element.get_string().value_unsafe());
    }
    return values;
  }

  // The hot one: a whole document arrives as one array of numbers.
  std::expected<std::vector<std::uint8_t>, std::string> byte_list(std::string_view key) {
    auto found = required(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_array()) return refuse(key, type_reason(*found, "a sequence"));
    const dom::array list = found->get_array().value_unsafe();
    std::size_t count = list.size();
    if (count >= 0xFFFFFF) {  // the reader's count saturates there: count them
      count = 0;
      for ([[maybe_unused]] const dom::element element : list) ++count;
    }
    std::vector<std::uint8_t> bytes(count);
    std::size_t i = 0;
    for (const dom::element element : list) {
      switch (element.type()) {
        case dom::element_type::INT64: {
          const std::int64_t v = element.get_int64().value_unsafe();
          if (v < 0 || v > 255) return refuse(key, u8_range_reason(std::to_string(v)));
          bytes[i++] = static_cast<std::uint8_t>(v);
          break;
        }
        case dom::element_type::UINT64:  // beyond the signed range, so above 255
          return refuse(key, u8_range_reason(std::to_string(element.get_uint64().value_unsafe())));
        default: return refuse(key, type_reason(element, "u8"));
      }
    }
    return bytes;
  }

 private:
  bool is_raw() const { return std::holds_alternative<fw::RawBody>(payload_); }

  std::string raw_reason(std::string_view key) const {
    std::string reason = "command ";
    reason += command_;
    reason += " expected a value for key ";
    reason += key;
    reason += " but the IPC call used a bytes payload";
    return reason;
  }

  std::unexpected<std::string> refuse(std::string_view key, std::string_view reason) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command_;
    text += "`: ";
    text += reason;
    return std::unexpected(std::move(text));
  }

  std::optional<dom::element> lookup(std::string_view key) {
    if (!parsed_) {
      parsed_ = true;
      const std::string& text = std::get<std::string>(payload_);
      dom::element root;
      if (parser_.parse(text).get(root) == simdjson::SUCCESS && root.is_object())
        object_ = root.get_object().value_unsafe();
    }
    if (!object_) return std::nullopt;
    dom::element value;
    if ((*object_)[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
  }

  std::expected<dom::element, std::string> required(std::string_view key) {
    if (is_raw()) return refuse(key, raw_reason(key));
    auto found = lookup(key);
    if (!found) {
      std::string reason = "command ";
      reason += command_;
      reason += " missing required key ";
      reason += key;
      return refuse(key, reason);
    }
    return *found;
  }

  std::string_view command_;
  const fw::Payload& payload_;
  bool parsed_ = false;
  dom::parser parser_;
  std::optional<dom::object> object_;
};

enum class Command {
  unknown,
  read_file_from_path,
  write_file_to_path,
  read_image_file,
  open_file_dialog,
  save_file_dialog,
  select_folder_dialog,
  get_startup_mode,
  get_startup_file_path,
  open_new_window,
  open_manual_window,
  search_folder,
};

// Told apart by length first, then by bytes.
Command match_command(std::string_view name) {
  switch (name.size()) {
    case 13:
      if (name == "search_folder") return Command::search_folder;
      break;
    case 15:
      if (name == "read_image_file") return Command::read_image_file;
      if (name == "open_new_window") return Command::open_new_window;
      break;
    case 16:
      if (name == "save_file_dialog") return Command::save_file_dialog;
      if (name == "open_file_dialog") return Command::open_file_dialog;
      if (name == "get_startup_mode") return Command::get_startup_mode;
      break;
    case 18:
      if (name == "write_file_to_path") return Command::write_file_to_path;
      if (name == "open_manual_window") return Command::open_manual_window;
      break;
    case 19:
      if (name == "read_file_from_path") return Command::read_file_from_path;
      break;
    case 20:
      if (name == "select_folder_dialog") return Command::select_folder_dialog;
      break;
    case 21:
      if (name == "get_startup_file_path") return Command::get_startup_file_path;
      break;
  }
  return Command::unknown;
}

}  // namespace

bool dispatch_command(fw::Call& call) {
  const Command command = match_command(call.name);
  if (command == Command::unknown) return false;

  fw::Responder& responder = call.responder;
  Arguments args(call.name, call.payload);
  // Each `if (!x) return refuse(...)` stops at the first refused argument;
  // the later ones are never read.
  auto refuse = [&](std::string text) {
    responder.reject(std::move(text));
    return true;
  };

  switch (command) {
    case Command::read_file_from_path: {
      auto path = args.string("path");
      if (!path) return refuse(std::move(path.error()));
      respond_file_doc(responder, read_file_from_path(*path));
      return true;
    }
    case Command::write_file_to_path: {
      auto path = args.string("path");
      if (!path) return refuse(std::move(path.error()));
      auto bytes = args.byte_list("bytes");
      if (!bytes) return refuse(std::move(bytes.error()));
      respond_nothing(responder, write_file_to_path(*path, *bytes));
      return true;
    }
    case Command::read_image_file: {
      auto document_path = args.optional_string("documentPath");
      if (!document_path) return refuse(std::move(document_path.error()));
      auto current_folder = args.optional_string("currentFolder");
      if (!current_folder) return refuse(std::move(current_folder.error()));
      auto image_path = args.string("imagePath");
      if (!image_path) return refuse(std::move(image_path.error()));
      respond_image_data(responder, read_image_file(*document_path, *current_folder, *image_path));
      return true;
    }
    case Command::open_file_dialog: {
      auto initial = args.optional_string("initialDirectory");
      if (!initial) return refuse(std::move(initial.error()));
      respond_optional_file_doc(responder, open_file_dialog(*initial));
      return true;
    }
    case Command::save_file_dialog: {
      auto initial = args.optional_string("initialDirectory");
      if (!initial) return refuse(std::move(initial.error()));
      auto file_name = args.optional_string("fileName");
      if (!file_name) return refuse(std::move(file_name.error()));
      respond_optional_string(responder, save_file_dialog(*initial, *file_name));
      return true;
    }
    case Command::select_folder_dialog: {
      auto initial = args.optional_string("initialDirectory");
      if (!initial) return refuse(std::move(initial.error()));
      respond_optional_string(responder, select_folder_dialog(*initial));
      return true;
    }
    case Command::get_startup_mode:
      respond_string(responder, get_startup_mode());
      return true;
    case Command::get_startup_file_path: {
      std::optional<std::string> path = get_startup_file_path();
      respond_optional_string(responder, std::move(path));
      return true;
    }
    case Command::open_new_window:
      respond_nothing(responder, open_new_window());
      return true;
    case Command::open_manual_window:
      respond_nothing(responder, open_manual_window());
      return true;
    case Command::search_folder: {
      auto folder = args.string("folder");
      if (!folder) return refuse(std::move(folder.error()));
      auto query = args.string("query");
      if (!query) return refuse(std::move(query.error()));
      auto scope = args.string("scope");
      if (!scope) return refuse(std::move(scope.error()));
      auto custom = args.string_list("customExtensions");
      if (!custom) return refuse(std::move(custom.error()));
      auto recursive = args.boolean("recursive");
      if (!recursive) return refuse(std::move(recursive.error()));
      respond_search_hits(responder, search_folder(*folder, *query, *scope, *custom, *recursive));
      return true;
    }
    case Command::unknown: break;
  }
  return false;
}

bool dispatch_command_once(fw::Call call) { return dispatch_command(call); }

}  // namespace velnor::host

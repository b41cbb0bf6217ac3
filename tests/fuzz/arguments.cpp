// The argument reader: any payload for any command is answered exactly once,
// and no answer carries bytes that are not UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/dispatcher.hpp"
#include "text/utf8.hpp"

namespace {
const char* const kNames[] = {"read_file_from_path", "write_file_to_path",    "read_image_file",
                              "open_file_dialog",    "save_file_dialog",      "select_folder_dialog",
                              "get_startup_mode",    "get_startup_file_path", "open_new_window",
                              "open_manual_window",  "search_folder"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty input has no byte to choose a command.
  if (size == 0) return 0;
  // The first byte picks a command by its value modulo the eleven names, and the rest is the
  // payload.
  const char* name = kNames[data[0] % std::size(kNames)];
  std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  int answers = 0;
  std::string text;
  // The responder counts its calls and keeps the text of the last one.
  velnor::fw::Call call{name, payload, velnor::fw::Responder([&](bool, std::string t) {
                          ++answers;
                          text = std::move(t);
                        })};
  // It aborts when the name is refused or when the call is not answered exactly once.
  if (!velnor::host::dispatch_command(call) || answers != 1) std::abort();
  // Lossy decoding changes only bytes that are not UTF-8, so any difference means the answer
  // carried such bytes.
  if (velnor::text::utf8_lossy(text) != text) std::abort();
  return 0;
}

// The eleven commands as the argument fuzzer links them: they touch nothing
// (no file is written, no dialog or process started) and answer something of
// their type, so the fuzzer reaches the reader and the answer writers alone.
#include "host/commands.hpp"

namespace velnor::host {

Outcome<FileDoc> read_file_from_path(const std::string& path) { return FileDoc{path, "a.md", "/", {0, 255}}; }
Outcome<Nothing> write_file_to_path(const std::string&, const std::vector<std::uint8_t>&,
                                    const std::optional<std::string>&) {
  return Nothing{};
}
std::string spare_copy_folder() { return {}; }
Outcome<ImageData> read_image_file(const std::optional<std::string>&, const std::optional<std::string>&,
                                   const std::string&) {
  return ImageData{"image/png", {1, 2}};
}
Outcome<std::optional<FileDoc>> open_file_dialog(const std::optional<std::string>&) { return std::nullopt; }
Outcome<std::optional<std::string>> save_file_dialog(const std::optional<std::string>& dir,
                                                     const std::optional<std::string>&) {
  return dir;
}
Outcome<std::optional<std::string>> select_folder_dialog(const std::optional<std::string>& dir) {
  return dir;
}
std::string get_startup_mode() { return "normal"; }
std::optional<std::string> get_startup_file_path() { return std::nullopt; }
Outcome<Nothing> open_new_window() { return Nothing{}; }
Outcome<Nothing> open_manual_window() { return Nothing{}; }
Outcome<std::vector<SearchHit>> search_folder(const std::string& folder, const std::string& query,
                                              const std::string&, const std::vector<std::string>&, bool) {
  return std::vector<SearchHit>{SearchHit{folder, query, 1, 1, query}};
}

}  // namespace velnor::host

// The stand-in's script reader on its own: takes the stand-in's six arguments
// and prints the dialog they ask for as JSON, or refuses them as the stand-in
// does (exit 1, message on standard error).
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "tools/dialogs/script.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = velnor::dialogs::parse_arguments(arguments);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 1;
  }
  std::printf("%s\n", velnor::dialogs::describe(std::get<velnor::dialogs::DialogRequest>(parsed)).c_str());
  return 0;
}

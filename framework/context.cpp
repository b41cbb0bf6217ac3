/*
 * Tells framework commands from the program's own and checks a name against the grant. is_builtin
 * takes the text between "plugin:" and the first '|' (or the end of the name) and looks for a
 * group with exactly that name, so "plugin:window|close" matches "window". allows needs an exact
 * match in the allowed list.
 */
#include "framework/context.hpp"

namespace velnor::fw {

bool PermissionTables::is_builtin(std::string_view name) const {
  // the framework's own commands are addressed as "plugin:<group>|<command>"
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  std::string_view group = rest.substr(0, rest.find('|'));
  for (const auto& g : groups)
    if (g.name == group) return true;
  return false;
}

bool PermissionTables::allows(std::string_view name) const {
  for (const auto& a : grant.allowed)
    if (a == name) return true;
  return false;
}

}  // namespace velnor::fw

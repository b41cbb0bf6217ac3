#pragma once
// The framework's page API script: run in every page of the window before the
// page's own scripts (a user script at document start, top frame only).
//
// It defines window.__VELNOR__ with invoke(name, args) -> Promise. A call is
// posted to the script message handler "velnor" (with reply) as one string:
//   "j" + name + "\n" + JSON text of args      (args undefined: "{}")
//   "b" + name + "\n" + base64 of the bytes    (args an ArrayBuffer or typed array)
// The reply value is the answer's JSON text, or for a long answer an array of
// slices of it, parsed before the promise resolves; an answer with bytes
// ({"path":…,…,"base64":"…"} or {"mime":…,"base64":"…"}) comes as
// { json, base64: [slices] } and resolves as the record of json with
// `bytes`, a Uint8Array, added last (framework/gtk/rules.hpp). An error
// reply rejects the promise with the error text itself, a plain string.
#include <string_view>

namespace velnor::fw {

inline constexpr std::string_view kMessageHandlerName = "velnor";

std::string_view page_api_script();

}  // namespace velnor::fw

#include "framework/page_api.hpp"

namespace velnor::fw {

namespace {
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.velnor;
  if (!port) return;
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const invoke = (name, args) => {
    name = String(name);
    // the name ends at the first line break of the message, so no name may hold one
    if (name.includes('\n')) return Promise.reject('Command ' + name + ' not found');
    let message;
    if (args instanceof ArrayBuffer) {
      message = 'b' + name + '\n' + toBase64(new Uint8Array(args));
    } else if (ArrayBuffer.isView(args)) {
      message = 'b' + name + '\n' + toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      message = 'j' + name + '\n' + (args === undefined ? '{}' : JSON.stringify(args));
    }
    return port.postMessage(message).then(
      (text) => JSON.parse(text),
      (error) => { throw (error && typeof error === 'object' && 'message' in error) ? String(error.message) : String(error); });
  };
  Object.defineProperty(window, '__VELNOR__', {
    value: Object.freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
}  // namespace

std::string_view page_api_script() { return kScript; }

}  // namespace velnor::fw

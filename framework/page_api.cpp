/*
 * Holds the page API script as a constant string and hands it out through page_api_script. The
 * script installs a frozen, non-writable window.__VELNOR__ whose invoke encodes each call as one
 * tagged string, posts it to the message handler and parses the reply. When the handler is absent
 * it defines nothing. Byte arguments travel as base64; byte answers are rebuilt into one
 * Uint8Array sized from the base64 slice lengths.
 */
#include "framework/page_api.hpp"

namespace velnor::fw {

namespace {
// Inside the script, toBase64 converts 0x8000 bytes per String.fromCharCode.apply call to keep
// each call's argument count bounded. fromBase64 sizes its buffer as three bytes per four
// characters minus the '=' padding, so a four-character slice ending in one '=' adds 2 bytes.
// Every slice must therefore be padded base64 whose length is divisible by four.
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
  // The reply is the answer's JSON text, or for a long answer an array of
  // slices of it. An answer with bytes (a document, a picture) comes as
  // { json, base64 }: the record without its bytes, and the bytes in slices
  // of base64 (framework/gtk/rules.hpp), read into one typed array of their
  // size; through JSON.parse they would become an array of numbers many
  // times larger than the file.
  const hasBytes = (answer) => answer !== null && typeof answer === 'object' && !Array.isArray(answer)
    && typeof answer.json === 'string' && Array.isArray(answer.base64);
  const fromBase64 = (slices) => {
    let length = 0;
    for (const slice of slices) length += slice.length / 4 * 3 - (slice.endsWith('==') ? 2 : slice.endsWith('=') ? 1 : 0);
    const bytes = new Uint8Array(length);
    let n = 0;
    for (const slice of slices) {
      if (typeof bytes.setFromBase64 === 'function') {
        n += bytes.subarray(n).setFromBase64(slice).written;
      } else {
        const binary = atob(slice);
        for (let i = 0; i < binary.length; i++) bytes[n++] = binary.charCodeAt(i);
      }
    }
    return bytes;
  };
  const parseAnswer = (answer) => {
    if (hasBytes(answer)) {
      const record = JSON.parse(answer.json);
      record.bytes = fromBase64(answer.base64);
      return record;
    }
    return JSON.parse(Array.isArray(answer) ? answer.join('') : answer);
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
      parseAnswer,
      (error) => { throw (error && typeof error === 'object' && 'message' in error) ? String(error.message) : String(error); });
  };
  Object.defineProperty(window, '__VELNOR__', {
    value: Object.freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
}  // namespace

// The view refers to a string literal, so it stays valid for the whole program.
std::string_view page_api_script() { return kScript; }

}  // namespace velnor::fw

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
  // A picture's answer is one long list of byte values. Read straight into a
  // typed array it costs its own size; through JSON.parse it became an array
  // of numbers many times larger than the picture. Anything unexpected is
  // left to JSON.parse. A long answer arrives as an array of slices of its
  // text (framework/gtk/rules.hpp), read here in place without joining them.
  const IMAGE_HEAD = '{"mime":"';
  const parseImageData = (parts) => {
    const first = parts[0];
    const quote = first.indexOf('"', IMAGE_HEAD.length);
    if (quote < 0 || !first.startsWith('","bytes":[', quote)) return null;
    const last = parts[parts.length - 1];
    const tail = (last.length < 2 && parts.length > 1 ? parts[parts.length - 2].slice(-1) : '') + last.slice(-2);
    if (!tail.endsWith(']}')) return null;
    const mime = first.slice(IMAGE_HEAD.length, quote);
    if (mime.includes('\\')) return null;
    let length = 0;
    for (const part of parts) length += part.length;
    const start = quote + 11;
    const end = length - 2;
    let count = start < end ? 1 : 0;
    for (let base = 0, p = 0; p < parts.length; base += parts[p].length, p++) {
      const part = parts[p];
      for (let i = Math.max(start - base, 0), to = Math.min(end - base, part.length); i < to; i++) {
        if (part.charCodeAt(i) === 44) count++;
      }
    }
    const bytes = new Uint8Array(count);
    let n = 0;
    let value = -1;
    for (let base = 0, p = 0; p < parts.length; base += parts[p].length, p++) {
      const part = parts[p];
      for (let i = Math.max(start - base, 0), to = Math.min(end - base, part.length); i < to; i++) {
        const c = part.charCodeAt(i);
        if (c >= 48 && c <= 57) {
          value = value < 0 ? c - 48 : value * 10 + c - 48;
          if (value > 255) return null;
        } else if (c === 44 && value >= 0) {
          bytes[n++] = value;
          value = -1;
        } else {
          return null;
        }
      }
    }
    if (count > 0) {
      if (value < 0) return null;
      bytes[n++] = value;
    }
    return n === count ? { mime, bytes } : null;
  };
  const parseAnswer = (answer) => {
    const parts = Array.isArray(answer) ? answer : [String(answer)];
    return (parts[0].startsWith(IMAGE_HEAD) && parseImageData(parts)) || JSON.parse(parts.join(''));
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

std::string_view page_api_script() { return kScript; }

}  // namespace velnor::fw

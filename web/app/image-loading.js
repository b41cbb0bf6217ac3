// Giving rendered images their pictures. Rendering leaves each img without a
// src (the source waits in data-md-image-src); after every render the
// images of a pane are resolved here, all at once. Local files come from the
// host as bytes and are shown as data URLs; nothing is cached, so a picture
// changed on disk shows at the next render.
import { state } from './state.js';
import { getInvoke } from './host.js';
import { getCurrentFolder } from './files.js';

const FAILED_SUFFIX = ' (画像を読み込めませんでした)';

export function isRemoteImageSource(source) {
  return /^https?:\/\//i.test(source);
}

export function isDataImageSource(source) {
  return /^data:image\//i.test(source);
}

export function bytesToDataUrl(bytes, mime) {
  // one character per byte, in slices so a large picture does not overflow
  // the argument list of fromCharCode
  const list = Array.isArray(bytes) || ArrayBuffer.isView(bytes) ? bytes : Array.from(bytes);
  let binary = '';
  const slice = 0x8000;
  for (let i = 0; i < list.length; i += slice) {
    binary += String.fromCharCode.apply(null, Array.prototype.slice.call(list, i, i + slice));
  }
  return `data:${mime};base64,${btoa(binary)}`;
}

export function waitForImageLoad(image) {
  return new Promise((resolve) => {
    if (image.complete) {
      resolve();
      return;
    }
    const done = () => {
      image.removeEventListener('load', done);
      image.removeEventListener('error', done);
      resolve();
    };
    image.addEventListener('load', done);
    image.addEventListener('error', done);
  });
}

export async function resolveImageSource(image) {
  const source = image.getAttribute('data-md-image-src') || '';
  if (source === '') return;
  if (isRemoteImageSource(source) || isDataImageSource(source)) {
    image.src = source;
    await waitForImageLoad(image);
    return;
  }
  const invoke = getInvoke();
  if (!invoke) {
    // the browser resolves it against the page's own address
    image.src = source;
    return;
  }
  try {
    const data = await invoke('read_image_file', {
      documentPath: state.path,
      currentFolder: getCurrentFolder(),
      imagePath: source,
    });
    image.src = bytesToDataUrl(data.bytes, data.mime);
  } catch {
    // the host's reason is not shown; the alt text takes the picture's place
    image.alt = (image.getAttribute('alt') || source) + FAILED_SUFFIX;
    return;
  }
  await waitForImageLoad(image);
}

export async function renderImages(element) {
  if (!element) return;
  const images = Array.from(element.querySelectorAll('img[data-md-image-src]'));
  await Promise.allSettled(images.map((image) => resolveImageSource(image)));
}

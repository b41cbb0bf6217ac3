// Giving rendered images their pictures. Rendering leaves each img without a
// src (the source waits in data-md-image-src); the page resolves it once the
// markup is placed. Local files come from the host as bytes and are shown
// through object URLs of those bytes.
//
// Each distinct local picture of the current document is read once and its
// answer serves every image of that source in both panes; an image keeps the
// src it was given for as long as its block stays unchanged. The pictures
// read are held for the same document path, current folder and document
// load only: loading a document, changing the folder or printing reads them
// afresh (a picture changed on disk, or one that failed, shows then).
import { state, documentGeneration } from './state.js';
import { getInvoke } from './host.js';
import { getCurrentFolder } from './folder.js';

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

// source → { url, failed, settled, promise } for the current picture context
let pictures = new Map();
let context = '';
let epoch = 0;
// the document load whose relative pictures are the page's own files (the manual)
let pageFilesGeneration = -1;
// each image is given its picture once; a redraw that keeps the image keeps it
const started = new WeakMap();

// What a picture of the document resolves against: when it changes, every
// picture held is dropped and the images of the panes are resolved afresh.
export function pictureContext() {
  return JSON.stringify([documentGeneration, epoch, state.path, getCurrentFolder()]);
}

// A picture read from the host is shown through an object URL of its bytes:
// one copy of them however many images show it. A data URL of the same bytes
// (a third larger) was copied once more for every image given it.
function pictureUrl(bytes, mime) {
  if (typeof URL.createObjectURL !== 'function') return bytesToDataUrl(bytes, mime);
  const view = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  return URL.createObjectURL(new Blob([view], { type: mime }));
}

function release(entry) {
  entry.released = true;
  if (entry.url?.startsWith('blob:')) URL.revokeObjectURL(entry.url);
}

function currentPictures() {
  const now = pictureContext();
  if (now !== context) {
    // the images that showed these have been replaced by now
    for (const entry of pictures.values()) release(entry);
    context = now;
    pictures = new Map();
  }
  return pictures;
}

// The document just loaded is one of the page's own (the manual): its
// relative pictures are the page's files, in the window as in a browser.
export function usePageFilesForPictures() {
  pageFilesGeneration = documentGeneration;
}

function fromPageFiles() {
  return pageFilesGeneration === documentGeneration && state.path === '';
}

function readPicture(invoke, source) {
  const entry = { url: null, failed: false, settled: false, released: false, promise: null };
  entry.promise = Promise.resolve()
    .then(() => invoke('read_image_file', {
      documentPath: state.path,
      currentFolder: getCurrentFolder(),
      imagePath: source,
    }))
    .then((data) => {
      // an answer for a picture no longer held makes no URL that nothing frees
      if (!entry.released) entry.url = pictureUrl(data.bytes, data.mime);
      else entry.failed = true;
    }, () => {
      entry.failed = true;
    })
    .catch(() => {
      // an answer that is no picture record counts as a failure too
      entry.failed = true;
    })
    .finally(() => {
      entry.settled = true;
    });
  return entry;
}

function applyPicture(image, source, entry) {
  if (entry.url !== null) image.src = entry.url;
  // the host's reason is not shown; the alt text takes the picture's place
  else image.alt = (image.getAttribute('alt') || source) + FAILED_SUFFIX;
}

async function resolveOnce(image) {
  const source = image.getAttribute('data-md-image-src') || '';
  if (source === '') return;
  if (isRemoteImageSource(source) || isDataImageSource(source)) {
    image.src = source;
    await waitForImageLoad(image);
    return;
  }
  const invoke = getInvoke();
  if (!invoke || fromPageFiles()) {
    // the browser resolves it against the page's own address
    image.src = source;
    if (invoke) await waitForImageLoad(image);
    return;
  }
  const held = currentPictures();
  let entry = held.get(source);
  if (!entry) {
    entry = readPicture(invoke, source);
    held.set(source, entry);
  }
  // a picture already read is given at once, so a rebuilt block shows it
  // without a frame of alt text in between
  if (!entry.settled) await entry.promise;
  applyPicture(image, source, entry);
  if (entry.url !== null) await waitForImageLoad(image);
}

// Resolves one image. An image already given its picture is not asked for
// again; the promise settles when its picture has loaded or failed.
export function resolveImageSource(image) {
  let run = started.get(image);
  if (!run) {
    run = resolveOnce(image).catch(() => {});
    started.set(image, run);
  }
  return run;
}

export async function renderImages(element) {
  if (!element) return;
  const images = Array.from(element.querySelectorAll('img[data-md-image-src]'));
  await Promise.allSettled(images.map((image) => resolveImageSource(image)));
}

// Drops the pictures held for sources the document no longer shows.
export function keepOnlyPictures(sources) {
  if (context !== pictureContext()) return;
  for (const [source, entry] of pictures) {
    if (sources.has(source)) continue;
    release(entry);
    pictures.delete(source);
  }
}

// Every picture held is dropped and the next resolve reads each local one
// again (printing, by resolveImagesAfresh of the view).
export function readPicturesAfresh() {
  epoch++;
}

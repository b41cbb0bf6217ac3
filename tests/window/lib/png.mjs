// PNG files made by the tests and benchmarks themselves, so no picture file
// needs to be checked in.
import { randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let v = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) v = CRC_TABLE[(v ^ bytes[i]) & 0xff] ^ (v >>> 8);
  return (v ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

// An 8-bit RGB picture from its scanlines: each row a filter byte, then three
// bytes a pixel.
export function rgbPng(width, height, rows, { level } = {}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, level === undefined ? {} : { level })), chunk('IEND', Buffer.alloc(0))]);
}

// A black picture.
export const blackPng = (width, height) => rgbPng(width, height, Buffer.alloc(height * (1 + 3 * width)));

// Noise does not compress, so this is as large as a photo of its size.
// `paint(rows, rowLength)` may colour it before it is packed.
export function noisePng(width, height, paint) {
  const rowLength = 1 + 3 * width;
  const rows = randomBytes(height * rowLength);
  for (let y = 0; y < height; y++) rows[y * rowLength] = 0;
  paint?.(rows, rowLength);
  return rgbPng(width, height, rows, { level: 1 });
}

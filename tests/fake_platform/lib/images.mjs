// The establishments' logos, drawn in code so that the platform ships no binary files:
// a PNG (a rounded badge with a stylised open book) and an SVG (the same badge with the initials).
import { deflateSync } from 'node:zlib';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

/** Encodes RGBA pixels (width*height*4 bytes) as a PNG file. */
export function encodePng(width, height, rgba) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0; // filter: none
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function hexToRgb(hex) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(hex || ''));
  const v = m ? parseInt(m[1], 16) : 0x1f6fb2;
  return [(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff];
}

/** A square badge: rounded square in the primary colour, an open book in white with a band in the secondary colour. */
export function drawLogoPng(primary, secondary, size = 192) {
  const px = Buffer.alloc(size * size * 4);
  const p = hexToRgb(primary);
  const s = hexToRgb(secondary);
  const r = size * 0.18;
  const inRoundedSquare = (x, y) => {
    const cx = Math.min(Math.max(x, r), size - r);
    const cy = Math.min(Math.max(y, r), size - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
  const set = (i, [R, G, B], a = 255) => {
    px[i] = R;
    px[i + 1] = G;
    px[i + 2] = B;
    px[i + 3] = a;
  };
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      const fx = x + 0.5;
      const fy = y + 0.5;
      if (!inRoundedSquare(fx, fy)) continue;
      set(i, p);
      const u = fx / size;
      const v = fy / size;
      // Two pages of a book that dip towards the spine.
      const dip = 0.05 * (1 - Math.abs(u - 0.5) / 0.3);
      const inBook = u > 0.2 && u < 0.8 && v > 0.3 + dip && v < 0.68 + dip && Math.abs(u - 0.5) > 0.015;
      if (inBook) set(i, [255, 255, 255]);
      if (u > 0.2 && u < 0.8 && v > 0.74 && v < 0.8) set(i, s);
    }
  }
  return encodePng(size, size, px);
}

export function drawLogoSvg(primary, secondary, initials) {
  const esc = String(initials).replace(/[<>&"]/g, '');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 192 192" width="192" height="192">
  <rect width="192" height="192" rx="34" fill="${primary}"/>
  <rect x="38" y="140" width="116" height="12" rx="6" fill="${secondary}"/>
  <text x="96" y="116" font-family="sans-serif" font-size="72" font-weight="700" fill="#ffffff" text-anchor="middle">${esc}</text>
</svg>
`;
}

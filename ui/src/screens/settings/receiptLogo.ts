// The receipt logo: an image turned into the 1-bit bitmap that the thermal printers print,
// stored as {"w", "h", "data"} with rows of ceil(w / 8) bytes, most significant bit leftmost,
// a set bit black.

export const LOGO_WIDTHS = { small: 192, medium: 288, large: 384 } as const;
const MAX_HEIGHT = 240;

export interface LogoBitmap {
  w: number;
  h: number;
  bytes: Uint8Array;
}

export function logoSize(imageWidth: number, imageHeight: number, widthChoice: number): { w: number; h: number } {
  const s = Math.min(widthChoice / imageWidth, MAX_HEIGHT / imageHeight);
  return {
    w: Math.max(8, Math.round(imageWidth * s)),
    h: Math.max(1, Math.round(imageHeight * s)),
  };
}

// RGBA pixels (already over white) to luminance per dot.
export function luminance(rgba: Uint8ClampedArray | Uint8Array, count: number): Float32Array {
  const out = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    out[i] = 0.299 * rgba[i * 4]! + 0.587 * rgba[i * 4 + 1]! + 0.114 * rgba[i * 4 + 2]!;
  }
  return out;
}

// Threshold at 128; with smoothing the error of each dot goes to its unvisited neighbours
// (Floyd–Steinberg weights).
export function ditherToBits(lum: Float32Array, w: number, h: number, smooth: boolean): LogoBitmap {
  const work = Float32Array.from(lum);
  const rowBytes = Math.ceil(w / 8);
  const bytes = new Uint8Array(rowBytes * h);
  const spread = (x: number, y: number, amount: number) => {
    if (x < 0 || x >= w || y >= h) return;
    work[y * w + x]! += amount;
  };
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const value = work[y * w + x]!;
      const black = value < 128;
      if (black) bytes[y * rowBytes + (x >> 3)]! |= 0x80 >> (x & 7);
      if (smooth) {
        const e = value - (black ? 0 : 255);
        spread(x + 1, y, (e * 7) / 16);
        spread(x - 1, y + 1, (e * 3) / 16);
        spread(x, y + 1, (e * 5) / 16);
        spread(x + 1, y + 1, e / 16);
      }
    }
  }
  return { w, h, bytes };
}

function toBase64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

export function encodeLogo(bitmap: LogoBitmap): string {
  return JSON.stringify({ w: bitmap.w, h: bitmap.h, data: toBase64(bitmap.bytes) });
}

// A logo counts only as JSON with positive w and h and a text data.
export function decodeLogo(text: string): LogoBitmap | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text) as { w?: unknown; h?: unknown; data?: unknown };
    const { w, h, data } = value;
    if (typeof w !== "number" || typeof h !== "number" || !(w > 0) || !(h > 0) || typeof data !== "string") {
      return null;
    }
    const raw = atob(data);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return { w: Math.floor(w), h: Math.floor(h), bytes };
  } catch {
    return null;
  }
}

export function bitAt(bitmap: LogoBitmap, x: number, y: number): boolean {
  const rowBytes = Math.ceil(bitmap.w / 8);
  const byte = bitmap.bytes[y * rowBytes + (x >> 3)] ?? 0;
  return (byte & (0x80 >> (x & 7))) !== 0;
}

export class LogoError extends Error {}

// Decodes the chosen file, scales it over white and converts it.
export async function convertImageFile(file: Blob, widthChoice: number, smooth: boolean): Promise<string> {
  let image: ImageBitmap;
  try {
    image = await createImageBitmap(file);
  } catch {
    throw new LogoError("الصورة دي مش بتتفتح. جرّب PNG أو JPG.");
  }
  const { w, h } = logoSize(image.width, image.height, widthChoice);
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) {
    image.close();
    throw new LogoError("مش قادر أجهّز الصورة.");
  }
  context.fillStyle = "#fff";
  context.fillRect(0, 0, w, h);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, 0, 0, w, h);
  image.close();
  const pixels = context.getImageData(0, 0, w, h).data;
  return encodeLogo(ditherToBits(luminance(pixels, w * h), w, h, smooth));
}

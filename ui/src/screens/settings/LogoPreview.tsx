// The stored logo drawn dot for dot on white.
import { useEffect, useRef } from "react";
import { bitAt, decodeLogo } from "./receiptLogo";

export function LogoPreview({ logo }: { logo: string }) {
  const bitmap = decodeLogo(logo);
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const target = canvas.current;
    if (!target || !bitmap) return;
    const context = target.getContext("2d");
    if (!context) return;
    const image = context.createImageData(bitmap.w, bitmap.h);
    for (let y = 0; y < bitmap.h; y++) {
      for (let x = 0; x < bitmap.w; x++) {
        const v = bitAt(bitmap, x, y) ? 0 : 255;
        const i = (y * bitmap.w + x) * 4;
        image.data[i] = v;
        image.data[i + 1] = v;
        image.data[i + 2] = v;
        image.data[i + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  });
  return (
    <div className="logo-preview">
      {bitmap ? (
        <canvas ref={canvas} width={bitmap.w} height={bitmap.h} aria-label="لوجو المحل" role="img" />
      ) : (
        <span className="logo-empty">مفيش لوجو</span>
      )}
    </div>
  );
}

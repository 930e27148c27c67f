// The colour palettes of the page: one set of tokens, eleven fillings, chosen per machine.

export type PaletteMode = "light" | "dark";

export interface Palette {
  id: string;
  name: string;
  description: string;
  mode: PaletteMode;
  swatches: { page: string; surface: string; ink: string; accent: string };
  // The fixed points of the ramps; the steps between them are graded from these.
  keys: { n950: string; n900: string; n800: string; n50: string; a600: string; a400: string; onAccent: string };
}

const p = (
  id: string,
  name: string,
  description: string,
  mode: PaletteMode,
  swatches: [string, string, string, string],
  keys: [string, string, string, string, string, string, string],
): Palette => ({
  id,
  name,
  description,
  mode,
  swatches: { page: swatches[0], surface: swatches[1], ink: swatches[2], accent: swatches[3] },
  keys: {
    n950: keys[0], n900: keys[1], n800: keys[2], n50: keys[3], a600: keys[4], a400: keys[5], onAccent: keys[6],
  },
});

export const PALETTES: Palette[] = [
  p("talvik-light", "TALVIK فاتح", "الهوية الرسمية بالوضع الفاتح: أسطح بيضاء وأزرق TALVIK.", "light",
    ["#f5f6f7", "#ffffff", "#15171a", "#2563eb"],
    ["#f5f6f7", "#fff", "#e3e5e8", "#0b0b0d", "#2563eb", "#1d4fd0", "#fff"]),
  p("talvik", "TALVIK داكن", "الهوية الرسمية بالوضع الداكن: أسطح سوداء وأزرق TALVIK.", "dark",
    ["#0b0b0d", "#15171a", "#f5f6f7", "#2563eb"],
    ["#0b0b0d", "#15171a", "#23262b", "#f5f6f7", "#2563eb", "#5e8cf4", "#fff"]),
  p("beige-olive", "حجري × زيتي", "أسطح رمادي مخضرّ هادي وإجراءات زيتي.", "light",
    ["#ecedde", "#fafbf4", "#1c1f13", "#566a1c"],
    ["#ecedde", "#fafbf4", "#e0e1d2", "#14160d", "#566a1c", "#566a1c", "#fff"]),
  p("cream-burgundy", "وردي فاتح × برجاندي", "أسطح وردي فاتح بارد وإجراءات برجاندي توتي.", "light",
    ["#f9f1f2", "#fffafb", "#241418", "#8c1d3f"],
    ["#f9f1f2", "#fffafb", "#efe0e3", "#1a0e12", "#8c1d3f", "#8c1d3f", "#fff"]),
  p("sand-coffee", "لاتيه × قهوة", "أسطح لون اللاتيه وإجراءات بني قهوة غامق.", "light",
    ["#eedcc4", "#fff7ec", "#26190f", "#6a3e1f"],
    ["#eedcc4", "#fff7ec", "#e2d0b9", "#1b120a", "#6a3e1f", "#6a3e1f", "#fff"]),
  p("mint-forest", "نعناعي × أخضر غامق", "أسطح نعناعية هادئة وإجراءات خضراء.", "light",
    ["#eef4f0", "#fbfdfb", "#18201b", "#2f6b4f"],
    ["#eef4f0", "#fbfdfb", "#dce7e0", "#0f1511", "#2f6b4f", "#2a5f46", "#fff"]),
  p("cloud-navy", "ثلجي × كحلي", "أسطح أبيض مزرق وإجراءات كحلية.", "light",
    ["#e8eef6", "#ffffff", "#151c2a", "#1f3a68"],
    ["#e8eef6", "#fff", "#dbe1ea", "#0f141d", "#1f3a68", "#1f3a68", "#fff"]),
  p("lavender-plum", "لافندر × بنفسجي", "أسطح لافندر فاتحة وإجراءات بنفسجي غامق.", "light",
    ["#f1eef8", "#fdfcff", "#1d1726", "#5b3a8c"],
    ["#f1eef8", "#fdfcff", "#e4e1eb", "#14101b", "#5b3a8c", "#5b3a8c", "#fff"]),
  p("aqua-teal", "سماوي × تركواز", "أسطح سماوي فاتح وإجراءات تركواز غامق.", "light",
    ["#e6f4f4", "#fbffff", "#122022", "#0d6670"],
    ["#e6f4f4", "#fbffff", "#d9e7e7", "#0d1618", "#0d6670", "#0d6670", "#fff"]),
  p("nuvra-light", "Nuvra فاتح", "ألوان TALVIK Nuvra (نهار): أسطح فاتحة وحبر أسود وإجراءات حمرا (flare).", "light",
    ["#f3f4f8", "#ffffff", "#0b0b0d", "#d92d14"],
    ["#f3f4f8", "#fff", "#e2e4ea", "#0b0b0d", "#d92d14", "#b8240f", "#fff"]),
  p("nuvra-dark", "Nuvra داكن", "ألوان TALVIK Nuvra (ليل): أسطح سودا وإجراءات برتقالي محمر (flare).", "dark",
    ["#0e0e12", "#181820", "#f3f4f8", "#ff6a4d"],
    ["#0e0e12", "#181820", "#262833", "#f3f4f8", "#ff6a4d", "#ff8e78", "#0b0b0d"]),
];

export const DEFAULT_PALETTE = PALETTES[0]!.id;
export const PALETTE_STORAGE_KEY = "talvik:pos:palette";

export const RAMP_STEPS = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950] as const;

// --- grading --------------------------------------------------------------------------------

type Rgb = [number, number, number];

function parseHex(hex: string): Rgb {
  let h = hex.replace("#", "");
  if (h.length === 3) h = h.replace(/./g, (c) => c + c);
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;
}

function toHex(rgb: Rgb): string {
  return "#" + rgb.map((v) => Math.round(v).toString(16).padStart(2, "0")).join("");
}

export function mix(from: string, to: string, t: number): string {
  const a = parseHex(from);
  const b = parseHex(to);
  return toHex([0, 1, 2].map((i) => a[i]! + (b[i]! - a[i]!) * t) as Rgb);
}

// The neutral ramp runs from the ink (50) to the lines (800), then surface and page. A light
// palette's ink is dark and its page light, so the same markup reads in both modes.
export function neutralRamp(palette: Palette): Record<number, string> {
  const { n50, n800, n900, n950 } = palette.keys;
  const ramp: Record<number, string> = { 50: n50, 800: n800, 900: n900, 950: n950 };
  const between = [100, 200, 300, 400, 500, 600, 700];
  between.forEach((step, i) => {
    ramp[step] = mix(n50, n800, (i + 1) / 8);
  });
  return ramp;
}

// The accent ramp: 400 and 600 fixed; the low steps lean towards the ink, the high ones towards
// the page, following the same direction as the neutral ramp.
export function accentRamp(palette: Palette): Record<number, string> {
  const { a400, a600, n50, n950 } = palette.keys;
  const low = mix(a400, n50, 0.8);
  const high = mix(a600, n950, 0.85);
  return {
    50: low,
    100: mix(low, a400, 0.25),
    200: mix(low, a400, 0.5),
    300: mix(low, a400, 0.75),
    400: a400,
    500: mix(a400, a600, 0.5),
    600: a600,
    700: mix(a600, high, 0.25),
    800: mix(a600, high, 0.5),
    900: mix(a600, high, 0.75),
    950: high,
  };
}

function tokenBlock(palette: Palette): string {
  const n = neutralRamp(palette);
  const a = accentRamp(palette);
  const lines = [
    ...RAMP_STEPS.map((s) => `--tv-n-${s}:${n[s]};`),
    ...RAMP_STEPS.map((s) => `--tv-a-${s}:${a[s]};`),
    `--tv-on-accent:${palette.keys.onAccent};`,
    `color-scheme:${palette.mode};`,
  ];
  return lines.join("");
}

// One rule per palette; a root that carries no palette reads as the default.
export function paletteCss(): string {
  const rules = PALETTES.map((palette) => `:root[data-palette="${palette.id}"]{${tokenBlock(palette)}}`);
  rules.unshift(`:root:not([data-palette]){${tokenBlock(PALETTES[0]!)}}`);
  return rules.join("\n");
}

let stylesInstalled = false;
export function installPaletteStyles(doc: Document = document): void {
  if (stylesInstalled) return;
  const style = doc.createElement("style");
  style.id = "tv-palettes";
  style.textContent = paletteCss();
  doc.head.appendChild(style);
  stylesInstalled = true;
}

// --- choice ---------------------------------------------------------------------------------

interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function pageStorage(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function findPalette(id: string | null | undefined): Palette | undefined {
  return PALETTES.find((palette) => palette.id === id);
}

export function loadPalette(storage: KeyValueStore | null = pageStorage()): string {
  try {
    const stored = storage?.getItem(PALETTE_STORAGE_KEY);
    return findPalette(stored)?.id ?? DEFAULT_PALETTE;
  } catch {
    return DEFAULT_PALETTE;
  }
}

export function applyPalette(
  id: string,
  root: HTMLElement = document.documentElement,
  storage: KeyValueStore | null = pageStorage(),
): Palette {
  const palette = findPalette(id) ?? PALETTES[0]!;
  root.setAttribute("data-palette", palette.id);
  root.setAttribute("data-mode", palette.mode);
  try {
    storage?.setItem(PALETTE_STORAGE_KEY, palette.id);
  } catch {
    // A machine without storage keeps the palette until the page reloads.
  }
  return palette;
}

export function paletteIsDark(storage: KeyValueStore | null = pageStorage()): boolean {
  return findPalette(loadPalette(storage))?.mode === "dark";
}

export type ScreenThemeSetting = "FOLLOW" | "DARK" | "LIGHT";

export function screenThemeClass(theme: ScreenThemeSetting, darkPalette: boolean): string | undefined {
  if (theme === "DARK" || (theme === "FOLLOW" && darkPalette)) return "nv-dark";
  return undefined;
}

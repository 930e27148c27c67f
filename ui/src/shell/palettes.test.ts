import { describe, expect, it } from "vitest";
import {
  accentRamp,
  applyPalette,
  DEFAULT_PALETTE,
  loadPalette,
  neutralRamp,
  PALETTE_STORAGE_KEY,
  paletteCss,
  paletteIsDark,
  PALETTES,
  RAMP_STEPS,
  screenThemeClass,
} from "./palettes";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

const brokenStorage = {
  getItem: (): string | null => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("denied");
  },
};

function fakeRoot() {
  const attributes = new Map<string, string>();
  return {
    attributes,
    setAttribute: (k: string, v: string) => void attributes.set(k, v),
  } as unknown as HTMLElement & { attributes: Map<string, string> };
}

describe("the palette list", () => {
  it("has eleven palettes, two dark, talvik-light first", () => {
    expect(PALETTES).toHaveLength(11);
    expect(PALETTES.filter((p) => p.mode === "dark").map((p) => p.id)).toEqual(["talvik", "nuvra-dark"]);
    expect(DEFAULT_PALETTE).toBe("talvik-light");
  });
});

describe("loading and applying", () => {
  it.each([
    [{ [PALETTE_STORAGE_KEY]: "mint-forest" }, "mint-forest"],
    [{ [PALETTE_STORAGE_KEY]: "neon" }, "talvik-light"],
    [{}, "talvik-light"],
  ])("stored %o loads as %s", (stored, id) => {
    expect(loadPalette(memoryStorage(stored))).toBe(id);
  });

  it("survives storage that cannot be used", () => {
    expect(loadPalette(brokenStorage)).toBe("talvik-light");
    const root = fakeRoot();
    expect(applyPalette("talvik", root, brokenStorage).id).toBe("talvik");
    expect(root.attributes.get("data-mode")).toBe("dark");
  });

  it("marks the root and stores the id; an unknown id becomes the first palette", () => {
    const storage = memoryStorage({ [PALETTE_STORAGE_KEY]: "neon" });
    const root = fakeRoot();
    applyPalette(loadPalette(storage), root, storage);
    expect(storage.data.get(PALETTE_STORAGE_KEY)).toBe("talvik-light");
    expect(root.attributes.get("data-palette")).toBe("talvik-light");

    applyPalette("nuvra-dark", root, storage);
    expect([root.attributes.get("data-palette"), root.attributes.get("data-mode")]).toEqual(["nuvra-dark", "dark"]);
    expect(paletteIsDark(storage)).toBe(true);
  });
});

describe("ramps", () => {
  it.each(PALETTES.map((p) => [p.id, p] as const))("%s keeps its fixed values", (_id, palette) => {
    const n = neutralRamp(palette);
    const a = accentRamp(palette);
    expect([n[50], n[800], n[900], n[950]]).toEqual([palette.keys.n50, palette.keys.n800, palette.keys.n900, palette.keys.n950]);
    expect([a[400], a[600]]).toEqual([palette.keys.a400, palette.keys.a600]);
    for (const step of RAMP_STEPS) {
      expect(n[step]).toMatch(/^#[0-9a-f]{3,6}$/);
      expect(a[step]).toMatch(/^#[0-9a-f]{3,6}$/);
    }
  });

  it("writes one rule per palette plus the default for a bare root", () => {
    const css = paletteCss();
    expect(css.match(/\{/g)).toHaveLength(12);
    expect(css).toContain(':root[data-palette="nuvra-dark"]{--tv-n-50:#f3f4f8;');
    expect(css).toContain("--tv-on-accent:#0b0b0d;color-scheme:dark;");
    expect(css.startsWith(":root:not([data-palette]){--tv-n-50:#0b0b0d;")).toBe(true);
  });
});

describe("screenThemeClass", () => {
  it.each([
    ["FOLLOW", true, "nv-dark"],
    ["FOLLOW", false, undefined],
    ["DARK", false, "nv-dark"],
    ["LIGHT", true, undefined],
  ] as const)("%s with a dark palette %s → %s", (theme, dark, cls) => {
    expect(screenThemeClass(theme, dark)).toBe(cls);
  });
});

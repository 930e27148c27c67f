import { describe, expect, it } from "vitest";
import { pageSources } from "./pageSources";

// A frame that tells assistive technology it is modal holds the keyboard too: each one the page
// draws goes through the one hook, none keeps focus in a way of its own.
describe("the page's dialogs", () => {
  const frames = pageSources().filter((s) => /role="dialog"|aria-modal/.test(s.text));

  it("are found in the sources", () => {
    expect(frames.map((s) => s.path)).toEqual(expect.arrayContaining(["shell/Dialog.tsx", "screens/catalog/ProductPanel.tsx"]));
  });

  it("each hold the keyboard through the shared hook", () => {
    expect(frames.filter((s) => !/\buseModalFocus\(/.test(s.text)).map((s) => s.path)).toEqual([]);
  });

  it("draw no backdrop of their own beside the shared frame", () => {
    const backdrops = pageSources().filter((s) => /className="(?:dialog|side-panel)-backdrop"/.test(s.text));
    const framed = new Set(frames.map((s) => s.path));
    expect(backdrops.filter((s) => !framed.has(s.path)).map((s) => s.path)).toEqual([]);
  });
});

import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { matchesIn, pageSources } from "../pageSources";
import { Figure } from "./Figure";

const drawn = (props: Parameters<typeof Figure>[0]) => renderToStaticMarkup(createElement(Figure, props));

describe("a signed figure", () => {
  it.each([
    ["a shortage", { cents: -6000 }, "-60.00"],
    ["a small loss", { cents: -5 }, "-0.05"],
    ["a large loss", { cents: -123456789 }, "-1,234,567.89"],
    ["zero", { cents: 0 }, "0.00"],
    ["negative zero", { cents: -0 }, "0.00"],
    ["a gain", { cents: 1400 }, "14.00"],
    ["a gain with its plus", { cents: 1400, plus: true }, "+14.00"],
    ["zero never takes a plus", { cents: 0, plus: true }, "0.00"],
    ["a loss with plus asked", { cents: -1400, plus: true }, "-14.00"],
    ["a negative percentage", { children: "-150.9%" }, "-150.9%"],
    ["a quantity", { children: "+3" }, "+3"],
  ])("%s", (_what, props, text) => {
    // Written left to right and isolated, so the sign stays in front inside right-to-left text.
    expect(drawn(props)).toBe(`<span dir="ltr" class="mono">${text}</span>`);
  });

  it("keeps the screen's own classes beside its font", () => {
    expect(drawn({ cents: -1, className: "text-alert" })).toBe('<span dir="ltr" class="mono text-alert">-0.01</span>');
  });
});

// The rule the figure and its text forms exist for: no screen writes an amount's digits or its
// sign by itself, since a bare "-45.00" inside Arabic text is laid out as "45.00-".
describe("every amount the page draws", () => {
  const sources = pageSources().filter((s) => !["shell/format.ts", "shell/forms/Figure.tsx"].includes(s.path));
  const found = (pattern: RegExp) => sources.flatMap((s) => matchesIn(s, pattern));

  it("reads the page's own sources", () => {
    expect(sources.map((s) => s.path)).toEqual(expect.arrayContaining(["screens/reports/ReportsScreen.tsx", "shell/App.tsx"]));
  });

  it.each([
    ["the bare digits of an amount", /\bformatMoney(?:Plain)?\b/],
    ["cents turned into pounds by hand", /\/\s*100\s*\)\s*\.\s*(?:toFixed|toLocaleString)\(/],
    ["a sign written before an amount", /[-−+](?:\s*"\s*\+\s*|\s*\{\s*|\$\{\s*)(?:amount\w*|moneyText)\(/],
    ["a field's starting text drawn as a figure", /(?:\{|\$\{)\s*amountInput\(/],
  ])("never holds %s", (_what, pattern) => {
    expect(found(pattern)).toEqual([]);
  });

  it("finds the faults it is there for", () => {
    const fault = { path: "screens/x.tsx", text: 'a\n<td>{formatMoney(d.netSalesCents)}</td>\n`−${amountText(x)}`\n"-" + moneyText(1)' };
    expect(matchesIn(fault, /\bformatMoney(?:Plain)?\b/)).toEqual(["screens/x.tsx:2: <td>{formatMoney(d.netSalesCents)}</td>"]);
    expect(matchesIn(fault, /[-−+](?:\s*"\s*\+\s*|\s*\{\s*|\$\{\s*)(?:amount\w*|moneyText)\(/)).toHaveLength(2);
  });
});

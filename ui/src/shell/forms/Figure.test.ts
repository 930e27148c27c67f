import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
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

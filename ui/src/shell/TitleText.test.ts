import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { TitleText } from "./TitleText";

describe("a title with an English name in brackets", () => {
  it.each([
    ["فواتير المشتريات (Purchases & Accounts Payable)", 'فواتير المشتريات <bdi class="title-latin">(Purchases &amp; Accounts Payable)</bdi>'],
    ["إدارة الطاولات والصالة (Tables & QR)", 'إدارة الطاولات والصالة <bdi class="title-latin">(Tables &amp; QR)</bdi>'],
    // Brackets that hold Arabic, or an English word not at the end, are the title's own text.
    ["كشف حساب (المورد)", "كشف حساب (المورد)"],
    ["تسجيل (Cash) نقدي", "تسجيل (Cash) نقدي"],
    ["التقارير والأرباح", "التقارير والأرباح"],
  ])("%s", (title, markup) => {
    expect(renderToStaticMarkup(createElement(TitleText, { children: title }))).toBe(markup);
  });
});

// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  canSaveOwner,
  passwordChars,
  catalogNotice,
  isLinked,
  outboxNotice,
  ownerLink,
  pairNotice,
  platformAddress,
  reconnectFailure,
  refusedLine,
  showsUnpair,
  stampFact,
  stateView,
} from "./onlineText";

const latte = { kind: "product", id: 4, name: "لاتيه", field: "price", reason: "السعر صفر" };
const syrups = { kind: "category", id: 2, name: "صوصات", field: "", reason: "فاضي" };

describe("link state", () => {
  it.each([
    ["PAIRED_ONLINE", true, "متصل", "ok", true, true],
    ["OFFLINE", true, "غير متصل مؤقتاً", "warn", true, true],
    // Revoked: not linked whatever the flag says, and the unpair section stays.
    ["REVOKED", true, "الربط اتلغى", "alert", false, true],
    ["REVOKED", false, "الربط اتلغى", "alert", false, true],
    ["UNPAIRED", false, "غير مربوط", "neutral", false, false],
    ["SOMETHING_NEW", false, "غير مربوط", "neutral", false, false],
  ] as const)("%s (isPaired %s)", (state, isPaired, title, tone, linked, unpair) => {
    expect(stateView(state)).toMatchObject({ title, tone });
    expect(isLinked({ state, isPaired })).toBe(linked);
    expect(showsUnpair({ state, isPaired })).toBe(unpair);
  });

  it("is neither linked nor unpairable before the first answer", () => {
    expect(isLinked(null)).toBe(false);
    expect(showsUnpair(null)).toBe(false);
  });
});

describe("a failed reconnect", () => {
  it.each([
    // Revoked by the platform (a 403, or the refresh token refused): only a new code helps.
    ["REVOKED", "الجهاز ده اتفصل من لوحة TALVIK Admin. اطلب كود ربط جديد واربط تاني."],
    // Refused as not paired: the link has ended, and nothing will try it again.
    ["UNPAIRED", "المحل مش مربوط بالمنيو الإلكتروني لسه."],
    ["OFFLINE", "مش قادرين نوصل للمنصة دلوقتي. اتأكد من الإنترنت، والبرنامج هيحاول تاني تلقائياً."],
    ["PAIRED_ONLINE", "مش قادرين نوصل للمنصة دلوقتي. اتأكد من الإنترنت، والبرنامج هيحاول تاني تلقائياً."],
    [undefined, "مش قادرين نوصل للمنصة دلوقتي. اتأكد من الإنترنت، والبرنامج هيحاول تاني تلقائياً."],
  ])("leaving the state %s", (state, text) => expect(reconnectFailure(state)).toBe(text));
});

describe("what pairing sends", () => {
  it.each([
    ["http://127.0.0.1:8080/api/devu//", "http://127.0.0.1:8080/api/devu"],
    ["  https://p.example/api/devu/  ", "https://p.example/api/devu"],
    ["https://p.example/api/devu", "https://p.example/api/devu"],
    ["///", ""],
  ])("%j → %j", (typed, sent) => expect(platformAddress(typed)).toBe(sent));
});

describe("notices", () => {
  it.each([
    [{ pushed: true, skipped: [] }, 3, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو و3 طاولة."],
    [{ pushed: true, skipped: [latte, syrups] }, 0,
      "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو (اتشال: لاتيه، السعر صفر؛ صوصات، فاضي) و0 طاولة."],
    [{ pushed: false, skipped: [] }, null, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو."],
    [null, 5, "تم ربط المحل بالمنيو الإلكتروني و5 طاولة."],
    [null, null, "تم ربط المحل بالمنيو الإلكتروني."],
  ])("pairing with catalog %j and tables %j", (catalog, tables, text) => {
    expect(pairNotice(catalog, tables)).toBe(text);
  });

  it("names the refused items of a catalog upload", () => {
    expect(catalogNotice({ pushed: true, skipped: [] })).toBe("تم رفع المنيو للمنصة.");
    expect(catalogNotice({ pushed: true, skipped: [latte] })).toBe("اترفع المنيو، بس اتشال: لاتيه، السعر صفر");
    expect(refusedLine(latte)).toBe("لاتيه (صنف): السعر صفر");
    expect(refusedLine({ ...latte, kind: "addon" })).toBe("لاتيه (addon): السعر صفر");
  });

  it("counts the failures of an outbox flush only when there are some", () => {
    const flush = { pendingCount: 0, syncedCount: 4, failedCount: 0, errors: [] };
    expect(outboxNotice(flush)).toBe("اتبعت 4 تحديث.");
    expect(outboxNotice({ ...flush, failedCount: 2 })).toBe("اتبعت 4، وفشل 2.");
  });
});

describe("facts and the owner's section", () => {
  it("shows a dash for a stamp that is missing or does not read", () => {
    expect(stampFact(null)).toBe("—");
    expect(stampFact("")).toBe("—");
    expect(stampFact("yesterday")).toBe("—");
    // Latin digits, 12-hour time.
    expect(stampFact("2026-03-01T18:05:00+00:00")).toMatch(/^[^٠-٩]*2026[^٠-٩]*\d{1,2}:05/);
  });

  it.each([
    ["https://p.example/api/devu", "https://p.example/owner/"],
    ["http://127.0.0.1:4321/api/devu", "http://127.0.0.1:4321/owner/"],
    ["not an address", null],
    [null, null],
  ])("owner link of %j", (base, link) => expect(ownerLink(base)).toBe(link));

  it.each([
    ["owner@cafe.eg", "12345678", false, true],
    ["owner@cafe.eg", "1234567", false, false],
    ["   ", "123456789012", false, false],
    ["owner@cafe.eg", "12345678", true, false],
    // Characters, as the backend counts them: four emoji are eight UTF-16 units but four characters.
    ["owner@cafe.eg", "😀😀😀😀", false, false],
    ["owner@cafe.eg", "😀😀😀😀😀😀😀😀", false, true],
    ["owner@cafe.eg", "كلمةسر١٢", false, true],
  ])("save with %j and the password %j (busy %s)", (email, password, busy, enabled) => {
    expect(canSaveOwner(email, passwordChars(password), busy)).toBe(enabled);
  });
});

import { describe, expect, it } from "vitest";
import { pinChangeProblem } from "./ChangePinDialog";
import { recoveryProblem } from "./RecoveryDialog";

describe("checks of the change of PIN, before any call", () => {
  it.each([
    ["1111", "12a4", "12a4", "الرمز الجديد لازم يكون من 4 لـ 8 أرقام."],
    ["1111", "123", "123", "الرمز الجديد لازم يكون من 4 لـ 8 أرقام."],
    ["1111", "123456789", "123456789", "الرمز الجديد لازم يكون من 4 لـ 8 أرقام."],
    ["1111", "2222", "2223", "تأكيد الرمز مش مطابق."],
    ["1111", "1111", "1111", "الرمز الجديد زي القديم."],
    ["1111", "22223333", "22223333", null],
  ])("current %s, new %s, confirmation %s", (current, next, confirmation, problem) => {
    expect(pinChangeProblem(current, next, confirmation)).toBe(problem);
  });
});

describe("checks of the owner recovery", () => {
  it.each([
    ["   ", "1234", "1234", "اكتب الكود اللي TALVIK بعتهولك."],
    [" AB12-CD34 ", "12", "12", "الـ PIN الجديد لازم يكون من 4 لـ 8 أرقام."],
    ["AB12-CD34", "1234", "4321", "تأكيد الـ PIN مش مطابق."],
    ["AB12-CD34", "1234", "1234", null],
  ])("code %j, PIN %s, confirmation %s", (code, pin, confirmation, problem) => {
    expect(recoveryProblem(code, pin, confirmation)).toBe(problem);
  });
});

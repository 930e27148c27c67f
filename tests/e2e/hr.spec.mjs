// The staff screen and the clock-in dialog against the real backend: clocking in at the sign-in
// card and out from the header by PIN, a profile, a manual record and its correction, an
// advance and a bonus, and last month's payroll paid.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, firstRun, notice, openPage, openTab, OWNER, refusal, screenshotPath, setup, signIn, TIME_ZONE } from "./harness.mjs";

// The month before the page's current one, as "YYYY-MM".
function previousMonth() {
  const [y, m] = new Intl.DateTimeFormat("en-CA", { timeZone: TIME_ZONE, year: "numeric", month: "2-digit" })
    .format(new Date())
    .split("-")
    .map(Number);
  return m === 1 ? `${y - 1}-12` : `${y}-${String(m - 1).padStart(2, "0")}`;
}

test("staff clock in and out by PIN, and a month's records end in a paid payroll", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  const sara = (await call("hr_list_employees")).find((e) => e.username === "sara");
  await page.reload();

  // Arrival at the sign-in card: blanks around the name go, letters in the PIN are dropped.
  await page.getByRole("button", { name: "تسجيل حضور / انصراف" }).click();
  const clock = page.getByRole("dialog", { name: "تسجيل حضور / انصراف" });
  await clock.getByLabel("اسم المستخدم").fill("  sara ");
  await clock.getByLabel("رمز الدخول (PIN)").pressSequentially("1a3b5");
  assert.equal(await clock.getByLabel("رمز الدخول (PIN)").inputValue(), "135");
  const wrongPin = page.allowFailure("hr_clock", "اسم المستخدم أو رمز الدخول غير صحيح.");
  await clock.getByRole("button", { name: "تسجيل" }).click();
  await clock.getByRole("alert").getByText("اسم المستخدم أو رمز الدخول غير صحيح.", { exact: true }).waitFor();
  await wrongPin.end();
  assert.equal(await clock.getByLabel("اسم المستخدم").inputValue(), "  sara ");
  await clock.getByLabel("رمز الدخول (PIN)").fill("1357");
  await clock.getByRole("button", { name: "تسجيل" }).click();
  await clock.getByText("تم تسجيل الحضور", { exact: true }).waitFor();
  await clock.getByText("سارة", { exact: true }).waitFor();
  assert.doesNotMatch(await clock.locator("[data-clock-time]").textContent(), /مدة العمل/);
  await clock.getByRole("button", { name: "موظف آخر" }).click();
  assert.equal(await clock.getByLabel("اسم المستخدم").inputValue(), "");
  await clock.getByRole("button", { name: "إغلاق" }).click();
  await clock.waitFor({ state: "detached" });

  await signIn(page, OWNER.username, OWNER.pin);
  await openTab(page, "HR");
  await page.getByRole("region", { name: "الموجودين الآن" }).locator('[data-present="sara"]').getByText("سارة منذ", { exact: false }).waitFor();
  const pinRecord = page.locator(".attendance-table tbody tr").first();
  await pinRecord.getByText("ما زال موجودًا", { exact: true }).waitFor();
  await pinRecord.getByText("رمز الدخول", { exact: true }).waitFor();

  // Departure from the header's button, by her own PIN while the owner is signed in.
  await page.getByRole("button", { name: "حضور / انصراف" }).click();
  await clock.getByLabel("اسم المستخدم").fill("sara");
  await clock.getByLabel("رمز الدخول (PIN)").fill("1357");
  await clock.getByRole("button", { name: "تسجيل" }).click();
  await clock.getByText("تم تسجيل الانصراف", { exact: true }).waitFor();
  assert.match(await clock.locator("[data-clock-time]").textContent(), /^الساعة \d{2}:\d{2}.* — مدة العمل 0:0\d$/);
  await clock.getByRole("button", { name: "تم" }).click();

  // A profile: hourly at 37.50, then monthly at 6,000.
  await page.getByRole("tab", { name: "الموظفين" }).click();
  const saraRow = page.locator('tr[data-employee="sara"]');
  await saraRow.getByText("شهري", { exact: true }).waitFor();
  await saraRow.getByText("0.00", { exact: true }).waitFor();
  await saraRow.getByRole("button", { name: "تعديل" }).click();
  const profile = page.getByRole("dialog", { name: "بيانات «سارة»" });
  await profile.getByLabel("الوظيفة").fill("باريستا");
  await profile.getByLabel("الهاتف").fill("01011112222");
  await profile.getByLabel("نوع الأجر").selectOption("HOURLY");
  await profile.getByLabel("أجر الساعة (ج.م)").fill("37٫5");
  await profile.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ بيانات «سارة».");
  await saraRow.getByText("37.50 / h", { exact: true }).waitFor();
  await saraRow.getByRole("button", { name: "تعديل" }).click();
  await profile.getByLabel("نوع الأجر").selectOption("MONTHLY");
  await profile.getByLabel("المرتب الشهري (ج.م)").fill("6000");
  await profile.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ بيانات «سارة».");
  await saraRow.getByText("6,000.00", { exact: true }).waitFor();
  const saved = (await call("hr_list_employees")).find((e) => e.username === "sara");
  assert.deepEqual(
    [saved.jobTitle, saved.phone, saved.payType, saved.monthlySalaryCents, saved.hourlyRateCents],
    ["باريستا", "01011112222", "MONTHLY", 600000, 3750],
  );

  // Last month: a forgotten day entered by hand, then corrected.
  const month = previousMonth();
  await page.getByLabel("الشهر").fill(month);
  await page.getByRole("tab", { name: "الحضور والانصراف" }).click();
  await page.getByText("لا توجد سجلات حضور في هذا الشهر.", { exact: true }).waitFor();
  await page.getByLabel("الموظف").selectOption({ label: "سارة" });
  await page.getByRole("button", { name: "إضافة سجل يدوي" }).click();
  const record = page.getByRole("dialog", { name: "سجل حضور يدوي" });
  assert.equal(await record.getByLabel("الموظف").inputValue(), String(sara.userId));
  await record.getByLabel("الحضور").fill(`${month}-10T09:00`);
  await record.getByLabel("الانصراف (اختياري)").fill(`${month}-10T17:30`);
  await record.getByLabel("سبب التعديل").fill("نسيت تسجل");
  await record.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ سجل الحضور.");
  const manual = page.locator(".attendance-table tbody tr").first();
  await manual.getByText("يدوي — نسيت تسجل", { exact: true }).waitFor();
  await manual.getByText("8:30", { exact: true }).waitFor();
  await manual.getByRole("button", { name: "تعديل" }).click();
  const correction = page.getByRole("dialog", { name: "تعديل سجل حضور" });
  assert.equal(await correction.getByLabel("الحضور").inputValue(), `${month}-10T09:00`);
  assert.equal(await correction.getByLabel("سبب التعديل").inputValue(), "");
  await correction.getByLabel("الانصراف (اختياري)").fill(`${month}-10T18:00`);
  await correction.getByLabel("سبب التعديل").fill("خرجت متأخر");
  await correction.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ سجل الحضور.");
  await manual.getByText("9:00", { exact: true }).waitFor();
  await page.getByText("الإجمالي 9:00 ساعة", { exact: true }).waitFor();
  const stored = await call("hr_list_attendance", { period: month, userId: sara.userId });
  assert.deepEqual(stored.map((a) => [a.minutes, a.source, a.note]), [[540, "MANUAL", "خرجت متأخر"]]);

  // An advance of 500 and a bonus of 250.50; "abc" sends nothing.
  await page.getByRole("tab", { name: "السلف والخصومات والمكافآت" }).click();
  const adjust = page.locator("form.adjustment-form");
  await adjust.getByLabel("الموظف").selectOption({ label: "سارة" });
  assert.equal(await adjust.getByLabel("النوع").inputValue(), "ADVANCE");
  await adjust.getByLabel("المبلغ (ج.م)").fill("abc");
  await adjust.getByLabel("السبب").fill("سلفة نص الشهر");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await refusal(page, "المبلغ يجب أن يكون أكبر من صفر.");
  await page.getByText("لا توجد بنود في هذا الشهر.", { exact: true }).waitFor();
  await adjust.getByLabel("المبلغ (ج.م)").fill("500");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await notice(page, "تم تسجيل سلفة.");
  assert.equal(await adjust.getByLabel("المبلغ (ج.م)").inputValue(), "");
  await adjust.getByLabel("النوع").selectOption("BONUS");
  await adjust.getByLabel("المبلغ (ج.م)").fill("٢٥٠٫٥");
  await adjust.getByLabel("السبب").fill("شغل العيد");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await notice(page, "تم تسجيل مكافأة.");
  await page.locator(".adjustments-table").getByText("+250.50", { exact: true }).waitFor();
  await page.locator(".adjustments-table").getByText("−500.00", { exact: true }).waitFor();

  // The payroll, then its payment, which freezes the month.
  await page.getByRole("tab", { name: "المرتبات" }).click();
  const pay = page.locator(`tr[data-payroll="${sara.userId}"]`);
  await pay.locator('[data-cell="net"]').getByText("5,750.50", { exact: true }).waitFor();
  const cells = await pay.locator("td").evaluateAll((tds) => tds.map((td) => td.textContent));
  assert.deepEqual(
    [cells[1], cells[2], ...cells.slice(4, 9)],
    ["1", "9:00", "6,000.00", "+250.50", "—", "−500.00", "5,750.50"],
  );
  await page.screenshot({ path: screenshotPath("hr.png"), fullPage: true });
  const questions = [];
  page.on("dialog", (d) => {
    questions.push(d.message());
    void d.accept();
  });
  await pay.getByRole("button", { name: "تسجيل الصرف" }).click();
  await notice(page, "تم تسجيل صرف مرتب سارة.");
  await pay.getByText("تم الصرف", { exact: true }).waitFor();
  assert.deepEqual(questions, [`تسجيل صرف مرتب سارة لشهر ${month} بصافي 5,750.50 ج.م؟ لن يمكن تعديل الشهر بعد ذلك.`]);
  const payroll = await call("hr_payroll", { period: month });
  const paidRow = payroll.find((r) => r.userId === sara.userId);
  assert.equal(paidRow.netCents, 575050);
  assert.notEqual(paidRow.paidAt, null);

  await page.getByRole("tab", { name: "السلف والخصومات والمكافآت" }).click();
  await adjust.getByLabel("الموظف").selectOption({ label: "سارة" });
  await adjust.getByLabel("المبلغ (ج.م)").fill("100");
  await adjust.getByLabel("السبب").fill("بعد الصرف");
  const paid = page.allowFailure("hr_add_adjustment", "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله.");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await refusal(page, "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله.");
  await paid.end();
  assert.deepEqual(page.problems, []);
});

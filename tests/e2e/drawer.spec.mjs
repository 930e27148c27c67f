// Cash moved outside a sale on the open shift: a pay-in, a drop to the safe, the owner's
// withdrawal and a payment to a new supplier, each followed into the shift's close figures.
import assert from "node:assert/strict";
import { test } from "node:test";
import { closeShiftKeepingAll, firstRun, notice, openPage, openShift, openTab, ownerToken, refusal, screenshotPath, setup } from "./harness.mjs";

test("drawer movements outside a sale show in the expected cash at the close", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await openShift(page, "100");

  await openTab(page, "EXPENSES");
  const section = page.getByRole("region", { name: "درج الكاشير" });
  await section.getByRole("button", { name: "إيداع في الدرج" }).click();
  let dialog = page.getByRole("dialog", { name: "إيداع في الدرج" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("12a");
  await dialog.getByLabel("السبب").fill("فكة");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await refusal(page, "المبلغ يجب أن يكون رقمًا أكبر من صفر.");
  await dialog.getByLabel("المبلغ (ج.م)").fill("50");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await notice(page, "تم إيداع 50.00 في الدرج.");

  await section.getByRole("button", { name: "سحب للخزنة" }).click();
  dialog = page.getByRole("dialog", { name: "سحب من الدرج للخزنة" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("20,5");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await refusal(page, "اكتب السبب.");
  await dialog.getByLabel("السبب").fill("للخزنة");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await notice(page, "تم سحب 20.50 من الدرج للخزنة.");

  const block = page.locator(".shift-block");
  await block.getByRole("button", { name: "سحب للمالك" }).click();
  dialog = page.getByRole("dialog", { name: "سحب للمالك من الدرج" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("30");
  await dialog.getByRole("button", { name: "سجّل 30.00 ج.م" }).click();
  await notice(page, "اتسجل سحب للمالك: 30.00 ج.م من الدرج. هيظهر في تقفيل الوردية في سطر لوحده.");

  await block.getByRole("button", { name: "دفع لمورد" }).click();
  dialog = page.getByRole("dialog", { name: "دفع لمورد من الدرج" });
  await dialog.getByLabel("المورد").fill("  مورد اللبن ");
  await dialog.getByText("مورد جديد: هيتضاف باسم «مورد اللبن».").waitFor();
  await dialog.getByLabel("المبلغ (ج.م)").fill("25");
  await page.screenshot({ path: screenshotPath("drawer-supplier.png") });
  await dialog.getByRole("button", { name: "سجّل 25.00 ج.م" }).click();
  await notice(
    page,
    "اتسجل: 25.00 ج.م من الدرج لـ «مورد اللبن». مش هتطلع عجز في التقفيل. لما تدخل فاتورة المورد استلمها واربطها بالدفعة دي.",
  );
  const token = await ownerToken(backend);
  const suppliers = await backend.invoke("list_suppliers", { sessionToken: token, filter: {} });
  assert.deepEqual(suppliers.map((s) => s.name), ["مورد اللبن"]);

  // The close counts what the movements left: 100 + 50 - 20.50 - 30 - 25.
  const row = await closeShiftKeepingAll(page, "74.5");
  await row("payIns").getByText("50.00 ج.م").waitFor();
  await row("expected").getByText("74.50 ج.م").waitFor();
  await row("variance").getByText("0.00 ج.م").waitFor();
  await page.screenshot({ path: screenshotPath("drawer-close.png") });
});

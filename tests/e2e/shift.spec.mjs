// Closing a shift from the header: the drawer counted, a raw material counted, and the
// reconciliation read from the backend's answer.
import assert from "node:assert/strict";
import { test } from "node:test";
import { closeShiftKeepingAll, closeWithoutPrinter, firstRun, notice, openPage, openShift, OWNER, ownerToken, refusal, setup, signIn, until } from "./harness.mjs";

test(
  "the shift closes with a drawer count and a material count, and the summary shows the backend's figures",
  async (t) => {
    const { backend, browser } = await setup(t);
    const page = await openPage(browser.context, backend.url);
    await firstRun(page);
    const token = await ownerToken(backend);
    const milk = await backend.invoke("create_raw_material", {
      sessionToken: token,
      input: { sku: "MILK", name: "لبن", category: "DAIRY", baseUnit: "ML", initialStockMilli: 2_000_000, minimumThresholdMilli: 0, costPerBaseUnitMilliCents: 0 },
    });
    const milkId = typeof milk === "number" ? milk : milk.id;
    await backend.invoke("set_material_count_at_close", { sessionToken: token, rawMaterialId: milkId, on: true });
    await backend.invoke("open_shift", { sessionToken: token, cashierId: 1, openingCashCents: 30000 });
    await page.reload();
    await signIn(page, OWNER.username, OWNER.pin);
    const shift = await backend.invoke("get_active_shift", { sessionToken: token });
    await page.locator(".shift-block").getByText(`وردية مفتوحة #${shift.id} (300.00 ج.م عهدة)`).waitFor();

    await page.locator(".shift-block").getByRole("button", { name: "إغلاق الوردية" }).click();
    const dialog = page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" });
    await dialog.getByLabel("المبلغ الفعلي المعدود بالدرج (ج.م)").fill("290");
    await dialog.getByRole("button", { name: "تأكيد إغلاق الوردية" }).click();
    await refusal(page, "اختار: الفلوس هتفضل في الدرج للوردية الجاية، ولا اتسلّمت للمالك دلوقتي؟");
    await dialog.getByLabel("سلّمت للمالك دلوقتي", { exact: false }).check();
    await dialog.getByLabel("العهدة اللي سبتها في الدرج (ج.م)").fill("100");
    await dialog.getByText("اتسلّم للمالك: 190.00 ج.م. اتأكد إنها خرجت من الدرج فعلًا.").waitFor();
    await dialog.getByRole("button", { name: "تأكيد إغلاق الوردية" }).click();
    await refusal(page, "اعدّ «لبن» واكتب العدد قبل القفل.");
    await dialog.locator(".close-material").getByRole("textbox").fill("1750");
    // The report is printed after the close; this till has no receipt printer.
    await closeWithoutPrinter(page, dialog.getByRole("button", { name: "تأكيد إغلاق الوردية" }));
    await notice(page, `تم إغلاق الوردية #${shift.id} بنجاح وترحيل الحسابات.`);

    const row = (name) => dialog.locator(`.recon-row[data-row="${name}"]`);
    await row("opening").getByText("300.00 ج.م").waitFor();
    await row("expected").getByText("300.00 ج.م").waitFor();
    await row("actual").getByText("290.00 ج.م").waitFor();
    await row("kept").getByText("100.00 ج.م").waitFor();
    await row("handed").getByText("190.00 ج.م").waitFor();
    await row("variance").getByText("-10.00 ج.م").waitFor();
    assert.equal(await row("variance").getAttribute("class"), "recon-row tone-alert");
    await dialog.locator('.recon-row[data-material="لبن"]').getByText("1,750 / 2,000 مل (ناقص 250)", { exact: false }).waitFor();
    assert.equal(await row("balance").count(), 0);
    assert.equal(await row("topups").count(), 0);
    await dialog.getByRole("button", { name: "إغلاق التقرير" }).click();
    await page.locator(".shift-block").getByRole("button", { name: "فتح وردية جديدة" }).waitFor();
    assert.equal(await backend.invoke("get_active_shift", { sessionToken: token }), null);
    assert.deepEqual(page.problems, []);
  },
);

// The last shift's count comes back after the dialog opens. Typed before it, the float would be
// overwritten or joined to it as it lands (the field redrawn between the typing's selection and
// its text): the field waits for the answer, and what is typed then is what opens the shift.
test("the float field waits for the last shift's count, so a float typed at once is the one opened", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  let release;
  const held = new Promise((resolve) => (release = resolve));
  let reached;
  const asked = new Promise((resolve) => (reached = resolve));
  await browser.context.route("**/invoke/shift_suggested_float", async (route) => {
    reached();
    await held;
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ success: true, data: 153500 }) });
  });
  await page.locator(".shift-block").getByRole("button", { name: "فتح وردية جديدة" }).click();
  const dialog = page.getByRole("dialog", { name: "فتح وردية جديدة" });
  const float = dialog.getByLabel("عهدة البداية (ج.م)");
  await asked;
  assert.equal(await float.isEditable(), false, "the float field takes typing before the last shift's count is known");
  release();
  await float.fill("١٬٥٠٠");
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  const shift = await until("the shift is open", () => backend.invoke("get_active_shift", { sessionToken: token }));
  assert.equal(shift.openingCashCents, 150000);
  await notice(page, `تم فتح وردية جديدة #${shift.id} بعهدة 1,500.00 ج.م`);
});

test("a float typed with thousands, in either keyboard's digits, opens the shift at that amount", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  const block = page.locator(".shift-block");

  // A text that is not one number is refused in the form's words; nothing is opened at 0.
  await block.getByRole("button", { name: "فتح وردية جديدة" }).click();
  const dialog = page.getByRole("dialog", { name: "فتح وردية جديدة" });
  const float = dialog.getByLabel("عهدة البداية (ج.م)");
  await float.fill("1,50");
  const refused = "«عهدة البداية» لازم يكون رقم واحد، زي 1500 أو 1,500.50.";
  await dialog.getByRole("alert").getByText(refused, { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  await refusal(page, refused);
  assert.equal(await backend.invoke("get_active_shift", { sessionToken: token }), null);

  // What is typed is shown as the amount read before it is sent, and the notice names that amount.
  await float.fill("1,500");
  await dialog.locator(".amount-read").getByText("1,500.00", { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  let shift = await until("the shift is open", () => backend.invoke("get_active_shift", { sessionToken: token }));
  assert.equal(shift.openingCashCents, 150000);
  await notice(page, `تم فتح وردية جديدة #${shift.id} بعهدة 1,500.00 ج.م`);
  await block.getByText(`وردية مفتوحة #${shift.id} (1,500.00 ج.م عهدة)`).waitFor();

  // The close's count reads its thousands the same way.
  const row = await closeShiftKeepingAll(page, "1,535");
  await row("actual").getByText("1,535.00 ج.م").waitFor();
  await row("variance").getByText("35.00 ج.م").waitFor();
  await page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" }).getByRole("button", { name: "إغلاق التقرير" }).click();

  await openShift(page, "١٬٥٠٠");
  shift = await backend.invoke("get_active_shift", { sessionToken: token });
  assert.equal(shift.openingCashCents, 150000);
  await notice(page, `تم فتح وردية جديدة #${shift.id} بعهدة 1,500.00 ج.م`);
  assert.deepEqual(page.problems, []);
});

// A receipt printer on a CUPS queue: the test page goes from queued to printed, a job that
// waits for another try is cancelled, and a failed job is sent again.
import assert from "node:assert/strict";
import { test } from "node:test";
import { cupsUnavailable, startCups } from "./cups.mjs";
import { answerTo, firstRun, notice, openPage, openTab, screenshotPath, setup, until } from "./harness.mjs";

async function addPrinter(page, { name, role, endpoint }) {
  const dialog = page.getByRole("dialog", { name: "إضافة طابعة جديدة" });
  await dialog.getByLabel("اسم الطابعة التعريفي").fill(name);
  await dialog.getByLabel("دور الطابعة (Role)").selectOption(role);
  if (endpoint) await dialog.getByLabel(/^عنوان الاتصال/).fill(endpoint);
  await dialog.getByRole("button", { name: "إضافة الطابعة" }).click();
  await notice(page, `تمت إضافة الطابعة "${name}" بنجاح`);
  await dialog.waitFor({ state: "detached" });
}

// The drawer loads on demand: its refresh is pressed until the job reaches the state.
async function jobIn(page, drawer, status, { id, attempts } = {}) {
  const job = id === undefined ? "" : `[data-job="${id}"]`;
  return until(
    `a job reaching ${status}`,
    async () => {
      const row = drawer.locator(`tr${job}[data-status="${status}"]`).first();
      if ((await row.count()) > 0 && (attempts === undefined || (await row.locator("td").nth(5).textContent()).startsWith(`${attempts} `)))
        return row;
      await drawer.getByRole("button", { name: "تحديث الصف" }).click();
      return null;
    },
    { everyMs: 300 },
  );
}

test("a printer on a CUPS queue: test page, cancel and retry", { skip: cupsUnavailable }, async (t) => {
  const cups = await startCups(["talvik_receipt"]);
  t.after(() => cups.stop());
  const { backend, browser } = await setup(t, { env: { CUPS_SERVER: cups.server } });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);

  // The add form chooses from the queues the screen knows when it opens: they are in first.
  const queues = answerTo(page, "get_system_printers");
  await openTab(page, "PRINTERS");
  await page.getByText("لم يتم تعريف أي طابعات بعد", { exact: true }).waitFor();
  await (await queues).finished();
  await page.getByRole("button", { name: "إضافة أول طابعة" }).click();
  const dialog = page.getByRole("dialog", { name: "إضافة طابعة جديدة" });
  // The queues of the print server are offered, the first one already chosen.
  await dialog.getByText("اختر من طابعات Windows المكتشفة:").waitFor();
  await dialog.getByRole("button", { name: "talvik_receipt", pressed: true }).waitFor();
  assert.equal(await dialog.getByLabel(/^عنوان الاتصال/).inputValue(), "talvik_receipt");
  await addPrinter(page, { name: "كاشير", role: "RECEIPT" });
  const cashier = page.locator('article[data-printer="كاشير"]');
  await cashier.getByText("إيصال العميل", { exact: true }).waitFor();
  await cashier.getByText("عند إنهاء البيع", { exact: true }).waitFor();

  // The test page reaches the printer.
  await cashier.getByRole("button", { name: "فحص الطابعة" }).click();
  await notice(page, "تم إرسال أمر فحص الطابعة بنجاح إلى صف الطباعة");
  await page.getByRole("button", { name: /^صف مهام الطباعة/ }).click();
  const drawer = page.getByRole("dialog", { name: "سجل وصف مهام الطباعة (Print Queue & Audit)" });
  const printed = await jobIn(page, drawer, "COMPLETED");
  await printed.getByText("فحص", { exact: true }).waitFor();
  await printed.getByText("كاشير", { exact: true }).waitFor();
  assert.ok(cups.printers.talvik_receipt.received.some((b) => b.length > 0), "the printer got the page");
  await drawer.getByRole("button", { name: "إغلاق" }).first().click();

  // A kitchen printer on a queue the server does not have: its job waits for another try.
  await page.getByRole("button", { name: "إضافة طابعة جديدة" }).click();
  await addPrinter(page, { name: "المطبخ", role: "KITCHEN", endpoint: "no_such_queue" });
  const kitchen = page.locator('article[data-printer="المطبخ"]');
  await kitchen.getByText("عند قبول الطلب", { exact: true }).waitFor();
  await kitchen.getByRole("button", { name: "فحص الطابعة" }).click();
  await page.getByRole("button", { name: /^صف مهام الطباعة/ }).click();
  const waiting = await jobIn(page, drawer, "QUEUED", { attempts: 1 });
  const waitingId = Number((await waiting.getAttribute("data-job")) ?? 0);
  await waiting.getByRole("button", { name: "إلغاء" }).click();
  await notice(page, `تم إلغاء مهمة الطباعة #${waitingId}`);
  await drawer.locator(`tr[data-job="${waitingId}"][data-status="CANCELLED"]`).waitFor();
  await drawer.getByRole("button", { name: "إغلاق" }).first().click();

  // Switched off while its job waits, the printer fails the job; back on the right queue, the
  // job is sent again and prints.
  await kitchen.getByRole("button", { name: "فحص الطابعة" }).click();
  await page.getByRole("button", { name: /^صف مهام الطباعة/ }).click();
  const again = await jobIn(page, drawer, "QUEUED", { attempts: 1 });
  const againId = Number(await again.getAttribute("data-job"));
  await drawer.getByRole("button", { name: "إغلاق" }).first().click();
  await kitchen.getByRole("button", { name: "تعديل" }).click();
  const edit = page.getByRole("dialog", { name: "تعديل إعدادات الطابعة" });
  await edit.getByLabel("تفعيل الطابعة للعمل الفعلي في النظام").uncheck();
  await edit.getByRole("button", { name: "حفظ التعديلات" }).click();
  await notice(page, 'تم تحديث إعدادات الطابعة "المطبخ"');
  await page.getByRole("button", { name: /^صف مهام الطباعة/ }).click();
  await drawer.getByRole("button", { name: /^فشل/ }).click();
  const failed = await jobIn(page, drawer, "FAILED");
  assert.equal(Number(await failed.getAttribute("data-job")), againId);
  await page.locator(".stat-card", { hasText: "مهام فاشلة (Failed)" }).getByText("1", { exact: true }).waitFor();
  await page.locator('nav .nav-item[data-tab="PRINTERS"]').getByText("1 فشل").waitFor();
  await page.screenshot({ path: screenshotPath("print-queue.png") });
  await drawer.getByRole("button", { name: "إغلاق" }).first().click();

  await kitchen.getByRole("button", { name: "تعديل" }).click();
  await edit.getByLabel("تفعيل الطابعة للعمل الفعلي في النظام").check();
  await edit.getByLabel(/^عنوان الاتصال/).fill("talvik_receipt");
  await edit.getByRole("button", { name: "حفظ التعديلات" }).click();
  await notice(page, 'تم تحديث إعدادات الطابعة "المطبخ"');
  await page.getByRole("button", { name: /^صف مهام الطباعة/ }).click();
  await drawer.getByRole("button", { name: /^فشل/ }).click();
  await drawer.locator(`tr[data-job="${againId}"]`).getByRole("button", { name: "إعادة" }).click();
  await notice(page, `تمت إعادة جدولة مهمة الطباعة #${againId}`);
  await drawer.getByRole("button", { name: "الكل" }).click();
  await jobIn(page, drawer, "COMPLETED", { id: againId });
  await drawer.getByRole("button", { name: "إغلاق" }).first().click();

  await page.getByRole("button", { name: "تحديث", exact: true }).click();
  await kitchen.getByText("لا يوجد مهام", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("printers.png"), fullPage: true });
  assert.deepEqual(page.problems, []);
});

// The owner's backup screen in the page: a copy on demand, the folder opened through the
// desktop's opener, a restore after the typed word, and the wipe of the practice data. Both a
// restore and a wipe end on the login card.
import assert from "node:assert/strict";
import { test } from "node:test";
import { backupSetup } from "./backup_support.mjs";
import { answerTo, cashSale, notice, openTab, OWNER, refusal, screenshotPath, until } from "./harness.mjs";

const loginCard = (page) => page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();

const orderCount = (backend) => Number(backend.sql("SELECT COUNT(*) FROM orders;").trim());

// Calls still on their way when the backend ends the session answer that it is gone, until
// the sign-in card shows.
const allowEndedSession = (page) => {
  const allowed = ["my_tabs", "display_status", "get_active_shift", "gdrive_status"].map((command) =>
    page.allowFailure(command, "Session is invalid or has expired"),
  );
  return { end: () => Promise.all(allowed.map((a) => a.end())) };
};

test("backup now, the folder, and a restore that takes back a later sale", async (t) => {
  const { backend, page, call, product, openerCalls } = await backupSetup(t);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const tea = await product(drinks.id, "شاي", 1500);
  await openTab(page, "BACKUP");
  const screen = page.locator(".backup-screen");
  await screen.getByRole("heading", { name: "النسخ الاحتياطي" }).waitFor();
  await screen
    .getByText("البرنامج بياخد نسخة تلقائية كل يوم، وبيحتفظ بآخر 7 نسخ تلقائية ونسخة من كل أسبوع من الـ 4 أسابيع اللي قبلها.")
    .waitFor();
  const { folder } = await call("backup_list");
  await screen.locator(".backup-folder").getByText(folder, { exact: true }).waitFor();
  // Without the Drive's client settings the section says so, and nothing more.
  const drive = screen.locator(".gdrive-section");
  await drive.getByText("رفع النسخ على جوجل درايف مش متفعل في النسخة دي من البرنامج.", { exact: true }).waitFor();
  assert.equal(await drive.getByRole("button").count(), 0);
  assert.deepEqual(await drive.locator("p").allInnerTexts(), ["رفع النسخ على جوجل درايف مش متفعل في النسخة دي من البرنامج."]);

  // The copy is the command's answer (it lets other commands through while it copies, so a
  // listing sent meanwhile may come before it).
  const created = answerTo(page, "backup_create");
  await screen.getByRole("button", { name: "نسخة احتياطية الآن" }).click();
  const copy = (await (await created).json()).data;
  assert.equal(copy.kind, "MANUAL");
  await notice(page, `تم أخذ نسخة احتياطية: ${copy.fileName}`);
  // The list is read again after the notice: its row shows a moment later.
  const row = screen.locator(`tr[data-backup="${copy.fileName}"]`);
  await row.waitFor();
  const cells = await row.locator("td").allInnerTexts();
  assert.equal(cells[1], "يدوية");
  assert.match(cells[2], /^\d+ KB$/);
  assert.match(cells[0], /\d{4}/, "the date is written with Latin digits");
  // The newest copy is the one just taken.
  await screen.locator(".backup-info strong").getByText(cells[0], { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("backup.png"), fullPage: true });

  await screen.getByRole("button", { name: "فتح الفولدر" }).click();
  await until("the opener called", () => openerCalls().length > 0);
  assert.deepEqual(openerCalls(), [[folder]]);

  // A sale after the copy, and a change to what the copy holds.
  await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  await cashSale(call, [[tea, 1]]);
  assert.equal(orderCount(backend), 1);
  backend.sql(`UPDATE products SET name = 'شاي بعد النسخة' WHERE id = ${tea.id};`);

  await row.getByRole("button", { name: "استرجاع" }).click();
  const dialog = page.getByRole("dialog", { name: "استرجاع نسخة احتياطية" });
  const field = dialog.getByLabel("اكتب «استرجاع» للتأكيد");
  assert.ok(await field.evaluate((el) => el === document.activeElement), "the word's field has the focus");
  const confirm = dialog.getByRole("button", { name: "استرجاع", exact: true });
  for (const typed of ["", "استرجا", "استرجاع!"]) {
    await field.fill(typed);
    assert.equal(await confirm.isDisabled(), true, typed);
  }
  await field.fill(" استرجاع ");
  assert.equal(await confirm.isDisabled(), false);
  await page.screenshot({ path: screenshotPath("backup-restore.png") });
  const ended = allowEndedSession(page);
  const answered = answerTo(page, "backup_restore");
  await confirm.click();
  const safety = (await (await answered).json()).data;
  assert.equal(safety.kind, "PRE_RESTORE");
  await notice(page, `تم الاسترجاع. بياناتك قبل الاسترجاع محفوظة في ${safety.fileName}. سجّل دخول تاني.`);
  await loginCard(page);
  await ended.end();
  assert.equal(orderCount(backend), 0, "the sale after the copy is gone");
  assert.equal(backend.sql(`SELECT name FROM products WHERE id = ${tea.id};`).trim(), "شاي", "the copy's own row is back");
});

test("the practice-data wipe: wipe-menu locks zero-stock, a wrong PIN, then the wipe", async (t) => {
  const { backend, page, call, product } = await backupSetup(t);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const tea = await product(drinks.id, "شاي", 1500);
  await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  await cashSale(call, [[tea, 1]]);
  await openTab(page, "BACKUP");
  const sent = [];
  page.on("request", (r) => r.url().endsWith("/invoke/reset_trial_data") && sent.push(JSON.parse(r.postData()).request));

  await page.getByRole("button", { name: "مسح بيانات التجربة…" }).click();
  const dialog = page.getByRole("dialog", { name: "مسح بيانات التجربة" });
  const zeroStock = dialog.getByLabel("تصفير المخزون");
  const wipeMenu = dialog.getByLabel("امسح المنيو كمان (الأصناف والأقسام والإضافات والوصفات والخامات والموردين)");
  const wipe = dialog.getByRole("button", { name: "امسح بيانات التجربة" });
  assert.equal(await zeroStock.isChecked(), true);
  assert.equal(await wipeMenu.isChecked(), false);
  await zeroStock.uncheck();
  await wipeMenu.check();
  assert.equal(await zeroStock.isChecked(), true, "wiping the menu shows zero-stock ticked");
  assert.equal(await zeroStock.isDisabled(), true, "and locked");

  const pin = dialog.getByLabel("الرقم السري بتاعك (المالك)");
  assert.equal(await pin.getAttribute("type"), "password");
  assert.equal(await pin.getAttribute("inputmode"), "numeric");
  const word = dialog.getByLabel("اكتب «مسح» للتأكيد");
  await word.fill("مسح");
  assert.equal(await wipe.isDisabled(), true, "no PIN yet");
  await pin.fill("1111");
  await word.fill("امسح");
  assert.equal(await wipe.isDisabled(), true, "another word");
  await word.fill(" مسح ");
  const wrongPin = page.allowFailure("reset_trial_data", "الرقم السري غلط.");
  await page.screenshot({ path: screenshotPath("backup-wipe.png") });
  await wipe.click();
  await refusal(page, "الرقم السري غلط.");
  await wrongPin.end();
  await dialog.waitFor();
  assert.deepEqual(sent, [{ pin: "1111", confirm: "مسح", zeroStock: true, wipeMenu: true }]);
  assert.equal(orderCount(backend), 1);

  await pin.fill(OWNER.pin);
  const ended = allowEndedSession(page);
  const answered = answerTo(page, "reset_trial_data", () => sent.length === 2);
  await wipe.click();
  const result = (await (await answered).json()).data;
  assert.equal(result.ordersDeleted, 1);
  assert.equal(result.menuWiped, true);
  assert.equal(result.stockZeroed, true);
  await notice(
    page,
    `اتمسحت بيانات التجربة (1 فاتورة). نسخة من البيانات القديمة محفوظة في ${result.backupFile}. سجّل دخول تاني.`,
  );
  await loginCard(page);
  await ended.end();
  assert.equal(orderCount(backend), 0);
  assert.equal(Number(backend.sql("SELECT COUNT(*) FROM products;").trim()), 0, "the menu went too");
});

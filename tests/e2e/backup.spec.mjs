// Backups through the bridge: the owner takes a copy, changes the data, restores the copy (the
// change is gone and every session with it), signs in again and wipes the practice data.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { firstRun, openPage, OWNER, ownerToken, setup, startBackend } from "./harness.mjs";

test("backup, restore and the practice-data reset", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  // The rest goes through the bridge alone: the page, still loading what the owner's first
  // screen shows, would meet the sessions the restore ends.
  await page.close();

  let token = await ownerToken(backend);
  const call = (command, args = {}) => backend.invoke(command, { sessionToken: token, ...args });
  const copy = await call("backup_create");
  assert.equal(copy.kind, "MANUAL");
  await call("create_category", { input: { name: "بعد النسخة" } });

  const safety = await call("backup_restore", { fileName: copy.fileName });
  assert.equal(safety.kind, "PRE_RESTORE");
  await assert.rejects(call("backup_list"), /Session|جلسة|session/i);

  token = await ownerToken(backend);
  const listed = await call("backup_list");
  assert.deepEqual(listed.backups.map((b) => b.kind).sort(), ["AUTO", "MANUAL", "PRE_RESTORE"]);
  const categories = await call("list_categories", { activeOnly: false });
  assert.ok(!JSON.stringify(categories).includes("بعد النسخة"), "the change after the copy is gone");

  const reset = await call("reset_trial_data", {
    request: { pin: OWNER.pin, confirm: "مسح", zeroStock: true, wipeMenu: false },
  });
  assert.equal(reset.ordersDeleted, 0);
  assert.ok(reset.backupFile.endsWith("-pre-reset.db"));
  await call("backup_list");
});

// A second program started on a data folder in use changes nothing there and says why: the
// first keeps answering, and its copy in progress (which a start-up sweep would delete) stays.
test("a second start on the same data folder", async (t) => {
  const backend = await startBackend();
  t.after(() => backend.stop());
  const backups = join(backend.documents, "TALVIK Backups");
  mkdirSync(backups, { recursive: true });
  const partial = join(backups, ".talvik-devu-20260101-100000-manual.db.Ab12Cd.partial");
  writeFileSync(partial, "the first's copy, half written");

  // So also once the lock file is deleted under the first.
  for (const lockFile of ["kept", "removed"]) {
    if (lockFile === "removed") rmSync(join(dirname(backend.dbPath), "talvik.lock"));
    const second = await backend.startAnother();
    assert.notEqual(second.code, 0, `lock file ${lockFile}`);
    assert.match(second.stderr, /^TALVIK Café is already running on the data folder .+; this start changes nothing and ends\n$/);
    assert.equal(second.stdout, "");
    assert.equal(readFileSync(partial, "utf8"), "the first's copy, half written");
    assert.equal((await backend.invoke("get_database_health")).isHealthy, true);
  }
});

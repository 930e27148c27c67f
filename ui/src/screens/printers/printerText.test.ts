// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  autoPrintText,
  jobOrder,
  jobPrinter,
  jobTime,
  methodText,
  newPrinterForm,
  printerToSave,
  queueLooks,
  queueText,
  type Printer,
  type PrintJob,
} from "./printerText";

const job = (patch: Partial<PrintJob>): PrintJob => ({
  id: 1,
  jobType: "TEST_PRINT",
  status: "QUEUED",
  printerId: null,
  printerName: null,
  orderId: null,
  orderNumber: null,
  attemptCount: 0,
  maxAttempts: 3,
  createdAt: null,
  lastError: null,
  ...patch,
});
const printers = [{ id: 4, name: "كاشير" } as Printer];

describe("a printer card", () => {
  it.each([
    ["RECEIPT", true, false, "عند إنهاء البيع"],
    ["RECEIPT", false, true, "يدوي فقط"],
    ["KITCHEN", true, true, "عند قبول الطلب"],
    ["BAR", true, false, "يدوي فقط"],
  ])("a %s printer with on-sale %j and on-accept %j prints %j", (role, autoPrintOnSale, autoPrintOnAccept, text) => {
    expect(autoPrintText({ role, autoPrintOnSale, autoPrintOnAccept })).toBe(text);
  });

  it.each([
    ["GS_V0", "طريقة 1"],
    ["ESC_STAR", "طريقة 2"],
    ["GS_L", "طريقة 3"],
    [null, "طريقة 1"],
  ])("method %j reads %j", (mode, text) => {
    expect(methodText(mode)).toBe(text);
  });

  it.each([
    [0, 0, "لا يوجد مهام"],
    [2, 0, "2 قيد الانتظار"],
    [0, 1, "لا يوجد مهام (1 فشل)"],
  ])("%i queued and %i failed read %j", (queueCount, failedCount, text) => {
    expect(queueText({ queueCount, failedCount })).toBe(text);
  });
});

describe("a job's row", () => {
  it.each([
    ["its own name", job({ printerName: "بار", printerId: 4 }), "بار"],
    ["the loaded printer", job({ printerId: 4 }), "كاشير"],
    ["an unknown printer", job({ printerId: 9 }), "الطابعة #9"],
    ["no printer", job({}), "—"],
  ])("names %s", (_what, j, text) => {
    expect(jobPrinter(j, printers)).toBe(text);
  });

  it.each([
    [job({ orderNumber: "A-12", orderId: 5 }), "A-12"],
    [job({ orderId: 5 }), "#5"],
    [job({}), "—"],
  ])("order %#", (j, text) => {
    expect(jobOrder(j)).toBe(text);
  });

  it("reads the stamp as UTC and shows the local hour", () => {
    const shown = jobTime(job({ createdAt: "2024-05-01 10:00:00" }));
    const expected = new Intl.DateTimeFormat("ar-EG-u-nu-latn", { hour: "numeric", minute: "2-digit", hour12: true }).format(
      new Date(Date.UTC(2024, 4, 1, 10, 0)),
    );
    expect(shown).toBe(expected);
    expect(jobTime(job({}))).toBe("—");
  });
});

describe("the printer form", () => {
  it.each([
    [[], "Default_POS_Printer"],
    [["POS-80", "Office"], "POS-80"],
  ])("a new printer with system printers %j starts on %j", (system, endpoint) => {
    expect(newPrinterForm(system).endpoint).toBe(endpoint);
  });

  it("sends the name and endpoint trimmed and the width as a number; an edit adds the id", () => {
    const form = { ...newPrinterForm([]), name: " كاشير ", endpoint: " POS-80 ", paperWidthMm: "58" };
    expect(printerToSave(form)).toMatchObject({ name: "كاشير", endpoint: "POS-80", paperWidthMm: 58 });
    expect(printerToSave(form)).not.toHaveProperty("id");
    expect(printerToSave({ ...form, id: 3 })).toMatchObject({ id: 3 });
  });
});

describe("the drawer's look at the queue", () => {
  // One job on the queue and its counters, as the backend answers them; `between` runs after
  // the first of a look's two reads has answered, as the print worker may.
  const queue = (between: () => void) => {
    const state = { status: "QUEUED" };
    let reads = 0;
    const answered = <T,>(value: () => T) => {
      const answer = Promise.resolve(value());
      if (++reads === 1) void answer.then(between);
      return answer;
    };
    const read = {
      jobs: () => answered(() => [job({ status: state.status })]),
      status: () =>
        answered(() => ({
          queuedCount: state.status === "QUEUED" ? 1 : 0,
          printingCount: 0,
          failedCount: state.status === "FAILED" ? 1 : 0,
          completedTodayCount: 0,
        })),
    };
    return { state, read };
  };

  it("counts every failed job it shows when the job fails between its reads", async () => {
    const { state, read } = queue(() => (state.status = "FAILED"));
    const look = await queueLooks(read)("");
    const shownFailed = look!.jobs.filter((j) => j.status === "FAILED").length;
    expect(look!.status.failedCount).toBeGreaterThanOrEqual(shownFailed);
    expect(look!.status.queuedCount + look!.status.failedCount).toBe(1);
  });

  it("drops a look that answers after a later one was shown, and shows looks that answer in turn", async () => {
    const answers: Array<() => void> = [];
    const counters = (failedCount: number) => ({ queuedCount: 0, printingCount: 0, failedCount, completedTodayCount: 0 });
    let failed = 0;
    const look = queueLooks({
      jobs: () => new Promise((resolve) => answers.push(() => resolve([]))),
      status: () => Promise.resolve(counters(failed)),
    });
    const early = look("");
    const late = look("FAILED");
    failed = 1;
    answers[1]();
    expect((await late)!.status.failedCount).toBe(1);
    failed = 0;
    answers[0]();
    expect(await early).toBeNull();

    const next = look("");
    answers[2]();
    expect(await next).not.toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { latestOnly } from "./pricer";

// Calls that answer only when the test says so.
function harness() {
  const sent: number[] = [];
  const pending: ((value: string) => void)[] = [];
  const shown: string[] = [];
  const pricer = latestOnly(
    (input: number) => {
      sent.push(input);
      return new Promise<string>((resolve) => pending.push(resolve));
    },
    (answer) => shown.push(answer),
    () => undefined,
  );
  const answerNext = async () => {
    pending.shift()!(`priced ${sent[sent.length - pending.length - 1]}`);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { sent, shown, pricer, answerNext };
}

describe("re-pricing", () => {
  it("keeps one call on the way and sends only the latest of the changes made meanwhile", async () => {
    const h = harness();
    h.pricer.request(1);
    h.pricer.request(2);
    h.pricer.request(3);
    expect(h.sent).toEqual([1]);
    await h.answerNext();
    // The answer for 1 is stale: only 3 was sent next, and only its answer is shown.
    expect(h.sent).toEqual([1, 3]);
    expect(h.shown).toEqual([]);
    const settled = h.pricer.settled();
    await h.answerNext();
    await settled;
    expect(h.shown).toEqual(["priced 3"]);
  });

  it("drops the answer on the way once cancelled", async () => {
    const h = harness();
    h.pricer.request(1);
    h.pricer.cancel();
    await h.answerNext();
    expect(h.shown).toEqual([]);
    await h.pricer.settled();
  });
});

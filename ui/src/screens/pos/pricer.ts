// Re-pricing without flooding the backend: at most one call on the way; changes made meanwhile
// collapse into one call with the newest inputs, and an answer for inputs that have since
// changed is dropped, so the screen only ever shows the price of the latest cart.
export interface LatestOnly<I> {
  request(input: I): void;
  // No answer still on the way counts any more (an emptied cart, a sign-out).
  cancel(): void;
  // Resolves once no call is on the way and none is waiting.
  settled(): Promise<void>;
}

export function latestOnly<I, O>(
  call: (input: I) => Promise<O>,
  answer: (output: O) => void,
  failure: (reason: unknown) => void,
): LatestOnly<I> {
  let version = 0;
  let waiting: { input: I; version: number } | null = null;
  let busy = false;
  let idle: (() => void)[] = [];

  const pump = () => {
    if (!waiting) {
      busy = false;
      const done = idle;
      idle = [];
      for (const resolve of done) resolve();
      return;
    }
    const sent = waiting;
    waiting = null;
    busy = true;
    call(sent.input).then(
      (output) => {
        if (sent.version === version) answer(output);
        pump();
      },
      (reason) => {
        if (sent.version === version) failure(reason);
        pump();
      },
    );
  };

  return {
    request(input) {
      version += 1;
      waiting = { input, version };
      if (!busy) pump();
    },
    cancel() {
      version += 1;
      waiting = null;
    },
    settled() {
      if (!busy && !waiting) return Promise.resolve();
      return new Promise((resolve) => idle.push(resolve));
    },
  };
}

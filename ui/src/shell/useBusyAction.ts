// The way a screen's writes run: one at a time behind a busy flag, the action's text as the
// green notice, then the screen's lists read again; a failure goes to the red banner.
//
// A second press while a write is on its way sends nothing: the flag is held in a ref as well
// as in state, so a double click that lands before the button re-renders disabled is dropped
// here and never reaches the backend.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { useActions } from "./state/AppState";

export const errorText = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

// Whether the component is still mounted, for answers that arrive after it has gone.
export function useMounted(): MutableRefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

// What an action hands back: the notice to show, or nothing when it shows its own.
export type BusyOutcome = string | null | void;

export interface BusyAction {
  busy: boolean;
  // Resolves true when the action succeeded; false when it failed or when another action of
  // the same rule was still running (then nothing was started).
  run(action: () => Promise<BusyOutcome>): Promise<boolean>;
  mounted: MutableRefObject<boolean>;
}

const noReload = () => Promise.resolve();

export function useBusyAction(reload: () => Promise<void> = noReload): BusyAction {
  const { setError, setStatusNotice } = useActions();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const mounted = useMounted();
  const run = useCallback(
    async (action: () => Promise<BusyOutcome>) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      try {
        const notice = await action();
        if (typeof notice === "string") setStatusNotice(notice);
        await reload().catch((reason) => setError(errorText(reason)));
        return true;
      } catch (reason) {
        setError(errorText(reason));
        return false;
      } finally {
        running.current = false;
        if (mounted.current) setBusy(false);
      }
    },
    [reload, setError, setStatusNotice, mounted],
  );
  return { busy, run, mounted };
}

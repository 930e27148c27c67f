// The way a screen's writes run: one at a time behind a busy flag, the action's text as the
// green notice, then the screen's lists read again; a failure goes to the red banner.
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

export interface BusyAction {
  busy: boolean;
  // Resolves true when the action succeeded.
  run(action: () => Promise<string>): Promise<boolean>;
  mounted: MutableRefObject<boolean>;
}

export function useBusyAction(reload: () => Promise<void>): BusyAction {
  const { setError, setStatusNotice } = useActions();
  const [busy, setBusy] = useState(false);
  const mounted = useMounted();
  const run = useCallback(
    async (action: () => Promise<string>) => {
      setBusy(true);
      try {
        setStatusNotice(await action());
        await reload().catch((reason) => setError(errorText(reason)));
        return true;
      } catch (reason) {
        setError(errorText(reason));
        return false;
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
    [reload, setError, setStatusNotice, mounted],
  );
  return { busy, run, mounted };
}

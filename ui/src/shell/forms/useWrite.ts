// A screen's write: busy while it runs, and its failure shown in the red banner with the
// backend's message; what the dialog holds stays as it was.
import { useState } from "react";
import { useActions } from "../state/AppState";

export const errorText = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function useWrite() {
  const { setError } = useActions();
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

// A screen's write: busy while it runs, and its failure shown in the red banner with the
// backend's message; what the dialog holds stays as it was. The shell's one busy rule, for
// writes that show their own notice.
import { useBusyAction } from "../useBusyAction";

export { errorText } from "../useBusyAction";

export function useWrite() {
  const { busy, run } = useBusyAction();
  return { busy, run: async (action: () => Promise<void>) => void (await run(action)) };
}

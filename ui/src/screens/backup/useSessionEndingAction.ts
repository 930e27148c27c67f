// A restore and a wipe both end every session in the backend: on success the dialog closes, the
// notice is shown, and the page goes to the counter's tab and signs out, so the next thing shown
// is the login card. A failure goes to the red banner and the dialog stays.
import { useState } from "react";
import { useActions } from "../../shell/state/AppState";
import { errorText, useMounted } from "../../shell/useBusyAction";

export function useSessionEndingAction<R>(onClose: () => void) {
  const { setError, setStatusNotice, setActiveTab, handleLogout } = useActions();
  const [running, setRunning] = useState(false);
  const mounted = useMounted();
  const run = async (call: () => Promise<R>, notice: (result: R) => string) => {
    setRunning(true);
    try {
      const result = await call();
      onClose();
      setStatusNotice(notice(result));
      setActiveTab("POS");
      handleLogout();
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      if (mounted.current) setRunning(false);
    }
  };
  return { running, run };
}

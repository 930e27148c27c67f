// The signed-in user's own change of PIN.
//
// The backend ends every session of the user on a change, this one included, so the page signs
// in again with the new PIN instead of carrying on with a session that no longer works.
import { useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../commands";
import { Dialog } from "../Dialog";
import { isValidPin } from "../format";
import { DialogActions, FormError, PinField } from "../forms/FormParts";
import { useActions, useSession } from "../state/AppState";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function pinChangeProblem(current: string, next: string, confirmation: string): string | null {
  if (!isValidPin(next)) return "الرمز الجديد لازم يكون من 4 لـ 8 أرقام.";
  if (confirmation !== next) return "تأكيد الرمز مش مطابق.";
  if (next === current) return "الرمز الجديد زي القديم.";
  return null;
}

export function ChangePinDialog() {
  const session = useSession();
  const { setChangePinOpen, setStatusNotice, startSession, handleLogout } = useActions();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);

  if (!session) return null;
  const close = () => setChangePinOpen(false);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const local = pinChangeProblem(current, next, confirmation);
    if (local) {
      setProblem(local);
      return;
    }
    setBusy(true);
    try {
      await api.changePin({ oldPin: current, newPin: next });
    } catch (reason) {
      setProblem(message(reason));
      setBusy(false);
      return;
    }
    try {
      startSession(await api.login({ username: session.username, pin: next }));
      close();
    } catch {
      // The old session is gone either way: back to the login card rather than failing later.
      handleLogout();
    } finally {
      setBusy(false);
    }
    setStatusNotice("تم تغيير رمز الدخول.");
  };

  return (
    <Dialog title="تغيير رمز الدخول" onClose={close}>
      <form noValidate className="form" onSubmit={save}>
        <PinField label="الرمز الحالي" name="currentPin" inputRef={first} value={current} onChange={setCurrent} />
        <PinField label="الرمز الجديد (4–8 أرقام)" name="newPin" value={next} onChange={setNext} />
        <PinField label="تأكيد الرمز الجديد" name="confirmPin" value={confirmation} onChange={setConfirmation} />
        <FormError text={problem} />
        <DialogActions onCancel={close} submit="حفظ" disabled={busy || current === ""} />
      </form>
    </Dialog>
  );
}

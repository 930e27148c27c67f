// Arrival and departure by user name and PIN, without signing in: the backend clocks in when
// the user has no open record and out when one is open. Fresh each time it opens.
import { useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { FormError, PinField } from "../../shell/forms/FormParts";
import { useActions } from "../../shell/state/AppState";
import { clockTimeText, durationText, type ClockResult } from "./hrText";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function ClockDialog() {
  const { setClockOpen } = useActions();
  const [username, setUsername] = useState("");
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<ClockResult | null>(null);
  const first = useRef<HTMLInputElement>(null);
  const close = () => setClockOpen(false);

  useEffect(() => {
    if (!result) first.current?.focus();
  }, [result]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      setResult(await api.hrClock<ClockResult>(username.trim(), pin));
      setPin("");
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title="تسجيل حضور / انصراف" icon="CLOCK" onClose={close}>
      {result ? (
        <div className="clock-result" data-action={result.action}>
          <p className={`clock-action ${result.action === "IN" ? "text-ok" : "text-warn"}`}>
            {result.action === "IN" ? "تم تسجيل الحضور" : "تم تسجيل الانصراف"}
          </p>
          <p>{result.fullName}</p>
          <p data-clock-time>
            الساعة {clockTimeText(result.at)}
            {result.workedMinutes !== undefined && result.workedMinutes !== null
              ? ` — مدة العمل ${durationText(result.workedMinutes)}`
              : ""}
          </p>
          <div className="dialog-actions">
            <button
              type="button"
              className="button"
              onClick={() => {
                setResult(null);
                setUsername("");
              }}
            >
              موظف آخر
            </button>
            <button type="button" className="button button-primary" onClick={close}>
              تم
            </button>
          </div>
        </div>
      ) : (
        <form className="form" noValidate onSubmit={submit}>
          <label className="field">
            <span>اسم المستخدم</span>
            <input
              ref={first}
              name="username"
              dir="ltr"
              className="mono"
              required
              value={username}
              onChange={(e) => setUsername(e.target.value)}
            />
          </label>
          <PinField label="رمز الدخول (PIN)" value={pin} digitsOnly required onChange={setPin} />
          <FormError text={error} />
          <button type="submit" className="button button-primary button-wide" disabled={busy}>
            {busy ? "جارٍ التسجيل…" : "تسجيل"}
          </button>
        </form>
      )}
    </Dialog>
  );
}

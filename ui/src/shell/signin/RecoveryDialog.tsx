// Owner PIN recovery with a one-time code from the online platform.
import { useEffect, useState, type FormEvent } from "react";
import * as api from "../commands";
import { Dialog } from "../Dialog";
import { isValidPin } from "../format";
import { DialogActions, FormError, PinField } from "../forms/FormParts";
import { useActions } from "../state/AppState";

export function recoveryProblem(code: string, pin: string, confirmation: string): string | null {
  if (code.trim() === "") return "اكتب الكود اللي TALVIK بعتهولك.";
  if (!isValidPin(pin)) return "الـ PIN الجديد لازم يكون من 4 لـ 8 أرقام.";
  if (confirmation !== pin) return "تأكيد الـ PIN مش مطابق.";
  return null;
}

type Mode = { kind: "loading" } | { kind: "ready"; mode: string } | { kind: "unavailable" };

export function RecoveryDialog() {
  const { setRecoveryOpen, setStatusNotice } = useActions();
  const [mode, setMode] = useState<Mode>({ kind: "loading" });
  const [code, setCode] = useState("");
  const [pin, setPin] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const close = () => setRecoveryOpen(false);

  useEffect(() => {
    let alive = true;
    api.ownerRecoveryMode().then(
      (answer) => alive && setMode({ kind: "ready", mode: answer }),
      () => alive && setMode({ kind: "unavailable" }),
    );
    return () => {
      alive = false;
    };
  }, []);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const local = recoveryProblem(code, pin, confirmation);
    if (local) {
      setProblem(local);
      return;
    }
    setBusy(true);
    setProblem(null);
    try {
      const reply = await api.recoverOwnerPinViaPlatform(code.trim(), pin);
      if (reply.success && typeof reply.data === "string") {
        close();
        setStatusNotice(`اترجع حساب المالك «${reply.data}». ادخل بالـ PIN الجديد.`);
      } else {
        setProblem(reply.error?.message || "تعذّر الاسترجاع");
      }
    } catch (reason) {
      setProblem((reason instanceof Error && reason.message) || "تعذّر الاسترجاع");
    } finally {
      setBusy(false);
    }
  };

  let body;
  if (mode.kind === "loading") {
    body = <p>جاري التحميل…</p>;
  } else if (mode.kind === "ready" && mode.mode === "PLATFORM") {
    body = (
      <form noValidate className="form" onSubmit={submit}>
        <p>
          كلّم TALVIK واطلب كود استرجاع حساب المالك. الكود بيشتغل مرة واحدة ولمدة 15 دقيقة، ولازم الجهاز يكون
          عليه إنترنت.
        </p>
        <label className="field">
          <span>كود الاسترجاع من TALVIK</span>
          <input
            name="recoveryCode"
            dir="ltr"
            className="mono uppercase"
            placeholder="XXXX-XXXX"
            autoFocus
            value={code}
            onChange={(e) => setCode(e.target.value.toUpperCase())}
          />
        </label>
        <PinField label="PIN جديد (4–8 أرقام)" name="newPin" value={pin} onChange={setPin} />
        <PinField label="تأكيد الـ PIN" name="confirmPin" value={confirmation} onChange={setConfirmation} />
        <FormError text={problem} />
        <DialogActions onCancel={close} submit={busy ? "جاري الاسترجاع…" : "استرجاع الـ PIN"} disabled={busy} />
      </form>
    );
  } else {
    body = (
      <>
        <p>
          استرجاع حساب المالك بيشتغل بس لما البرنامج يكون مربوط بمنصة TALVIK للطلب أونلاين. كلّم TALVIK
          عشان يساعدوك.
        </p>
        <DialogActions onCancel={close} />
      </>
    );
  }

  return (
    <Dialog title="نسيت الـ PIN بتاع المالك" onClose={close}>
      {body}
    </Dialog>
  );
}

// The card shown while nobody is signed in: the first run on a machine without an owner,
// the login form otherwise.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { applyBusinessType, type BusinessKind } from "../business";
import * as api from "../commands";
import { BusinessTypeChooser, businessKindName } from "../forms/BusinessTypeChooser";
import { PinField } from "../forms/FormParts";
import { roleLabel } from "../screens";
import { useActions, useSystem } from "../state/AppState";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

const PIN_FORMAT = "الـ PIN لازم يكون من 4 لـ 8 أرقام.";

function FirstRun() {
  const { setError, setStatusNotice, startSession, setAdminExists } = useActions();
  const [kind, setKind] = useState<BusinessKind | null>(null);
  const [username, setUsername] = useState("owner");
  const [fullName, setFullName] = useState("المالك");
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);

  if (kind === null) {
    return (
      <>
        <h1 className="card-title">نوع المحل</h1>
        <BusinessTypeChooser value={null} onChange={setKind} />
      </>
    );
  }

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    // The owner's PIN is never sent empty: the first run stops here, in the PIN check's words.
    if (pin.trim() === "") {
      setError(PIN_FORMAT);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      applyBusinessType(await api.setInitialBusinessType(kind));
      const session = await api.setupInitialAdmin({ username, fullName, pin });
      startSession(session);
      setAdminExists(true);
      setStatusNotice(`تم تهيئة حساب المدير بنجاح: ${session.fullName}`);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <h1 className="card-title">حساب المالك</h1>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>اسم المستخدم</span>
          <input name="username" value={username} required dir="ltr" onChange={(e) => setUsername(e.target.value)} />
        </label>
        <label className="field">
          <span>الاسم الكامل للمدير</span>
          <input name="fullName" value={fullName} required onChange={(e) => setFullName(e.target.value)} />
        </label>
        <PinField label="رمز الدخول (PIN)" value={pin} required className="pin-input" onChange={setPin} />
        <button type="submit" className="button button-primary button-wide" disabled={busy}>
          إنشاء الحساب وبدء التشغيل
        </button>
        <button type="button" className="button-link" onClick={() => setKind(null)}>
          رجوع لاختيار نوع المحل ({businessKindName(kind)})
        </button>
      </form>
    </>
  );
}

function Login() {
  const { setError, setStatusNotice, startSession, setRecoveryOpen, setClockOpen } = useActions();
  const [username, setUsername] = useState("");
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setBusy(true);
    try {
      const session = await api.login({ username, pin });
      startSession(session);
      setUsername("");
      setPin("");
      setStatusNotice(`تم تسجيل الدخول: ${session.fullName} (${roleLabel(session.role)})`);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <h1 className="card-title">تسجيل دخول نقطة البيع</h1>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>اسم المستخدم</span>
          <input
            ref={first}
            name="username"
            value={username}
            placeholder="اسم المستخدم..."
            required
            onChange={(e) => setUsername(e.target.value)}
          />
        </label>
        <PinField
          label="رمز الدخول (PIN)"
          value={pin}
          placeholder="أدخل الـ PIN..."
          required
          className="pin-input pin-large"
          onChange={setPin}
        />
        <button type="submit" className="button button-primary button-wide" disabled={busy}>
          دخول النظام
        </button>
      </form>
      <div className="card-footer card-footer-stack">
        <button type="button" className="button" onClick={() => setClockOpen(true)}>
          تسجيل حضور / انصراف
        </button>
        <button type="button" className="button-link" onClick={() => setRecoveryOpen(true)}>
          نسيت الـ PIN بتاع المالك؟
        </button>
      </div>
    </>
  );
}

export function SignInCard() {
  const { adminExists } = useSystem();
  return <section className="signin-card">{adminExists === false ? <FirstRun /> : <Login />}</section>;
}

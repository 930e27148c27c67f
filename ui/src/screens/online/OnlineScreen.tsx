// The owner's one place for the online ordering platform: the link's state, pairing with a
// one-time code, reconnecting, the three uploads, the owner's login for the reports from
// outside, and unpairing. The status is read on opening, every 10 s while the screen is open
// and after each action, and every answer also feeds the navigation badge.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import * as api from "../../shell/commands";
import type { ConnectorStatus } from "../../shell/commands";
import { Icon } from "../../shell/icons";
import { useActions } from "../../shell/state/AppState";
import { errorText, useMounted } from "../../shell/useBusyAction";
import {
  canSaveOwner,
  passwordChars,
  catalogNotice,
  defaultPlatformUrl,
  isLinked,
  outboxNotice,
  ownerLink,
  ownerSaved,
  OWNER_PASSWORD_MIN,
  pairingCode,
  pairNotice,
  platformAddress,
  reconnectFailure,
  RECONNECTED,
  refusedLine,
  showsUnpair,
  stampFact,
  stateView,
  tablesNotice,
  textFact,
  UNPAIRED,
} from "./onlineText";
import "./online.css";

const STATUS_PERIOD_MS = 10_000;

type Action = "pair" | "reconnect" | "catalog" | "tables" | "outbox" | "unpair";

const STATE_ICONS: Record<string, string> = { ok: "CHECK", warn: "WARNING", alert: "CLOSE", neutral: "LINK" };

function Spinner() {
  return (
    <span className="spin">
      <Icon name="REFRESH" size={16} />
    </span>
  );
}

function StatusPanel({
  status,
  running,
  onReconnect,
  onRefresh,
}: {
  status: ConnectorStatus;
  running: Action | null;
  onReconnect(): void;
  onRefresh(): void;
}) {
  const view = stateView(status.state);
  const facts: [string, string][] = [
    ["المحل على المنصة", textFact(status.tenantId)],
    ["آخر اتصال", stampFact(status.lastHeartbeatAt)],
    ["تحديثات لسه ماتبعتتش", String(status.pendingOutboxCount ?? 0)],
    ["مربوط من", stampFact(status.pairedAt)],
  ];
  return (
    <section className={`panel online-status online-${view.tone}`} data-state={status.state} aria-live="polite">
      <div className="online-status-head">
        <span className="online-state-icon">
          <Icon name={STATE_ICONS[view.tone]} size={28} />
        </span>
        <div className="online-status-text">
          <h2>{view.title}</h2>
          <p>{view.hint}</p>
        </div>
        {status.isPaired ? (
          <button type="button" className="button" disabled={running !== null} onClick={onReconnect}>
            {running === "reconnect" ? (
              <>
                <Spinner /> جاري الاتصال…
              </>
            ) : (
              <>
                <Icon name="REFRESH" size={16} /> إعادة الاتصال الآن
              </>
            )}
          </button>
        ) : (
          <button type="button" className="icon-button" aria-label="تحديث الحالة" title="تحديث الحالة" onClick={onRefresh}>
            <Icon name="REFRESH" />
          </button>
        )}
      </div>
      {status.isPaired && (
        <dl className="online-facts">
          {facts.map(([label, value]) => (
            <div key={label} className="online-fact" data-fact={label}>
              <dt>{label}</dt>
              <dd dir="auto">{value}</dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}

function RefusedPanel({ status }: { status: ConnectorStatus }) {
  const items = status.catalogSkipped ?? [];
  if (items.length === 0) return null;
  return (
    <section className="panel online-refused" aria-labelledby="online-refused-title">
      <h2 id="online-refused-title">أصناف مش ظاهرة في المنيو الإلكتروني</h2>
      <p>المنصة شالت الأصناف دي علشان فيها بيانات غلط. صلّحها من «الأصناف والمنيو» وهتظهر تاني تلقائياً.</p>
      <ul>
        {items.map((item) => (
          <li key={`${item.kind}:${item.id}`} data-item={item.id}>
            {refusedLine(item)}
          </li>
        ))}
      </ul>
    </section>
  );
}

function ActionCard({
  title,
  text,
  icon,
  running,
  mine,
  onRun,
}: {
  title: string;
  text: string;
  icon: string;
  running: Action | null;
  mine: Action;
  onRun(): void;
}) {
  return (
    <article className="panel online-card" aria-labelledby={`online-card-${mine}`}>
      <h3 id={`online-card-${mine}`}>
        <Icon name={icon} /> {title}
      </h3>
      <p className="muted">{text}</p>
      <button type="button" className="button button-primary" disabled={running !== null} onClick={onRun}>
        {running === mine ? (
          <>
            <Spinner /> جاري…
          </>
        ) : (
          "تنفيذ"
        )}
      </button>
    </article>
  );
}

function PairingSection({
  running,
  onPair,
}: {
  running: Action | null;
  onPair(address: string, code: string): Promise<boolean>;
}) {
  const [address, setAddress] = useState(defaultPlatformUrl);
  const [code, setCode] = useState("");
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (running !== null || pairingCode(code) === "") return;
    // The code is single-use: once the platform has taken it, it is of no more use here.
    if (await onPair(address, code)) setCode("");
  };
  return (
    <section className="panel form-section online-pairing" aria-labelledby="online-pairing-title">
      <h2 id="online-pairing-title">ربط المحل</h2>
      <ol className="online-steps">
        <li>من لوحة TALVIK Admin افتح المحل ← تبويب «الربط» ← «إنشاء كود ربط».</li>
        <li>انسخ «رابط المنصة» والكود هنا. الكود صالح 15 دقيقة ولمرة واحدة.</li>
        <li>اضغط «ربط». المنيو والطاولات هيترفعوا تلقائياً.</li>
      </ol>
      {/* The backend checks the address and says what is wrong with it. */}
      <form noValidate className="form" onSubmit={submit}>
        <label className="field">
          <span>رابط المنصة</span>
          <input
            name="platformUrl"
            type="url"
            dir="ltr"
            required
            value={address}
            onChange={(e) => setAddress(e.target.value)}
          />
        </label>
        <label className="field">
          <span>كود الربط</span>
          <input
            name="pairingCode"
            dir="ltr"
            required
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="characters"
            spellCheck={false}
            placeholder="XXXX-XXXX"
            className="online-code mono"
            value={code}
            onChange={(e) => setCode(e.target.value.toUpperCase())}
          />
        </label>
        <div className="form-footer">
          <button type="submit" className="button button-primary" disabled={running !== null || pairingCode(code) === ""}>
            {running === "pair" ? "جاري الربط…" : "ربط"}
          </button>
        </div>
      </form>
    </section>
  );
}

// The password is read from its field when it is sent and never kept anywhere else: the
// screen holds only its length, for the button.
function OwnerAccountSection({ link }: { link: string | null }) {
  const { setError, setStatusNotice } = useActions();
  const mounted = useMounted();
  const [email, setEmail] = useState("");
  const [passwordLength, setPasswordLength] = useState(0);
  const [busy, setBusy] = useState(false);
  const password = useRef<HTMLInputElement>(null);
  const save = async (e: FormEvent) => {
    e.preventDefault();
    const field = password.current;
    if (!field || !canSaveOwner(email, passwordChars(field.value), busy)) return;
    setBusy(true);
    try {
      await api.connectorSetOwnerAccount(email, field.value);
      field.value = "";
      if (mounted.current) setPasswordLength(0);
      setStatusNotice(ownerSaved(link));
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  return (
    <section className="panel form-section online-owner" aria-labelledby="online-owner-title">
      <h2 id="online-owner-title">التقارير من البيت</h2>
      <p className="muted">
        تابع المبيعات والأرباح والورديات من موبايلك وانت برة المحل. الكاشير بيبعت التقارير كل 5 دقايق طول ما هو مفتوح
        ومتصل بالإنترنت.
      </p>
      {link !== null && (
        <p className="online-owner-link">
          الرابط:{" "}
          <a href={link} dir="ltr" target="_blank" rel="noreferrer" className="mono">
            {link}
          </a>
        </p>
      )}
      <form noValidate className="form" onSubmit={save}>
        <div className="form-grid">
          <label className="field">
            <span>إيميل صاحب المحل</span>
            <input
              name="ownerEmail"
              type="email"
              dir="ltr"
              required
              autoComplete="off"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          <label className="field">
            <span>باسورد (8 على الأقل)</span>
            <input
              ref={password}
              name="ownerPassword"
              type="password"
              dir="ltr"
              required
              minLength={OWNER_PASSWORD_MIN}
              autoComplete="new-password"
              onChange={(e) => setPasswordLength(passwordChars(e.target.value))}
            />
          </label>
        </div>
        <div className="form-footer">
          <button type="submit" className="button button-primary" disabled={!canSaveOwner(email, passwordLength, busy)}>
            {busy ? "جاري الحفظ…" : "حفظ"}
          </button>
        </div>
      </form>
      <p className="muted">لو غيّرت الباسورد هنا، أي حد داخل بالباسورد القديم هيخرج.</p>
    </section>
  );
}

function UnpairSection({
  status,
  running,
  onUnpair,
}: {
  status: ConnectorStatus;
  running: Action | null;
  onUnpair(): void;
}) {
  const [confirming, setConfirming] = useState(false);
  return (
    <section className="panel form-section online-unpair" aria-labelledby="online-unpair-title">
      <h2 id="online-unpair-title">فك الربط</h2>
      <p>
        المحل هيبطّل يستقبل طلبات أونلاين لحد ما يتربط تاني بكود جديد.{" "}
        <span dir="ltr" className="mono is-long">
          {status.platformBaseUrl ?? ""}
        </span>
      </p>
      <div className="row-actions">
        {confirming ? (
          <>
            <button
              type="button"
              className="button button-danger"
              disabled={running !== null}
              onClick={() => {
                setConfirming(false);
                onUnpair();
              }}
            >
              تأكيد فك الربط
            </button>
            <button type="button" className="button" onClick={() => setConfirming(false)}>
              إلغاء
            </button>
          </>
        ) : (
          <button
            type="button"
            className="button button-danger-quiet"
            disabled={running !== null}
            onClick={() => setConfirming(true)}
          >
            فك الربط
          </button>
        )}
      </div>
    </section>
  );
}

function Cards({ children }: { children: ReactNode }) {
  return <div className="online-cards">{children}</div>;
}

export function OnlineScreen() {
  const { setError, setStatusNotice, setConnectorStatus } = useActions();
  const mounted = useMounted();
  const [status, setStatus] = useState<ConnectorStatus | null>(null);
  const [running, setRunning] = useState<Action | null>(null);
  // The flag the buttons read is a render behind a quick second click; this one is not.
  const runningNow = useRef<Action | null>(null);

  const keep = useCallback(
    (next: ConnectorStatus) => {
      if (!mounted.current) return;
      setStatus(next);
      setConnectorStatus(next);
    },
    [mounted, setConnectorStatus],
  );

  // A failing read shows its message each time, in the one banner.
  const refresh = useCallback(() => {
    if (!mounted.current) return;
    api.connectorStatus().then(keep, (reason) => mounted.current && setError(errorText(reason)));
  }, [keep, mounted, setError]);

  useEffect(() => {
    refresh();
    const timer = window.setInterval(refresh, STATUS_PERIOD_MS);
    return () => window.clearInterval(timer);
  }, [refresh]);

  // One action at a time: its notice or its failure, then the status again.
  const act = async (
    action: Action,
    work: () => Promise<string>,
    failure?: () => Promise<string>,
  ): Promise<boolean> => {
    if (runningNow.current !== null) return false;
    runningNow.current = action;
    setRunning(action);
    let ok = false;
    try {
      setStatusNotice(await work());
      ok = true;
    } catch (reason) {
      const text = failure ? await failure() : errorText(reason);
      if (mounted.current) setError(text);
    } finally {
      runningNow.current = null;
      if (mounted.current) setRunning(null);
      refresh();
    }
    return ok;
  };

  const pair = (address: string, code: string) =>
    act("pair", async () => {
      keep(await api.connectorPair({ platformUrl: platformAddress(address), pairingCode: pairingCode(code) }));
      // Both uploads at once; one that fails only drops its part of the notice.
      const [catalog, tables] = await Promise.allSettled([api.connectorSyncCatalog(true), api.connectorSyncTables()]);
      return pairNotice(
        catalog.status === "fulfilled" ? catalog.value : null,
        tables.status === "fulfilled" ? tables.value : null,
      );
    });

  const reconnect = () =>
    act(
      "reconnect",
      async () => {
        keep(await api.connectorReconnect());
        return RECONNECTED;
      },
      // The refusal has already moved the link: its state after it chooses the words.
      async () => {
        try {
          const after = await api.connectorStatus();
          keep(after);
          return reconnectFailure(after.state);
        } catch {
          return reconnectFailure(undefined);
        }
      },
    );

  const unpair = () =>
    act("unpair", async () => {
      keep(await api.connectorUnpair());
      return UNPAIRED;
    });

  const linked = isLinked(status);

  return (
    <div className="screen online-screen">
      <header className="screen-header">
        <div>
          <h1>
            <Icon name="ONLINE" /> الطلب أونلاين
          </h1>
          <p className="muted">
            المحل مربوط بالمنيو الإلكتروني على المنصة: الزبون يطلب من موبايله أو من كود QR على الطاولة، والطلب يوصل هنا.
          </p>
        </div>
      </header>

      {status === null ? (
        <p className="muted">جاري التحميل…</p>
      ) : (
        <>
          <StatusPanel status={status} running={running} onReconnect={() => void reconnect()} onRefresh={refresh} />
          {linked && <RefusedPanel status={status} />}
          {linked ? (
            <Cards>
              <ActionCard
                mine="catalog"
                icon="UPLOAD"
                title="رفع المنيو الآن"
                text="المنيو بيترفع تلقائياً لما تعدّل الأصناف أو الأسعار. استخدمه لو عايز تتأكد فوراً."
                running={running}
                onRun={() => void act("catalog", async () => catalogNotice(await api.connectorSyncCatalog(true)))}
              />
              <ActionCard
                mine="tables"
                icon="TABLES"
                title="رفع الطاولات"
                text="بتترفع تلقائياً بعد أي تعديل في الطاولات. لازم ترفعها علشان أكواد QR تشتغل."
                running={running}
                onRun={() => void act("tables", async () => tablesNotice(await api.connectorSyncTables()))}
              />
              <ActionCard
                mine="outbox"
                icon="SEND"
                title="إرسال حالات الطلبات"
                text="حالة الطلب (قيد التحضير، جاهز…) بتوصل للزبون تلقائياً. ده بيبعت أي حاجة متأخرة."
                running={running}
                onRun={() => void act("outbox", async () => outboxNotice(await api.connectorFlushOutbox()))}
              />
            </Cards>
          ) : (
            <PairingSection running={running} onPair={pair} />
          )}
          {linked && <OwnerAccountSection link={ownerLink(status.platformBaseUrl)} />}
          {showsUnpair(status) && <UnpairSection status={status} running={running} onUnpair={() => void unpair()} />}
        </>
      )}
    </div>
  );
}

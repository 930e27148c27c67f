// The Google Drive link: its status asked on opening, every 30 s while the screen is open and
// after each action; hidden while there is no answer. One action runs at a time; linking lasts
// while the owner signs in to Google in the browser.
import { useCallback, useEffect, useState } from "react";
import * as api from "../../shell/commands";
import { useActions } from "../../shell/state/AppState";
import { errorText, useMounted } from "../../shell/useBusyAction";
import { linkNotice, uploadDate, type GdriveStatus } from "./backupText";

export const GDRIVE_STATUS_PERIOD_MS = 30_000;

type DriveAction = "link" | "upload" | "unlink";

export function GdriveSection() {
  const { setError, setStatusNotice } = useActions();
  const [status, setStatus] = useState<GdriveStatus | null>(null);
  const [running, setRunning] = useState<DriveAction | null>(null);
  const mounted = useMounted();

  // A failed status hides the section until the next answer; it is not told.
  const refresh = useCallback(() => {
    api.gdriveStatus<GdriveStatus>().then(
      (answer) => mounted.current && setStatus(answer),
      () => mounted.current && setStatus(null),
    );
  }, [mounted]);

  useEffect(() => {
    refresh();
    const timer = window.setInterval(refresh, GDRIVE_STATUS_PERIOD_MS);
    return () => window.clearInterval(timer);
  }, [refresh]);

  const act = async (action: DriveAction, call: () => Promise<string>) => {
    setRunning(action);
    try {
      setStatusNotice(await call());
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      if (mounted.current) setRunning(null);
      refresh();
    }
  };

  if (!status) return null;
  const busy = running !== null;
  return (
    <section className="panel gdrive-section">
      <h2>
        جوجل درايف {status.connected && <span className="badge tone-ok">مربوط</span>}
      </h2>
      {!status.available ? (
        <p className="muted">رفع النسخ على جوجل درايف مش متفعل في النسخة دي من البرنامج.</p>
      ) : status.connected ? (
        <>
          <p>
            الحساب: <span dir="ltr">{status.email}</span>
          </p>
          <p>
            آخر رفع: <span>{status.lastUploadAt ? uploadDate(status.lastUploadAt) : "لسه"}</span>
          </p>
          <p className="muted">بيترفع نسخة كل يوم تلقائياً، وبيفضل آخر 30 نسخة على الدرايف.</p>
          {status.lastError && <p className="text-alert gdrive-error">آخر محاولة فشلت: {status.lastError}</p>}
          <div className="row-actions">
            <button
              type="button"
              className="button button-primary"
              disabled={busy}
              onClick={() =>
                void act("upload", async () => {
                  await api.gdriveUploadNow();
                  return "تم رفع نسخة جديدة على جوجل درايف.";
                })
              }
            >
              {running === "upload" ? "جاري الرفع…" : "ارفع نسخة دلوقتي"}
            </button>
            <button
              type="button"
              className="button"
              disabled={busy}
              onClick={() =>
                void act("unlink", async () => {
                  await api.gdriveDisconnect();
                  return "تم فك ربط جوجل درايف. النسخ اللي اترفعت فاضلة على الدرايف.";
                })
              }
            >
              فك الربط
            </button>
          </div>
        </>
      ) : (
        <>
          <p>
            اربط حساب جوجل بتاع المحل، والبرنامج هيرفع نسخة كل يوم لوحده على فولدر «TALVIK Café Backups»، وكمان أي نسخة
            تاخدها بإيدك. البرنامج مش بيشوف أي ملفات تانية على الدرايف.
          </p>
          <button
            type="button"
            className="button button-primary"
            disabled={busy}
            onClick={() => void act("link", async () => linkNotice(await api.gdriveConnect<Partial<GdriveStatus>>()))}
          >
            {running === "link" ? "كمّل تسجيل الدخول في المتصفح…" : "ربط جوجل درايف"}
          </button>
        </>
      )}
    </section>
  );
}

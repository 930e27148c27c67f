// The owner's safety screen: the local copies of the database, a copy on demand, the folder, a
// restore after a typed word, the Google Drive link, and the wipe of the practice data. A restore
// and a wipe end every session, so both end on the counter's tab and the login card.
import { useCallback, useEffect, useState } from "react";
import * as api from "../../shell/commands";
import { Icon } from "../../shell/icons";
import { useActions } from "../../shell/state/AppState";
import { errorText, useBusyAction, useMounted } from "../../shell/useBusyAction";
import { backupDate, kindLabel, sizeText, type BackupEntry, type BackupList } from "./backupText";
import { GdriveSection } from "./GdriveSection";
import { RestoreDialog } from "./RestoreDialog";
import { WipeDialog } from "./WipeDialog";
import { EmptyState } from "../../shell/forms/FormParts";

export function BackupScreen() {
  const { setError } = useActions();
  const [list, setList] = useState<BackupList | null>(null);
  const [restoring, setRestoring] = useState<BackupEntry | null>(null);
  const [wipeOpen, setWipeOpen] = useState(false);
  const mounted = useMounted();

  const load = useCallback(async () => {
    const answer = await api.backupList<BackupList>();
    if (mounted.current) setList(answer);
  }, [mounted]);

  useEffect(() => {
    load().catch((reason) => setError(errorText(reason)));
  }, [load, setError]);

  const { busy, run } = useBusyAction(load);
  const backupNow = () =>
    run(async () => `تم أخذ نسخة احتياطية: ${(await api.backupCreate<BackupEntry>()).fileName}`);

  const openFolder = () => api.backupOpenFolder().catch(() => setError("تعذّر فتح الفولدر."));

  const backups = list?.backups ?? [];
  const newest = backups[0];

  return (
    <div className="screen backup-screen">
      <header className="screen-header">
        <div>
          <h1>
            <Icon name="BACKUP" /> النسخ الاحتياطي
          </h1>
          <p className="muted">نسخة من كل بيانات المحل: المبيعات، المنيو، المخزون، المصاريف، الموظفين.</p>
        </div>
        <div className="row-actions">
          <button type="button" className="button" onClick={() => void openFolder()}>
            فتح الفولدر
          </button>
          <button type="button" className="button button-primary" disabled={busy} onClick={() => void backupNow()}>
            نسخة احتياطية الآن
          </button>
        </div>
      </header>

      <section className="panel backup-info">
        <p>
          آخر نسخة: <strong>{newest ? backupDate(newest.createdAt) : "لا توجد"}</strong>
        </p>
        <p>البرنامج بياخد نسخة تلقائية كل يوم، وبيحتفظ بآخر 7 نسخ تلقائية ونسخة من كل أسبوع من الـ 4 أسابيع اللي قبلها.</p>
        <p>
          الفولدر:{" "}
          <span className="mono is-long backup-folder" dir="ltr">
            {list ? list.folder : "…"}
          </span>
        </p>
        <p className="muted">نصيحة: اربط جوجل درايف تحت، أو انسخ الفولدر ده على فلاشة مرة كل أسبوع، عشان لو الجهاز نفسه باظ.</p>
      </section>

      <GdriveSection />

      {backups.length === 0 ? (
        <EmptyState>لا توجد نسخ احتياطية بعد.</EmptyState>
      ) : (
        <table className="table backup-table">
          <thead>
            <tr>
              <th>التاريخ</th>
              <th>النوع</th>
              <th>الحجم</th>
              <th>
                <span className="sr-only">استرجاع</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {backups.map((b) => (
              <tr key={b.fileName} data-backup={b.fileName} data-kind={b.kind}>
                <td>{backupDate(b.createdAt)}</td>
                <td>{kindLabel(b.kind)}</td>
                <td className="mono" dir="ltr">
                  {sizeText(b.sizeBytes)}
                </td>
                <td>
                  <button type="button" className="button button-small" onClick={() => setRestoring(b)}>
                    استرجاع
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}

      <section className="panel backup-wipe">
        <h2>مسح بيانات التجربة</h2>
        <p>
          قبل الافتتاح بتجربوا على البرنامج ببيانات وهمية. يوم الافتتاح امسحوا بيانات التجربة (الفواتير والورديات وحركات
          المخزن والمصاريف)، والمنيو والمستخدمين والإعدادات هيفضلوا زي ما هم.
        </p>
        <button type="button" className="button button-danger" onClick={() => setWipeOpen(true)}>
          مسح بيانات التجربة…
        </button>
      </section>

      {restoring && <RestoreDialog backup={restoring} onClose={() => setRestoring(null)} />}
      {wipeOpen && <WipeDialog onClose={() => setWipeOpen(false)} />}
    </div>
  );
}

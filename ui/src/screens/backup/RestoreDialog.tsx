// Restoring one copy, after the owner types the word: the backend first keeps today's data in a
// copy of its own, and every user signs in again afterwards.
import { useState } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { backupDate, RESTORE_WORD, restoreNotice, type BackupEntry } from "./backupText";
import { useSessionEndingAction } from "./useSessionEndingAction";

export function RestoreDialog({ backup, onClose }: { backup: BackupEntry; onClose(): void }) {
  const [confirm, setConfirm] = useState("");
  const { running: busy, run } = useSessionEndingAction<BackupEntry>(onClose);
  const restore = () =>
    run(
      () => api.backupRestore<BackupEntry>(backup.fileName),
      (safety) => restoreNotice(safety.fileName),
    );

  const ready = confirm.trim() === RESTORE_WORD && !busy;
  return (
    <Dialog title="استرجاع نسخة احتياطية" onClose={() => !busy && onClose()}>
      <form
        noValidate
        className="form"
        onSubmit={(e) => {
          e.preventDefault();
          if (ready) void restore();
        }}
      >
        <p className="safety-box safety-danger">
          كل البيانات هترجع زي ما كانت يوم <strong>{backupDate(backup.createdAt)}</strong>. أي مبيعات أو تعديلات بعد
          التاريخ ده هتختفي من البرنامج (هتفضل محفوظة في نسخة «قبل الاسترجاع» اللي البرنامج هياخدها دلوقتي).
        </p>
        <p>وبعد الاسترجاع كل المستخدمين هيسجلوا دخول تاني.</p>
        <label className="field">
          <span>اكتب «استرجاع» للتأكيد</span>
          <input autoFocus autoComplete="off" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" className="button button-danger" disabled={!ready}>
            استرجاع
          </button>
        </div>
      </form>
    </Dialog>
  );
}

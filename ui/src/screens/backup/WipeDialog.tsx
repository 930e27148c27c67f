// The wipe of the practice data before opening day: the owner's PIN and the typed word, a copy
// taken first, and every session ended afterwards. It cannot be closed while it runs.
import { useState } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { pinText } from "../../shell/format";
import { canWipe, wipeNotice, wipeRequest, zeroStockShown, type ResetResult, type WipeChoice } from "./backupText";
import { useSessionEndingAction } from "./useSessionEndingAction";

export function WipeDialog({ onClose }: { onClose(): void }) {
  const [choice, setChoice] = useState<WipeChoice>({ pin: "", confirm: "", zeroStock: true, wipeMenu: false });
  const { running, run } = useSessionEndingAction<ResetResult>(onClose);
  const set = (patch: Partial<WipeChoice>) => setChoice((c) => ({ ...c, ...patch }));
  const wipe = () => run(() => api.resetTrialData<ResetResult>(wipeRequest(choice)), wipeNotice);

  const ready = canWipe(choice, running);
  return (
    <Dialog wide title="مسح بيانات التجربة" onClose={() => !running && onClose()}>
      <form
        noValidate
        className="form"
        onSubmit={(e) => {
          e.preventDefault();
          if (ready) void wipe();
        }}
      >
        <div className="safety-box safety-danger">
          <p>
            <strong>هيتمسح:</strong> كل الفواتير والمدفوعات والمرتجعات، الورديات والدرج، حركات المخزن والخامات، الجرد
            والهالك، المشتريات وحسابات الموردين، المصاريف، الحضور والمرتبات، سجل العمليات، وتقارير صفحة المالك. ترقيم
            الفواتير هيبدأ من الأول.
          </p>
          <p>
            <strong>هيفضل:</strong> المستخدمين وأرقامهم السرية، الإعدادات والفاتورة، الربط مع المنصة، الطابعات، الطاولات
            والموظفين.
          </p>
        </div>
        <label className="choice">
          <input
            type="checkbox"
            checked={zeroStockShown(choice)}
            disabled={choice.wipeMenu}
            onChange={(e) => set({ zeroStock: e.target.checked })}
          />
          تصفير المخزون
        </label>
        <small className="muted">لو شلت العلامة، الكميات الموجودة دلوقتي هتتسجل «رصيد أول المدة».</small>
        <label className="choice">
          <input type="checkbox" checked={choice.wipeMenu} onChange={(e) => set({ wipeMenu: e.target.checked })} />
          امسح المنيو كمان (الأصناف والأقسام والإضافات والوصفات والخامات والموردين)
        </label>
        <small className="muted">للبداية من الصفر خالص. المنيو على الموقع هيفضى لحد ما تضيف أصناف تاني.</small>
        <p>قبل المسح البرنامج هياخد نسخة احتياطية «قبل مسح التجربة»، تقدر ترجع لها من هنا لو غيرت رأيك.</p>
        <label className="field">
          <span>الرقم السري بتاعك (المالك)</span>
          <input
            name="pin"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            dir="ltr"
            value={choice.pin}
            onChange={(e) => set({ pin: pinText(e.target.value) })}
          />
        </label>
        <label className="field">
          <span>اكتب «مسح» للتأكيد</span>
          <input autoComplete="off" value={choice.confirm} onChange={(e) => set({ confirm: e.target.value })} />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button" disabled={running} onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" className="button button-danger" disabled={!ready}>
            {running ? "جاري المسح…" : "امسح بيانات التجربة"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

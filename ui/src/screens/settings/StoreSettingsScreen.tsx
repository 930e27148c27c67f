// The owner's store settings: one form, one save; the receipt logo is converted in the page.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { applyBusinessType, businessLabel, useBusinessType } from "../../shell/business";
import * as api from "../../shell/commands";
import type { WaTemplates } from "../../shell/commands";
import { BusinessTypeChooser } from "../../shell/forms/BusinessTypeChooser";
import { Icon } from "../../shell/icons";
import { useActions } from "../../shell/state/AppState";
import { DisplaySettingsSection } from "./DisplaySettingsSection";
import { LogoPreview } from "./LogoPreview";
import { convertImageFile, LOGO_WIDTHS } from "./receiptLogo";
import { formFromSettings, settingsToSave, type StoreForm } from "./storeForm";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

const TEMPLATES: { key: keyof WaTemplates; label: string; words: string }[] = [
  { key: "receipt", label: "الفاتورة (من تفاصيل الطلب)", words: "{الاسم} {المحل} {رقم_الطلب} {الأصناف} {الإجمالي}" },
  { key: "delivery", label: "طلبك خرج للتوصيل (من الطلبات الأونلاين)", words: "{الاسم} {المحل} {رقم_الطلب} {الأصناف} {الإجمالي}" },
  { key: "winback", label: "«وحشتنا» (من شاشة العملاء)", words: "{الاسم} {المحل} {الطوابع} {المطلوب}" },
  { key: "reward", label: "ليك صنف مجانًا (من شاشة العملاء)", words: "{الاسم} {المحل} {الطوابع} {المطلوب}" },
  { key: "balance", label: "رصيدك (بعد الشحن، من شاشة العملاء)", words: "{الاسم} {المحل} {الرصيد}" },
];

const NOTES_MODES = [
  { value: "OFF", label: "مقفولة" },
  { value: "BAR", label: "ورقة البار بس" },
  { value: "BAR_AND_RECEIPT", label: "ورقة البار وفاتورة الزبون" },
] as const;

const SHIFT_ITEMS = [
  { value: "OFF", label: "من غير أصناف" },
  { value: "ITEMS", label: "كل صنف واتباع منه كام" },
  { value: "DETAILED", label: "بالتفصيل: المقاسات والإضافات كمان" },
] as const;

const WIDTH_CHOICES = [
  { value: LOGO_WIDTHS.small, label: "صغير" },
  { value: LOGO_WIDTHS.medium, label: "متوسط" },
  { value: LOGO_WIDTHS.large, label: "كبير" },
];

function Section({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="panel form-section">
      {title && <h2>{title}</h2>}
      {children}
    </section>
  );
}

export function StoreSettingsScreen() {
  const { setError, setStatusNotice } = useActions();
  const kind = useBusinessType();
  const [form, setForm] = useState<StoreForm | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [width, setWidth] = useState<number>(LOGO_WIDTHS.medium);
  const [smooth, setSmooth] = useState(false);
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let alive = true;
    api.getStoreSettings().then(
      (loaded) => alive && setForm(formFromSettings(loaded)),
      (reason) => alive && setError(message(reason)),
    );
    return () => {
      alive = false;
    };
  }, [setError]);

  // Only the newest conversion counts; one that ends after the screen has gone is dropped.
  useEffect(() => {
    if (!file) return;
    let current = true;
    convertImageFile(file, width, smooth).then(
      (logo) => current && setForm((f) => (f ? { ...f, receiptLogo: logo } : f)),
      (reason) => current && setError(message(reason)),
    );
    return () => {
      current = false;
    };
  }, [file, width, smooth, setError]);

  if (form === null) return <div className="screen">جاري التحميل…</div>;

  const set = <K extends keyof StoreForm>(key: K, value: StoreForm[K]) =>
    setForm((f) => (f ? { ...f, [key]: value } : f));
  const text = (key: keyof StoreForm) => (e: { target: { value: string } }) => set(key, e.target.value as never);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const check = settingsToSave(form);
    if (!check.ok) {
      setError(check.message);
      return;
    }
    setBusy(true);
    try {
      const saved = await api.updateStoreSettings(check.input);
      applyBusinessType(saved.businessType);
      setForm((f) => (f ? { ...f, storeName: saved.storeName } : f));
      setStatusNotice("تم حفظ بيانات المحل.");
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  const hasLogo = form.receiptLogo !== "";

  return (
    <form noValidate className="screen store-settings" onSubmit={save}>
      <header className="screen-header">
        <div>
          <h1>
            <Icon name="STORE" /> بيانات المحل والفاتورة
          </h1>
          <p className="muted">البيانات دي بتتطبع على فاتورة الزبون.</p>
        </div>
      </header>

      <Section title="نوع المحل">
        <BusinessTypeChooser value={form.businessType} onChange={(k) => set("businessType", k)} />
      </Section>

      <Section>
        <div className="form-grid">
          <label className="field">
            <span>اسم المحل</span>
            <input name="storeName" required maxLength={80} value={form.storeName} onChange={text("storeName")} />
          </label>
          <label className="field">
            <span>التليفون</span>
            <input name="storePhone" dir="ltr" className="mono" maxLength={40} value={form.storePhone} onChange={text("storePhone")} />
          </label>
          <label className="field span-2">
            <span>العنوان</span>
            <input name="storeAddress" maxLength={200} value={form.storeAddress} onChange={text("storeAddress")} />
          </label>
          <label className="field">
            <span>سطر أعلى الفاتورة (اختياري)</span>
            <textarea name="receiptHeader" maxLength={300} value={form.receiptHeader} onChange={text("receiptHeader")} />
          </label>
          <label className="field">
            <span>سطر أسفل الفاتورة (اختياري)</span>
            <textarea name="receiptFooter" maxLength={300} value={form.receiptFooter} onChange={text("receiptFooter")} />
          </label>
        </div>
      </Section>

      <Section>
        <p className="muted">الرقمين دول بيتطبعوا في آخر الفاتورة. سيب أي واحد فاضي لو مش عايزه يتطبع.</p>
        <div className="form-grid">
          <label className="field">
            <span>رقم الواتساب</span>
            <input name="whatsappNumber" dir="ltr" className="mono" inputMode="tel" maxLength={30} value={form.whatsappNumber} onChange={text("whatsappNumber")} />
          </label>
          <label className="field">
            <span>رقم إنستاباي / فودافون كاش</span>
            <input name="walletNumber" dir="ltr" className="mono" inputMode="tel" maxLength={30} value={form.walletNumber} onChange={text("walletNumber")} />
          </label>
          <label className="field span-2">
            <span>اسم صاحب المحفظة (بيظهر جنب الرقم)</span>
            <input name="walletOwnerName" maxLength={40} value={form.walletOwnerName} onChange={text("walletOwnerName")} />
          </label>
        </div>
      </Section>

      <Section title="لوجو المحل على الفاتورة (اختياري)">
        <div className="logo-row">
          <LogoPreview logo={form.receiptLogo} />
          <div className="logo-controls">
            <input
              ref={fileInput}
              type="file"
              name="logoFile"
              accept="image/png,image/jpeg,image/webp,image/bmp"
              hidden
              onChange={(e) => {
                const chosen = e.target.files?.[0] ?? null;
                if (chosen) setFile(chosen);
                e.target.value = "";
              }}
            />
            <button type="button" className="button" onClick={() => fileInput.current?.click()}>
              <Icon name="IMAGE" size={18} /> {hasLogo ? "غيّر الصورة" : "اختار صورة"}
            </button>
            {file && (
              <>
                <div className="segmented" role="radiogroup" aria-label="مقاس اللوجو">
                  {WIDTH_CHOICES.map((choice) => (
                    <label key={choice.value} className="choice">
                      <input type="radio" name="logoWidth" checked={width === choice.value} onChange={() => setWidth(choice.value)} />
                      {choice.label}
                    </label>
                  ))}
                </div>
                <label className="choice">
                  <input type="checkbox" checked={smooth} onChange={(e) => setSmooth(e.target.checked)} />
                  تنعيم (للصور اللي فيها ألوان متدرجة)
                </label>
              </>
            )}
            {hasLogo && (
              <button
                type="button"
                className="button button-danger-quiet"
                onClick={() => {
                  setFile(null);
                  set("receiptLogo", "");
                }}
              >
                <Icon name="TRASH" size={18} /> شيل اللوجو
              </button>
            )}
          </div>
        </div>
      </Section>

      <Section title="كود QR في آخر الفاتورة (اختياري)">
        <div className="form-grid">
          <label className="field">
            <span>اللينك</span>
            <input name="receiptQrUrl" dir="ltr" className="mono" maxLength={300} placeholder="https://…" value={form.receiptQrUrl} onChange={text("receiptQrUrl")} />
          </label>
          <label className="field">
            <span>الكلام تحت الكود</span>
            <input name="receiptQrLabel" maxLength={40} value={form.receiptQrLabel} onChange={text("receiptQrLabel")} />
          </label>
        </div>
      </Section>

      {form.waTemplates && (
        <Section title="رسايل الواتساب">
          {TEMPLATES.map((t) => (
            <label key={t.key} className="field">
              <span>{t.label}</span>
              <textarea
                name={`wa-${t.key}`}
                maxLength={600}
                placeholder="النص الأصلي"
                value={form.waTemplates?.[t.key] ?? ""}
                onChange={(e) =>
                  setForm((f) => (f && f.waTemplates ? { ...f, waTemplates: { ...f.waTemplates, [t.key]: e.target.value } } : f))
                }
              />
              <small className="muted">الكلمات: {t.words}</small>
            </label>
          ))}
        </Section>
      )}

      <Section title={businessLabel("ملاحظات الأصناف للبار", kind)}>
        <div className="choices" role="radiogroup" aria-label={businessLabel("ملاحظات الأصناف للبار", kind)}>
          {NOTES_MODES.map((m) => (
            <label key={m.value} className="choice">
              <input type="radio" name="itemNotesMode" checked={form.itemNotesMode === m.value} onChange={() => set("itemNotesMode", m.value)} />
              {businessLabel(m.label, kind)}
            </label>
          ))}
        </div>
        {form.itemNotesMode !== "OFF" && (
          <label className="field">
            <span>الملاحظات الجاهزة (كل واحدة في سطر)</span>
            <textarea name="itemNotePresets" rows={5} value={form.notesText} onChange={text("notesText")} />
          </label>
        )}
      </Section>

      <Section title="الأصناف في تقرير الوردية">
        <div className="choices" role="radiogroup" aria-label="الأصناف في تقرير الوردية">
          {SHIFT_ITEMS.map((m) => (
            <label key={m.value} className="choice">
              <input type="radio" name="shiftReportItems" checked={form.shiftReportItems === m.value} onChange={() => set("shiftReportItems", m.value)} />
              {m.label}
            </label>
          ))}
        </div>
      </Section>

      <Section>
        <label className="choice">
          <input type="checkbox" name="upsellEnabled" checked={form.upsellEnabled} onChange={(e) => set("upsellEnabled", e.target.checked)} />
          اقتراحات «الزباين بياخدوا معاه»
        </label>
      </Section>

      <Section title="أقصى خصم يقدر الكاشير يعمله (%)">
        <input
          name="cashierMaxDiscount"
          inputMode="decimal"
          placeholder="بدون حد"
          value={form.discountText}
          onChange={text("discountText")}
          aria-label="أقصى خصم يقدر الكاشير يعمله (%)"
        />
      </Section>

      <DisplaySettingsSection />

      <div className="form-footer">
        <button type="submit" className="button button-primary" disabled={busy}>
          حفظ
        </button>
      </div>
    </form>
  );
}

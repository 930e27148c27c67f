// The parts that the dialogs and forms share: the PIN field, the line that shows what is wrong
// with a form, the row of a dialog's buttons, and what an empty list says.
import type { ReactNode, Ref } from "react";
import { pinDigits, pinText } from "../format";
import { SESSION_ENDED } from "../refusals";
import { useBanners } from "../state/AppState";

export function PinField({
  label,
  name = "pin",
  value,
  onChange,
  digitsOnly = false,
  inputRef,
  className,
  placeholder,
  required,
}: {
  label: string;
  name?: string;
  value: string;
  onChange(pin: string): void;
  // Every PIN field keeps an Arabic keyboard's digits as the Latin ones, so "٢٤٦٨" is the PIN
  // 2468 in each check and call. This one also drops every character that is not a digit as it
  // is typed, and stops at the longest PIN.
  digitsOnly?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  className?: string;
  placeholder?: string;
  required?: boolean;
}) {
  return (
    <label className="field">
      <span>{label}</span>
      <input
        ref={inputRef}
        name={name}
        type="password"
        inputMode="numeric"
        maxLength={digitsOnly ? 8 : undefined}
        value={value}
        placeholder={placeholder}
        required={required}
        className={className}
        onChange={(e) => onChange(digitsOnly ? pinDigits(e.target.value) : pinText(e.target.value))}
      />
    </label>
  );
}

export function FormError({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="form-error" role="alert">
      {text}
    </p>
  );
}

// "إلغاء" always; the submit button when the dialog has something to submit.
export function DialogActions({
  onCancel,
  submit,
  disabled = false,
  danger = false,
}: {
  onCancel(): void;
  submit?: string;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <div className="dialog-actions">
      <button type="button" className="button" onClick={onCancel}>
        إلغاء
      </button>
      {submit !== undefined && (
        <button type="submit" className={`button ${danger ? "button-danger" : "button-primary"}`} disabled={disabled}>
          {submit}
        </button>
      )}
    </div>
  );
}

// What a list says when it holds nothing. Once the backend no longer accepts the session, its
// load failed for that reason: the list says so rather than that the café has nothing.
export function EmptyState({ children, block = false }: { children: ReactNode; block?: boolean }) {
  const { sessionEnded } = useBanners();
  if (sessionEnded) return <p className="empty-state">{SESSION_ENDED}</p>;
  return block ? <div className="empty-state">{children}</div> : <p className="empty-state">{children}</p>;
}

// A count read from lists the backend answered. Once it no longer accepts the session those
// lists did not load, and a count would read 0 where nothing is known: none is shown.
export function KnownCount({ children }: { children: ReactNode }) {
  const { sessionEnded } = useBanners();
  return sessionEnded ? null : <>{children}</>;
}

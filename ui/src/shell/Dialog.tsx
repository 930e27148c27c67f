// The frame that most dialogs share: a dimmed backdrop that ignores clicks and a centred box.
import { useId, type ReactNode } from "react";
import { Icon } from "./icons";
import { useActions, useBanners } from "./state/AppState";

// The red banner sits under the backdrop, so an open dialog repeats it below its own title:
// a refusal of the dialog's action is read where the person is looking, wide or narrow.
export function DialogAlert() {
  const { error } = useBanners();
  const { setError } = useActions();
  if (error === null) return null;
  return (
    <div className="dialog-alert" aria-live="assertive">
      <span>
        <strong>تنبيه:</strong> {error}
      </span>
      <button type="button" className="banner-close" aria-label="إخفاء التنبيه" onClick={() => setError(null)}>
        ✕
      </button>
    </div>
  );
}

export function Dialog({
  title,
  icon,
  onClose,
  children,
  wide = false,
}: {
  title: string;
  // An icon before the title, for the dialogs that carry one.
  icon?: string;
  onClose(): void;
  children: ReactNode;
  // For a form or table that needs the width of the window.
  wide?: boolean;
}) {
  const titleId = useId();
  return (
    <div className="dialog-backdrop">
      <div className={wide ? "dialog dialog-wide" : "dialog"} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="dialog-title">
          <h2 id={titleId}>
            {icon && <Icon name={icon} />}
            {title}
          </h2>
          <button type="button" className="icon-button" aria-label="إغلاق" title="إغلاق" onClick={onClose}>
            <Icon name="CLOSE" size={18} />
          </button>
        </div>
        <DialogAlert />
        <div className="dialog-body">{children}</div>
      </div>
    </div>
  );
}

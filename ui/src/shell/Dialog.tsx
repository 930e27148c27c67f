// The frame that most dialogs share: a dimmed backdrop that ignores clicks and a centred box.
import { useId, useRef, type ReactNode } from "react";
import { Icon } from "./icons";
import { redBannerText } from "./refusals";
import { useActions, useBanners } from "./state/AppState";
import { useModalFocus } from "./useModalFocus";
import { TitleText } from "./TitleText";

// The red banner sits under the backdrop, so an open dialog repeats it below its own title:
// a refusal of the dialog's action is read where the person is looking, wide or narrow.
export function DialogAlert() {
  const { error, sessionEnded } = useBanners();
  const { setError } = useActions();
  const shown = redBannerText(error, sessionEnded);
  if (shown === null) return null;
  return (
    <div className="dialog-alert" aria-live="assertive">
      <span>
        <strong>تنبيه:</strong> {shown}
      </span>
      <button type="button" className="banner-close" aria-label="إخفاء التنبيه" onClick={() => setError(null)}>
        ✕
      </button>
    </div>
  );
}

type DialogProps = {
  title: string;
  // An icon before the title, for the dialogs that carry one.
  icon?: string;
  onClose(): void;
  children: ReactNode;
  // For a form or table that needs the width of the window.
  wide?: boolean;
  // Drawn after the title, before the close mark: a count, a button of the dialog's own.
  headerExtra?: ReactNode;
};

export function Dialog(props: DialogProps) {
  return <DialogFrame {...props} alert={<DialogAlert />} />;
}

// The same frame for a page outside the main application (a guest's table page), which brings
// its own alert since it holds no shell state.
export function DialogFrame({
  title,
  icon,
  onClose,
  children,
  wide = false,
  headerExtra,
  alert,
}: DialogProps & { alert: ReactNode }) {
  const titleId = useId();
  const frame = useRef<HTMLDivElement>(null);
  useModalFocus(frame);
  return (
    <div className="dialog-backdrop">
      <div ref={frame} className={wide ? "dialog dialog-wide" : "dialog"} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="dialog-title">
          <h2 id={titleId}>
            {icon && <Icon name={icon} />}
            <TitleText>{title}</TitleText>
          </h2>
          {headerExtra}
          <button type="button" className="icon-button" aria-label="إغلاق" title="إغلاق" onClick={onClose}>
            <Icon name="CLOSE" size={18} />
          </button>
        </div>
        {alert}
        <div className="dialog-body">{children}</div>
      </div>
    </div>
  );
}

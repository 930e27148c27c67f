import { redBannerText, SESSION_ENDED } from "./refusals";
import { useActions, useBanners } from "./state/AppState";

export function Banners() {
  const { error, statusNotice, sessionEnded } = useBanners();
  const { setError, setStatusNotice, handleLogout } = useActions();
  const shown = redBannerText(error, sessionEnded);
  return (
    <>
      {sessionEnded && (
        <div className="banner banner-error" role="alert" data-banner="session-ended">
          <span>
            <strong>تنبيه:</strong> {SESSION_ENDED}
          </span>
          <button type="button" className="button button-danger button-small" onClick={handleLogout}>
            خروج
          </button>
        </div>
      )}
      {shown !== null && (
        <div className="banner banner-error" role="alert">
          <span>
            <strong>تنبيه:</strong> {shown}
          </span>
          <button type="button" className="banner-close" aria-label="إغلاق التنبيه" onClick={() => setError(null)}>
            ✕
          </button>
        </div>
      )}
      {statusNotice !== null && (
        <div className="banner banner-notice" role="status">
          <span>{statusNotice}</span>
          <button
            type="button"
            className="banner-close"
            aria-label="إغلاق الرسالة"
            onClick={() => setStatusNotice(null)}
          >
            ✕
          </button>
        </div>
      )}
    </>
  );
}

import { useActions, useBanners } from "./state/AppState";

export function Banners() {
  const { error, statusNotice } = useBanners();
  const { setError, setStatusNotice } = useActions();
  return (
    <>
      {error !== null && (
        <div className="banner banner-error" role="alert">
          <span>
            <strong>تنبيه:</strong> {error}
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

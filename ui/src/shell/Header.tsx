import { HeaderSalesButtons } from "../screens/sales/HeaderButtons";
import { ShiftBlock } from "../screens/shift/ShiftControls";
import { businessTitle, useBusinessType } from "./business";
import { roleLabel } from "./screens";
import { useActions, useSession, useSystem } from "./state/AppState";

export function Header() {
  const { adminExists, health } = useSystem();
  const session = useSession();
  const { setChangePinOpen, setClockOpen, handleLogout } = useActions();
  const kind = useBusinessType();
  const healthy = health?.isHealthy === true;
  return (
    <header className="app-header">
      <div className="header-start">
        <span className="app-title">{adminExists === false ? "TALVIK" : businessTitle(kind)}</span>
        <span
          className={`health-dot ${healthy ? "is-healthy" : "is-unhealthy"}`}
          title={healthy ? "قاعدة البيانات سليمة" : "مشكلة في قاعدة البيانات"}
          aria-label={healthy ? "قاعدة البيانات سليمة" : "مشكلة في قاعدة البيانات"}
          role="img"
        />
      </div>
      <div className="header-end">
        {session ? (
          <>
            <ShiftBlock />
            <button type="button" className="button button-quiet" onClick={() => setClockOpen(true)}>
              حضور / انصراف
            </button>
            <HeaderSalesButtons />
            <button
              type="button"
              className="header-user"
              title="تغيير رمز الدخول"
              onClick={() => setChangePinOpen(true)}
            >
              {session.fullName}
            </button>
            <span className="role-badge">{roleLabel(session.role)}</span>
            <button type="button" className="button button-quiet" title="تسجيل الخروج" onClick={handleLogout}>
              خروج
            </button>
          </>
        ) : (
          <span className="muted">غير مسجل الدخول</span>
        )}
      </div>
    </header>
  );
}

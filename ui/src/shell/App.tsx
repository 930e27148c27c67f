import { useEffect, useState } from "react";
import { getDatabaseHealth, type DatabaseHealth } from "./commands";

type HealthState =
  | { kind: "pending" }
  | { kind: "ready"; health: DatabaseHealth }
  | { kind: "failed"; message: string };

export function App() {
  const [state, setState] = useState<HealthState>({ kind: "pending" });

  useEffect(() => {
    let live = true;
    getDatabaseHealth().then(
      (health) => live && setState({ kind: "ready", health }),
      (error: Error) => live && setState({ kind: "failed", message: error.message }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="shell">
      <h1>TALVIK</h1>
      {state.kind === "failed" && (
        <div className="banner banner-error" role="alert">
          تنبيه: {state.message}
        </div>
      )}
      <section id="db-health" data-state={state.kind} aria-live="polite">
        {state.kind === "pending" && <p>جاري فحص قاعدة البيانات…</p>}
        {state.kind === "ready" && (
          <>
            <p data-healthy={String(state.health.isHealthy)}>
              {state.health.isHealthy ? "قاعدة البيانات سليمة" : "قاعدة البيانات بها مشكلة"}
            </p>
            <dl>
              <dt>وضع السجل</dt>
              <dd>{state.health.journalMode}</dd>
              <dt>عدد الترحيلات المطبقة</dt>
              <dd>{state.health.appliedMigrationsCount}</dd>
            </dl>
          </>
        )}
      </section>
    </main>
  );
}

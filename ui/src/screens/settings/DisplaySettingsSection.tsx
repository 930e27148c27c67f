// The owner's choices for this machine's two display windows: when each may open, on which
// monitor, its theme and whether it opens at start-up. Every change is saved at once; the
// attached monitors are asked for every 5 s.
import { useEffect, useRef, useState } from "react";
import { businessLabel, useBusinessType } from "../../shell/business";
import * as api from "../../shell/commands";
import type { DisplayMode, DisplaySettings, MonitorInfo, ScreenSetting, ScreenTheme } from "../../shell/commands";
import { useActions } from "../../shell/state/AppState";
import { useMounted } from "../../shell/useBusyAction";

const STATUS_MS = 5_000;

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

const SCREENS: { key: keyof DisplaySettings; title: string; hint: string }[] = [
  { key: "bar", title: "شاشة البار", hint: "الطلبات اللي البار يحضّرها، و«جاهز» / «اتسلّم»." },
  { key: "call", title: "شاشة الزباين", hint: "أرقام «بيتحضّر» و«جاهز» قدام الزباين، بتتفتح من شاشة البار." },
];

const MODES: { value: DisplayMode; label: string }[] = [
  { value: "AUTO", label: "تظهر بس لو فيه شاشة تانية متوصلة" },
  { value: "ALWAYS", label: "شغالة دايمًا (حتى على نفس الشاشة)" },
  { value: "OFF", label: "مقفولة خالص" },
];

const THEMES: { value: ScreenTheme; label: string }[] = [
  { value: "FOLLOW", label: "زي ثيم الكاشير" },
  { value: "DARK", label: "داكن (ليل)" },
  { value: "LIGHT", label: "فاتح (نهار)" },
];

const monitorText = (m: MonitorInfo) => `${m.name || "شاشة"} (${m.width}×${m.height})`;

export function DisplaySettingsSection() {
  const { setError, setStatusNotice } = useActions();
  const kind = useBusinessType();
  const [settings, setSettings] = useState<DisplaySettings | null>(null);
  const [monitors, setMonitors] = useState<MonitorInfo[] | null>(null);
  const saves = useRef(0);
  const alive = useMounted();

  useEffect(() => {
    let alive = true;
    api.displaySettings().then(
      (loaded) => alive && setSettings(loaded),
      (reason) => alive && setError(message(reason)),
    );
    const refresh = () =>
      api.displayStatus().then(
        (status) => alive && setMonitors(status.monitors ?? []),
        () => undefined,
      );
    void refresh();
    const timer = window.setInterval(() => void refresh(), STATUS_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [setError]);

  if (settings === null) return null;
  const external = (monitors ?? []).filter((m) => !m.isMain);

  // Each change sends the whole settings; only the latest save's answer is shown, so an earlier
  // answer arriving late never undoes a later change on screen.
  const change = (key: keyof DisplaySettings, patch: Partial<ScreenSetting>) => {
    const next: DisplaySettings = { ...settings, [key]: { ...settings[key], ...patch } };
    const save = ++saves.current;
    setSettings(next);
    api.setDisplaySettings({ bar: next.bar, call: next.call }).then(
      (saved) => {
        if (!alive.current || save !== saves.current) return;
        setSettings(saved);
        setStatusNotice("اتحفظت إعدادات الشاشات.");
      },
      (reason) => alive.current && setError(message(reason)),
    );
  };

  return (
    <section className="panel form-section display-settings" aria-label="الشاشات الخارجية (للجهاز ده)">
      <h2>الشاشات الخارجية (للجهاز ده)</h2>
      <p className="muted display-attached">
        متوصل دلوقتي:{" "}
        {external.length === 0 ? "مفيش شاشة تانية غير شاشة الكاشير." : external.map(monitorText).join("، ")}
      </p>
      {SCREENS.map(({ key, title, hint }) => {
        const screen = settings[key];
        const theme = screen.theme ?? "FOLLOW";
        const saved = screen.monitor;
        const unplugged = saved !== "" && !external.some((m) => m.name === saved);
        return (
          <fieldset key={key} className="display-screen" data-screen={key}>
            <legend>{businessLabel(title, kind)}</legend>
            <p className="muted">{businessLabel(hint, kind)}</p>
            <div className="display-modes" role="radiogroup" aria-label={businessLabel(title, kind)}>
              {MODES.map((m) => (
                <label key={m.value} className="choice">
                  <input
                    type="radio"
                    name={`display-mode-${key}`}
                    value={m.value}
                    checked={screen.mode === m.value}
                    onChange={() => change(key, { mode: m.value })}
                  />
                  {m.label}
                </label>
              ))}
            </div>
            {screen.mode !== "OFF" && (
              <div className="display-row">
                <label>
                  تتفتح على{" "}
                  <select name={`display-monitor-${key}`} value={saved} onChange={(e) => change(key, { monitor: e.target.value })}>
                    <option value="">أول شاشة تانية</option>
                    {external.map((m, i) => (
                      <option key={`${m.name}-${i}`} value={m.name}>
                        {monitorText(m)}
                      </option>
                    ))}
                    {unplugged && <option value={saved}>{`${saved} (مش متوصلة دلوقتي)`}</option>}
                  </select>
                </label>
                <label>
                  الثيم{" "}
                  <select name={`display-theme-${key}`} value={theme} onChange={(e) => change(key, { theme: e.target.value as ScreenTheme })}>
                    {THEMES.map((t) => (
                      <option key={t.value} value={t.value}>
                        {t.label}
                      </option>
                    ))}
                  </select>
                </label>
                <label className="choice">
                  <input
                    type="checkbox"
                    name={`display-autostart-${key}`}
                    checked={screen.autostart}
                    onChange={(e) => change(key, { autostart: e.target.checked })}
                  />
                  تتفتح لوحدها مع تشغيل البرنامج
                </label>
              </div>
            )}
          </fieldset>
        );
      })}
    </section>
  );
}

// The light or dark variant of the bar and call-board windows: the backend's screen theme, and
// when it says to follow, the mode of this machine's palette.
import { useEffect, useState } from "react";
import { screenTheme, type ScreenTheme } from "./commands";
import { paletteIsDark, screenThemeClass } from "./palettes";

const REFRESH_MS = 15_000;

export function useScreenThemeClass(screen: "bar" | "call"): string | undefined {
  const [theme, setTheme] = useState<ScreenTheme>("FOLLOW");
  const [dark, setDark] = useState(() => paletteIsDark());
  useEffect(() => {
    let alive = true;
    const refresh = () => {
      setDark(paletteIsDark());
      screenTheme(screen).then((answer) => alive && setTheme(answer), () => undefined);
    };
    refresh();
    const timer = window.setInterval(refresh, REFRESH_MS);
    window.addEventListener("storage", refresh);
    return () => {
      alive = false;
      window.clearInterval(timer);
      window.removeEventListener("storage", refresh);
    };
  }, [screen]);
  return screenThemeClass(theme, dark);
}

// The bar screen as the main window's "BAR" tab: the user's session, the shell's error banner
// and the display status decide its window buttons; its look follows the bar screen's theme.
import { useScreenThemeClass } from "../../shell/displayTheme";
import { useActions, useDisplay } from "../../shell/state/AppState";
import { BarScreen } from "./BarScreen";

export function BarTab() {
  const { setError } = useActions();
  const { hasExternal, callAvailable } = useDisplay();
  const theme = useScreenThemeClass("bar");
  return (
    <div className={theme ? `nv ${theme} bar-tab` : "nv bar-tab"}>
      <BarScreen standalone={false} onError={setError} hasExternal={hasExternal} callAvailable={callAvailable} />
    </div>
  );
}

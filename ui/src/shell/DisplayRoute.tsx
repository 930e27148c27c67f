// The root of the bar and call-board windows; their screens draw inside it.
import { BarScreen } from "../screens/bar/BarScreen";
import { CallBoard } from "../screens/call/CallBoard";
import { useScreenThemeClass } from "./displayTheme";

export function DisplayRoute({ screen }: { screen: "bar" | "call" }) {
  const theme = useScreenThemeClass(screen);
  return (
    <div className={theme ? `nv ${theme}` : "nv"} data-route={screen}>
      {screen === "bar" ? <BarScreen standalone /> : <CallBoard />}
    </div>
  );
}

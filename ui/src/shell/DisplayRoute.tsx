// The root of the bar and call-board windows; their screens draw inside it.
import { useScreenThemeClass } from "./displayTheme";

export function DisplayRoute({ screen }: { screen: "bar" | "call" }) {
  const theme = useScreenThemeClass(screen);
  return <div className={theme ? `nv ${theme}` : "nv"} data-route={screen} />;
}

// The main application view: header, banners, then navigation and screen, or the sign-in card.
import type { ReactNode } from "react";
import { AppearanceScreen } from "./AppearanceScreen";
import { AppProvider, useApp, useAppContainer } from "./AppState";
import { Banners } from "./Banners";
import { businessLabel, useBusinessType } from "./business";
import { ChangePinDialog } from "./ChangePinDialog";
import { Header } from "./Header";
import { Nav } from "./Nav";
import { RecoveryDialog } from "./RecoveryDialog";
import { screenLabel, type ScreenKey } from "./screens";
import { SignInCard } from "./SignInCard";
import { UsersScreen } from "./UsersScreen";
import { StoreSettingsScreen } from "../screens/settings/StoreSettingsScreen";

const SCREENS: Partial<Record<ScreenKey, () => ReactNode>> = {
  USERS: () => <UsersScreen />,
  APPEARANCE: () => <AppearanceScreen />,
  STORE: () => <StoreSettingsScreen />,
};

// Screens that arrive with their own features show their title until then.
function ScreenTitle({ tab }: { tab: ScreenKey }) {
  const kind = useBusinessType();
  return (
    <div className="screen">
      <header className="screen-header">
        <h1>{businessLabel(screenLabel(tab), kind)}</h1>
      </header>
    </div>
  );
}

function Workspace() {
  const { session, activeTab, isChangePinOpen, recoveryOpen } = useApp();
  const screen = SCREENS[activeTab];
  return (
    <>
      <Header />
      <Banners />
      {session ? (
        <div className="workspace">
          <Nav />
          <main className="main-area" data-tab={activeTab} key={session.sessionToken}>
            {screen ? screen() : <ScreenTitle tab={activeTab} />}
          </main>
        </div>
      ) : (
        <main className="signin-area">
          <SignInCard />
        </main>
      )}
      {session && isChangePinOpen && <ChangePinDialog />}
      {recoveryOpen && <RecoveryDialog />}
    </>
  );
}

export function App() {
  const container = useAppContainer();
  return (
    <AppProvider value={container}>
      <Workspace />
    </AppProvider>
  );
}

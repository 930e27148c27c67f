// The main application view: header, banners, then navigation and screen, or the sign-in card.
import type { ReactNode } from "react";
import { AppearanceScreen } from "../screens/appearance/AppearanceScreen";
import { BackupScreen } from "../screens/backup/BackupScreen";
import { BarTab } from "../screens/bar/BarTab";
import { CatalogScreen } from "../screens/catalog/CatalogScreen";
import { CustomersScreen } from "../screens/customers/CustomersScreen";
import { ExpensesScreen } from "../screens/expenses/ExpensesScreen";
import { ClockDialog } from "../screens/hr/ClockDialog";
import { HrScreen } from "../screens/hr/HrScreen";
import { InventoryScreen } from "../screens/inventory/InventoryScreen";
import { MovementsScreen } from "../screens/inventory/MovementsScreen";
import { StocktakeScreen } from "../screens/inventory/StocktakeScreen";
import { PrintersScreen } from "../screens/printers/PrintersScreen";
import { PurchasesScreen } from "../screens/purchasing/PurchasesScreen";
import { SuppliersScreen } from "../screens/purchasing/SuppliersScreen";
import { PromotionsScreen } from "../screens/promotions/PromotionsScreen";
import { RawMaterialsScreen } from "../screens/raw_materials/RawMaterialsScreen";
import { RecipesScreen } from "../screens/recipes/RecipesScreen";
import { ReportsScreen } from "../screens/reports/ReportsScreen";
import { InboxScreen } from "../screens/orders/InboxScreen";
import { TablesScreen } from "../screens/orders/TablesScreen";
import { OnlineScreen } from "../screens/online/OnlineScreen";
import { PosScreen } from "../screens/pos/PosScreen";
import { ReturnsScreen } from "../screens/returns/ReturnsScreen";
import { SalesDialogs } from "../screens/sales/SalesDialogs";
import { ShiftDialogs } from "../screens/shift/ShiftControls";
import { StoreSettingsScreen } from "../screens/settings/StoreSettingsScreen";
import { UsersScreen } from "../screens/users/UsersScreen";
import { Banners } from "./Banners";
import { businessLabel, useBusinessType } from "./business";
import { Header } from "./Header";
import { Nav } from "./Nav";
import { screenLabel, type ScreenKey } from "./screens";
import { ChangePinDialog } from "./signin/ChangePinDialog";
import { RecoveryDialog } from "./signin/RecoveryDialog";
import { SignInCard } from "./signin/SignInCard";
import { AppStateProvider, useActiveTab, useDialogs, useSession } from "./state/AppState";

const SCREENS: Partial<Record<ScreenKey, () => ReactNode>> = {
  POS: () => <PosScreen />,
  BAR: () => <BarTab />,
  CATALOG: () => <CatalogScreen />,
  USERS: () => <UsersScreen />,
  APPEARANCE: () => <AppearanceScreen />,
  STORE: () => <StoreSettingsScreen />,
  RAW_MATERIALS: () => <RawMaterialsScreen />,
  RECIPES: () => <RecipesScreen />,
  PROMOTIONS: () => <PromotionsScreen />,
  PRINTERS: () => <PrintersScreen />,
  EXPENSES: () => <ExpensesScreen />,
  HR: () => <HrScreen />,
  CUSTOMERS: () => <CustomersScreen />,
  REPORTS: () => <ReportsScreen />,
  INVENTORY: () => <InventoryScreen />,
  STOCKTAKE: () => <StocktakeScreen />,
  MOVEMENTS: () => <MovementsScreen />,
  SUPPLIERS: () => <SuppliersScreen />,
  PURCHASES: () => <PurchasesScreen />,
  RETURNS: () => <ReturnsScreen />,
  INBOX: () => <InboxScreen />,
  TABLES: () => <TablesScreen />,
  BACKUP: () => <BackupScreen />,
  ONLINE: () => <OnlineScreen />,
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

// The state only ever holds a tab that the session may open, so a screen mounts only for a
// user allowed to see it.
function MainArea() {
  const activeTab = useActiveTab();
  const screen = SCREENS[activeTab];
  return (
    <main className="main-area" data-tab={activeTab}>
      {screen ? screen() : <ScreenTitle tab={activeTab} />}
    </main>
  );
}

function Workspace() {
  const session = useSession();
  const { isChangePinOpen, recoveryOpen, isClockOpen } = useDialogs();
  return (
    <>
      <Header />
      <Banners />
      {session ? (
        <div className="workspace">
          <Nav />
          {/* A new session mounts its screen afresh. */}
          <MainArea key={session.sessionToken} />
        </div>
      ) : (
        <main className="signin-area">
          <SignInCard />
        </main>
      )}
      <ShiftDialogs />
      {session && <SalesDialogs />}
      {session && isChangePinOpen && <ChangePinDialog />}
      {recoveryOpen && <RecoveryDialog />}
      {isClockOpen && <ClockDialog />}
    </>
  );
}

export function App() {
  return (
    <AppStateProvider>
      <Workspace />
    </AppStateProvider>
  );
}

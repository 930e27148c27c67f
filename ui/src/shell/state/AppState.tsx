// The React side of the main window's state: one store per window, handed down once (the
// context value never changes), and hooks that subscribe a component to the slices it reads.
// The shell's loads and polls run in a component of their own that renders nothing.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { navBadges as computeBadges, type Badge } from "../badges";
import { onInboundOrder } from "../ipc";
import { permitted, type ScreenKey } from "../screens";
import {
  createShellStore,
  PERMISSIONS_CHANGED_EVENT,
  type Live,
  type ShellActions,
  type ShellSlices,
  type ShellStore,
} from "./shellStore";
import type { Slice } from "./slice";

export { PERMISSIONS_CHANGED_EVENT } from "./shellStore";

const MY_TABS_PERIOD_MS = 60_000;
const DISPLAY_STATUS_PERIOD_MS = 10_000;

const StoreContext = createContext<ShellStore | null>(null);

function useStore(): ShellStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("the shell's state is read outside the main application");
  return store;
}

type StateOf<K extends keyof ShellSlices> = ShellSlices[K] extends Slice<infer T> ? T : never;

// `select` must hand back a value held in the slice (or the slice itself), never a new object.
function useSlice<K extends keyof ShellSlices, R>(key: K, select: (state: StateOf<K>) => R): R {
  const slice = useStore().slices[key] as unknown as Slice<StateOf<K>>;
  return useSyncExternalStore(slice.subscribe, () => select(slice.get()));
}

const whole = <T,>(state: T) => state;

// The writes; the same object for the life of the window, so reading it re-renders nothing.
export const useActions = (): ShellActions => useStore().actions;

export const useSession = () => useSlice("session", (s) => s.session);
export const useGranted = () => useSlice("session", (s) => s.granted);
export const useActiveTab = () => useSlice("navigation", (s) => s.activeTab);
export const useBanners = () => useSlice("banners", whole);
export const useSystem = () => useSlice("system", whole);
export const useDialogs = () => useSlice("dialogs", whole);
export const useShifts = () => useSlice("shifts", whole);
export const useCounters = () => useSlice("counters", whole);
export const useDisplay = () => useSlice("display", whole);
export const useCatalog = () => useSlice("catalog", whole);
export const useRecords = () => useSlice("records", whole);
export const usePos = () => useSlice("pos", whole);
export const useCheckout = () => useSlice("checkout", whole);
export const useShiftUi = () => useSlice("shiftUi", whole);
// The counter's writes; the same object for the life of the window.
export const usePosActions = () => useStore().pos;
// The slices themselves, for the screens that write their own share of the state.
export const useShellSlices = () => useStore().slices;

export interface Permissions {
  can(tab: string): boolean;
  isOwner: boolean;
  canManage: boolean;
}

export function usePermissions(): Permissions {
  const { session, granted } = useSlice("session", whole);
  return useMemo(() => {
    const role = session?.role ?? null;
    return {
      can: (tab: string) => session !== null && permitted(session.role, tab, granted),
      isOwner: role === "OWNER",
      canManage: role === "OWNER" || role === "MANAGER",
    };
  }, [session, granted]);
}

export function useNavBadges(): Partial<Record<ScreenKey, Badge>> {
  const { inboxCounters, printQueueStatus, connectorStatus } = useCounters();
  const { tables, rawMaterials, suppliers, payableSummary } = useRecords();
  return useMemo(
    () =>
      computeBadges({
        inboxCounters,
        tablesCount: tables.length,
        printQueue: printQueueStatus,
        lowMaterialsCount: rawMaterials.filter((m) => m.isLowStock).length,
        suppliersCount: suppliers.length,
        unpaidInvoicesCount: payableSummary?.unpaidInvoicesCount ?? 0,
        connectorState: connectorStatus ? connectorStatus.state : null,
      }),
    [inboxCounters, tables, printQueueStatus, rawMaterials, suppliers, payableSummary, connectorStatus],
  );
}

// Runs `read` now, every `periodMs` and on window focus (and the extra window events) while
// enabled; `read` gets a function that tells whether its answer still counts.
function usePoll(
  enabled: boolean,
  periodMs: number,
  read: (live: Live) => void,
  deps: unknown[],
  extraEvents: string[] = [],
) {
  useEffect(() => {
    if (!enabled) return;
    let alive = true;
    const live = () => alive;
    const run = () => read(live);
    run();
    const timer = window.setInterval(run, periodMs);
    const events = ["focus", ...extraEvents];
    for (const e of events) window.addEventListener(e, run);
    return () => {
      alive = false;
      window.clearInterval(timer);
      for (const e of events) window.removeEventListener(e, run);
    };
    // The caller lists what the poll depends on.
  }, [enabled, periodMs, ...deps]);
}

function ShellEffects() {
  const { actions } = useStore();
  const token = useSlice("session", (s) => s.session?.sessionToken ?? null);
  const activeTab = useActiveTab();

  useEffect(() => {
    let alive = true;
    actions.loadStart(() => alive);
    return () => {
      alive = false;
    };
  }, [actions]);

  // Only a new session reloads these; later reloads are the screens' own.
  useEffect(() => {
    if (!token) return;
    let alive = true;
    actions.loadSessionStart(() => alive);
    return () => {
      alive = false;
    };
  }, [actions, token]);

  usePoll(token !== null, MY_TABS_PERIOD_MS, actions.refreshTabs, [token], [PERMISSIONS_CHANGED_EVENT]);
  usePoll(token !== null, DISPLAY_STATUS_PERIOD_MS, actions.refreshDisplay, [token]);

  useEffect(() => {
    if (!token) return;
    let alive = true;
    actions.loadTab(activeTab, () => alive);
    return () => {
      alive = false;
    };
  }, [actions, activeTab, token]);

  // Online orders announced by the connector; renewed with the active tab.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    onInboundOrder(actions.announceInboundOrder).then(
      (unsubscribe) => {
        if (alive) stop = unsubscribe;
        else unsubscribe();
      },
      (reason) => console.error("Failed to attach inbound order listener:", reason),
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [actions, activeTab]);

  return null;
}

export function AppStateProvider({ children }: { children: ReactNode }) {
  const [store] = useState(createShellStore);
  return (
    <StoreContext.Provider value={store}>
      <ShellEffects />
      {children}
    </StoreContext.Provider>
  );
}

// The one state container of the main window: the session, the permitted screens, banners,
// the records that several screens share, and the loads and polls that keep them current.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import * as api from "./commands";
import type {
  CategoryDto,
  ConnectorStatus,
  DatabaseHealth,
  InboxCounters,
  PayableSummary,
  PrintQueueStatus,
  ProductDto,
  RawMaterialDto,
  SessionDto,
  ShiftDto,
  SupplierDto,
  TableDto,
} from "./commands";
import { onInboundOrder, setSession as setCallToken } from "./ipc";
import { navBadges as computeBadges, type Badge } from "./badges";
import { permitted, settledTab, type ScreenKey } from "./screens";
import { formatMoney } from "./format";

export const PERMISSIONS_CHANGED_EVENT = "talvik-permissions-changed";

const MY_TABS_PERIOD_MS = 60_000;
const DISPLAY_STATUS_PERIOD_MS = 10_000;

export interface DisplayAvailability {
  barAvailable: boolean;
  hasExternal: boolean;
  callAvailable: boolean;
}

export interface AppContextValue {
  session: SessionDto | null;
  startSession(session: SessionDto): void;
  activeTab: ScreenKey;
  setActiveTab(tab: ScreenKey): void;
  granted: ReadonlySet<string> | null;
  error: string | null;
  statusNotice: string | null;
  setError(text: string | null): void;
  setStatusNotice(text: string | null): void;
  adminExists: boolean | null;
  setAdminExists(value: boolean): void;
  health: DatabaseHealth | null;
  connectorStatus: ConnectorStatus | null;
  setConnectorStatus(status: ConnectorStatus | null): void;
  activeShift: ShiftDto | null;
  deviceShift: ShiftDto | null;
  inboxCounters: InboxCounters;
  printQueueStatus: PrintQueueStatus;
  setPrintQueueStatus(status: PrintQueueStatus): void;
  display: DisplayAvailability;
  categories: CategoryDto[];
  products: ProductDto[];
  selectedCategoryId: number | null;
  setSelectedCategoryId(id: number | null): void;
  tables: TableDto[];
  rawMaterials: RawMaterialDto[];
  suppliers: SupplierDto[];
  payableSummary: PayableSummary | null;
  isClockOpen: boolean;
  setClockOpen(open: boolean): void;
  recoveryOpen: boolean;
  setRecoveryOpen(open: boolean): void;
  isChangePinOpen: boolean;
  setChangePinOpen(open: boolean): void;
  can(tab: string): boolean;
  isOwner: boolean;
  canManage: boolean;
  loadCatalog(): Promise<void>;
  loadActiveShift(): Promise<void>;
  loadInboxCounters(): Promise<void>;
  navBadges: Partial<Record<ScreenKey, Badge>>;
  handleLogout(): void;
}

const AppContext = createContext<AppContextValue | null>(null);
export const AppProvider = AppContext.Provider;

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp outside the main application");
  return value;
}

const emptyCounters: InboxCounters = { pendingDineInCount: 0, pendingOnlineCount: 0 };
const emptyQueue: PrintQueueStatus = {
  queuedCount: 0,
  printingCount: 0,
  failedCount: 0,
  completedTodayCount: 0,
};
const unknownDisplay: DisplayAvailability = { barAvailable: true, hasExternal: false, callAvailable: true };

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
const quiet = () => undefined;

// Repeats `read` every `periodMs` and on window focus (and on the extra window events) while
// mounted; `read` gets a function that tells whether its answer still counts.
function usePoll(
  enabled: boolean,
  periodMs: number,
  read: (live: () => boolean) => void,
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

export function useAppContainer(): AppContextValue {
  const [session, setSessionState] = useState<SessionDto | null>(null);
  const [activeTab, setActiveTab] = useState<ScreenKey>("POS");
  const [granted, setGranted] = useState<ReadonlySet<string> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [statusNotice, setStatusNotice] = useState<string | null>(null);
  const [adminExists, setAdminExists] = useState<boolean | null>(null);
  const [health, setHealth] = useState<DatabaseHealth | null>(null);
  const [connectorStatus, setConnectorStatus] = useState<ConnectorStatus | null>(null);
  const [activeShift, setActiveShift] = useState<ShiftDto | null>(null);
  const [deviceShift, setDeviceShift] = useState<ShiftDto | null>(null);
  const [inboxCounters, setInboxCounters] = useState<InboxCounters>(emptyCounters);
  const [printQueueStatus, setPrintQueueStatus] = useState<PrintQueueStatus>(emptyQueue);
  const [display, setDisplay] = useState<DisplayAvailability>(unknownDisplay);
  const [categories, setCategories] = useState<CategoryDto[]>([]);
  const [products, setProducts] = useState<ProductDto[]>([]);
  const [selectedCategoryId, setSelectedCategoryId] = useState<number | null>(null);
  const [tables, setTables] = useState<TableDto[]>([]);
  const [rawMaterials, setRawMaterials] = useState<RawMaterialDto[]>([]);
  const [suppliers, setSuppliers] = useState<SupplierDto[]>([]);
  const [payableSummary, setPayableSummary] = useState<PayableSummary | null>(null);
  const [isClockOpen, setClockOpen] = useState(false);
  const [recoveryOpen, setRecoveryOpen] = useState(false);
  const [isChangePinOpen, setChangePinOpen] = useState(false);

  const token = session?.sessionToken ?? null;
  const role = session?.role ?? null;

  const startSession = useCallback((next: SessionDto) => {
    setCallToken(next.sessionToken);
    setSessionState(next);
  }, []);

  const sessionRef = useRef<SessionDto | null>(null);
  sessionRef.current = session;

  // The backend is told without waiting: the page is signed out whatever it answers.
  const handleLogout = useCallback(() => {
    const current = sessionRef.current;
    if (current) api.logoutSession(current.sessionToken).catch(quiet);
    sessionRef.current = null;
    setSessionState(null);
    setCallToken(null);
    setActiveShift(null);
    setDeviceShift(null);
    setGranted(null);
    setChangePinOpen(false);
  }, []);

  const loadCatalog = useCallback(async () => {
    try {
      const [cats, prods] = await Promise.all([
        api.listCategories(true),
        api.listProducts(selectedCategoryId ?? undefined, true),
      ]);
      setCategories(cats);
      setProducts(prods);
    } catch (reason) {
      console.error("Failed to load the catalog:", message(reason));
    }
  }, [selectedCategoryId]);

  const loadActiveShift = useCallback(async () => {
    if (!session) return;
    try {
      setActiveShift(await api.getActiveShift(session.sessionToken));
    } catch (reason) {
      console.error("Failed to load the active shift:", message(reason));
      return;
    }
    const device = await api.getDeviceOpenShift(session.sessionToken).catch(() => null);
    setDeviceShift(device && device.cashierId !== session.userId ? device : null);
  }, [session]);

  const loadInboxCounters = useCallback(async () => {
    try {
      setInboxCounters(await api.getInboxCounters());
    } catch (reason) {
      console.error("Failed to load the inbox counters:", message(reason));
    }
  }, []);

  // Start of the main application: health, diagnostics and the owner check, all or nothing.
  useEffect(() => {
    let alive = true;
    Promise.all([api.getDatabaseHealth(), api.getThreadDiagnostics(), api.checkAdminExists()]).then(
      ([h, , exists]) => {
        if (!alive) return;
        setHealth(h);
        setAdminExists(exists);
      },
      (reason) => alive && setError(message(reason)),
    );
    return () => {
      alive = false;
    };
  }, []);

  // Session start: catalog, shift and connector status once.
  useEffect(() => {
    if (!token) return;
    void loadCatalog();
    void loadActiveShift();
    let alive = true;
    api.connectorStatus().then(
      (status) => alive && setConnectorStatus(status),
      () => alive && setConnectorStatus(null),
    );
    return () => {
      alive = false;
    };
    // Only a new session reloads these; later reloads are the screens' own.
  }, [token]);

  useEffect(() => {
    if (!token) setGranted(null);
  }, [token]);

  usePoll(
    token !== null,
    MY_TABS_PERIOD_MS,
    (live) => {
      if (!token) return;
      api.myTabs(token).then((tabs) => live() && setGranted(new Set(tabs)), quiet);
    },
    [token],
    [PERMISSIONS_CHANGED_EVENT],
  );

  usePoll(
    token !== null,
    DISPLAY_STATUS_PERIOD_MS,
    (live) => {
      if (!token) return;
      api.displayStatus(token).then((status) => {
        if (!live()) return;
        setDisplay({
          barAvailable: status.barAvailable ?? true,
          hasExternal: status.hasExternal ?? false,
          callAvailable: status.callAvailable ?? true,
        });
      }, quiet);
    },
    [token],
  );

  // The main area never shows a screen that the session may not open.
  useEffect(() => {
    const next = settledTab(activeTab, role, granted, display.barAvailable);
    if (next !== activeTab) setActiveTab(next);
  }, [activeTab, role, granted, display.barAvailable]);

  // The tab loader: counters on every change, then the shared records the new tab shows.
  useEffect(() => {
    if (!token) return;
    let alive = true;
    const keep =
      <T,>(set: (value: T) => void, what: string) =>
      (promise: Promise<T>) =>
        promise.then(
          (value) => alive && set(value),
          (reason) => console.error(`Failed to load ${what}:`, message(reason)),
        );
    void loadInboxCounters();
    switch (activeTab) {
      case "TABLES":
        keep(setTables, "the tables")(api.listTables());
        break;
      case "PRINTERS":
        keep(setPrintQueueStatus, "the print queue")(api.getPrintQueueStatus());
        break;
      case "RAW_MATERIALS":
      case "RECIPES":
        keep(setRawMaterials, "the raw materials")(api.listRawMaterials());
        break;
      case "SUPPLIERS":
        keep(setSuppliers, "the suppliers")(api.listSuppliers());
        break;
      case "PURCHASES":
        keep(setSuppliers, "the suppliers")(api.listSuppliers());
        keep(setPayableSummary, "the payable summary")(api.getPayableSummary());
        keep(setRawMaterials, "the raw materials")(api.listRawMaterials());
        break;
      default:
        break;
    }
    return () => {
      alive = false;
    };
  }, [activeTab, token, loadInboxCounters]);

  // Online orders announced by the connector; renewed with the active tab.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    onInboundOrder((notice) => {
      setStatusNotice(
        `طلب جديد وارد من القائمة الرقمية (#${notice.orderNumber}) بمبلغ ${formatMoney(notice.totalCents)} ج.م`,
      );
      void loadInboxCounters();
    }).then(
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
  }, [activeTab, loadInboxCounters]);

  const can = useCallback(
    (tab: string) => session !== null && permitted(session.role, tab, granted),
    [session, granted],
  );

  const navBadges = useMemo(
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

  return {
    session,
    startSession,
    activeTab,
    setActiveTab,
    granted,
    error,
    statusNotice,
    setError,
    setStatusNotice,
    adminExists,
    setAdminExists,
    health,
    connectorStatus,
    setConnectorStatus,
    activeShift,
    deviceShift,
    inboxCounters,
    printQueueStatus,
    setPrintQueueStatus,
    display,
    categories,
    products,
    selectedCategoryId,
    setSelectedCategoryId,
    tables,
    rawMaterials,
    suppliers,
    payableSummary,
    isClockOpen,
    setClockOpen,
    recoveryOpen,
    setRecoveryOpen,
    isChangePinOpen,
    setChangePinOpen,
    can,
    isOwner: role === "OWNER",
    canManage: role === "OWNER" || role === "MANAGER",
    loadCatalog,
    loadActiveShift,
    loadInboxCounters,
    navBadges,
    handleLogout,
  };
}

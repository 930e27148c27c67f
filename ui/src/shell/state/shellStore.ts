// The main window's state in slices, and every write to it: sign-in and sign-out, the banners
// and dialogs, and the loads and polls that keep the shared records current. Plain functions
// over the slices; the React side (AppState.tsx) only subscribes and schedules.
import * as api from "../commands";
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
} from "../commands";
import { amountText } from "../format";
import { onSessionEnded, setSession as setCallToken, type ExternalOrderNotice } from "../ipc";
import { knowNames, knowUnits } from "../refusals";
import { settledTab, type ScreenKey } from "../screens";
import { createSlice, type Slice } from "./slice";
import { createPosActions, createPosSlices, type PosActions, type PosSlices } from "../../screens/pos/posStore";
import { createStockSlices, stockLoads, type StockSlices } from "../../screens/inventory/stockStore";
import {
  createPurchasingSlices,
  invoiceFilterArgs,
  supplierFilterArgs,
  type PurchasingSlices,
  type PurchasingState,
} from "../../screens/purchasing/purchasingStore";
import { createReturnsSlices, type ReturnsSlices } from "../../screens/returns/returnsStore";

export interface DisplayAvailability {
  barAvailable: boolean;
  hasExternal: boolean;
  callAvailable: boolean;
}

export interface SessionState {
  session: SessionDto | null;
  // The role's permitted screens from `my_tabs`; null until known and while signed out.
  granted: ReadonlySet<string> | null;
}
export interface NavigationState {
  activeTab: ScreenKey;
}
export interface BannerState {
  error: string | null;
  statusNotice: string | null;
  // The backend refused the held session: the page stays signed in until the user signs out.
  sessionEnded: boolean;
}
export interface SystemState {
  adminExists: boolean | null;
  health: DatabaseHealth | null;
}
export interface DialogState {
  isClockOpen: boolean;
  recoveryOpen: boolean;
  isChangePinOpen: boolean;
}
export interface ShiftState {
  activeShift: ShiftDto | null;
  deviceShift: ShiftDto | null;
}
export interface CounterState {
  inboxCounters: InboxCounters;
  printQueueStatus: PrintQueueStatus;
  connectorStatus: ConnectorStatus | null;
}
export interface CatalogState {
  categories: CategoryDto[];
  products: ProductDto[];
  selectedCategoryId: number | null;
}
// The raw-material filters live with the list: the recipes and purchases screens reload it
// with the filters the raw-materials screen set.
export interface MaterialFilter {
  category: string | null;
  searchText: string;
  onlyLowStock: boolean;
}
export interface RecordState {
  tables: TableDto[];
  rawMaterials: RawMaterialDto[];
  materialFilter: MaterialFilter;
  // Materials counted at every shift close.
  countedAtClose: ReadonlySet<number>;
  suppliers: SupplierDto[];
  payableSummary: PayableSummary | null;
}

export interface ShellSlices extends PosSlices, StockSlices, PurchasingSlices, ReturnsSlices {
  session: Slice<SessionState>;
  navigation: Slice<NavigationState>;
  banners: Slice<BannerState>;
  system: Slice<SystemState>;
  dialogs: Slice<DialogState>;
  shifts: Slice<ShiftState>;
  counters: Slice<CounterState>;
  display: Slice<DisplayAvailability>;
  catalog: Slice<CatalogState>;
  records: Slice<RecordState>;
}

// `live` tells a background load whether its answer still counts (the effect that started it
// is still mounted); answers for a session that has ended are dropped as well.
export type Live = () => boolean;

export interface ShellActions {
  startSession(session: SessionDto): void;
  handleLogout(): void;
  setActiveTab(tab: ScreenKey): void;
  setError(text: string | null): void;
  setStatusNotice(text: string | null): void;
  setAdminExists(value: boolean): void;
  setConnectorStatus(status: ConnectorStatus | null): void;
  setPrintQueueStatus(status: PrintQueueStatus): void;
  setSelectedCategoryId(id: number | null): void;
  setClockOpen(open: boolean): void;
  setRecoveryOpen(open: boolean): void;
  setChangePinOpen(open: boolean): void;
  loadCatalog(): Promise<void>;
  // The grid's products alone; rejects with the backend's message and the grid stays.
  loadGridProducts(): Promise<void>;
  loadActiveShift(): Promise<void>;
  loadInboxCounters(): Promise<void>;
  // Rejects with the backend's message; the list stays as it was.
  loadRawMaterials(): Promise<void>;
  setMaterialFilter(patch: Partial<MaterialFilter>): void;
  setCountedAtClose(ids: ReadonlySet<number>): void;
  // Scheduled by the shell's effects.
  loadStart(live: Live): void;
  loadSessionStart(live: Live): void;
  refreshTabs(live: Live): void;
  refreshDisplay(live: Live): void;
  loadTab(tab: ScreenKey, live: Live): void;
  announceInboundOrder(notice: ExternalOrderNotice): void;
}

export interface ShellStore {
  slices: ShellSlices;
  actions: ShellActions;
  pos: PosActions;
}

export const PERMISSIONS_CHANGED_EVENT = "talvik-permissions-changed";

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

// The filter as `list_raw_materials` takes it: a key only when its filter is set.
export function materialFilterArgs(filter: MaterialFilter): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  if (filter.category) args.category = filter.category;
  const search = filter.searchText.trim();
  if (search !== "") args.searchQuery = search;
  if (filter.onlyLowStock) args.onlyLowStock = true;
  return args;
}

export function createShellSlices(): ShellSlices {
  return {
    session: createSlice<SessionState>({ session: null, granted: null }),
    navigation: createSlice<NavigationState>({ activeTab: "POS" }),
    banners: createSlice<BannerState>({ error: null, statusNotice: null, sessionEnded: false }),
    system: createSlice<SystemState>({ adminExists: null, health: null }),
    dialogs: createSlice<DialogState>({ isClockOpen: false, recoveryOpen: false, isChangePinOpen: false }),
    shifts: createSlice<ShiftState>({ activeShift: null, deviceShift: null }),
    counters: createSlice<CounterState>({
      inboxCounters: emptyCounters,
      printQueueStatus: emptyQueue,
      connectorStatus: null,
    }),
    display: createSlice<DisplayAvailability>(unknownDisplay),
    catalog: createSlice<CatalogState>({ categories: [], products: [], selectedCategoryId: null }),
    records: createSlice<RecordState>({
      tables: [],
      rawMaterials: [],
      materialFilter: { category: null, searchText: "", onlyLowStock: false },
      countedAtClose: new Set(),
      suppliers: [],
      payableSummary: null,
    }),
    ...createPosSlices(),
    ...createStockSlices(),
    ...createPurchasingSlices(),
    ...createReturnsSlices(),
  };
}

export function createShellStore(slices: ShellSlices = createShellSlices()): ShellStore {
  const token = () => slices.session.get().session?.sessionToken ?? null;

  // An answer to a call made for `sent` still counts while that session is the current one.
  const stillFor = (sent: string | null, live: Live) => () => live() && token() === sent;

  // The main area never holds a screen that the session may not open. Every write that can
  // change the answer settles the tab first, for the values about to be written, and only
  // then publishes them: no reader, at no moment, sees the next user's session with the
  // previous user's screen.
  type Settled = { session: SessionDto | null; granted: ReadonlySet<string> | null; barAvailable: boolean };
  const settle = (tab: ScreenKey, next: Partial<Settled> = {}) => {
    const { session, granted, barAvailable }: Settled = {
      ...slices.session.get(),
      barAvailable: slices.display.get().barAvailable,
      ...next,
    };
    slices.navigation.set({ activeTab: settledTab(tab, session?.role ?? null, granted, barAvailable) });
  };
  const activeTab = () => slices.navigation.get().activeTab;

  // The grid shows what the search box and the chosen category ask for: the search while the
  // box holds text, else the category. Every read of the grid goes through here and only the
  // latest read's answer is kept, so a reload after a sale never shows a category under a
  // search text, nor an older answer over a newer one.
  let gridReads = 0;
  const loadGridProducts = async () => {
    const read = ++gridReads;
    const query = slices.pos.get().searchText.trim();
    const selected = slices.catalog.get().selectedCategoryId;
    const products = await (query !== ""
      ? api.searchProducts(query)
      : api.listProducts(selected ?? undefined, true));
    if (read === gridReads) slices.catalog.set({ products });
  };

  const loadCatalog = async () => {
    try {
      const [categories] = await Promise.all([api.listCategories(true), loadGridProducts()]);
      slices.catalog.set({ categories });
    } catch (reason) {
      console.error("Failed to load the catalog:", message(reason));
    }
  };

  const loadActiveShift = async () => {
    const session = slices.session.get().session;
    if (!session) return;
    const current = stillFor(session.sessionToken, () => true);
    let activeShift: ShiftDto | null;
    try {
      activeShift = await api.getActiveShift();
    } catch (reason) {
      console.error("Failed to load the active shift:", message(reason));
      return;
    }
    if (!current()) return;
    slices.shifts.set({ activeShift });
    const device = await api.getDeviceOpenShift().catch(() => null);
    if (!current()) return;
    slices.shifts.set({ deviceShift: device && device.cashierId !== session.userId ? device : null });
  };

  const loadInboxCounters = async () => {
    try {
      slices.counters.set({ inboxCounters: await api.getInboxCounters() });
    } catch (reason) {
      console.error("Failed to load the inbox counters:", message(reason));
    }
  };

  const materialsRequest = () => materialFilterArgs(slices.records.get().materialFilter);
  const loadRawMaterials = async () => {
    const rawMaterials = await api.listRawMaterials(materialsRequest());
    slices.records.set({ rawMaterials });
  };

  // Only a refusal of the session held now counts: a late answer to an earlier one does not.
  onSessionEnded((refused) => {
    if (refused === token()) slices.banners.set({ sessionEnded: true });
  });

  knowNames((thing, id) => {
    const { catalog, records } = slices;
    const rows: readonly { id: number; name: string }[] =
      thing === "product"
        ? catalog.get().products
        : thing === "category"
          ? catalog.get().categories
          : thing === "rawMaterial"
            ? records.get().rawMaterials
            : records.get().suppliers;
    return rows.find((row) => row.id === id)?.name;
  });
  knowUnits((id) => slices.records.get().rawMaterials.find((row) => row.id === id)?.baseUnit);

  const pos = createPosActions(slices, {
    session: () => slices.session.get().session,
    hasActiveShift: () => slices.shifts.get().activeShift !== null,
    gridProducts: () => slices.catalog.get().products,
    setError: (error) => slices.banners.set({ error }),
    setStatusNotice: (statusNotice) => slices.banners.set({ statusNotice }),
    loadCatalog: () => loadCatalog(),
  });

  const actions: ShellActions = {
    startSession(next) {
      setCallToken(next.sessionToken);
      // A new session of the same user (after a change of PIN) keeps what the role may open.
      const previous = slices.session.get();
      const granted = previous.session?.userId === next.userId ? previous.granted : null;
      settle(activeTab(), { session: next, granted });
      slices.session.set({ session: next, granted });
      slices.banners.set({ sessionEnded: false });
    },

    // The backend is told without waiting: the page is signed out whatever it answers. The
    // call takes the token with it before the token is dropped.
    handleLogout() {
      if (token() !== null) api.logoutSession().catch(quiet);
      setCallToken(null);
      slices.session.set({ session: null, granted: null });
      slices.shifts.set({ activeShift: null, deviceShift: null });
      slices.dialogs.set({ isChangePinOpen: false });
      slices.banners.set({ sessionEnded: false });
      pos.reset();
    },

    setActiveTab(tab) {
      settle(tab);
    },
    setError: (error) => slices.banners.set({ error }),
    setStatusNotice: (statusNotice) => slices.banners.set({ statusNotice }),
    setAdminExists: (adminExists) => slices.system.set({ adminExists }),
    setConnectorStatus: (connectorStatus) => slices.counters.set({ connectorStatus }),
    setPrintQueueStatus: (printQueueStatus) => slices.counters.set({ printQueueStatus }),
    setSelectedCategoryId: (selectedCategoryId) => slices.catalog.set({ selectedCategoryId }),
    setClockOpen: (isClockOpen) => slices.dialogs.set({ isClockOpen }),
    setRecoveryOpen: (recoveryOpen) => slices.dialogs.set({ recoveryOpen }),
    setChangePinOpen: (isChangePinOpen) => slices.dialogs.set({ isChangePinOpen }),

    loadCatalog,
    loadGridProducts,
    loadActiveShift,
    loadInboxCounters,
    loadRawMaterials,
    setMaterialFilter: (patch) =>
      slices.records.set({ materialFilter: { ...slices.records.get().materialFilter, ...patch } }),
    setCountedAtClose: (countedAtClose) => slices.records.set({ countedAtClose }),

    // Health, diagnostics and the owner check, all or nothing.
    loadStart(live) {
      Promise.all([api.getDatabaseHealth(), api.getThreadDiagnostics(), api.checkAdminExists()]).then(
        ([health, , adminExists]) => live() && slices.system.set({ health, adminExists }),
        (reason) => live() && slices.banners.set({ error: message(reason) }),
      );
    },

    loadSessionStart(live) {
      const current = stillFor(token(), live);
      void loadCatalog();
      void loadActiveShift();
      api.connectorStatus().then(
        (status) => current() && slices.counters.set({ connectorStatus: status }),
        () => current() && slices.counters.set({ connectorStatus: null }),
      );
    },

    refreshTabs(live) {
      const sent = token();
      if (sent === null) return;
      const current = stillFor(sent, live);
      api.myTabs().then((tabs) => {
        if (!current()) return;
        const granted = new Set(tabs);
        settle(activeTab(), { granted });
        slices.session.set({ granted });
      }, quiet);
    },

    refreshDisplay(live) {
      const sent = token();
      if (sent === null) return;
      const current = stillFor(sent, live);
      api.displayStatus().then((status) => {
        if (!current()) return;
        const barAvailable = status.barAvailable ?? true;
        settle(activeTab(), { barAvailable });
        slices.display.set({
          barAvailable,
          hasExternal: status.hasExternal ?? false,
          callAvailable: status.callAvailable ?? true,
        });
      }, quiet);
    },

    // Counters on every change of tab, then the shared records the new tab shows.
    loadTab(tab, live) {
      const current = stillFor(token(), live);
      const keep =
        <T,>(write: (value: T) => void, what: string) =>
        (promise: Promise<T>) =>
          promise.then(
            (value) => current() && write(value),
            (reason) => console.error(`Failed to load ${what}:`, message(reason)),
          );
      const records = (patch: Partial<RecordState>) => slices.records.set(patch);
      void loadInboxCounters();
      switch (tab) {
        case "TABLES":
          keep((tables: TableDto[]) => records({ tables }), "the tables")(api.listTables());
          break;
        case "PRINTERS":
          keep(actions.setPrintQueueStatus, "the print queue")(api.getPrintQueueStatus());
          break;
        case "RAW_MATERIALS":
          keep((rawMaterials: RawMaterialDto[]) => records({ rawMaterials }), "the raw materials")(
            api.listRawMaterials(materialsRequest()),
          );
          // A failed read leaves the flags as they were.
          api.materialsToCount<{ rawMaterialId: number }[]>().then(
            (rows) => current() && records({ countedAtClose: new Set(rows.map((r) => r.rawMaterialId)) }),
            quiet,
          );
          break;
        case "RECIPES":
          keep((rawMaterials: RawMaterialDto[]) => records({ rawMaterials }), "the raw materials")(
            api.listRawMaterials(materialsRequest()),
          );
          break;
        case "SUPPLIERS":
          keep((suppliers: SupplierDto[]) => records({ suppliers }), "the suppliers")(
            api.listSuppliers(supplierFilterArgs(slices.purchasing.get())),
          );
          break;
        case "PURCHASES":
          keep((suppliers: SupplierDto[]) => records({ suppliers }), "the suppliers")(
            api.listSuppliers(supplierFilterArgs(slices.purchasing.get())),
          );
          api
            .listPurchaseInvoices<PurchasingState["invoices"]>(invoiceFilterArgs(slices.purchasing.get().invoiceFilter))
            .then(
              (invoices) => current() && slices.purchasing.set({ invoices }),
              (reason) => current() && slices.banners.set({ error: message(reason) }),
            );
          keep((payableSummary: PayableSummary) => records({ payableSummary }), "the payable summary")(
            api.getPayableSummary(),
          );
          keep((rawMaterials: RawMaterialDto[]) => records({ rawMaterials }), "the raw materials")(
            api.listRawMaterials(materialsRequest()),
          );
          break;
        case "INVENTORY":
        case "STOCKTAKE":
        case "MOVEMENTS": {
          const loads = stockLoads(slices.stock);
          const load =
            tab === "INVENTORY" ? loads.inventory : tab === "STOCKTAKE" ? loads.sessions : loads.movements;
          load().catch((reason) => current() && slices.banners.set({ error: message(reason) }));
          break;
        }
        default:
          break;
      }
    },

    announceInboundOrder(notice) {
      slices.banners.set({
        statusNotice: `طلب جديد وارد من القائمة الرقمية (#${notice.orderNumber}) بمبلغ ${amountText(notice.totalCents)} ج.م`,
      });
      void loadInboxCounters();
    },
  };

  return { slices, actions, pos };
}

import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionDto } from "../commands";
import { permitted } from "../screens";

const tokens: (string | null)[] = [];
// The call layer tells the store the token of each call refused for its session.
const sessionRefused: ((token: string) => void)[] = [];
vi.mock("../ipc", () => ({
  setSession: (token: string | null) => tokens.push(token),
  onSessionEnded: (handler: (token: string) => void) => sessionRefused.push(handler),
}));
const refuseSession = (token: string) => sessionRefused.forEach((handler) => handler(token));

// Each answer can be held back, to let a session end while its call is on the way.
const answers = new Map<string, unknown>();
const held = new Map<string, (value: unknown) => void>();
const called: string[] = [];
function command(name: string) {
  return vi.fn(() => {
    called.push(name);
    if (answers.has(name)) return Promise.resolve(answers.get(name));
    return new Promise((resolve) => held.set(name, resolve));
  });
}
vi.mock("../commands", () => ({
  getInboxCounters: command("get_inbox_counters"),
  myTabs: command("my_tabs"),
  displayStatus: command("display_status"),
  logoutSession: command("logout_session"),
  listCategories: command("list_categories"),
  listProducts: command("list_products"),
  searchProducts: command("search_products"),
}));

const { createShellStore } = await import("./shellStore");
type Store = ReturnType<typeof createShellStore>;

const owner: SessionDto = { userId: 1, username: "owner", fullName: "المالك", role: "OWNER", sessionToken: "owner-1" };
const cashier: SessionDto = { userId: 2, username: "sara", fullName: "سارة", role: "CASHIER", sessionToken: "sara-1" };
const manager: SessionDto = { userId: 3, username: "mona", fullName: "منى", role: "MANAGER", sessionToken: "mona-1" };
const live = () => true;

// Stands in for the components: one reader per slice, counting how often it is told to render.
function readers(store: Store) {
  const counts: Record<string, number> = {};
  for (const [name, slice] of Object.entries(store.slices)) {
    counts[name] = 0;
    slice.subscribe(() => counts[name]!++);
  }
  const told = () => Object.entries(counts).filter(([, n]) => n > 0);
  const reset = () => Object.keys(counts).forEach((name) => (counts[name] = 0));
  return { told, reset };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  tokens.length = 0;
  called.length = 0;
  answers.clear();
  held.clear();
  answers.set("logout_session", null);
});

describe("a poll re-renders the readers of its own slice only", () => {
  it("counters: the navigation's badges, no screen and no header", async () => {
    const store = createShellStore();
    store.actions.startSession(owner);
    const { told, reset } = readers(store);

    answers.set("get_inbox_counters", { pendingDineInCount: 2, pendingOnlineCount: 0 });
    await store.actions.loadInboxCounters();
    expect(told()).toEqual([["counters", 1]]);

    reset();
    answers.set("get_inbox_counters", { pendingDineInCount: 2, pendingOnlineCount: 0 });
    await store.actions.loadInboxCounters();
    expect(told()).toEqual([]);
  });

  it("permitted screens and display status: nobody at all when the answer is what is known", async () => {
    const store = createShellStore();
    store.actions.startSession(cashier);
    answers.set("my_tabs", ["POS", "BAR", "INBOX"]);
    answers.set("display_status", { barAvailable: true, hasExternal: true, callAvailable: true });
    store.actions.refreshTabs(live);
    store.actions.refreshDisplay(live);
    await settled();
    const { told } = readers(store);

    answers.set("my_tabs", ["INBOX", "POS", "BAR"]);
    answers.set("display_status", { barAvailable: true, hasExternal: true, callAvailable: true });
    store.actions.refreshTabs(live);
    store.actions.refreshDisplay(live);
    await settled();
    expect(told()).toEqual([]);
  });
});

describe("one user after another on the same window", () => {
  it("the next user never holds, not even for a moment, the screen the previous one left open", () => {
    const store = createShellStore();
    const seen: string[] = [];
    const check = () => {
      const { session, granted } = store.slices.session.get();
      const { activeTab } = store.slices.navigation.get();
      seen.push(`${session?.role ?? "-"} ${activeTab}`);
      if (session) expect(permitted(session.role, activeTab, granted)).toBe(true);
    };
    for (const slice of Object.values(store.slices)) slice.subscribe(check);

    store.actions.startSession(owner);
    store.actions.setActiveTab("USERS");
    store.actions.handleLogout();
    store.actions.startSession(cashier);

    expect(store.slices.navigation.get().activeTab).toBe("POS");
    expect(seen).toContain("OWNER USERS");
    expect(seen).not.toContain("CASHIER USERS");
    // The sign-out went out under the owner's token, which was then dropped.
    expect(called).toEqual(["logout_session"]);
    expect(tokens).toEqual(["owner-1", null, "sara-1"]);
  });

  it("drops what the previous session's calls answer after it has ended", async () => {
    const store = createShellStore();
    store.actions.startSession(owner);
    store.actions.refreshTabs(live);
    store.actions.handleLogout();
    store.actions.startSession(cashier);
    held.get("my_tabs")!(["POS", "USERS", "STORE", "BACKUP"]);
    await settled();
    expect(store.slices.session.get().granted).toBeNull();
  });

  it("a new session of the same user keeps the screens granted to the role; another user's does not", async () => {
    const store = createShellStore();
    store.actions.startSession(manager);
    answers.set("my_tabs", ["POS", "REPORTS"]);
    store.actions.refreshTabs(live);
    await settled();
    store.actions.setActiveTab("REPORTS");

    store.actions.startSession({ ...manager, sessionToken: "mona-2" });
    expect(store.slices.navigation.get().activeTab).toBe("REPORTS");

    store.actions.handleLogout();
    store.actions.startSession({ ...manager, userId: 4, username: "hoda", sessionToken: "hoda-1" });
    expect(store.slices.session.get().granted).toBeNull();
    expect(store.slices.navigation.get().activeTab).toBe("POS");
  });
});

describe("a session the backend no longer accepts", () => {
  it("raises the banner for the session held now, never for one that has ended, until sign-out", () => {
    const store = createShellStore();
    const ended = () => store.slices.banners.get().sessionEnded;
    store.actions.startSession(owner);
    store.actions.handleLogout();
    store.actions.startSession(cashier);
    refuseSession("owner-1");
    expect(ended()).toBe(false);

    refuseSession("sara-1");
    expect(ended()).toBe(true);
    // The page stays signed in until the user signs out.
    expect(store.slices.session.get().session).toEqual(cashier);
    store.actions.handleLogout();
    expect(ended()).toBe(false);

    store.actions.startSession(manager);
    refuseSession("mona-1");
    store.actions.startSession({ ...manager, sessionToken: "mona-2" });
    expect(ended()).toBe(false);
  });
});

describe("the product grid and the search box agree", () => {
  const tea = { id: 1, name: "شاي" };
  const cake = { id: 2, name: "كيكة" };

  it("a reload after a sale searches while the box holds text, and lists the category once it is empty", async () => {
    const store = createShellStore();
    store.actions.startSession(owner);
    store.actions.setSelectedCategoryId(3);
    store.pos.setSearchText(" شا ");
    answers.set("list_categories", []);
    answers.set("search_products", [tea]);
    answers.set("list_products", [tea, cake]);
    await store.actions.loadCatalog();
    expect(called).toEqual(["list_categories", "search_products"]);
    expect(store.slices.catalog.get().products).toEqual([tea]);

    store.pos.setSearchText("");
    await store.actions.loadCatalog();
    expect(called.at(-1)).toBe("list_products");
    expect(store.slices.catalog.get().products).toEqual([tea, cake]);
  });

  it("an older read that answers last does not overwrite the newer one", async () => {
    const store = createShellStore();
    store.actions.startSession(owner);
    const older = store.actions.loadGridProducts();
    const heldList = held.get("list_products")!;
    store.pos.setSearchText("كيك");
    const newer = store.actions.loadGridProducts();
    held.get("search_products")!([cake]);
    await newer;
    heldList([tea, cake]);
    await older;
    expect(store.slices.catalog.get().products).toEqual([cake]);
  });
});

// The one way from the page to the backend. In the desktop window the shell exposes a script
// message handler that answers each call; in a browser the page talks to the loopback bridge
// with the key it was opened with. Which of the two is present is decided once, on first use.

import { refusalInWords, SESSION_ENDED_TEXTS, transportFailureInWords } from "./refusals";

export type Args = Record<string, unknown>;

export interface Envelope {
  success: boolean;
  data?: unknown;
  error?: { code?: string; message?: string } | null;
}

export type Unsubscribe = () => void;

// A transport answers a call with the command's reply text (the envelope as JSON) or rejects
// with the refusal text of the shell or bridge.
export interface Transport {
  call(command: string, args: Args): Promise<string>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unsubscribe>;
}

// --- the window's message handler -------------------------------------------------------------

export const WINDOW_HANDLER = "talvik";
export const WINDOW_EVENT = "talvik-shell-event";

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface ShellEventDetail {
  event: string;
  payload: unknown;
}

function refusalText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export function windowTransport(handler: ScriptMessageHandler, target: EventTarget): Transport {
  const post = async (command: string, args: Args): Promise<string> => {
    try {
      const reply = await handler.postMessage({ command, args });
      return typeof reply === "string" ? reply : JSON.stringify(reply);
    } catch (reason) {
      throw new Error(refusalText(reason));
    }
  };
  return {
    call: post,
    async listen(event, handle) {
      const onEvent = (e: Event) => {
        const detail = (e as CustomEvent<ShellEventDetail>).detail;
        if (detail && detail.event === event) handle(detail.payload);
      };
      await post("shell:listen", { event });
      target.addEventListener(WINDOW_EVENT, onEvent);
      return () => {
        target.removeEventListener(WINDOW_EVENT, onEvent);
        post("shell:unlisten", { event }).catch(() => undefined);
      };
    },
  };
}

// --- the loopback bridge ----------------------------------------------------------------------

type Fetch = (input: string, init: RequestInit) => Promise<Response>;
type EventSourceFactory = (url: string) => EventSource;

export function bridgeTransport(
  key: string,
  fetchFn: Fetch,
  openEvents: EventSourceFactory,
): Transport {
  let source: EventSource | null = null;
  return {
    async call(command, args) {
      const response = await fetchFn(`/invoke/${encodeURIComponent(command)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Bridge-Key": key },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (response.ok) return text;
      throw new Error(text || `HTTP ${response.status}`);
    },
    async listen(event, handle) {
      source ??= openEvents(`/events?key=${encodeURIComponent(key)}`);
      const onMessage = (e: MessageEvent) => handle(JSON.parse(e.data as string));
      source.addEventListener(event, onMessage as EventListener);
      const opened = source;
      return () => opened.removeEventListener(event, onMessage as EventListener);
    },
  };
}

// --- finding the transport --------------------------------------------------------------------

interface PageGlobals {
  webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
  location: { search: string };
  fetch?: Fetch;
  EventSource?: new (url: string) => EventSource;
  addEventListener?: EventTarget["addEventListener"];
}

export function detectTransport(page: PageGlobals): Transport {
  const handler = page.webkit?.messageHandlers?.[WINDOW_HANDLER];
  if (handler) return windowTransport(handler, page as unknown as EventTarget);
  const key = new URLSearchParams(page.location.search).get("key");
  if (key && page.fetch && page.EventSource) {
    const EventSourceCtor = page.EventSource;
    return bridgeTransport(key, page.fetch.bind(page), (url) => new EventSourceCtor(url));
  }
  const missing = (): never => {
    throw new Error("No connection to the TALVIK backend");
  };
  return { call: async () => missing(), listen: async () => missing() };
}

// --- the call layer ---------------------------------------------------------------------------

// The arguments a wrapper hands over. The session token is the call layer's alone: a wrapper
// that tried to pass one would not compile.
export type CommandArgs = { [key: string]: unknown; sessionToken?: never };

// Commands of the signed-out page (first run, sign-in, owner recovery). They go out without a
// token even while one is held, so no old session ever travels with a sign-in.
export const SESSIONLESS_COMMANDS: ReadonlySet<string> = new Set([
  "check_admin_exists",
  "setup_initial_admin",
  "login",
  "recover_owner_pin_via_platform",
]);

// A call refused because the backend no longer accepts the session the page holds (signed out
// elsewhere, the account switched off, its time over). Loads that fail with it say so instead
// of showing an empty list.
// A refusal in the page's words that keeps the backend's own text, for a screen that reads a
// kind in its own terms.
export class Refusal extends Error {
  constructor(
    words: string,
    readonly backendText: string,
  ) {
    super(words);
  }
}
export class SessionEndedError extends Refusal {}
export const isSessionEnded = (reason: unknown) => reason instanceof SessionEndedError;

export interface CallLayer {
  setSession(token: string | null): void;
  // The current token goes first in the arguments, unless no session is held or the command
  // is one of the signed-out page's.
  invokeCommand<T = unknown>(name: string, args?: CommandArgs): Promise<T>;
  // For the one call made on a customer's behalf while staff are signed in.
  invokeWithoutSession<T = unknown>(name: string, args?: CommandArgs): Promise<T>;
  // The whole envelope, for the one caller that must tell failures apart by their code; the
  // arguments follow the same rule as `invokeCommand`.
  invokeEnvelope(name: string, args?: CommandArgs): Promise<Envelope>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unsubscribe>;
  // Told the token of every call the backend refused for its session.
  onSessionEnded(handler: (token: string) => void): Unsubscribe;
}

const sentToken = (sent: Args) => (typeof sent.sessionToken === "string" ? sent.sessionToken : null);

// A browser test that drives the page puts an empty list on the window under this name before
// the page's scripts run; the page then notes in it every call it makes and when its answer
// has been read, so that the test waits for the answers before it looks for what they bring,
// and names the call that never came back. A page nobody gave the list to notes nothing.
export const CALL_RECORD = "__talvikCalls";

export interface RecordedCall {
  command: string;
  answered: boolean;
  // What the backend or the bridge refused the call with, once answered.
  refusal?: string;
}

type CallRecord = () => RecordedCall[] | undefined;

export function createCallLayer(getTransport: () => Transport, record: CallRecord = () => undefined): CallLayer {
  let token: string | null = null;
  const sessionEnded = new Set<(token: string) => void>();

  const withSession = (name: string, args: CommandArgs | undefined): Args =>
    token !== null && !SESSIONLESS_COMMANDS.has(name)
      ? { sessionToken: token, ...(args ?? {}) }
      : (args ?? {});

  const envelope = async (name: string, sent: Args): Promise<Envelope> => {
    const noted: RecordedCall = { command: name, answered: false };
    record()?.push(noted);
    try {
      const reply = JSON.parse(await getTransport().call(name, sent)) as Envelope;
      if (!reply.success) noted.refusal = reply.error?.message ?? "";
      return reply;
    } catch (reason) {
      const text = refusalText(reason);
      noted.refusal = text;
      console.error(`[IPC ERROR] ${name}:`, text);
      throw new Error(transportFailureInWords(text));
    } finally {
      noted.answered = true;
    }
  };

  // A refusal reaches the screen in the page's words where the page has them; the console keeps
  // the backend's own text.
  const data = async <T,>(name: string, sent: Args): Promise<T> => {
    const reply = await envelope(name, sent);
    if (!reply.success || reply.data === undefined) {
      const text = reply.error?.message ?? `Command ${name} failed`;
      console.error(`[IPC ERROR] ${name}:`, text);
      const words = refusalInWords(reply.error?.code, text);
      const held = sentToken(sent);
      if (reply.error?.code === "AUTH_ERROR" && SESSION_ENDED_TEXTS.has(text) && held !== null) {
        for (const handler of sessionEnded) handler(held);
        throw new SessionEndedError(words, text);
      }
      throw new Refusal(words, text);
    }
    return reply.data as T;
  };

  return {
    setSession(next) {
      token = next;
    },
    // The arguments are fixed before the first await: a sign-out right after a call cannot
    // change the token that call carries.
    invokeCommand: <T,>(name: string, args?: CommandArgs) => data<T>(name, withSession(name, args)),
    invokeWithoutSession: <T,>(name: string, args?: CommandArgs) => data<T>(name, args ?? {}),
    invokeEnvelope: (name, args) => envelope(name, withSession(name, args)),
    listen(event, handler) {
      return getTransport().listen(event, handler);
    },
    onSessionEnded(handler) {
      sessionEnded.add(handler);
      return () => sessionEnded.delete(handler);
    },
  };
}


let pageTransport: Transport | null = null;
const pageLayer = createCallLayer(
  () => {
    pageTransport ??= detectTransport(window as unknown as PageGlobals);
    return pageTransport;
  },
  () => {
    const list = (window as unknown as Record<string, unknown>)[CALL_RECORD];
    return Array.isArray(list) ? (list as RecordedCall[]) : undefined;
  },
);

export const setSession = pageLayer.setSession;
export const invokeCommand = pageLayer.invokeCommand;
export const invokeWithoutSession = pageLayer.invokeWithoutSession;
export const invokeEnvelope = pageLayer.invokeEnvelope;
export const onSessionEnded = pageLayer.onSessionEnded;

export const INBOUND_ORDER_EVENT = "inbound-order-received";

export interface ExternalOrderNotice {
  externalOrderId: string;
  localOrderId: number;
  orderNumber: string;
  customerName: string | null;
  totalCents: number;
  orderType: string;
  receivedAt: string;
}

export function onInboundOrder(handler: (notice: ExternalOrderNotice) => void): Promise<Unsubscribe> {
  return pageLayer.listen(INBOUND_ORDER_EVENT, (payload) => handler(payload as ExternalOrderNotice));
}

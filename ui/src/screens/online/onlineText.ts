// The online screen's texts and the rules behind them: how each link state reads, the facts,
// the refused menu items, the address and code as sent, the notices of the uploads and the
// owner's link.
import type { CatalogSyncResult, ConnectorStatus, OutboxFlushResult, SkippedCatalogItem } from "../../shell/commands";
import { DATE_LOCALE } from "../../shell/format";

export type Tone = "ok" | "warn" | "alert" | "neutral";

export interface StateView {
  title: string;
  hint: string;
  tone: Tone;
}

const STATE_VIEWS: Record<string, StateView> = {
  PAIRED_ONLINE: { title: "متصل", hint: "الطلبات من المنيو الإلكتروني بتوصل هنا تلقائياً.", tone: "ok" },
  OFFLINE: {
    title: "غير متصل مؤقتاً",
    hint: "مفيش إنترنت أو المنصة مش بترد. البرنامج بيحاول يتصل تاني لوحده، والطلبات هتوصل أول ما الاتصال يرجع.",
    tone: "warn",
  },
  REVOKED: {
    title: "الربط اتلغى",
    hint: "الجهاز ده اتفصل من لوحة TALVIK Admin. اطلب كود ربط جديد واربط تاني.",
    tone: "alert",
  },
};

const UNPAIRED_VIEW: StateView = { title: "غير مربوط", hint: "المحل مش مربوط بالمنيو الإلكتروني لسه.", tone: "neutral" };

export const stateView = (state: string | undefined): StateView =>
  (state !== undefined && STATE_VIEWS[state]) || UNPAIRED_VIEW;

// Linked: the actions and the owner's section show. A revoked link is not linked, whatever
// `isPaired` says.
export const isLinked = (s: ConnectorStatus | null) => s !== null && s.isPaired === true && s.state !== "REVOKED";

// The unpair section stays for a revoked link too: its tokens are gone, but the row still names
// the platform until the owner unpairs or pairs again.
export const showsUnpair = (s: ConnectorStatus | null) => s !== null && (s.isPaired === true || s.state === "REVOKED");

const KIND_LABELS: Record<string, string> = { product: "صنف", category: "قسم", option: "اختيار" };
export const kindLabel = (kind: string) => KIND_LABELS[kind] ?? kind;

export const refusedLine = (item: SkippedCatalogItem) => `${item.name} (${kindLabel(item.kind)}): ${item.reason}`;
export const refusedList = (items: SkippedCatalogItem[]) => items.map((i) => `${i.name}، ${i.reason}`).join("؛ ");

export const EMPTY_FACT = "—";

const STAMP_FORMAT = new Intl.DateTimeFormat(DATE_LOCALE, { dateStyle: "medium", timeStyle: "short", hour12: true });

// The connector's stamps are RFC 3339 with their own offset.
export function stampFact(stamp: string | null | undefined): string {
  if (!stamp) return EMPTY_FACT;
  const date = new Date(stamp);
  return Number.isNaN(date.getTime()) ? EMPTY_FACT : STAMP_FORMAT.format(date);
}

export const textFact = (text: string | null | undefined) => (text ? text : EMPTY_FACT);

// What the pairing sends: the address without blanks around it or any trailing "/", the code
// trimmed (it is upper-cased as it is typed).
export const platformAddress = (typed: string) => typed.trim().replace(/\/+$/, "");
export const pairingCode = (typed: string) => typed.trim();

// The one joined notice of a pairing; an upload that failed leaves its part out.
export function pairNotice(catalog: CatalogSyncResult | null, tables: number | null): string {
  const parts = ["تم ربط المحل بالمنيو الإلكتروني"];
  if (catalog !== null)
    parts.push(catalog.skipped.length > 0 ? `واترفع المنيو (اتشال: ${refusedList(catalog.skipped)})` : "واترفع المنيو");
  if (tables !== null) parts.push(`و${tables} طاولة`);
  return parts.join(" ") + ".";
}

export const catalogNotice = (result: CatalogSyncResult) =>
  result.skipped.length > 0 ? `اترفع المنيو، بس اتشال: ${refusedList(result.skipped)}` : "تم رفع المنيو للمنصة.";

export const tablesNotice = (count: number) => `تم رفع ${count} طاولة للمنصة.`;

export const outboxNotice = (result: OutboxFlushResult) =>
  result.failedCount > 0
    ? `اتبعت ${result.syncedCount}، وفشل ${result.failedCount}.`
    : `اتبعت ${result.syncedCount} تحديث.`;

export const RECONNECTED = "المحل متصل بالمنيو الإلكتروني.";
export const RECONNECT_FAILED = "مش قادرين نوصل للمنصة دلوقتي. اتأكد من الإنترنت، والبرنامج هيحاول تاني تلقائياً.";

// A failed reconnect in words that fit the state it left: only a link that is still paired (or
// whose state could not be read) is tried again by itself; a revoked or ended one never comes
// back alone, so it gets the hint of its own state, not the promise of a retry.
const RETRIED = new Set(["PAIRED_ONLINE", "OFFLINE"]);
export const reconnectFailure = (stateAfter: string | undefined) =>
  stateAfter === undefined || RETRIED.has(stateAfter) ? RECONNECT_FAILED : stateView(stateAfter).hint;
export const UNPAIRED = "تم فك الربط.";

// The online ordering platform's own site, the origin of the address the store was linked
// with; none when the stored address does not read as one.
export function platformOrigin(platformBaseUrl: string | null | undefined): string | null {
  if (!platformBaseUrl) return null;
  try {
    const origin = new URL(platformBaseUrl).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

// Where the owner reads the reports from outside: the platform's site and "/owner/".
export function ownerLink(platformBaseUrl: string | null | undefined): string | null {
  const origin = platformOrigin(platformBaseUrl);
  return origin === null ? null : `${origin}/owner/`;
}

export const ownerSaved = (link: string | null) =>
  `تم. افتح ${link ?? ""} من موبايلك وادخل بالإيميل ده والباسورد اللي كتبته.`;

export const OWNER_PASSWORD_MIN = 8;

// The password's length in characters, as the backend counts it: an emoji is one character,
// not the two UTF-16 units a text's length counts.
export const passwordChars = (password: string) => [...password].length;

export const canSaveOwner = (email: string, passwordLength: number, busy: boolean) =>
  !busy && email.trim() !== "" && passwordLength >= OWNER_PASSWORD_MIN;

// The platform address the pairing form starts with: a build setting, else the platform's own.
export function defaultPlatformUrl(): string {
  const configured = (import.meta.env.VITE_PLATFORM_URL as string | undefined) ?? "";
  return configured !== "" ? configured : "https://online.talvik.app/api/devu";
}

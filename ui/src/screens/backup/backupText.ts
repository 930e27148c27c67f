// The backup screen's records and how it shows them: kinds, dates, sizes, the Drive notices.
import { DATE_LOCALE } from "../../shell/format";

export interface BackupEntry {
  fileName: string;
  path: string;
  sizeBytes: number;
  createdAt: string;
  kind: string;
}

export interface BackupList {
  folder: string;
  backups: BackupEntry[];
}

export interface GdriveStatus {
  available: boolean;
  connected: boolean;
  email: string | null;
  lastUploadAt: string | null;
  lastUploadFile: string | null;
  lastError: string | null;
}

export interface ResetResult {
  backupFile: string;
  ordersDeleted: number;
  shiftsDeleted: number;
  menuWiped: boolean;
  stockZeroed: boolean;
}

const KIND_LABELS: Record<string, string> = {
  AUTO: "تلقائية",
  MANUAL: "يدوية",
  PRE_RESTORE: "قبل الاسترجاع",
  PRE_RESET: "قبل مسح التجربة",
};

export const kindLabel = (kind: string) => KIND_LABELS[kind] ?? kind;

const MEGABYTE = 1_048_576;

export function sizeText(bytes: number): string {
  if (bytes > MEGABYTE) return `${(bytes / MEGABYTE).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

const DATE_FORMAT: Intl.DateTimeFormatOptions = {
  weekday: "short",
  day: "numeric",
  month: "short",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  hour12: true,
};

function shown(date: Date, fallback: string): string {
  if (Number.isNaN(date.getTime())) return fallback;
  return new Intl.DateTimeFormat(DATE_LOCALE, DATE_FORMAT).format(date);
}

// A copy's time is the machine's local time, written into its file name without a zone.
export const backupDate = (createdAt: string) => shown(new Date(createdAt.trim().replace(" ", "T")), createdAt);

// The Drive's stamps carry their zone.
export const uploadDate = (stamp: string) => shown(new Date(stamp), stamp);

export const RESTORE_WORD = "استرجاع";
export const WIPE_WORD = "مسح";

export const restoreNotice = (safetyCopy: string) =>
  `تم الاسترجاع. بياناتك قبل الاسترجاع محفوظة في ${safetyCopy}. سجّل دخول تاني.`;

export const wipeNotice = (r: ResetResult) =>
  `اتمسحت بيانات التجربة (${r.ordersDeleted} فاتورة). نسخة من البيانات القديمة محفوظة في ${r.backupFile}. سجّل دخول تاني.`;

export const linkNotice = (status: Partial<GdriveStatus> | null | undefined) =>
  `تم ربط جوجل درايف (${status?.email ?? ""}) ورفع نسخة النهارده.`;

export interface WipeChoice {
  pin: string;
  confirm: string;
  zeroStock: boolean;
  wipeMenu: boolean;
}

// Wiping the menu takes the stock with it: the zero-stock box shows ticked and is sent so.
export const zeroStockShown = (c: WipeChoice) => c.zeroStock || c.wipeMenu;

export const canWipe = (c: WipeChoice, running: boolean) => !running && c.pin !== "" && c.confirm.trim() === WIPE_WORD;

export const wipeRequest = (c: WipeChoice) => ({
  pin: c.pin,
  confirm: c.confirm.trim(),
  zeroStock: zeroStockShown(c),
  wipeMenu: c.wipeMenu,
});

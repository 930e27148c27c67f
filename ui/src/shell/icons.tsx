// Line icons of the navigation and dialogs, drawn on a 24-unit grid in the current colour.
import type { ReactNode } from "react";

const PATHS: Record<string, ReactNode> = {
  POS: <><rect x="3" y="4" width="18" height="12" rx="2" /><path d="M8 20h8M12 16v4" /></>,
  BAR: <><path d="M5 4h14l-6 8v6" /><path d="M9 20h8" /><path d="M8 8h8" /></>,
  KITCHEN: <><path d="M6 13a6 6 0 1 1 12 0v5H6z" /><path d="M4 18h16M12 4v3" /></>,
  INBOX: <><path d="M3 13l3-8h12l3 8v6H3z" /><path d="M3 13h5l1 2h6l1-2h5" /></>,
  TABLES: <><path d="M3 9h18M6 9v10M18 9v10M8 5h8" /></>,
  RETURNS: <><path d="M9 14L4 9l5-5" /><path d="M4 9h11a5 5 0 0 1 0 10h-3" /></>,
  REPORTS: <><path d="M4 20V10M10 20V4M16 20v-7M21 20H3" /></>,
  CUSTOMERS: <><circle cx="9" cy="8" r="3.5" /><path d="M3 20a6 6 0 0 1 12 0M16 5a3 3 0 0 1 0 6M21 20a5 5 0 0 0-4-5" /></>,
  PROMOTIONS: <><path d="M3 12V4h8l10 10-8 8z" /><circle cx="8" cy="8" r="1.5" /></>,
  EXPENSES: <><rect x="3" y="6" width="18" height="13" rx="2" /><path d="M3 10h18M16 15h2" /></>,
  CATALOG: <><path d="M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z" /></>,
  USERS: <><circle cx="12" cy="8" r="4" /><path d="M4 21a8 8 0 0 1 16 0" /></>,
  HR: <><rect x="4" y="3" width="16" height="18" rx="2" /><path d="M8 8h8M8 12h8M8 16h5" /></>,
  INVENTORY: <><path d="M3 7l9-4 9 4-9 4z" /><path d="M3 7v10l9 4 9-4V7M12 11v10" /></>,
  STOCKTAKE: <><rect x="5" y="4" width="14" height="17" rx="2" /><path d="M9 4V2h6v2M9 12l2 2 4-4" /></>,
  MOVEMENTS: <><path d="M7 4v16M7 20l-3-3M7 20l3-3M17 20V4M17 4l-3 3M17 4l3 3" /></>,
  RAW_MATERIALS: <><path d="M5 21h14l-2-11H7z" /><path d="M9 10V6a3 3 0 0 1 6 0v4" /></>,
  RECIPES: <><path d="M6 3h10l3 3v15H6z" /><path d="M9 9h7M9 13h7M9 17h4" /></>,
  SUPPLIERS: <><path d="M2 7h12v10H2zM14 10h4l3 3v4h-7z" /><circle cx="6" cy="18" r="2" /><circle cx="17" cy="18" r="2" /></>,
  PURCHASES: <><path d="M3 4h2l2 12h11l2-8H6" /><circle cx="9" cy="20" r="1.5" /><circle cx="17" cy="20" r="1.5" /></>,
  STORE: <><path d="M3 9l2-5h14l2 5v2a3 3 0 0 1-6 0 3 3 0 0 1-6 0 3 3 0 0 1-6 0z" /><path d="M5 12v8h14v-8" /></>,
  PRINTERS: <><path d="M7 8V3h10v5" /><rect x="3" y="8" width="18" height="8" rx="2" /><path d="M7 14h10v7H7z" /></>,
  ONLINE: <><circle cx="12" cy="12" r="9" /><path d="M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18" /></>,
  APPEARANCE: <><path d="M12 3a9 9 0 1 0 0 18c1 0 2-1 2-2s-1-2 0-3 2 0 3 0a4 4 0 0 0 4-4c0-5-4-9-9-9z" /><circle cx="7.5" cy="11" r="1" /><circle cx="10" cy="7" r="1" /><circle cx="15" cy="7.5" r="1" /></>,
  BACKUP: <><ellipse cx="12" cy="5" rx="8" ry="3" /><path d="M4 5v14c0 1.7 3.6 3 8 3s8-1.3 8-3V5M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3" /></>,
  CAFE: <><path d="M4 9h13v5a6 6 0 0 1-6 6h-1a6 6 0 0 1-6-6z" /><path d="M17 11h1a2 2 0 0 1 0 4h-1M8 3v3M12 3v3" /></>,
  RESTAURANT: <><path d="M7 3v18M4 3v5a3 3 0 0 0 6 0V3M17 21V3c-2 1-3 4-3 8h3" /></>,
  LOCK: <><rect x="5" y="11" width="14" height="10" rx="2" /><path d="M8 11V7a4 4 0 0 1 8 0v4" /></>,
  CLOSE: <path d="M6 6l12 12M18 6L6 18" />,
  IMAGE: <><rect x="3" y="4" width="18" height="16" rx="2" /><circle cx="9" cy="10" r="2" /><path d="M21 16l-5-5-9 9" /></>,
  TRASH: <path d="M4 7h16M9 7V4h6v3M6 7l1 14h10l1-14" />,
  CHECK: <path d="M5 12l5 5L20 7" />,
  PLUS: <path d="M12 5v14M5 12h14" />,
  SEARCH: <><circle cx="11" cy="11" r="6" /><path d="M20 20l-4.5-4.5" /></>,
  CLOCK: <><circle cx="12" cy="12" r="9" /><path d="M12 7v5l3 2" /></>,
  REFRESH: <><path d="M20 11a8 8 0 0 0-14.5-4.5L4 8M4 4v4h4" /><path d="M4 13a8 8 0 0 0 14.5 4.5L20 16M20 20v-4h-4" /></>,
  UPLOAD: <><path d="M12 16V4M7 9l5-5 5 5" /><path d="M4 16v4h16v-4" /></>,
  SEND: <path d="M21 3L10 14M21 3l-7 18-4-7-7-4z" />,
  LINK: <><path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1" /><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" /></>,
  WARNING: <><path d="M12 3l10 18H2z" /><path d="M12 10v5M12 18v.01" /></>,
};

export function Icon({ name, size = 20 }: { name: string; size?: number }) {
  return (
    <svg
      className="icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name] ?? PATHS.CATALOG}
    </svg>
  );
}

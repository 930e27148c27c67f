// The call board's rules: which ready numbers are new since the last answer, how many are
// drawn, and how big the tiles are for that many.
import type { CallBoardData, CallBoardEntry } from "../../shell/commands";

export const MAX_READY = 12;
export const MAX_PREPARING = 24;

// Ready entries the previous answer did not hold; none on the first answer.
export function newlyReady(known: ReadonlySet<number> | null, board: CallBoardData): CallBoardEntry[] {
  if (known === null) return [];
  return board.ready.filter((e) => !known.has(e.orderId));
}

export const announcement = (fresh: CallBoardEntry[]) => `جاهز: ${fresh.map((e) => e.number).join("، ")}`;

export const utterance = (number: string) => `طلب رقم ${number} جاهز`;

// Column width and number size of the ready tiles by how many are drawn.
export function tileSizing(drawn: number): { column: string; number: string } {
  if (drawn <= 4) return { column: "clamp(200px, 16vw, 330px)", number: "clamp(88px, 9vw, 176px)" };
  if (drawn <= 8) return { column: "clamp(170px, 13vw, 260px)", number: "clamp(64px, 7vw, 136px)" };
  return { column: "clamp(150px, 15vw, 240px)", number: "clamp(56px, 7vw, 120px)" };
}

// Numbers longer than this take two columns of the preparing grid.
export const LONG_NUMBER = 4;

// The share of its full size at which a number of `natural` pixels (at `fullPx`) fits `room`
// pixels on one line: whole when it fits, else shrunk to fit, never below `leastPx` (the text
// is cut with an ellipsis past that).
export function fitShare(room: number, natural: number, fullPx: number, leastPx: number): number {
  if (room <= 0 || natural <= room || fullPx <= 0) return 1;
  const fitted = Math.max(leastPx, (fullPx * room) / natural);
  return Math.min(1, fitted / fullPx);
}

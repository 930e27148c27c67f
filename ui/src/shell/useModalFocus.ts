// The keyboard of an open dialog: focus moves into it when it opens, Tab and Shift+Tab go round
// its own controls and never reach the page behind the backdrop (where Enter would press a
// button nobody sees), and focus goes back to what opened it when it closes. Every frame with
// role="dialog" calls this hook; a dialog opened from another one holds the keyboard until it
// closes, then the one below holds it again.
import { useEffect, useState, type RefObject } from "react";

const CONTROLS = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");
const FIELDS = 'input:not([disabled]):not([type="hidden"]):not([readonly]), select:not([disabled]), textarea:not([disabled])';

// Open dialogs, the last one on top.
const openFrames: HTMLElement[] = [];

const shown = (el: HTMLElement) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";

// The stops of Tab inside a frame, in document order; a group of radio buttons is one stop, its
// checked button (or its first when none is).
function stopsIn(frame: HTMLElement): HTMLElement[] {
  const groups = new Set<string>();
  const stops: HTMLElement[] = [];
  for (const el of frame.querySelectorAll<HTMLElement>(CONTROLS)) {
    if (!shown(el)) continue;
    if (el instanceof HTMLInputElement && el.type === "radio" && el.name !== "") {
      if (groups.has(el.name)) continue;
      groups.add(el.name);
      const group = [...frame.querySelectorAll<HTMLInputElement>(`input[type="radio"][name="${CSS.escape(el.name)}"]`)].filter(
        (r) => !r.disabled && shown(r),
      );
      stops.push(group.find((r) => r.checked) ?? el);
      continue;
    }
    stops.push(el);
  }
  return stops;
}

const isTop = (frame: HTMLElement) => openFrames[openFrames.length - 1] === frame;

export function useModalFocus(frameRef: RefObject<HTMLElement | null>) {
  // Read while the dialog is first drawn: by the time effects run, a field of the dialog that
  // focuses itself on open has taken the focus already.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    openFrames.push(frame);
    if (!frame.contains(document.activeElement)) {
      const stops = stopsIn(frame);
      const first = stops.find((el) => el.matches(FIELDS)) ?? stops[0];
      if (first) first.focus();
      else {
        frame.tabIndex = -1;
        frame.focus();
      }
    }

    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Tab" || e.defaultPrevented || !isTop(frame)) return;
      e.preventDefault();
      const stops = stopsIn(frame);
      if (stops.length === 0) return;
      const at = stops.indexOf(document.activeElement as HTMLElement);
      const step = e.shiftKey ? -1 : 1;
      const next = at === -1 ? (e.shiftKey ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
      stops[next].focus();
    };
    // Focus that lands behind the backdrop all the same (a script, a click through) comes back.
    const onFocus = (e: FocusEvent) => {
      if (!isTop(frame) || !(e.target instanceof Node) || frame.contains(e.target)) return;
      stopsIn(frame)[0]?.focus();
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocus, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocus, true);
      openFrames.splice(openFrames.indexOf(frame), 1);
      // Back to the opener when it is still on the page and no other dialog holds the keyboard.
      const below = openFrames[openFrames.length - 1];
      if (opener?.isConnected && (!below || below.contains(opener))) opener.focus();
    };
  }, [frameRef, opener]);
}

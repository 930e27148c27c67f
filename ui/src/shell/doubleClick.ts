// The second half of a double click counts only where the first half left the page as it was:
// on the same element, which no write has held disabled in between. The page often has the
// first half's answer, and has drawn itself again, before the hand comes down a second time;
// the second half would then press whatever stands under the pointer now (the next status's
// button, the card that moved up into the place of one that left, the screen behind a dialog
// that closed) and do a thing nobody asked for, or press the same button again once its write
// is over. A double click (or a double tap) on a tile or a stepper, which holds nothing
// disabled, still counts twice; a key's press (no clicks counted) is never touched.

// What the guard reads of a click.
export interface ClickSeen {
  detail: number;
  target: EventTarget | null;
  preventDefault(): void;
  stopImmediatePropagation(): void;
}

// Watches an element from the first half on: whether it has been disabled since, and the end of
// the watch.
export type Watch = (element: EventTarget | null) => { disabledSince(): boolean; stop(): void };

// The element a press is for: the control around the text or icon the pointer was over.
const pressed = (target: EventTarget | null): EventTarget | null => {
  const element = target as Element | null;
  return typeof element?.closest === "function" ? (element.closest("button, a, input, select, textarea, label") ?? element) : target;
};

// Answers the listener for clicks, to be called for each click before any of the page's own
// handlers.
export function doubleClickGuard(watch: Watch): (click: ClickSeen) => void {
  let first: { element: EventTarget | null; watched: ReturnType<Watch> } | null = null;
  return (click) => {
    if (click.detail <= 1) {
      if (click.detail === 0) return;
      first?.watched.stop();
      const element = pressed(click.target);
      first = { element, watched: watch(element) };
      return;
    }
    if (first !== null && first.element === pressed(click.target) && !first.watched.disabledSince()) return;
    click.preventDefault();
    click.stopImmediatePropagation();
  };
}

// An element's `disabled` as the page sets it: the busy rule disables a write's button while the
// write is on its way.
const watchDisabled: Watch = (element) => {
  let disabled = false;
  if (!(element instanceof Element)) return { disabledSince: () => false, stop: () => undefined };
  const observer = new MutationObserver(() => {
    if (element.hasAttribute("disabled")) disabled = true;
  });
  observer.observe(element, { attributes: true, attributeFilter: ["disabled"] });
  return { disabledSince: () => disabled, stop: () => observer.disconnect() };
};

// Watches every click of the window, ahead of the page's handlers.
export function guardDoubleClicks(target: Pick<EventTarget, "addEventListener">) {
  const guard = doubleClickGuard(watchDisabled);
  target.addEventListener("click", (e) => guard(e as MouseEvent), true);
}

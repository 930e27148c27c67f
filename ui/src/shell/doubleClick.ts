// The second half of a double click counts only where the first half left the page as it was:
// on the same element, with nothing asked of the backend in between. The page often has the
// first half's answer, and has drawn itself again, before the hand comes down a second time;
// the second half would then press whatever stands under the pointer now (the next status's
// button, the card that moved up into the place of one that left, the screen behind a dialog
// that closed) and do a thing nobody asked for. A double click on a stepper that only changes
// the page still counts twice; a key's press (no clicks counted) is never touched.

// What the guard reads of a click.
export interface ClickSeen {
  detail: number;
  target: EventTarget | null;
  preventDefault(): void;
  stopImmediatePropagation(): void;
}

// The element a press is for: the control around the text or icon the pointer was over.
const pressed = (target: EventTarget | null): EventTarget | null => {
  const element = target as Element | null;
  return typeof element?.closest === "function" ? (element.closest("button, a, input, select, textarea, label") ?? element) : target;
};

// `callsSent` counts the page's calls to the backend so far. Answers the listener for clicks,
// to be called for each click before any of the page's own handlers.
export function doubleClickGuard(callsSent: () => number): (click: ClickSeen) => void {
  let first: { element: EventTarget | null; calls: number } | null = null;
  return (click) => {
    if (click.detail <= 1) {
      first = click.detail === 1 ? { element: pressed(click.target), calls: callsSent() } : first;
      return;
    }
    if (first !== null && first.element === pressed(click.target) && first.calls === callsSent()) return;
    click.preventDefault();
    click.stopImmediatePropagation();
  };
}

// Watches every click of the window, ahead of the page's handlers.
export function guardDoubleClicks(target: Pick<EventTarget, "addEventListener">, callsSent: () => number) {
  const guard = doubleClickGuard(callsSent);
  target.addEventListener("click", (e) => guard(e as MouseEvent), true);
}

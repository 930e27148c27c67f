// Which engine draws the page. The program's own window is WebKitGTK; a browser on the same
// machine is most often Chromium, whose user agent names WebKit as well.
export type Engine = "webkit" | "other";

export function engineOf(userAgent: string): Engine {
  return /AppleWebKit\//.test(userAgent) && !/(?:Chrome|Chromium|Edg)\//.test(userAgent) ? "webkit" : "other";
}

// Marks the page's root with its engine, for the rules that only one engine needs.
export function markEngine(root: HTMLElement, userAgent: string) {
  root.dataset.engine = engineOf(userAgent);
}

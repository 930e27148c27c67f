// The page's own source texts, for the tests that hold a rule over every screen: read from the
// tree at test time, so a new file is under the rule the day it is added.
const texts = import.meta.glob<string>(["/src/**/*.ts", "/src/**/*.tsx", "!/src/**/*.test.ts"], {
  query: "?raw",
  import: "default",
  eager: true,
});

export interface PageSource {
  // From the src folder: "screens/reports/ReportsScreen.tsx".
  path: string;
  text: string;
}

export const pageSources = (): PageSource[] =>
  Object.entries(texts)
    .map(([path, text]) => ({ path: path.replace(/^\/src\//, ""), text }))
    .sort((a, b) => a.path.localeCompare(b.path));

// The places in a source where a pattern matches, as "path:line: text".
export function matchesIn(source: PageSource, pattern: RegExp): string[] {
  const global = new RegExp(pattern.source, pattern.flags.includes("g") ? pattern.flags : pattern.flags + "g");
  return [...source.text.matchAll(global)].map((m) => {
    const line = source.text.slice(0, m.index).split("\n").length;
    return `${source.path}:${line}: ${source.text.split("\n")[line - 1].trim()}`;
  });
}

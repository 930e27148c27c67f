// The list's shape for the page's tests, which hold the catalogue against it.
export interface BackendRefusals {
  kinds: { kind: string; template: string }[];
  // Each declared text as its kind shows it, whether no person can act on it, and the group
  // and name it is declared under ("schema" for the engine's words).
  texts: { kind: string; text: string; technical: boolean; where: string[] }[];
  // The codes raises write as they are, by the part of the template they fill.
  codes: { kind: string; part: number; value: string; where: string }[];
  // The values each text column of the schema allows, by "table.column".
  columns: Record<string, string[]>;
}
export function backendRefusalList(said: unknown, sourceDir: string, sqlite3?: string): BackendRefusals;

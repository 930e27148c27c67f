// The reader's shape for the page's tests, which hold the catalogue against what it lists.
export interface BackendRefusals {
  kinds: { kind: string; template: string }[];
  texts: { kind: string; text: string; where: string[] }[];
  unresolved: { kind: string; expression: string; where: string }[];
  // The codes raises write as they are, by the part of the template they fill.
  codes: { kind: string; part: number; value: string; where: string }[];
  // The values each text column of the schema allows, by "table.column".
  columns: Record<string, string[]>;
}
export interface SourceFile {
  path: string;
  source: string;
}
export function refusalsOf(sources: SourceFile[], schema?: unknown[]): Omit<BackendRefusals, "columns">;
export function carriesText(template: string): boolean;

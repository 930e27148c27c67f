// Imports of menus, recipes and purchases from the system's JSON formats.
import { invokeCommand } from "../ipc";

export const catalogImportMenu = <T = unknown>(sessionToken: string, json: string, replaceExisting: boolean) =>
  invokeCommand<T>("catalog_import_menu", { sessionToken, json, replaceExisting });
export const recipesImport = <T = unknown>(sessionToken: string, json: string, dryRun: boolean) =>
  invokeCommand<T>("recipes_import", { sessionToken, json, dryRun });
export const purchasesImport = <T = unknown>(sessionToken: string, json: string, dryRun: boolean) =>
  invokeCommand<T>("purchases_import", { sessionToken, json, dryRun });

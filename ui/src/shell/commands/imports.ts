// Imports of menus, recipes and purchases from the system's JSON formats.
import { invokeCommand } from "../ipc";

export const catalogImportMenu = <T = unknown>(json: string, replaceExisting: boolean) =>
  invokeCommand<T>("catalog_import_menu", { json, replaceExisting });
export const recipesImport = <T = unknown>(json: string, dryRun: boolean) =>
  invokeCommand<T>("recipes_import", { json, dryRun });
export const purchasesImport = <T = unknown>(json: string, dryRun: boolean) =>
  invokeCommand<T>("purchases_import", { json, dryRun });

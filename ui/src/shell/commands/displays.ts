// The bar queue, the call board and the display windows.
import { invokeCommand, type Args } from "../ipc";

export interface DisplayStatus {
  barAvailable?: boolean;
  callAvailable?: boolean;
  hasExternal?: boolean;
  [field: string]: unknown;
}

export type ScreenTheme = "FOLLOW" | "DARK" | "LIGHT";

export const barOpenOrders = <T = unknown>() => invokeCommand<T>("bar_open_orders");
export const barSetStatus = (orderId: number, status: string) =>
  invokeCommand<unknown>("bar_set_status", { orderId, status }).then(() => undefined);
export const openBarWindow = (sessionToken: string) =>
  invokeCommand<unknown>("open_bar_window", { sessionToken }).then(() => undefined);
export const openCallWindow = (sessionToken: string) =>
  invokeCommand<unknown>("open_call_window", { sessionToken }).then(() => undefined);
export const callBoard = <T = unknown>() => invokeCommand<T>("call_board");
export const displayStatus = (sessionToken: string) =>
  invokeCommand<DisplayStatus>("display_status", { sessionToken });
export const displaySettings = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("display_settings", { sessionToken });
export const setDisplaySettings = <T = unknown>(sessionToken: string, settings: Args) =>
  invokeCommand<T>("set_display_settings", { sessionToken, settings });
export const screenTheme = (screen: "bar" | "call") =>
  invokeCommand<ScreenTheme>("screen_theme", { screen });

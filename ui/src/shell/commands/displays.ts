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
export const openBarWindow = () => invokeCommand<unknown>("open_bar_window").then(() => undefined);
export const openCallWindow = () =>
  invokeCommand<unknown>("open_call_window").then(() => undefined);
export const callBoard = <T = unknown>() => invokeCommand<T>("call_board");
export const displayStatus = () => invokeCommand<DisplayStatus>("display_status");
export const displaySettings = <T = unknown>() => invokeCommand<T>("display_settings");
export const setDisplaySettings = <T = unknown>(settings: Args) =>
  invokeCommand<T>("set_display_settings", { settings });
export const screenTheme = (screen: "bar" | "call") =>
  invokeCommand<ScreenTheme>("screen_theme", { screen });

// The bar queue, the call board and the display windows.
import { invokeCommand, type Args } from "../ipc";

export interface DisplayStatus {
  barAvailable?: boolean;
  callAvailable?: boolean;
  hasExternal?: boolean;
  monitors?: MonitorInfo[];
  [field: string]: unknown;
}

export type ScreenTheme = "FOLLOW" | "DARK" | "LIGHT";

export interface BarItem {
  name: string;
  quantity: number;
  modifiers: string | null;
  note: string | null;
}

export interface BarOrder {
  orderId: number;
  orderNumber: string;
  createdAt: string;
  orderType: string;
  tableLabel: string | null;
  customerName: string | null;
  notes: string | null;
  prepStatus: "NEW" | "READY";
  readyAt: string | null;
  items: BarItem[];
  shiftSeq: number | null;
}

export interface CallBoardEntry {
  orderId: number;
  number: string;
  readyAt: string | null;
}

export interface CallBoardData {
  preparing: CallBoardEntry[];
  ready: CallBoardEntry[];
}

export type DisplayMode = "AUTO" | "ALWAYS" | "OFF";

export interface ScreenSetting {
  mode: DisplayMode;
  monitor: string;
  autostart: boolean;
  theme: ScreenTheme;
}

export interface DisplaySettings {
  bar: ScreenSetting;
  call: ScreenSetting;
}

export interface MonitorInfo {
  name: string;
  width: number;
  height: number;
  isMain: boolean;
}

export const barOpenOrders = <T = BarOrder[]>() => invokeCommand<T>("bar_open_orders");
export const barSetStatus = (orderId: number, status: string) =>
  invokeCommand<unknown>("bar_set_status", { orderId, status }).then(() => undefined);
export const openBarWindow = () => invokeCommand<unknown>("open_bar_window").then(() => undefined);
export const openCallWindow = () =>
  invokeCommand<unknown>("open_call_window").then(() => undefined);
export const callBoard = <T = CallBoardData>() => invokeCommand<T>("call_board");
export const displayStatus = () => invokeCommand<DisplayStatus>("display_status");
export const displaySettings = <T = DisplaySettings>() => invokeCommand<T>("display_settings");
export const setDisplaySettings = <T = DisplaySettings>(settings: Args) =>
  invokeCommand<T>("set_display_settings", { settings });
export const screenTheme = (screen: "bar" | "call") =>
  invokeCommand<ScreenTheme>("screen_theme", { screen });

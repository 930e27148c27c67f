// Store settings and the kind of store.
import { invokeCommand } from "../ipc";

export type BusinessType = "DEVU" | "RESTAURANT";
export type ItemNotesMode = "OFF" | "BAR" | "BAR_AND_RECEIPT";
export type ShiftReportItems = "OFF" | "ITEMS" | "DETAILED";

export interface WaTemplates {
  receipt: string;
  delivery: string;
  winback: string;
  reward: string;
  balance: string;
}

export interface StoreSettings {
  storeName: string;
  storePhone: string;
  storeAddress: string;
  receiptHeader: string;
  receiptFooter: string;
  cashierMaxDiscountPercent: number | null;
  whatsappNumber: string;
  walletNumber: string;
  walletOwnerName: string;
  itemNotesMode: ItemNotesMode;
  itemNotePresets: string[];
  receiptLogo: string;
  receiptQrUrl: string;
  receiptQrLabel: string;
  upsellEnabled: boolean;
  waTemplates?: WaTemplates;
  shiftReportItems: ShiftReportItems;
  businessType: BusinessType;
}

export const businessType = () => invokeCommand<string>("business_type");
export const setInitialBusinessType = (kind: BusinessType) =>
  invokeCommand<string>("set_initial_business_type", { kind });
export const getStoreSettings = () => invokeCommand<Partial<StoreSettings>>("get_store_settings");
export const updateStoreSettings = (input: StoreSettings) =>
  invokeCommand<StoreSettings>("update_store_settings", { input });

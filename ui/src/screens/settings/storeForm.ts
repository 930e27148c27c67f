// The store settings form: filling it from the backend's answer and turning it into the saved
// record, with the page's own checks.
import type { StoreSettings, WaTemplates } from "../../shell/commands";
import { readDecimal } from "../../shell/format";

export interface StoreForm extends StoreSettings {
  discountText: string;
  notesText: string;
}

export function formFromSettings(loaded: Partial<StoreSettings>): StoreForm {
  const presets = loaded.itemNotePresets ?? [];
  const cap = loaded.cashierMaxDiscountPercent ?? null;
  return {
    storeName: loaded.storeName ?? "",
    storePhone: loaded.storePhone ?? "",
    storeAddress: loaded.storeAddress ?? "",
    receiptHeader: loaded.receiptHeader ?? "",
    receiptFooter: loaded.receiptFooter ?? "",
    cashierMaxDiscountPercent: cap,
    whatsappNumber: loaded.whatsappNumber ?? "",
    walletNumber: loaded.walletNumber ?? "",
    walletOwnerName: loaded.walletOwnerName ?? "",
    itemNotesMode: loaded.itemNotesMode ?? "BAR",
    itemNotePresets: presets,
    receiptLogo: loaded.receiptLogo ?? "",
    receiptQrUrl: loaded.receiptQrUrl ?? "",
    receiptQrLabel: loaded.receiptQrLabel ?? "",
    upsellEnabled: loaded.upsellEnabled ?? true,
    waTemplates: loaded.waTemplates,
    shiftReportItems: loaded.shiftReportItems ?? "ITEMS",
    businessType: loaded.businessType === "RESTAURANT" ? "RESTAURANT" : "DEVU",
    discountText: cap === null ? "" : String(cap),
    notesText: presets.join("\n"),
  };
}

// Blank is no cap given; otherwise a number from 0 to 100.
export function parseDiscountCap(text: string): { ok: true; value: number | null } | { ok: false } {
  if (text.trim() === "") return { ok: true, value: null };
  const value = readDecimal(text);
  if (value === null || value < 0 || value > 100) return { ok: false };
  return { ok: true, value };
}

export type SaveCheck = { ok: true; input: StoreSettings } | { ok: false; message: string };

export function settingsToSave(form: StoreForm): SaveCheck {
  if (form.storeName.trim() === "") return { ok: false, message: "اكتب اسم المحل." };
  const cap = parseDiscountCap(form.discountText);
  if (!cap.ok) return { ok: false, message: "أقصى خصم للكاشير لازم يكون من 0 لـ 100%." };
  const input: StoreSettings = {
    storeName: form.storeName.trim(),
    storePhone: form.storePhone.trim(),
    storeAddress: form.storeAddress.trim(),
    receiptHeader: form.receiptHeader.trim(),
    receiptFooter: form.receiptFooter.trim(),
    cashierMaxDiscountPercent: cap.value,
    whatsappNumber: form.whatsappNumber.trim(),
    walletNumber: form.walletNumber.trim(),
    walletOwnerName: form.walletOwnerName.trim(),
    itemNotesMode: form.itemNotesMode,
    itemNotePresets: form.notesText
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== ""),
    receiptLogo: form.receiptLogo,
    receiptQrUrl: form.receiptQrUrl.trim(),
    receiptQrLabel: form.receiptQrLabel.trim(),
    upsellEnabled: form.upsellEnabled,
    shiftReportItems: form.shiftReportItems,
    businessType: form.businessType,
  };
  if (form.waTemplates) input.waTemplates = { ...form.waTemplates } satisfies WaTemplates;
  return { ok: true, input };
}

// Suppliers, purchase invoices and supplier payments.
import { invokeCommand, type Args } from "../ipc";

export interface SupplierDto {
  id: number;
  name: string;
  [field: string]: unknown;
}

export interface PayableSummary {
  unpaidInvoicesCount: number;
  [field: string]: unknown;
}

export const listSuppliers = (filter: Args = {}) =>
  invokeCommand<SupplierDto[]>("list_suppliers", { filter });
export const getSupplier = (id: number) => invokeCommand<SupplierDto>("get_supplier", { id });
export const createSupplier = (input: Args) =>
  invokeCommand<SupplierDto>("create_supplier", { input });
export const updateSupplier = (input: Args) =>
  invokeCommand<SupplierDto>("update_supplier", { input });
export const toggleSupplierActive = (id: number, isActive: boolean) =>
  invokeCommand<SupplierDto>("toggle_supplier_active", { id, isActive });
export const getSupplierStatement = <T = unknown>(supplierId: number) =>
  invokeCommand<T>("get_supplier_statement", { supplierId });
export const getPayableSummary = () => invokeCommand<PayableSummary>("get_payable_summary");
export const listPurchaseInvoices = <T = unknown>(filter: Args = {}) =>
  invokeCommand<T>("list_purchase_invoices", { filter });
export const getPurchaseInvoice = <T = unknown>(id: number) =>
  invokeCommand<T>("get_purchase_invoice", { id });
export const createPurchaseInvoice = <T = unknown>(input: Args) =>
  invokeCommand<T>("create_purchase_invoice", { input });
export const updatePurchaseInvoice = <T = unknown>(input: Args) =>
  invokeCommand<T>("update_purchase_invoice", { input });
// An absent reason leaves the key out.
export const cancelPurchaseInvoice = <T = unknown>(id: number, reason?: string) =>
  invokeCommand<T>("cancel_purchase_invoice", { id, reason });
export const receivePurchaseInvoice = <T = unknown>(id: number) =>
  invokeCommand<T>("receive_purchase_invoice", { id });
export const purchasePriceWarnings = <T = unknown>(id: number) =>
  invokeCommand<T>("purchase_price_warnings", { id });
export const recordSupplierPayment = <T = unknown>(input: Args) =>
  invokeCommand<T>("record_supplier_payment", { input });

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
export const createSupplier = (sessionToken: string, input: Args) =>
  invokeCommand<SupplierDto>("create_supplier", { sessionToken, input });
export const updateSupplier = (sessionToken: string, input: Args) =>
  invokeCommand<SupplierDto>("update_supplier", { sessionToken, input });
export const toggleSupplierActive = (sessionToken: string, id: number, isActive: boolean) =>
  invokeCommand<SupplierDto>("toggle_supplier_active", { sessionToken, id, isActive });
export const getSupplierStatement = <T = unknown>(supplierId: number) =>
  invokeCommand<T>("get_supplier_statement", { supplierId });
export const getPayableSummary = () => invokeCommand<PayableSummary>("get_payable_summary");
export const listPurchaseInvoices = <T = unknown>(filter: Args = {}) =>
  invokeCommand<T>("list_purchase_invoices", { filter });
export const getPurchaseInvoice = <T = unknown>(id: number) =>
  invokeCommand<T>("get_purchase_invoice", { id });
export const createPurchaseInvoice = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("create_purchase_invoice", { sessionToken, input });
export const updatePurchaseInvoice = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("update_purchase_invoice", { sessionToken, input });
export const cancelPurchaseInvoice = <T = unknown>(sessionToken: string, id: number, reason: string) =>
  invokeCommand<T>("cancel_purchase_invoice", { sessionToken, id, reason });
export const receivePurchaseInvoice = <T = unknown>(sessionToken: string, id: number) =>
  invokeCommand<T>("receive_purchase_invoice", { sessionToken, id });
export const purchasePriceWarnings = <T = unknown>(sessionToken: string, id: number) =>
  invokeCommand<T>("purchase_price_warnings", { sessionToken, id });
export const recordSupplierPayment = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("record_supplier_payment", { sessionToken, input });

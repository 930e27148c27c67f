// The suppliers and purchases screens' share of the main window's state: the supplier filter
// and form, the open statement, the invoice list with its filters, the invoice details, the
// invoice form and the payment dialog. The supplier list and the payables summary sit in the
// shell's records (the navigation badges read them). Kept across tab switches.
import { useSyncExternalStore } from "react";
import * as api from "../../shell/commands";
import type { RecordState } from "../../shell/state/shellStore";
import { createSlice, type Slice } from "../../shell/state/slice";
import type { InvoiceFormState } from "./invoiceForm";
import type { PaymentForm } from "./payment";
import type { Invoice, InvoiceSummary, PayableFigures, Supplier, SupplierStatement } from "./records";

export type Activity = "ACTIVE" | "ALL" | "INACTIVE";

export interface SupplierFields {
  name: string;
  contactPerson: string;
  phone: string;
  email: string;
  address: string;
  taxNumber: string;
  notes: string;
}

export interface InvoiceFilter {
  supplierId: number | null;
  status: string | null;
  paymentStatus: string | null;
}

export interface PurchasingState {
  supplierSearch: string;
  activity: Activity;
  supplierForm: SupplierFields | null;
  editingSupplierId: number | null;
  statement: SupplierStatement | null;
  invoices: InvoiceSummary[];
  invoiceFilter: InvoiceFilter;
  details: Invoice | null;
  invoiceForm: InvoiceFormState | null;
  payment: PaymentForm | null;
}

export interface PurchasingSlices {
  purchasing: Slice<PurchasingState>;
}

export function createPurchasingSlices(): PurchasingSlices {
  return {
    purchasing: createSlice<PurchasingState>({
      supplierSearch: "",
      activity: "ACTIVE",
      supplierForm: null,
      editingSupplierId: null,
      statement: null,
      invoices: [],
      invoiceFilter: { supplierId: null, status: null, paymentStatus: null },
      details: null,
      invoiceForm: null,
      payment: null,
    }),
  };
}

export function supplierFilterArgs(state: PurchasingState): Record<string, unknown> {
  const search = state.supplierSearch.trim();
  const isActive = state.activity === "ACTIVE" ? true : state.activity === "INACTIVE" ? false : null;
  return search === "" ? { isActive } : { search, isActive };
}

export function invoiceFilterArgs({ supplierId, status, paymentStatus }: InvoiceFilter): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  if (supplierId !== null) args.supplierId = supplierId;
  if (status !== null) args.status = status;
  if (paymentStatus !== null) args.paymentStatus = paymentStatus;
  return args;
}

// Each load rejects with the backend's message and leaves what it loads as it was, except the
// payables summary, whose failure is not told.
export function purchasingLoads(purchasing: Slice<PurchasingState>, records: Slice<RecordState>) {
  return {
    async suppliers() {
      records.set({ suppliers: await api.listSuppliers(supplierFilterArgs(purchasing.get())) });
    },
    async invoices() {
      const list = await api.listPurchaseInvoices<InvoiceSummary[]>(invoiceFilterArgs(purchasing.get().invoiceFilter));
      purchasing.set({ invoices: list });
    },
    payables() {
      api.getPayableSummary().then(
        (payableSummary) => records.set({ payableSummary }),
        () => undefined,
      );
    },
    async statement(supplierId: number) {
      purchasing.set({ statement: await api.getSupplierStatement<SupplierStatement>(supplierId) });
    },
    async details(id: number) {
      purchasing.set({ details: await api.getPurchaseInvoice<Invoice>(id) });
    },
  };
}

export function useSliceState<T extends object>(slice: Slice<T>): T {
  return useSyncExternalStore(slice.subscribe, slice.get);
}

export const figuresOf = (summary: unknown): PayableFigures => {
  const s = (summary ?? {}) as Partial<PayableFigures>;
  return {
    totalOutstandingPayablesCents: s.totalOutstandingPayablesCents ?? 0,
    unpaidInvoicesCount: s.unpaidInvoicesCount ?? 0,
    partiallyPaidInvoicesCount: s.partiallyPaidInvoicesCount ?? 0,
    activeSuppliersCount: s.activeSuppliersCount ?? 0,
  };
};

export type { Supplier };

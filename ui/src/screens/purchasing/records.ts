// The purchasing records as the screens read them from the backend.
import type { SupplierDto } from "../../shell/commands";

export interface Supplier extends SupplierDto {
  contactPerson: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  taxNumber: string | null;
  notes: string | null;
  currentBalanceCents: number;
  isActive: boolean;
}

export interface StatementEntry {
  id: number;
  entryType: string;
  amountCents: number;
  balanceAfterCents: number;
  referenceType: string | null;
  referenceId: string | number | null;
  notes: string | null;
  createdAt: string;
}

export interface SupplierStatement {
  supplierId: number;
  supplierName: string;
  currentBalanceCents: number;
  entries: StatementEntry[];
}

export interface InvoiceSummary {
  id: number;
  invoiceNumber: string;
  supplierInvoiceRef: string | null;
  supplierId: number;
  supplierName: string;
  invoiceDate: string;
  dueDate: string | null;
  status: string;
  paymentStatus: string;
  totalCostCents: number;
  paidAmountCents: number;
  remainingAmountCents: number;
  itemCount: number;
}

export interface InvoiceItem {
  id: number;
  rawMaterialId: number;
  rawMaterialName: string;
  rawMaterialSku: string;
  baseUnit: string;
  quantityMilli: number;
  unitCostMilliCents: number;
  grossTotalCents: number;
  lineTotalCents: number;
  discountPercent: number | null;
}

export interface Invoice extends Omit<InvoiceSummary, "itemCount"> {
  subtotalCents: number;
  taxCents: number;
  notes: string | null;
  createdAt: string;
  receivedAt: string | null;
  discountPercent: number | null;
  discountAmountCents: number | null;
  items: InvoiceItem[];
}

export interface PayableFigures {
  totalOutstandingPayablesCents: number;
  unpaidInvoicesCount: number;
  partiallyPaidInvoicesCount: number;
  activeSuppliersCount: number;
}

export interface PriceWarning {
  message: string;
}

// The two look-back dialogs of the window: the recent-sales list and the payment change. Any
// screen opens the change for an order and may ask to hear of the saved order.
import { createSlice } from "../../shell/state/slice";
import type { OrderDto, SaleSummaryDto } from "./salesText";

export interface PaymentChangeRequest {
  orderId: number;
  onSaved?: (order: OrderDto) => void;
}

export interface SalesUiState {
  isHistoryModal: boolean;
  recentSales: SaleSummaryDto[];
  paymentChange: PaymentChangeRequest | null;
}

export const salesUi = createSlice<SalesUiState>({ isHistoryModal: false, recentSales: [], paymentChange: null });

export const openPaymentChange = (orderId: number, onSaved?: (order: OrderDto) => void) =>
  salesUi.set({ paymentChange: { orderId, ...(onSaved ? { onSaved } : {}) } });

export const closeSalesDialogs = () => salesUi.set({ isHistoryModal: false, paymentChange: null });

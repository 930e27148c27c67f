// The returns screen's share of the main window's state: the looked-up order and what is typed
// for it stay while other tabs are shown, and the refund method across lookups.
import { createSlice, type Slice } from "../../shell/state/slice";
import type { RefundMethod, ReturnDetailsDto, ReturnDto } from "./returnForm";

export interface ReturnsState {
  returnOrderIdInput: string;
  returnOrderDetails: ReturnDetailsDto | null;
  returnItemQtys: Record<number, number>;
  returnRefundMethod: RefundMethod;
  returnReason: string;
  lastReturnSummary: ReturnDto | null;
}

export interface ReturnsSlices {
  returns: Slice<ReturnsState>;
}

export function createReturnsSlices(): ReturnsSlices {
  return {
    returns: createSlice<ReturnsState>({
      returnOrderIdInput: "",
      returnOrderDetails: null,
      returnItemQtys: {},
      returnRefundMethod: "CASH",
      returnReason: "",
      lastReturnSummary: null,
    }),
  };
}

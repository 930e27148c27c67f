// The counter's share of the main window's state: the cart and its pricing inputs, the option
// dialog, the checkout, and the writes to them. The cart is re-priced after every change of
// what prices it (one call on the way, the latest cart wins); the sale's client request id
// lives here, with the cart: it goes when the cart changes or its sale is stored.
import * as api from "../../shell/commands";
import type { ModifierGroupDto, ProductDto, SessionDto } from "../../shell/commands";
import { amountInput, amountText, notANumber, parseMoneyCents } from "../../shell/format";
import { Refusal } from "../../shell/ipc";
import { pricingRefusalInWords } from "../../shell/refusals";
import { createSlice, type Slice } from "../../shell/state/slice";
import { addToCart, DISCOUNT_LABEL, pricingRequest, saleExtrasOf, stepQuantity } from "./cart";
import { latestOnly } from "./pricer";
import { chosenOptions, firstChoices, productOptions, toggleChoice } from "./options";
import { buildPayments, halfOfTotal, newClientRequestId, saleFailure, saleNotice } from "./tender";
import type {
  CartDto,
  CartLine,
  CartModifier,
  CheckoutResultDto,
  CustomerDto,
  PaymentMode,
  PromotionDto,
  SplitSecond,
} from "./types";

export interface PosState {
  cart: CartLine[];
  discountEgp: string;
  saleCustomer: CustomerDto | null;
  couponCode: string;
  redeemReward: boolean;
  recalculatedCart: CartDto | null;
  // Why the latest cart has no price: the backend refused to price it (a discount above the
  // total, a product stopped meanwhile). The sale waits until the cart is mended.
  pricingRefusal: string | null;
  searchText: string;
  modifierModalProduct: ProductDto | null;
  availableModifiers: ModifierGroupDto[];
  // Group id → chosen option ids, in the order chosen.
  selectedModifierOptions: Record<number, number[]>;
  pendingGiftRef: number | null;
}

export interface CheckoutState {
  isCheckoutModal: boolean;
  paymentMode: PaymentMode;
  splitSecondMethod: SplitSecond;
  cashTenderedEgp: string;
  splitCashEgp: string;
  splitCardEgp: string;
  walletNumber: string;
  walletOwner: string;
  isSubmittingCheckout: boolean;
  completedOrder: CheckoutResultDto | null;
}

export interface ShiftUiState {
  isOpenShiftModal: boolean;
  openingFloatEgp: string;
  // What the last shift left in the drawer, while the float field starts from it.
  suggestedFloatNote: number | null;
  // The suggestion is being asked: the float field waits for it, so that an answer arriving
  // while the cashier types never lands in the middle of what is typed.
  suggestingFloat: boolean;
  isCloseShiftModal: boolean;
  drawerPayMode: "supplier" | "owner";
  isDrawerPayOpen: boolean;
}

export interface PosSlices {
  pos: Slice<PosState>;
  checkout: Slice<CheckoutState>;
  shiftUi: Slice<ShiftUiState>;
}

const emptyCart = (): Pick<
  PosState,
  "cart" | "discountEgp" | "saleCustomer" | "couponCode" | "redeemReward" | "recalculatedCart" | "pricingRefusal"
> => ({
  cart: [],
  discountEgp: "0",
  saleCustomer: null,
  couponCode: "",
  redeemReward: false,
  recalculatedCart: null,
  pricingRefusal: null,
});

export function createPosSlices(): PosSlices {
  return {
    pos: createSlice<PosState>({
      ...emptyCart(),
      searchText: "",
      modifierModalProduct: null,
      availableModifiers: [],
      selectedModifierOptions: {},
      pendingGiftRef: null,
    }),
    checkout: createSlice<CheckoutState>({
      isCheckoutModal: false,
      paymentMode: "CASH",
      splitSecondMethod: "WALLET",
      cashTenderedEgp: "",
      splitCashEgp: "",
      splitCardEgp: "",
      walletNumber: "",
      walletOwner: "",
      isSubmittingCheckout: false,
      completedOrder: null,
    }),
    shiftUi: createSlice<ShiftUiState>({
      isOpenShiftModal: false,
      openingFloatEgp: "100.00",
      suggestedFloatNote: null,
      suggestingFloat: false,
      isCloseShiftModal: false,
      drawerPayMode: "supplier",
      isDrawerPayOpen: false,
    }),
  };
}

// What the counter needs from the rest of the shell.
export interface PosContext {
  session(): SessionDto | null;
  hasActiveShift(): boolean;
  gridProducts(): ProductDto[];
  setError(text: string | null): void;
  setStatusNotice(text: string | null): void;
  loadCatalog(): Promise<void>;
}

export interface PosActions {
  setCart(cart: CartLine[]): void;
  setDiscountEgp(text: string): void;
  setSaleCustomer(customer: CustomerDto | null): void;
  setCouponCode(text: string): void;
  setRedeemReward(on: boolean): void;
  setSearchText(text: string): void;
  handleProductClick(product: ProductDto): Promise<void>;
  addToCart(product: ProductDto, modifiers: CartModifier[]): void;
  toggleModifierOption(group: ModifierGroupDto, optionId: number): void;
  handleConfirmModifiers(): void;
  cancelModifiers(): void;
  updateCartQuantity(index: number, step: number): void;
  addGift(promo: PromotionDto, productId: number, productName: string): Promise<void>;
  // The product from the grid, else from a fresh list of the active products; null when gone.
  findProduct(productId: number): Promise<ProductDto | null>;
  openCheckout(): void;
  closeCheckout(): void;
  setCheckout(patch: Partial<CheckoutState>): void;
  handleCompleteSale(): Promise<void>;
  closeSummary(): void;
  // Sign-out: the cart and everything priced from it goes.
  reset(): void;
  // Resolves once the latest cart is priced.
  priced(): Promise<void>;
  // The held client request id, for the tests of the retry rule.
  clientRequestId(): string | null;
}

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
// A refusal of the pricing in its own terms; a failure to reach the program as the call layer
// worded it.
const pricingFailure = (reason: unknown) =>
  reason instanceof Refusal ? pricingRefusalInWords(reason.backendText) : message(reason);

export function createPosActions(slices: PosSlices, ctx: PosContext): PosActions {
  const { pos, checkout } = slices;
  let requestId: string | null = null;
  let submitting = false;

  const pricer = latestOnly(
    (input: { request: ReturnType<typeof pricingRequest>; extras: ReturnType<typeof saleExtrasOf> }) =>
      api.recalculateCart<CartDto>(input.request, input.extras),
    (recalculatedCart) => pos.set({ recalculatedCart, pricingRefusal: null }),
    (reason) => {
      console.error("Failed to price the cart:", message(reason));
      pos.set({ recalculatedCart: null, pricingRefusal: pricingFailure(reason) });
    },
  );

  // Every change of what prices the cart re-prices it.
  let priceInputs = pos.get();
  pos.subscribe(() => {
    const s = pos.get();
    const changed =
      s.cart !== priceInputs.cart ||
      s.discountEgp !== priceInputs.discountEgp ||
      s.saleCustomer !== priceInputs.saleCustomer ||
      s.couponCode !== priceInputs.couponCode ||
      s.redeemReward !== priceInputs.redeemReward;
    priceInputs = s;
    if (!changed) return;
    if (s.cart.length === 0) {
      pricer.cancel();
      pos.set({ recalculatedCart: null, pricingRefusal: null });
      return;
    }
    // A discount that is no number is refused at the cart, never priced as no discount.
    if (s.discountEgp.trim() !== "" && parseMoneyCents(s.discountEgp) === null) {
      pricer.cancel();
      pos.set({ recalculatedCart: null, pricingRefusal: notANumber(DISCOUNT_LABEL) });
      return;
    }
    pricer.request({
      request: pricingRequest(s.cart, s.discountEgp),
      extras: saleExtrasOf(s.saleCustomer, s.couponCode, s.redeemReward),
    });
  });

  // The client request id belongs to the cart: a cart whose lines or discount changed is
  // another sale, with an id of its own. Closing and reopening the checkout, or choosing
  // other tenders, keeps it, so after a reply that never came the same cart is retried, never
  // recorded twice (a sale already stored under it with other tenders is refused instead).
  let saleInputs = pos.get();
  pos.subscribe(() => {
    const s = pos.get();
    if (s.cart !== saleInputs.cart || s.discountEgp !== saleInputs.discountEgp) requestId = null;
    saleInputs = s;
  });

  const add = (product: ProductDto, modifiers: CartModifier[]) => {
    const gift = pos.get().pendingGiftRef;
    pos.set({ pendingGiftRef: null, cart: addToCart(pos.get().cart, product, modifiers, gift ?? undefined) });
  };

  const handleProductClick = async (product: ProductDto) => {
    const groups = await productOptions(product.id);
    if (groups.length === 0) {
      add(product, []);
      return;
    }
    pos.set({ modifierModalProduct: product, availableModifiers: groups, selectedModifierOptions: firstChoices(groups) });
  };

  const findProduct = async (productId: number) => {
    const inGrid = ctx.gridProducts().find((p) => p.id === productId);
    if (inGrid) return inGrid;
    try {
      return (await api.listProducts(undefined, true)).find((p) => p.id === productId) ?? null;
    } catch {
      return null;
    }
  };

  const actions: PosActions = {
    setCart: (cart) => pos.set({ cart }),
    setDiscountEgp: (discountEgp) => pos.set({ discountEgp }),
    setSaleCustomer: (saleCustomer) =>
      pos.set(saleCustomer ? { saleCustomer } : { saleCustomer: null, redeemReward: false }),
    setCouponCode: (couponCode) => pos.set({ couponCode }),
    setRedeemReward: (redeemReward) => pos.set({ redeemReward }),
    setSearchText: (searchText) => pos.set({ searchText }),
    handleProductClick,
    addToCart: add,

    toggleModifierOption(group, optionId) {
      pos.set({ selectedModifierOptions: toggleChoice(pos.get().selectedModifierOptions, group, optionId) });
    },

    handleConfirmModifiers() {
      const { modifierModalProduct: product, availableModifiers, selectedModifierOptions } = pos.get();
      if (!product) return;
      add(product, chosenOptions(availableModifiers, selectedModifierOptions));
      pos.set({ modifierModalProduct: null, availableModifiers: [], selectedModifierOptions: {} });
    },

    cancelModifiers() {
      pos.set({ modifierModalProduct: null, availableModifiers: [], selectedModifierOptions: {}, pendingGiftRef: null });
    },

    updateCartQuantity(index, step) {
      pos.set({ cart: stepQuantity(pos.get().cart, index, step) });
    },

    async addGift(promo, productId, productName) {
      const product = await findProduct(productId);
      if (!product) {
        ctx.setError(`«${productName}» مش متاح دلوقتي.`);
        return;
      }
      pos.set({ pendingGiftRef: promo.id });
      await handleProductClick(product);
    },

    findProduct,

    openCheckout() {
      if (!ctx.hasActiveShift()) {
        ctx.setError("يجب فتح وردية أولاً للتمكن من إتمام عمليات البيع");
        return;
      }
      if (pos.get().cart.length === 0 || pos.get().pricingRefusal !== null) return;
      requestId ??= newClientRequestId();
      const total = pos.get().recalculatedCart?.grandTotalCents ?? 0;
      checkout.set({
        cashTenderedEgp: amountInput(total),
        splitCashEgp: halfOfTotal(total),
        splitCardEgp: halfOfTotal(total),
        isCheckoutModal: true,
      });
      api.getStoreSettings().then(
        (s) => checkout.set({ walletNumber: s.walletNumber ?? "", walletOwner: s.walletOwnerName ?? "" }),
        () => undefined,
      );
    },

    closeCheckout: () => checkout.set({ isCheckoutModal: false }),
    setCheckout: (patch) => checkout.set(patch),

    async handleCompleteSale() {
      const refused = pos.get().pricingRefusal;
      if (refused !== null && !submitting) ctx.setError(refused);
      if (!ctx.session() || !pos.get().recalculatedCart || !ctx.hasActiveShift() || submitting) return;
      submitting = true;
      checkout.set({ isSubmittingCheckout: true });
      ctx.setError(null);
      try {
        // The total the cashier confirms is the latest cart's.
        await pricer.settled();
        const s = pos.get();
        if (s.pricingRefusal !== null) {
          ctx.setError(s.pricingRefusal);
          return;
        }
        const c = checkout.get();
        const total = s.recalculatedCart?.grandTotalCents ?? 0;
        const built = buildPayments(c.paymentMode, c.splitSecondMethod, c.splitCashEgp, c.splitCardEgp, total);
        if ("error" in built) {
          ctx.setError(built.error);
          return;
        }
        requestId ??= newClientRequestId();
        const request = {
          ...pricingRequest(s.cart, s.discountEgp),
          expectedTotalCents: total,
          payments: built.payments,
          clientRequestId: requestId,
        };
        let result: CheckoutResultDto;
        try {
          result = await api.completeSale<CheckoutResultDto>(request, saleExtrasOf(s.saleCustomer, s.couponCode, s.redeemReward));
        } catch (reason) {
          ctx.setError(saleFailure(message(reason)));
          return;
        }
        requestId = null;
        const balance = c.paymentMode === "BALANCE" || c.splitSecondMethod === "BALANCE";
        pos.set(emptyCart());
        checkout.set({
          completedOrder: result,
          isCheckoutModal: false,
          ...(balance ? { paymentMode: "CASH" as const, splitSecondMethod: "WALLET" as const } : {}),
        });
        ctx.setStatusNotice(saleNotice(result, amountText(result.totalCents)));
        void ctx.loadCatalog();
      } finally {
        submitting = false;
        checkout.set({ isSubmittingCheckout: false });
      }
    },

    closeSummary: () => checkout.set({ completedOrder: null }),

    reset() {
      pricer.cancel();
      requestId = null;
      pos.set({ ...emptyCart(), modifierModalProduct: null, availableModifiers: [], selectedModifierOptions: {}, pendingGiftRef: null });
      checkout.set({ isCheckoutModal: false, completedOrder: null });
    },

    priced: () => pricer.settled(),
    clientRequestId: () => requestId,
  };
  return actions;
}

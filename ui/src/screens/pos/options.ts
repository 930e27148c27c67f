// The choice of a product's options, as the till's option dialog makes it and every page that
// lets someone order a product with options (the customer-order dialog, a table's page) shares.
import * as api from "../../shell/commands";
import type { ModifierGroupDto } from "../../shell/commands";
import type { CartModifier } from "./types";

export type OptionChoice = Record<number, number[]>;

// The product's option groups; none when they cannot be read, so the product is added as it
// is and the backend, pricing it, says what is missing.
export async function productOptions(productId: number): Promise<ModifierGroupDto[]> {
  try {
    return await api.getProductModifiers(productId);
  } catch {
    return [];
  }
}

// What the dialog opens with: each required group's first option, nothing of the others.
export function firstChoices(groups: readonly ModifierGroupDto[]): OptionChoice {
  const selected: OptionChoice = {};
  for (const g of groups) selected[g.id] = g.isRequired && g.options.length > 0 ? [g.options[0]!.id] : [];
  return selected;
}

// A press on an option: a group of several choices takes or drops it, a single-choice group
// takes it in place of the one before.
export function toggleChoice(selected: OptionChoice, group: ModifierGroupDto, optionId: number): OptionChoice {
  const chosen = selected[group.id] ?? [];
  const next = group.allowMultiple
    ? chosen.includes(optionId)
      ? chosen.filter((id) => id !== optionId)
      : [...chosen, optionId]
    : [optionId];
  return { ...selected, [group.id]: next };
}

// The chosen options in the order of their groups, as the cart keeps them.
export function chosenOptions(groups: readonly ModifierGroupDto[], selected: OptionChoice): CartModifier[] {
  const modifiers: CartModifier[] = [];
  for (const group of groups) {
    for (const id of selected[group.id] ?? []) {
      const option = group.options.find((o) => o.id === id);
      if (option) modifiers.push({ groupId: group.id, optionId: option.id, name: option.name, priceDeltaCents: option.priceDeltaCents });
    }
  }
  return modifiers;
}

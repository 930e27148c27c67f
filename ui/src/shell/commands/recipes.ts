// Raw materials, recipes and product costs.
import { invokeCommand, type Args } from "../ipc";

export interface RawMaterialDto {
  id: number;
  sku: string;
  name: string;
  category: string;
  baseUnit: string;
  currentStockMilli: number;
  minimumThresholdMilli: number;
  costPerBaseUnitMilliCents: number;
  isLowStock: boolean;
  isActive: boolean;
}

export interface ModifierOptionRecipeDto {
  id: number;
  modifierOptionId: number;
  modifierOptionName: string;
  rawMaterialId: number;
  rawMaterialName: string;
  baseUnit: string;
  quantityMilli: number;
  costPerBaseUnitMilliCents: number;
  lineCostCents: number;
  isActive: boolean;
}

export const listRawMaterials = (filter: Args = {}) =>
  invokeCommand<RawMaterialDto[]>("list_raw_materials", { filter });
export const getRawMaterial = (id: number) => invokeCommand<RawMaterialDto>("get_raw_material", { id });
export const createRawMaterial = (input: Args) =>
  invokeCommand<RawMaterialDto>("create_raw_material", { input });
export const updateRawMaterial = (input: Args) =>
  invokeCommand<RawMaterialDto>("update_raw_material", { input });
export const toggleRawMaterialActive = <T = unknown>(id: number) =>
  invokeCommand<T>("toggle_raw_material_active", { id });
export const adjustRawMaterialStock = (input: Args) =>
  invokeCommand<RawMaterialDto>("adjust_raw_material_stock", { input });
export const setProductRecipe = <T = unknown>(input: Args) =>
  invokeCommand<T>("set_product_recipe", { input });
export const getActiveRecipeForProduct = <T = unknown>(productId: number) =>
  invokeCommand<T>("get_active_recipe_for_product", { productId });
export const getRecipeById = <T = unknown>(recipeId: number) =>
  invokeCommand<T>("get_recipe_by_id", { recipeId });
export const listRecipeHistory = <T = unknown>(productId: number) =>
  invokeCommand<T>("list_recipe_history", { productId });
export const calculateProductCost = <T = unknown>(
  productId: number,
  selectedModifierOptionIds: number[] = [],
) => invokeCommand<T>("calculate_product_cost", { productId, selectedModifierOptionIds });
export const getModifierOptionRecipes = (modifierOptionId: number) =>
  invokeCommand<ModifierOptionRecipeDto[]>("get_modifier_option_recipes", { modifierOptionId });
export const setModifierOptionRecipe = (input: Args) =>
  invokeCommand<ModifierOptionRecipeDto>("set_modifier_option_recipe", { input });
export const removeModifierOptionRecipe = <T = unknown>(
  modifierOptionId: number,
  rawMaterialId: number,
) => invokeCommand<T>("remove_modifier_option_recipe", { modifierOptionId, rawMaterialId });

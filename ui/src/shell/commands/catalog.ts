// Catalog: categories, products, modifiers, and the clean-up removals.
import { invokeCommand, type Args } from "../ipc";

export interface CategoryDto {
  id: number;
  name: string;
  sortOrder: number;
  isActive: boolean;
  isAvailableOnline: boolean;
}

export interface ProductDto {
  id: number;
  categoryId: number;
  categoryName: string | null;
  name: string;
  barcode: string | null;
  costPriceCents: number;
  sellingPriceCents: number;
  stock: number;
  trackInventory: boolean;
  isActive: boolean;
  isAvailableOnline: boolean;
  onlineDescription: string | null;
  onlineImageUrl: string | null;
}

export interface ModifierOptionDto {
  id: number;
  groupId: number;
  name: string;
  priceDeltaCents: number;
}

export interface ModifierGroupDto {
  id: number;
  name: string;
  isRequired: boolean;
  allowMultiple: boolean;
  options: ModifierOptionDto[];
}

export const listCategories = (activeOnly = true) =>
  invokeCommand<CategoryDto[]>("list_categories", { activeOnly });
export const createCategory = (input: Args) =>
  invokeCommand<CategoryDto>("create_category", { input });
export const updateCategory = (input: Args) =>
  invokeCommand<CategoryDto>("update_category", { input });
export const deleteCategory = (id: number) => invokeCommand<unknown>("delete_category", { id });
export const listProducts = (categoryId?: number | null, activeOnly = true) =>
  invokeCommand<ProductDto[]>("list_products", { categoryId, activeOnly });
export const searchProducts = (query: string) =>
  invokeCommand<ProductDto[]>("search_products", { query });
export const createProduct = (input: Args) =>
  invokeCommand<ProductDto>("create_product", { input });
export const updateProduct = (input: Args) =>
  invokeCommand<ProductDto>("update_product", { input });
export const setProductActive = (productId: number, isActive: boolean) =>
  invokeCommand<unknown>("set_product_active", { productId, isActive });
export const getProductModifiers = (productId: number) =>
  invokeCommand<ModifierGroupDto[]>("get_product_modifiers", { productId });
// Both answer the new row's id.
export const createModifierGroup = (input: Args) => invokeCommand<number>("create_modifier_group", { input });
export const createModifierOption = (input: Args) => invokeCommand<number>("create_modifier_option", { input });
export const updateModifierOption = <T = unknown>(
  optionId: number,
  name: string,
  priceDeltaCents: number,
) => invokeCommand<T>("update_modifier_option", { optionId, name, priceDeltaCents });
export const deleteModifierOption = (optionId: number) =>
  invokeCommand<unknown>("delete_modifier_option", { optionId });
export const linkProductModifier = (input: Args) =>
  invokeCommand<unknown>("link_product_modifier", { input });
export const unlinkProductModifier = (productId: number, groupId: number) =>
  invokeCommand<unknown>("unlink_product_modifier", { productId, groupId });
export const supplierRemove = <T = unknown>(supplierId: number) =>
  invokeCommand<T>("supplier_remove", { supplierId });
export const rawMaterialRemove = <T = unknown>(rawMaterialId: number) =>
  invokeCommand<T>("raw_material_remove", { rawMaterialId });

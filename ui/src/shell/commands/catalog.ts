// Catalog: categories, products, modifiers, and the clean-up removals.
import { invokeCommand, type Args } from "../ipc";

export interface CategoryDto {
  id: number;
  name: string;
  [field: string]: unknown;
}

export interface ProductDto {
  id: number;
  name: string;
  categoryId: number | null;
  [field: string]: unknown;
}

export const listCategories = (activeOnly = true) =>
  invokeCommand<CategoryDto[]>("list_categories", { activeOnly });
export const createCategory = (sessionToken: string, input: Args) =>
  invokeCommand<CategoryDto>("create_category", { sessionToken, input });
export const updateCategory = (sessionToken: string, input: Args) =>
  invokeCommand<CategoryDto>("update_category", { sessionToken, input });
export const deleteCategory = (sessionToken: string, id: number) =>
  invokeCommand<unknown>("delete_category", { sessionToken, id });
export const listProducts = (categoryId?: number | null, activeOnly = true) =>
  invokeCommand<ProductDto[]>("list_products", { categoryId, activeOnly });
export const searchProducts = (query: string) =>
  invokeCommand<ProductDto[]>("search_products", { query });
export const createProduct = (sessionToken: string, input: Args) =>
  invokeCommand<ProductDto>("create_product", { sessionToken, input });
export const updateProduct = (sessionToken: string, input: Args) =>
  invokeCommand<ProductDto>("update_product", { sessionToken, input });
export const setProductActive = (sessionToken: string, productId: number, isActive: boolean) =>
  invokeCommand<unknown>("set_product_active", { sessionToken, productId, isActive });
export const getProductModifiers = <T = unknown>(productId: number) =>
  invokeCommand<T>("get_product_modifiers", { productId });
export const createModifierGroup = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("create_modifier_group", { sessionToken, input });
export const createModifierOption = <T = unknown>(sessionToken: string, input: Args) =>
  invokeCommand<T>("create_modifier_option", { sessionToken, input });
export const updateModifierOption = <T = unknown>(
  sessionToken: string,
  optionId: number,
  name: string,
  priceDeltaCents: number,
) => invokeCommand<T>("update_modifier_option", { sessionToken, optionId, name, priceDeltaCents });
export const deleteModifierOption = (sessionToken: string, optionId: number) =>
  invokeCommand<unknown>("delete_modifier_option", { sessionToken, optionId });
export const linkProductModifier = (sessionToken: string, input: Args) =>
  invokeCommand<unknown>("link_product_modifier", { sessionToken, input });
export const unlinkProductModifier = (sessionToken: string, productId: number, groupId: number) =>
  invokeCommand<unknown>("unlink_product_modifier", { sessionToken, productId, groupId });
export const supplierRemove = <T = unknown>(sessionToken: string, supplierId: number) =>
  invokeCommand<T>("supplier_remove", { sessionToken, supplierId });
export const rawMaterialRemove = <T = unknown>(sessionToken: string, rawMaterialId: number) =>
  invokeCommand<T>("raw_material_remove", { sessionToken, rawMaterialId });

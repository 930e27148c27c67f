// The menu: categories in the side column, the products of the chosen one in the table, and the
// product form. The screen keeps its own lists and tells the counter when the menu changed.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import type { CategoryDto, ProductDto } from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { amountText } from "../../shell/format";
import { DialogActions, EmptyState } from "../../shell/forms/FormParts";
import { Icon } from "../../shell/icons";
import { useActions, usePermissions } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { checkMenuFile, menuImportNotice, type MenuImportResult } from "./menuImport";
import {
  categoryWith,
  formFromProduct,
  newProductForm,
  productToSave,
  productWithOnline,
  sortCategories,
  type ProductForm,
} from "./productForm";
import { ProductPanel } from "./ProductPanel";
import { readImportFile } from "../imports/readImportFile";


type Selection = "ALL" | number;

interface PendingImport {
  fileName: string;
  text: string;
  categories: number;
  products: number;
}

export function CatalogScreen() {
  const { can } = usePermissions();
  const { setError, loadCatalog } = useActions();
  const [categories, setCategories] = useState<CategoryDto[]>([]);
  const [products, setProducts] = useState<ProductDto[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selected, setSelected] = useState<Selection>("ALL");
  const [newCategory, setNewCategory] = useState("");
  const [form, setForm] = useState<ProductForm | null>(null);
  const [pendingImport, setPendingImport] = useState<PendingImport | null>(null);
  const [archiveMissing, setArchiveMissing] = useState(true);
  const fileInput = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  const allowed = can("CATALOG");

  const load = useCallback(async () => {
    const [c, p] = await Promise.all([api.listCategories(false), api.listProducts(undefined, false)]);
    if (!mounted.current) return;
    setCategories(sortCategories(c));
    setProducts(p);
    setLoaded(true);
  }, []);

  useEffect(() => {
    mounted.current = true;
    if (allowed) load().catch((reason) => mounted.current && setError(message(reason)));
    return () => {
      mounted.current = false;
    };
  }, [allowed, load, setError]);

  // Every change: the notice it yields, both lists afresh, and the counter's menu.
  const afterChange = useCallback(async () => {
    await load();
    void loadCatalog();
  }, [load, loadCatalog]);
  const { busy, run: change } = useBusyAction(afterChange);

  if (!allowed) return <div className="screen screen-refused">إدارة الأصناف متاحة للمالك والمدير فقط.</div>;

  const countIn = (categoryId: number) => products.filter((p) => p.categoryId === categoryId).length;
  const onlineCount = products.filter((p) => p.isActive && p.isAvailableOnline).length;
  const selectedCategory = selected === "ALL" ? null : (categories.find((c) => c.id === selected) ?? null);
  const shown = selected === "ALL" ? products : products.filter((p) => p.categoryId === selected);

  const addCategory = (e: FormEvent) => {
    e.preventDefault();
    const name = newCategory.trim();
    if (name === "" || busy) return;
    void change(async () => {
      await api.createCategory({ name, sortOrder: categories.length + 1, isAvailableOnline: true });
      setNewCategory("");
      return `تمت إضافة قسم «${name}».`;
    });
  };

  const removeCategory = (c: CategoryDto) =>
    void change(async () => {
      await api.deleteCategory(c.id);
      setSelected((s) => (s === c.id ? "ALL" : s));
      return `اتمسح قسم «${c.name}».`;
    });

  const saveProduct = () => {
    if (!form) return;
    const check = productToSave(form);
    if (check === null) return;
    if (!check.ok) return setError(check.message);
    void change(async () => {
      if (check.isNew) await api.createProduct(check.input);
      else await api.updateProduct(check.input);
      setForm(null);
      return check.isNew ? `تمت إضافة «${check.name}».` : `تم حفظ «${check.name}».`;
    });
  };

  const chooseMenuFile = async (file: File) => {
    const read = await readImportFile(file);
    if (!read.ok) return setError(read.message);
    const text = read.text;
    const check = checkMenuFile(text);
    if (!check.ok) return setError(check.message);
    setArchiveMissing(true);
    setPendingImport({ fileName: file.name, text, categories: check.categories, products: check.products });
  };

  const importMenu = (pending: PendingImport) =>
    void change(async () => {
      const result = await api.catalogImportMenu<MenuImportResult>(pending.text, archiveMissing);
      setPendingImport(null);
      return menuImportNotice(result);
    });

  return (
    <div className="screen catalog-screen">
      <aside className="catalog-side panel">
        <h2>الأصناف</h2>
        <p className="muted">{onlineCount} صنف ظاهر في المنيو الإلكتروني</p>
        <ul className="category-list">
          <li>
            <button
              type="button"
              className={`category-pick ${selected === "ALL" ? "is-selected" : ""}`}
              aria-pressed={selected === "ALL"}
              onClick={() => setSelected("ALL")}
            >
              كل الأصناف ({products.length})
            </button>
          </li>
          {categories.map((c) => {
            const count = countIn(c.id);
            return (
              <li key={c.id} className="category-entry" data-category={c.name}>
                <button
                  type="button"
                  className={`category-pick ${selected === c.id ? "is-selected" : ""}`}
                  aria-pressed={selected === c.id}
                  onClick={() => setSelected(c.id)}
                >
                  <span className={c.isActive ? undefined : "struck"}>{c.name}</span>{" "}
                  <span className="muted">({count})</span>
                </button>
                <div className="category-flags">
                  <label className="choice">
                    <input
                      type="checkbox"
                      checked={c.isActive}
                      disabled={busy}
                      onChange={(e) => void change(() => api.updateCategory(categoryWith(c, { isActive: e.target.checked })).then(() => undefined))}
                    />
                    مفعّل
                  </label>
                  <label className="choice">
                    <input
                      type="checkbox"
                      checked={c.isAvailableOnline}
                      disabled={busy}
                      onChange={(e) =>
                        void change(() =>
                          api.updateCategory(categoryWith(c, { isAvailableOnline: e.target.checked })).then(() => undefined),
                        )
                      }
                    />
                    أونلاين
                  </label>
                  {count === 0 && (
                    <button
                      type="button"
                      className="button button-small button-danger-quiet"
                      disabled={busy}
                      onClick={() => removeCategory(c)}
                    >
                      مسح
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
        <form noValidate className="category-new" onSubmit={addCategory}>
          <input
            aria-label="قسم جديد"
            placeholder="قسم جديد"
            maxLength={80}
            value={newCategory}
            onChange={(e) => setNewCategory(e.target.value)}
          />
          <button type="submit" className="button button-small" disabled={busy || newCategory.trim() === ""}>
            إضافة
          </button>
        </form>
      </aside>

      <section className="catalog-main">
        <header className="screen-header">
          <h1>
            <Icon name="CATALOG" /> {selectedCategory ? selectedCategory.name : "كل الأصناف"} · {shown.length} صنف
          </h1>
          <div className="row-actions">
            <input
              ref={fileInput}
              type="file"
              name="menuFile"
              accept=".json,application/json"
              hidden
              onChange={(e) => {
                const chosen = e.target.files?.[0] ?? null;
                e.target.value = "";
                if (chosen) chooseMenuFile(chosen).catch((reason) => setError(message(reason)));
              }}
            />
            <button type="button" className="button" disabled={busy} onClick={() => fileInput.current?.click()}>
              استيراد منيو
            </button>
            <button
              type="button"
              className="button button-primary"
              disabled={categories.length === 0}
              title={categories.length === 0 ? "أضف قسمًا أولًا" : undefined}
              onClick={() => setForm(newProductForm(selected === "ALL" ? (categories[0]?.id ?? null) : selected))}
            >
              <Icon name="PLUS" size={18} /> إضافة صنف
            </button>
          </div>
        </header>

        {loaded && categories.length === 0 ? (
          <EmptyState>ابدأ بإضافة قسم (مثل «مشروبات ساخنة») من القائمة الجانبية.</EmptyState>
        ) : (
          <table className="table products-table">
            <thead>
              <tr>
                <th>الصنف</th>
                <th>القسم</th>
                <th>السعر</th>
                <th>المخزون</th>
                <th>مفعّل</th>
                <th>أونلاين</th>
                <th>
                  <span className="sr-only">تعديل</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.length === 0 ? (
                <tr>
                  <td colSpan={7} className="muted">
                    لا توجد أصناف في هذا القسم.
                  </td>
                </tr>
              ) : (
                shown.map((p) => (
                  <tr key={p.id} data-product={p.name}>
                    <td>
                      <span className={p.isActive ? undefined : "struck"}>{p.name}</span>
                      {p.onlineDescription && <small className="muted product-description">{p.onlineDescription}</small>}
                    </td>
                    <td>{p.categoryName}</td>
                    <td className="mono">{amountText(p.sellingPriceCents)}</td>
                    <td className="mono">{p.trackInventory ? p.stock : "—"}</td>
                    <td>
                      <input
                        type="checkbox"
                        aria-label="مفعّل"
                        checked={p.isActive}
                        disabled={busy}
                        onChange={(e) => void change(() => api.setProductActive(p.id, e.target.checked).then(() => undefined))}
                      />
                    </td>
                    <td>
                      <input
                        type="checkbox"
                        aria-label="أونلاين"
                        checked={p.isAvailableOnline}
                        disabled={busy}
                        onChange={(e) =>
                          void change(() => api.updateProduct(productWithOnline(p, e.target.checked)).then(() => undefined))
                        }
                      />
                    </td>
                    <td>
                      <button type="button" className="button button-small" onClick={() => setForm(formFromProduct(p))}>
                        تعديل
                      </button>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        )}
      </section>

      {form && (
        <ProductPanel
          key={form.id ?? "new"}
          form={form}
          categories={categories}
          busy={busy}
          onChange={setForm}
          onSave={saveProduct}
          onClose={() => setForm(null)}
        />
      )}

      {pendingImport && (
        <Dialog title="استيراد منيو" onClose={() => setPendingImport(null)}>
          <form noValidate
            className="form"
            onSubmit={(e) => {
              e.preventDefault();
              importMenu(pendingImport);
            }}
          >
            <p>
              {pendingImport.fileName}: {pendingImport.categories} قسم و {pendingImport.products} صنف.
            </p>
            <p className="muted">
              الأصناف الموجودة بنفس الاسم في نفس القسم يتحدّث سعرها ووصفها وأحجامها، والجديدة تتضاف وتظهر في المنيو
              الإلكتروني.
            </p>
            <label className="choice">
              <input type="checkbox" checked={archiveMissing} onChange={(e) => setArchiveMissing(e.target.checked)} />
              أرشفة الأصناف والأقسام اللي مش موجودة في الملف
            </label>
            <small className="muted">مش بتتمسح: بتختفي من البيع والمنيو، وفواتيرها القديمة تفضل زي ما هي.</small>
            <DialogActions onCancel={() => setPendingImport(null)} submit="استيراد" disabled={busy} />
          </form>
        </Dialog>
      )}
    </div>
  );
}

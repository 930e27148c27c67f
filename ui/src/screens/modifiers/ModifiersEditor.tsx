// The sizes and add-ons of one product, inside its form: the linked groups, their options with
// the price each adds, and each option's recipe.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import * as api from "../../shell/commands";
import type { ModifierGroupDto, ModifierOptionDto } from "../../shell/commands";
import { Icon } from "../../shell/icons";
import { useActions } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { centsShort } from "../../shell/units";
import { GROUP_KINDS, groupDescription, groupToAdd, optionToSave, presetKind, type GroupKind } from "./modifierRules";
import { OptionRecipePanel } from "./OptionRecipePanel";


interface Typed {
  name: string;
  price: string;
}

const onEnter = (action: () => void) => (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === "Enter") {
    e.preventDefault();
    action();
  }
};

function IconAction({
  icon,
  title,
  disabled,
  onClick,
  expanded,
}: {
  icon: string;
  title: string;
  disabled?: boolean;
  onClick(): void;
  expanded?: boolean;
}) {
  return (
    <button
      type="button"
      className="icon-button"
      title={title}
      aria-label={title}
      aria-expanded={expanded}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} size={16} />
    </button>
  );
}

export function ModifiersEditor({ productId }: { productId: number }) {
  const { setError, loadCatalog } = useActions();
  const [groups, setGroups] = useState<ModifierGroupDto[]>([]);
  const [edits, setEdits] = useState<Record<number, Typed>>({});
  const [drafts, setDrafts] = useState<Record<number, Typed>>({});
  const [chooser, setChooser] = useState<{ kind: GroupKind; name: string } | null>(null);
  const [recipeFor, setRecipeFor] = useState<number | null>(null);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    const list = await api.getProductModifiers(productId);
    if (!mounted.current) return;
    setGroups(list);
    setEdits({});
  }, [productId]);

  useEffect(() => {
    mounted.current = true;
    load().catch((reason) => mounted.current && setError(message(reason)));
    return () => {
      mounted.current = false;
    };
  }, [load, setError]);

  const afterChange = useCallback(async () => {
    await load();
    void loadCatalog();
  }, [load, loadCatalog]);
  const { busy, run: change } = useBusyAction(afterChange);

  const saveOption = (option: ModifierOptionDto) => {
    const typed = edits[option.id];
    if (!typed || busy) return;
    const check = optionToSave(typed.name, typed.price, option.priceDeltaCents);
    if (!check.ok) return setError(check.message);
    void change(async () => {
      await api.updateModifierOption(option.id, check.name, check.priceDeltaCents);
      return "تم الحفظ.";
    });
  };

  const addOption = (group: ModifierGroupDto) => {
    if (busy) return;
    const typed = drafts[group.id] ?? { name: "", price: "" };
    const check = optionToSave(typed.name, typed.price);
    if (!check.ok) return setError(check.message);
    void change(async () => {
      await api.createModifierOption({ groupId: group.id, name: check.name, priceDeltaCents: check.priceDeltaCents });
      setDrafts((d) => ({ ...d, [group.id]: { name: "", price: "" } }));
      return `تمت إضافة «${check.name}».`;
    });
  };

  const addGroup = () => {
    if (!chooser || busy) return;
    const group = groupToAdd(chooser.kind, chooser.name);
    void change(async () => {
      const groupId = await api.createModifierGroup(group);
      await api.linkProductModifier({ productId, groupId });
      setChooser(null);
      return `تمت إضافة «${group.name}». ضيف الاختيارات بتاعتها.`;
    });
  };

  const editOf = (o: ModifierOptionDto): Typed => edits[o.id] ?? { name: o.name, price: centsShort(o.priceDeltaCents) };
  const typeEdit = (o: ModifierOptionDto, patch: Partial<Typed>) =>
    setEdits((e) => ({ ...e, [o.id]: { ...editOf(o), ...patch } }));
  const draftOf = (g: ModifierGroupDto): Typed => drafts[g.id] ?? { name: "", price: "" };
  const typeDraft = (g: ModifierGroupDto, patch: Partial<Typed>) =>
    setDrafts((d) => ({ ...d, [g.id]: { ...draftOf(g), ...patch } }));

  return (
    <fieldset className="modifiers-editor" data-busy={busy}>
      <legend>الأحجام والإضافات</legend>
      {groups.length === 0 && <p className="muted">مفيش أحجام أو إضافات. الصنف بيتباع بسعره الأساسي.</p>}
      {groups.map((group) => (
        <section key={group.id} className="modifier-group" data-group={group.name}>
          <header className="modifier-group-header">
            <div>
              <strong>{group.name}</strong> <small className="muted">{groupDescription(group)}</small>
            </div>
            <IconAction
              icon="CLOSE"
              title="شيل المجموعة من الصنف"
              disabled={busy}
              onClick={() =>
                void change(async () => {
                  await api.unlinkProductModifier(productId, group.id);
                  return `اتشالت «${group.name}» من الصنف.`;
                })
              }
            />
          </header>
          {group.options.map((option) => {
            const typed = editOf(option);
            const pending = option.id in edits;
            return (
              <div key={option.id} className="option-block">
                <div className="option-row" data-option={option.name}>
                  <input
                    aria-label="اسم الاختيار"
                    value={typed.name}
                    onChange={(e) => typeEdit(option, { name: e.target.value })}
                  />
                  <span aria-hidden="true">+</span>
                  <input
                    aria-label="السعر الإضافي"
                    className="price-input"
                    inputMode="decimal"
                    value={typed.price}
                    onChange={(e) => typeEdit(option, { price: e.target.value })}
                    onKeyDown={onEnter(() => saveOption(option))}
                  />
                  {pending ? (
                    <IconAction icon="CHECK" title="حفظ" disabled={busy} onClick={() => saveOption(option)} />
                  ) : (
                    <IconAction
                      icon="TRASH"
                      title="مسح"
                      disabled={busy}
                      onClick={() =>
                        void change(async () => {
                          await api.deleteModifierOption(option.id);
                          return `اتمسح «${option.name}».`;
                        })
                      }
                    />
                  )}
                  <IconAction
                    icon="RECIPES"
                    title="وصفة الاختيار: الخامات اللي بيسحبها من المخزن"
                    expanded={recipeFor === option.id}
                    onClick={() => setRecipeFor((current) => (current === option.id ? null : option.id))}
                  />
                </div>
                {recipeFor === option.id && <OptionRecipePanel option={option} />}
              </div>
            );
          })}
          <div className="option-row option-new">
            <input
              aria-label="اختيار جديد"
              placeholder="اختيار جديد"
              value={draftOf(group).name}
              onChange={(e) => typeDraft(group, { name: e.target.value })}
              onKeyDown={onEnter(() => addOption(group))}
            />
            <span aria-hidden="true">+</span>
            <input
              aria-label="سعر الاختيار الجديد"
              className="price-input"
              inputMode="decimal"
              placeholder="0"
              value={draftOf(group).price}
              onChange={(e) => typeDraft(group, { price: e.target.value })}
              onKeyDown={onEnter(() => addOption(group))}
            />
            <IconAction icon="PLUS" title="إضافة" disabled={busy} onClick={() => addOption(group)} />
          </div>
        </section>
      ))}
      {chooser === null ? (
        <button
          type="button"
          className="button button-dashed"
          onClick={() => setChooser({ kind: presetKind(groups), name: "" })}
        >
          <Icon name="PLUS" size={16} /> أحجام أو إضافات
        </button>
      ) : (
        <div className="group-chooser">
          <div className="choices-column" role="radiogroup" aria-label="نوع المجموعة">
            {GROUP_KINDS.map((k) => (
              <label key={k.kind} className="choice choice-with-hint">
                <input
                  type="radio"
                  name={`group-kind-${productId}`}
                  checked={chooser.kind === k.kind}
                  onChange={() => setChooser({ ...chooser, kind: k.kind })}
                />
                <span>
                  {k.label}
                  <small className="muted">{k.hint}</small>
                </span>
              </label>
            ))}
          </div>
          <input
            aria-label="اسم المجموعة"
            placeholder="اسم المجموعة"
            value={chooser.name}
            onChange={(e) => setChooser({ ...chooser, name: e.target.value })}
            onKeyDown={onEnter(addGroup)}
          />
          <div className="dialog-actions">
            <button type="button" className="button" onClick={() => setChooser(null)}>
              إلغاء
            </button>
            <button type="button" className="button button-primary" disabled={busy} onClick={addGroup}>
              إضافة المجموعة
            </button>
          </div>
        </div>
      )}
    </fieldset>
  );
}

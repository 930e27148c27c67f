// The two dialogs of a cart line: choosing a product's options, and the note for the bar.
import { useState, type FormEvent, type ReactNode } from "react";
import { businessLabel, useBusinessType } from "../../shell/business";
import type { ModifierGroupDto } from "../../shell/commands";
import { Dialog, DialogAlert, DialogFrame } from "../../shell/Dialog";
import { amountPlain } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { usePos, usePosActions } from "../../shell/state/AppState";
import { NOTE_MAX, noteParts, saveNote, togglePreset } from "./cart";
import { chosenOptions, firstChoices, toggleChoice, type OptionChoice } from "./options";
import type { CartModifier } from "./types";

export function ModifierDialog() {
  const { modifierModalProduct: product, availableModifiers, selectedModifierOptions } = usePos();
  const pos = usePosActions();
  if (!product) return null;
  return (
    <OptionsDialog
      product={product}
      groups={availableModifiers}
      selected={selectedModifierOptions}
      onToggle={pos.toggleModifierOption}
      onConfirm={pos.handleConfirmModifiers}
      onCancel={pos.cancelModifiers}
      alert={<DialogAlert />}
    />
  );
}

// The option dialog itself: the till's, the customer-order dialog's and a table page's.
export function OptionsDialog({
  product,
  groups,
  selected,
  onToggle,
  onConfirm,
  onCancel,
  alert,
}: {
  product: { name: string; sellingPriceCents: number };
  groups: readonly ModifierGroupDto[];
  selected: OptionChoice;
  onToggle(group: ModifierGroupDto, optionId: number): void;
  onConfirm(): void;
  onCancel(): void;
  alert: ReactNode;
}) {
  return (
    <DialogFrame title={product.name} onClose={onCancel} alert={alert}>
      <p className="muted">السعر الأساسي: {amountPlain(product.sellingPriceCents)} ج.م</p>
      {groups.map((group) => {
        const chosen = selected[group.id] ?? [];
        return (
          <fieldset key={group.id} className="modifier-group" data-group={group.name}>
            <legend>
              {group.name}{" "}
              <span className="muted">
                {group.isRequired ? "مطلوب" : "اختياري"} • {group.allowMultiple ? "متعدد" : "خيار واحد"}
              </span>
            </legend>
            <div className="modifier-options">
              {group.options.map((o) => (
                <button
                  key={o.id}
                  type="button"
                  className={`choice ${chosen.includes(o.id) ? "is-selected" : ""}`}
                  aria-pressed={chosen.includes(o.id)}
                  onClick={() => onToggle(group, o.id)}
                >
                  {o.name}
                  {o.priceDeltaCents > 0 && (
                    <span className="muted">
                      {" "}
                      <Figure cents={o.priceDeltaCents} plus />
                    </span>
                  )}
                </button>
              ))}
            </div>
          </fieldset>
        );
      })}
      <div className="dialog-actions">
        <button type="button" className="button" onClick={onCancel}>
          إلغاء
        </button>
        <button type="button" className="button button-primary" onClick={onConfirm}>
          إضافة إلى السلة
        </button>
      </div>
    </DialogFrame>
  );
}

// The option dialog holding its own choice, for the pages that order outside the till.
export function ChooseOptions({
  product,
  groups,
  onAdd,
  onCancel,
  alert,
}: {
  product: { name: string; sellingPriceCents: number };
  groups: readonly ModifierGroupDto[];
  onAdd(options: CartModifier[]): void;
  onCancel(): void;
  alert: ReactNode;
}) {
  const [selected, setSelected] = useState(() => firstChoices(groups));
  return (
    <OptionsDialog
      product={product}
      groups={groups}
      selected={selected}
      onToggle={(group, optionId) => setSelected((s) => toggleChoice(s, group, optionId))}
      onConfirm={() => onAdd(chosenOptions(groups, selected))}
      onCancel={onCancel}
      alert={alert}
    />
  );
}

export function NoteDialog({ index, presets, onClose }: { index: number; presets: string[]; onClose(): void }) {
  const { cart } = usePos();
  const pos = usePosActions();
  const kind = useBusinessType();
  const line = cart[index]!;
  const [draft, setDraft] = useState(line.note ?? "");
  const parts = noteParts(draft);
  const save = (e?: FormEvent) => {
    e?.preventDefault();
    pos.setCart(saveNote(cart, index, draft));
    onClose();
  };
  return (
    <Dialog title={`${businessLabel("ملاحظة للبار", kind)} — ${line.product.name}`} onClose={onClose}>
      <form noValidate className="form" onSubmit={save}>
        {presets.length > 0 && (
          <div className="pos-chips">
            {presets.map((p) => (
              <button
                key={p}
                type="button"
                className={`chip ${parts.includes(p) ? "is-selected" : ""}`}
                aria-pressed={parts.includes(p)}
                onClick={() => setDraft(togglePreset(draft, p))}
              >
                {p}
              </button>
            ))}
          </div>
        )}
        <input
          aria-label="الملاحظة"
          placeholder="اكتب ملاحظة…"
          maxLength={NOTE_MAX}
          value={draft}
          autoFocus
          onChange={(e) => setDraft(e.target.value)}
        />
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" className="button button-primary">
            حفظ
          </button>
        </div>
      </form>
    </Dialog>
  );
}

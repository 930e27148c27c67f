// The amount a field's text is read as, under the field: "1,500" in a field whose first comma
// is the decimal point is 1.50, and the person sees 1.50 before anything is sent. A text that is
// no number is named as such, in the field's own words, while it is typed (a field whose form has
// its own words for that says them when it is sent, and passes no label).
import { notANumber, parseMoneyCents, type CommaRule } from "../format";
import { Figure } from "./Figure";

export function AmountRead({ text, label, rule = "grouping" }: { text: string; label?: string; rule?: CommaRule }) {
  if (text.trim() === "") return null;
  const cents = parseMoneyCents(text, rule);
  if (cents === null) {
    if (label === undefined) return null;
    return (
      <small className="form-error" role="alert">
        {notANumber(label, rule)}
      </small>
    );
  }
  return (
    <small className="muted amount-read" data-read-cents={cents}>
      يعني <Figure cents={cents} /> ج.م
    </small>
  );
}

// The one way a signed figure is drawn inside Arabic text: money, percentages and quantities are
// written left to right in an isolated run, so a minus (or plus) always stands before its digits.
import type { ReactNode } from "react";
import { signedMoney } from "../format";

interface FigureProps {
  // An amount in cents; without it the children are the figure (a percentage, a quantity).
  cents?: number;
  plus?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Figure({ cents, plus = false, className = "", children }: FigureProps) {
  return (
    <span dir="ltr" className={`mono ${className}`.trim()}>
      {cents === undefined ? children : signedMoney(cents, plus)}
    </span>
  );
}

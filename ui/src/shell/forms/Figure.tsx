// The one way a signed figure is drawn inside Arabic text: money, percentages and quantities are
// written left to right in an isolated run, so a minus (or plus) always stands before its digits.
import type { ReactNode } from "react";
import { deltaMoney, signedMoney } from "../format";

interface FigureProps {
  // An amount in cents; without it the children are the figure (a percentage, a quantity).
  cents?: number;
  plus?: boolean;
  // A movement: "+" or "−" and the size.
  delta?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Figure({ cents, plus = false, delta = false, className = "", children }: FigureProps) {
  return (
    <span dir="ltr" className={`mono ${className}`.trim()}>
      {cents === undefined ? children : delta ? deltaMoney(cents) : signedMoney(cents, plus)}
    </span>
  );
}

// A signed figure inside Arabic text: written left to right, so a minus stays before its digits.
import type { ReactNode } from "react";

export function Figure({ children, className = "" }: { children: ReactNode; className?: string }) {
  return (
    <span dir="ltr" className={`mono ${className}`.trim()}>
      {children}
    </span>
  );
}

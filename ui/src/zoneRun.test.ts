// The zone runs' guard (see cmake/zone_run.cmake; the plain run leaves it out, as the machine's
// own zone may well be UTC): a zone the runtime cannot read leaves it on UTC without a word,
// and every case of the run would then prove nothing.
import { describe, expect, it } from "vitest";

describe("a zone run", () => {
  it("reads its zone with an offset from UTC", () => {
    for (const at of ["2024-01-15T12:00:00Z", "2024-07-15T12:00:00Z"])
      expect(new Date(at).getTimezoneOffset(), at).not.toBe(0);
  });
});

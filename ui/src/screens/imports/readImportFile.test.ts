import { describe, expect, it } from "vitest";
import { decodeImportBytes, NOT_UTF8 } from "./readImportFile";

const utf8 = (text: string) => new TextEncoder().encode(text);

describe("import file reader", () => {
  // "شاي" as Windows-1256 writes it: one byte a letter, none of them valid UTF-8.
  const windows1256Tea = new Uint8Array([0x7b, 0x22, 0xd4, 0xc7, 0xed, 0x22, 0x7d]);
  const cases: { what: string; bytes: Uint8Array; read: ReturnType<typeof decodeImportBytes> }[] = [
    { what: "UTF-8", bytes: utf8('{"name":"شاي"}'), read: { ok: true, text: '{"name":"شاي"}' } },
    {
      what: "UTF-8 with a byte-order mark, which is dropped",
      bytes: new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('{"name":"قهوة تركي"}')]),
      read: { ok: true, text: '{"name":"قهوة تركي"}' },
    },
    { what: "Windows-1256", bytes: windows1256Tea, read: { ok: false, message: NOT_UTF8 } },
    { what: "a cut multi-byte letter", bytes: utf8("شاي").slice(0, 3), read: { ok: false, message: NOT_UTF8 } },
  ];
  for (const c of cases) {
    it(c.what, () => {
      expect(decodeImportBytes(c.bytes)).toEqual(c.read);
    });
  }
});

// The one reader of a chosen import file. The bytes are decoded as UTF-8 strictly: a file saved
// in another encoding (a Windows-1256 menu) would otherwise arrive with every Arabic letter
// turned into U+FFFD, and import as a menu of names nobody wrote. A leading byte-order mark is
// accepted and dropped.

export const NOT_UTF8 = "الملف مش محفوظ بترميز UTF-8. احفظه UTF-8 وجرّب تاني.";

export type ImportFileText = { ok: true; text: string } | { ok: false; message: string };

export function decodeImportBytes(bytes: ArrayBuffer | Uint8Array): ImportFileText {
  try {
    return { ok: true, text: new TextDecoder("utf-8", { fatal: true }).decode(bytes) };
  } catch {
    return { ok: false, message: NOT_UTF8 };
  }
}

export async function readImportFile(file: File): Promise<ImportFileText> {
  return decodeImportBytes(await file.arrayBuffer());
}

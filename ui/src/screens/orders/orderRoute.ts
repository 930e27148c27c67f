// The table ordering link opens this page at "/order?table={qrToken}".
export function tableOrderToken(location: { pathname: string; search: string }): string | null {
  if (location.pathname.replace(/\/+$/, "") !== "/order") return null;
  const token = new URLSearchParams(location.search).get("table")?.trim() ?? "";
  return token === "" ? null : token;
}

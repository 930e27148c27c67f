// The page serves three routes, chosen by the address fragment: the display windows carry their
// access token as "#bar/{token}" or "#call/{token}".
export type Route = { kind: "main" } | { kind: "bar" | "call"; token: string | null };

export function pickRoute(hash: string): Route {
  const kind = hash.startsWith("#bar") ? "bar" : hash.startsWith("#call") ? "call" : null;
  if (!kind) return { kind: "main" };
  const parts = hash.split("/");
  const token = parts.length > 1 ? parts[1]! : "";
  return { kind, token: token === "" ? null : token };
}

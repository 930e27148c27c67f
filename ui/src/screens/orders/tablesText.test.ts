import { describe, expect, it } from "vitest";
import type { ConnectorStatus } from "../../shell/commands";
import { orderingLink, orderingSite } from "./tablesText";

const linked = (state: string, platformBaseUrl: string | null, isPaired = true): ConnectorStatus => ({
  state,
  isPaired,
  platformBaseUrl,
});

describe("the table's ordering link", () => {
  it.each<[string, ConnectorStatus | null, string, string | null]>([
    ["on the platform the store is linked to", linked("PAIRED_ONLINE", "https://menu.example/api/devu"), "", "https://menu.example"],
    ["while the link is offline for a while", linked("OFFLINE", "https://menu.example:8443/api"), "", "https://menu.example:8443"],
    ["none before the store was ever linked", linked("UNPAIRED", null, false), "", null],
    ["none once unlinked, though the old address stays", linked("UNPAIRED", "https://menu.example/api", false), "", null],
    ["none once the platform revoked the link", linked("REVOKED", "https://menu.example/api"), "", null],
    ["none while the status is not known", null, "", null],
    ["none for an address that does not read as one", linked("PAIRED_ONLINE", "menu"), "", null],
    ["the site a deployment names, before all", linked("UNPAIRED", null, false), " https://order.example/ ", "https://order.example"],
  ])("%s", (_what, status, configured, site) => {
    expect(orderingSite(status, configured)).toBe(site);
  });

  it("puts the table's token after the fixed path", () => {
    expect(orderingLink("https://menu.example", "tbl_a b")).toBe("https://menu.example/order?table=tbl_a%20b");
  });
});

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./fonts";
import "./styles/base.css";
import "./styles/shell.css";
import "./styles/display.css";
import "./styles/catalog.css";
import "./styles/backoffice.css";
import "./styles/pos.css";
import "./styles/office.css";
import "./styles/stock.css";
import "./styles/orders.css";
import "./styles/safety.css";
import { App } from "./shell/App";
import { applyBusinessType } from "./shell/business";
import { businessType } from "./shell/commands";
import { DisplayRoute } from "./shell/DisplayRoute";
import { guardDoubleClicks } from "./shell/doubleClick";
import { markEngine } from "./shell/engine";
import { setSession } from "./shell/ipc";
import { applyPalette, installPaletteStyles, loadPalette } from "./shell/palettes";
import { pickRoute } from "./shell/routes";
import { tableOrderToken } from "./screens/orders/orderRoute";
import { TableOrderPage } from "./screens/orders/TableOrderPage";

markEngine(document.documentElement, navigator.userAgent);
guardDoubleClicks(window);
installPaletteStyles();
applyPalette(loadPalette());

businessType().then(applyBusinessType, () => undefined);

const route = pickRoute(window.location.hash);
if (route.kind !== "main" && route.token) setSession(route.token);

// A table's ordering link carries the table's token and no session.
const orderTable = tableOrderToken(window.location);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    {orderTable !== null ? (
      <TableOrderPage token={orderTable} />
    ) : route.kind === "main" ? (
      <App />
    ) : (
      <DisplayRoute screen={route.kind} />
    )}
  </StrictMode>,
);

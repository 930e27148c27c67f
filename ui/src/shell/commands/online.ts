// The online ordering platform's connector.
import { invokeCommand } from "../ipc";

export interface ConnectorStatus {
  state: string;
  [field: string]: unknown;
}

export const connectorStatus = () => invokeCommand<ConnectorStatus>("connector_status");
export const connectorPair = (input: { platformUrl: string; pairingCode: string }) =>
  invokeCommand<ConnectorStatus>("connector_pair", {
    input: { platformUrl: input.platformUrl, pairingCode: input.pairingCode },
  });
export const connectorReconnect = () => invokeCommand<ConnectorStatus>("connector_reconnect");
export const connectorUnpair = () => invokeCommand<ConnectorStatus>("connector_unpair");
export const connectorFlushOutbox = <T = unknown>() => invokeCommand<T>("connector_flush_outbox");
export const connectorSyncCatalog = <T = unknown>(force = false) =>
  invokeCommand<T>("connector_sync_catalog", { force });
export const connectorSyncTables = <T = unknown>() => invokeCommand<T>("connector_sync_tables");
export const connectorSetOwnerAccount = <T = unknown>(email: string, password: string) =>
  invokeCommand<T>("connector_set_owner_account", { email, password });

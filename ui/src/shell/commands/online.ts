// The online ordering platform's connector.
import { invokeCommand } from "../ipc";

// An item of the menu that the platform did not take at the last catalog upload.
export interface SkippedCatalogItem {
  kind: string;
  id: number;
  name: string;
  field: string;
  reason: string;
}

export interface ConnectorStatus {
  state: string;
  isPaired?: boolean;
  tenantId?: string | null;
  deviceId?: string | null;
  platformBaseUrl?: string | null;
  pairedAt?: string | null;
  lastHeartbeatAt?: string | null;
  lastCatalogHash?: string | null;
  pendingOutboxCount?: number;
  catalogSkipped?: SkippedCatalogItem[];
}

export interface CatalogSyncResult {
  pushed: boolean;
  skipped: SkippedCatalogItem[];
}

export interface OutboxFlushResult {
  pendingCount: number;
  syncedCount: number;
  failedCount: number;
  errors: string[];
}

export const connectorStatus = () => invokeCommand<ConnectorStatus>("connector_status");
export const connectorPair = (input: { platformUrl: string; pairingCode: string }) =>
  invokeCommand<ConnectorStatus>("connector_pair", {
    input: { platformUrl: input.platformUrl, pairingCode: input.pairingCode },
  });
export const connectorReconnect = () => invokeCommand<ConnectorStatus>("connector_reconnect");
export const connectorUnpair = () => invokeCommand<ConnectorStatus>("connector_unpair");
export const connectorFlushOutbox = () => invokeCommand<OutboxFlushResult>("connector_flush_outbox");
export const connectorSyncCatalog = (force = false) =>
  invokeCommand<CatalogSyncResult>("connector_sync_catalog", { force });
export const connectorSyncTables = () => invokeCommand<number>("connector_sync_tables");
export const connectorSetOwnerAccount = (email: string, password: string) =>
  invokeCommand<unknown>("connector_set_owner_account", { email, password });

// Named wrappers of the backend commands, one per command, all through the one call layer.
import { invokeCommand } from "./ipc";

export interface DatabaseHealth {
  isHealthy: boolean;
  journalMode: string;
  foreignKeysEnabled: boolean;
  busyTimeoutMs: number;
  synchronousMode: number;
  appliedMigrationsCount: number;
  databasePath: string;
}

export const getDatabaseHealth = () => invokeCommand<DatabaseHealth>("get_database_health");

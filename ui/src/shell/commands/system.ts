// Application shell: health and diagnostics.
import { invokeCommand } from "../ipc";

export interface DatabaseHealth {
  isHealthy: boolean;
  journalMode: string;
  foreignKeysEnabled: boolean;
  busyTimeoutMs: number;
  synchronousMode: number;
  appliedMigrationsCount: number;
  databasePath: string;
}

export interface ThreadDiagnostics {
  callerThreadId: string;
  workerThreadId: string;
  isIsolatedFromMain: boolean;
  executionDurationMs: number;
}

export const getDatabaseHealth = () => invokeCommand<DatabaseHealth>("get_database_health");
export const getThreadDiagnostics = () => invokeCommand<ThreadDiagnostics>("get_thread_diagnostics");

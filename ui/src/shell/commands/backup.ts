// Backups, Google Drive and the reset of practice data.
import { invokeCommand } from "../ipc";

export const backupList = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("backup_list", { sessionToken });
export const backupCreate = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("backup_create", { sessionToken });
export const backupRestore = <T = unknown>(sessionToken: string, fileName: string) =>
  invokeCommand<T>("backup_restore", { sessionToken, fileName });
export const backupOpenFolder = <T = unknown>() => invokeCommand<T>("backup_open_folder");
export const resetTrialData = <T = unknown>(
  sessionToken: string,
  request: { pin: string; confirm: string; zeroStock: boolean; wipeMenu: boolean },
) =>
  invokeCommand<T>("reset_trial_data", {
    sessionToken,
    request: {
      pin: request.pin,
      confirm: request.confirm,
      zeroStock: request.zeroStock,
      wipeMenu: request.wipeMenu,
    },
  });
export const gdriveStatus = <T = unknown>() => invokeCommand<T>("gdrive_status");
export const gdriveConnect = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("gdrive_connect", { sessionToken });
export const gdriveDisconnect = (sessionToken: string) =>
  invokeCommand<unknown>("gdrive_disconnect", { sessionToken }).then(() => undefined);
export const gdriveUploadNow = <T = unknown>(sessionToken: string) =>
  invokeCommand<T>("gdrive_upload_now", { sessionToken });

// Backups, Google Drive and the reset of practice data.
import { invokeCommand } from "../ipc";

export const backupList = <T = unknown>() => invokeCommand<T>("backup_list");
export const backupCreate = <T = unknown>() => invokeCommand<T>("backup_create");
export const backupRestore = <T = unknown>(fileName: string) =>
  invokeCommand<T>("backup_restore", { fileName });
export const backupOpenFolder = <T = unknown>() => invokeCommand<T>("backup_open_folder");
export const resetTrialData = <T = unknown>(
  request: { pin: string; confirm: string; zeroStock: boolean; wipeMenu: boolean },
) =>
  invokeCommand<T>("reset_trial_data", {
    request: {
      pin: request.pin,
      confirm: request.confirm,
      zeroStock: request.zeroStock,
      wipeMenu: request.wipeMenu,
    },
  });
export const gdriveStatus = <T = unknown>() => invokeCommand<T>("gdrive_status");
export const gdriveConnect = <T = unknown>() => invokeCommand<T>("gdrive_connect");
export const gdriveDisconnect = () =>
  invokeCommand<unknown>("gdrive_disconnect").then(() => undefined);
export const gdriveUploadNow = <T = unknown>() => invokeCommand<T>("gdrive_upload_now");

// Staff accounts, sessions and role permissions.
import { invokeCommand, invokeEnvelope, type Envelope } from "../ipc";

export type Role = "OWNER" | "MANAGER" | "CASHIER";

export interface SessionDto {
  userId: number;
  username: string;
  fullName: string;
  role: Role | string;
  sessionToken: string;
}

export interface UserDto {
  id: number;
  username: string;
  fullName: string;
  role: Role | string;
  isActive: boolean;
  createdAt: string;
}

export interface RolePermissionRow {
  tab: string;
  manager: boolean;
  cashier: boolean;
  ownerOnly: boolean;
  sensitive: boolean;
}

export const checkAdminExists = () => invokeCommand<boolean>("check_admin_exists");
export const setupInitialAdmin = (input: { username: string; fullName: string; pin: string }) =>
  invokeCommand<SessionDto>("setup_initial_admin", {
    input: { username: input.username, fullName: input.fullName, pin: input.pin },
  });
export const login = (input: { username: string; pin: string }) =>
  invokeCommand<SessionDto>("login", { input: { username: input.username, pin: input.pin } });
export const logoutSession = () => invokeCommand<unknown>("logout_session");
export const changePin = (input: { oldPin: string; newPin: string }) =>
  invokeCommand<unknown>("change_pin", { input: { oldPin: input.oldPin, newPin: input.newPin } });
export const ownerRecoveryMode = () => invokeCommand<string>("owner_recovery_mode");
// Outside the session and outside the plain data path: the dialog needs the error's code.
export const recoverOwnerPinViaPlatform = (recoveryCode: string, newPin: string): Promise<Envelope> =>
  invokeEnvelope("recover_owner_pin_via_platform", { recoveryCode, newPin });
export const myTabs = () => invokeCommand<string[]>("my_tabs");
export const listRolePermissions = () => invokeCommand<RolePermissionRow[]>("list_role_permissions");
export const setRolePermission = (input: { role: "MANAGER" | "CASHIER"; tab: string; allowed: boolean }) =>
  invokeCommand<RolePermissionRow[]>("set_role_permission", {
    input: { role: input.role, tab: input.tab, allowed: input.allowed },
  });
export const listUsers = () => invokeCommand<UserDto[]>("list_users");
export const createUser = (input: { username: string; fullName: string; role: string; pin: string }) =>
  invokeCommand<UserDto>("create_user", { input });
export const updateUser = (input: { userId: number; fullName: string; role: string }) =>
  invokeCommand<UserDto>("update_user", { input });
export const deactivateUser = (userId: number) =>
  invokeCommand<UserDto>("deactivate_user", { userId });
export const reactivateUser = (userId: number) =>
  invokeCommand<UserDto>("reactivate_user", { userId });
export const resetUserPin = (input: { userId: number; newPin: string }) =>
  invokeCommand<unknown>("reset_user_pin", { input });

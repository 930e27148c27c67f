// Named wrappers of the backend commands, one per command, all through the one call layer.
// None takes the session token: the call layer adds the current one.
// Grouped by the feature that owns each command.
export * from "./system";
export * from "./settings";
export * from "./auth";
export * from "./catalog";
export * from "./shifts";
export * from "./sales";
export * from "./orders";
export * from "./printing";
export * from "./inventory";
export * from "./recipes";
export * from "./customers";
export * from "./purchasing";
export * from "./expenses";
export * from "./hr";
export * from "./reports";
export * from "./displays";
export * from "./imports";
export * from "./backup";
export * from "./online";

import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build is embedded into the executable and served from its own origin, so every asset
// path is absolute and no file is inlined into index.html (the page's policy allows no inline
// script).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
    globalSetup: ["./backendRefusals.setup.mjs"],
    // A file's tags come from a "// @module-tag NAME" line.
    tags: [{ name: "zone", description: "reads or writes local times: runs again in other zones" }],
  },
});

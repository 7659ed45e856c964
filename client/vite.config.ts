import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The API and site origins are build-time settings (VITE_API_ORIGIN,
// VITE_SITE_ORIGIN); the host's CMake build passes its cache variables here.
export default defineConfig({
  root: __dirname,
  publicDir: "static",
  plugins: [react()],
  build: {
    outDir: process.env.VESMORO_CLIENT_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["core/**/*.test.ts", "core/**/*.test.tsx", "voice/**/*.test.ts", "voice/**/*.test.tsx", "ui/**/*.test.ts", "ui/**/*.test.tsx"],
  },
});

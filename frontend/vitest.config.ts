import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config";

// Due dates are formatted in the local time zone: pin one so the expected texts hold on every machine.
process.env.TZ = "Europe/Paris";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["tests/**/*.test.{ts,tsx}"],
      restoreMocks: true,
      setupFiles: ["tests/support/setup.ts"],
    },
  }),
);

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
      // The typing tests are slow on a machine busy with a build; a hang still fails.
      testTimeout: 20000,
      setupFiles: ["tests/support/setup.ts"],
    },
  }),
);

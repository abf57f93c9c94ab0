// Keeps the page's imports one-way. From top to bottom:
//   app/       the shell: composes the features; nothing imports it
//   features/  one folder a feature (a screen or a banner); a feature never imports another
//   shared/    what several features use (the platform picker, the theme, labels of native records)
//   native/    the bridge to the native side and the types of its records; imports nothing above
// Something a second feature needs moves down to shared/ rather than being imported across.
import importPlugin from "eslint-plugin-import";
import tseslint from "typescript-eslint";
import { readdirSync } from "node:fs";

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const zones = [
  { target: "./src/native", from: ["./src/app", "./src/features", "./src/shared"],
    message: "native/ is the lowest layer: it imports nothing of the page." },
  { target: "./src/shared", from: ["./src/app", "./src/features"],
    message: "shared/ serves the features: it never imports them or the shell." },
  { target: "./src/features", from: "./src/app", message: "The shell composes the features, not the other way." },
  ...features.map((feature) => ({
    target: `./src/features/${feature}`,
    from: "./src/features",
    except: [`./${feature}`],
    message: "A feature never imports another: move what both need to shared/.",
  })),
];

export default [
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser },
    plugins: { import: importPlugin },
    settings: { "import/resolver": { node: { extensions: [".ts", ".tsx", ".js"] } } },
    rules: { "import/no-restricted-paths": ["error", { zones }] },
  },
];

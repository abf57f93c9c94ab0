// A small built-in list for the tests that must not depend on the shipped one. Used through vi.mock of
// src/shared/platforms/platformList.
export const FIXTURE_PLATFORMS = [
  { id: "azurine", name: "Azurine (Alpes-Maritimes)", url: "https://Azurine.example/", icon: "assets/platforms/azurine.svg" },
  { id: "lumiere", name: "Lumière (Île-de-France)", url: "https://lumiere.example" },
  { id: "broken", name: "", url: "https://broken.example" },
  { id: "dev-47801", name: "Développement — démo locale", url: "http://127.0.0.1:47801", source: "manual" },
];

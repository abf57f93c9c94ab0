// First-start screen: the user picks the establishment's platform, sees its colours and logo while choosing, and
// saves the establishment configuration.

import { useEffect, useState, type FormEvent } from "react";
import { errorText } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import type { EstablishmentConfig } from "../../native/types";
import { rememberCustomHost } from "../../shared/platforms/customHosts";
import { PlatformPicker } from "../../shared/platforms/PlatformPicker";
import { BrandLogo } from "../../shared/theme/BrandLogo";
import { applyTheme } from "../../shared/theme/themeApplier";

// Long enough that typing an address asks the platform once, after the last key.
export const THEME_PREVIEW_DELAY_MS = 300;

export interface SetupScreenProps {
  initialUrl?: string | null;
  onDone: (config: EstablishmentConfig) => void;
}

export function SetupScreen({ initialUrl, onDone }: SetupScreenProps) {
  const [address, setAddress] = useState(initialUrl ?? "");
  // What the user typed in the free address field, while that row is chosen.
  const [typed, setTyped] = useState<string | undefined>(undefined);
  const [skin, setSkin] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // Theme preview of the address being picked. A newer address, or leaving the screen, makes an awaited answer
  // stale; the skin stays as it was until the next answer lands.
  useEffect(() => {
    if (address === "") {
      setSkin(null);
      applyTheme(null);
      return;
    }
    let stale = false;
    const timer = setTimeout(() => {
      commandApi.getEntTheme(address).then(
        (theme) => {
          if (stale) return;
          setSkin(theme?.skin ?? null);
          applyTheme(theme);
        },
        () => {},
      );
    }, THEME_PREVIEW_DELAY_MS);
    return () => {
      stale = true;
      clearTimeout(timer);
    };
  }, [address]);

  // A valid choice answers the message about a missing or unreadable address.
  function onPick(picked: string, typedText?: string) {
    setAddress(picked);
    setTyped(typedText);
    if (picked !== "") setError(null);
  }

  async function onSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setError(null);
    if (address === "") {
      setError(
        typed?.trim()
          ? `Adresse invalide : « ${typed.trim()} ». Vérifiez l'adresse de votre ENT.`
          : "Choisissez votre établissement, ou saisissez l'adresse de votre ENT.",
      );
      return;
    }
    setBusy(true);
    // Set-up always starts the establishment with every feature on, whatever the file held before.
    const config: EstablishmentConfig = {
      server: { url: address },
      features: { chat: true, notifications: true, videoconference: true, matrix: false },
    };
    try {
      await commandApi.saveEstablishmentConfig(config);
      rememberCustomHost(address);
      onDone(config);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="app app--centered">
      <div className="card setup-card">
        <BrandLogo serverUrl={address} skin={skin} className="brand-logo" />
        <h1 className="brand">Korvane Desktop</h1>
        <p className="muted">Choisissez l'ENT de votre établissement pour commencer.</p>
        <form className="form" onSubmit={onSubmit}>
          <PlatformPicker initialUrl={initialUrl} onChange={onPick} />
          {error !== null && <p className="error">{error}</p>}
          <button type="submit" className="button button--primary" disabled={busy}>
            {busy ? "Vérification…" : "Continuer"}
          </button>
        </form>
      </div>
    </main>
  );
}

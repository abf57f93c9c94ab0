// Sign-in screen: shows the chosen platform and signs the user in with an identifier and a password.

import { useState, type FormEvent } from "react";
import { errorText } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import type { SessionInfo } from "../../native/types";
import { BrandLogo } from "../../shared/theme/BrandLogo";

export interface LoginScreenProps {
  serverUrl: string;
  skin?: string | null;
  /** Why the user is asked to sign in (a session that the platform ended), shown on the form's error line. */
  notice?: string | null;
  onEditServerUrl: () => void;
  onLoggedIn: (session: SessionInfo) => void;
}

/** The address as shown on the server line: only a lower-case "http://" or "https://" is dropped. */
export function serverLineText(serverUrl: string): string {
  return serverUrl.replace(/^https?:\/\//, "");
}

export function LoginScreen({ serverUrl, skin, notice = null, onEditServerUrl, onLoggedIn }: LoginScreenProps) {
  const [identifier, setIdentifier] = useState("");
  const [password, setPassword] = useState("");
  // The notice takes the error line, as a failed sign-in would: the next submission clears it.
  const [error, setError] = useState<string | null>(notice);
  const [busy, setBusy] = useState(false);
  // A notice given while the screen is shown replaces what the line says.
  const [givenNotice, setGivenNotice] = useState(notice);
  if (notice !== givenNotice) {
    setGivenNotice(notice);
    if (notice !== null) setError(notice);
  }

  async function onSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      // Sent exactly as typed: the platform, not the page, decides what an empty or padded identifier means.
      const session = await commandApi.login(serverUrl, identifier, password);
      onLoggedIn(session);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="app app--centered">
      <div className="card setup-card">
        <BrandLogo serverUrl={serverUrl} skin={skin} className="brand-logo" />
        <h1 className="brand">Korvane Desktop</h1>
        <p className="muted server-line">
          {serverLineText(serverUrl)}{" "}
          <button type="button" className="link" onClick={onEditServerUrl}>
            modifier
          </button>
        </p>
        <form className="form" onSubmit={onSubmit}>
          <label className="field">
            <span>Identifiant</span>
            <input
              type="text"
              autoComplete="username"
              autoFocus
              value={identifier}
              onChange={(event) => setIdentifier(event.target.value)}
            />
          </label>
          <label className="field">
            <span>Mot de passe</span>
            <input
              type="password"
              autoComplete="current-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          {error !== null && <p className="error">{error}</p>}
          <button type="submit" className="button button--primary" disabled={busy}>
            {busy ? "Connexion…" : "Se connecter"}
          </button>
        </form>
      </div>
    </main>
  );
}

// The settings: the establishment's platform, the six notification switches and the quiet hours, all saved by one
// button; sign-out; back to the dashboard.

import { useEffect, useState } from "react";
import { errorText } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import { DEFAULT_PREFERENCES, type EstablishmentConfig, type NotificationPreferences, type UserPreferences } from "../../native/types";
import { rememberCustomHost } from "../../shared/platforms/customHosts";
import { PlatformPicker } from "../../shared/platforms/PlatformPicker";

const NOTIFICATION_ROWS: [keyof NotificationPreferences, string][] = [
  ["messages", "Messages"],
  ["homework", "Devoirs"],
  ["schedule", "Emploi du temps"],
  ["grades", "Notes"],
  ["announcements", "Annonces"],
  ["videoconference", "Visioconférences"],
];

export interface SettingsScreenProps {
  config: EstablishmentConfig;
  onConfigChange: (config: EstablishmentConfig) => void;
  onLogout: () => void;
  onClose: () => void;
}

function SwitchRow({ label, checked, onToggle }: { label: string; checked: boolean; onToggle: () => void }) {
  return (
    <label className="switch-row">
      <span>{label}</span>
      <input type="checkbox" checked={checked} onChange={onToggle} />
    </label>
  );
}

export function SettingsScreen({ config, onConfigChange, onLogout, onClose }: SettingsScreenProps) {
  // Until the preferences file answers, the form shows the native side's own defaults.
  const [preferences, setPreferences] = useState<UserPreferences>(DEFAULT_PREFERENCES);
  const [address, setAddress] = useState(config.server?.url ?? "");
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // The stored preferences replace the form whole, edits made meanwhile included.
  useEffect(() => {
    let gone = false;
    commandApi.getPreferences().then(
      (stored) => {
        if (!gone) setPreferences(stored);
      },
      (failure) => {
        if (!gone) setError(errorText(failure));
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  function toggleNotification(key: keyof NotificationPreferences) {
    setPreferences((p) => ({ ...p, notifications: { ...p.notifications, [key]: !p.notifications[key] } }));
    setSaved(false);
  }

  function setQuietHours(change: Partial<UserPreferences["quiet_hours"]>) {
    setPreferences((p) => ({ ...p, quiet_hours: { ...p.quiet_hours, ...change } }));
  }

  async function save() {
    setError(null);
    try {
      await commandApi.savePreferences(preferences);
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    const next: EstablishmentConfig = { ...config, server: { url: address === "" ? null : address } };
    try {
      await commandApi.saveEstablishmentConfig(next);
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (address !== "") rememberCustomHost(address);
    onConfigChange(next);
    setSaved(true);
  }

  const quiet = preferences.quiet_hours;
  return (
    <main className="app">
      <header className="topbar">
        <h1 className="title">Paramètres</h1>
        <button type="button" className="icon-button" title="Fermer" onClick={onClose}>
          ✕
        </button>
      </header>

      <section className="card">
        <h2 className="section-title">Établissement</h2>
        <PlatformPicker initialUrl={address} onChange={setAddress} />
      </section>

      <section className="card">
        <h2 className="section-title">Notifications</h2>
        {NOTIFICATION_ROWS.map(([key, label]) => (
          <SwitchRow
            key={key}
            label={label}
            checked={preferences.notifications[key]}
            onToggle={() => toggleNotification(key)}
          />
        ))}
      </section>

      <section className="card">
        <h2 className="section-title">Mode silencieux</h2>
        <SwitchRow label="Activé" checked={quiet.enabled} onToggle={() => setQuietHours({ enabled: !quiet.enabled })} />
        {quiet.enabled && (
          <div className="quiet-hours-range">
            <label className="field">
              <span>De</span>
              <input type="time" value={quiet.start} onChange={(e) => setQuietHours({ start: e.target.value })} />
            </label>
            <label className="field">
              <span>À</span>
              <input type="time" value={quiet.end} onChange={(e) => setQuietHours({ end: e.target.value })} />
            </label>
          </div>
        )}
      </section>

      {error !== null && <p className="error">{error}</p>}
      {saved && <p className="muted small">Préférences enregistrées.</p>}
      <button type="button" className="button button--primary button--block" onClick={save}>
        Enregistrer
      </button>
      <button type="button" className="button button--danger button--block" onClick={onLogout}>
        Se déconnecter
      </button>
    </main>
  );
}

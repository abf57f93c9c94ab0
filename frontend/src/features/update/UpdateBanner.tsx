// The strip that offers a new version: it asks the update checker at mount and every six hours, and its button
// downloads, verifies and installs the update, then restarts the program. Every failure stays silent.

import { useEffect, useState } from "react";
import { checkForUpdate, downloadAndInstall, relaunch, type Update } from "../../native/updater";

export const UPDATE_CHECK_PERIOD_MS = 360 * 60 * 1000;

export function UpdateBanner() {
  const [update, setUpdate] = useState<Update | null>(null);
  const [installing, setInstalling] = useState(false);

  useEffect(() => {
    let cancelled = false;
    const check = () => {
      checkForUpdate().then(
        (found) => {
          // A check that finds nothing withdraws nothing already offered.
          if (found && !cancelled) setUpdate(found);
        },
        () => {},
      );
    };
    check();
    const timer = setInterval(check, UPDATE_CHECK_PERIOD_MS);
    return () => {
      cancelled = true;
      clearInterval(timer);
    };
  }, []);

  if (!update) return null;

  async function install(offered: Update) {
    setInstalling(true);
    try {
      await downloadAndInstall(offered);
      await relaunch();
    } catch {
      setInstalling(false);
    }
  }

  return (
    <div className="update-banner">
      <span>Nouvelle version {update.version} disponible</span>
      <button type="button" className="button button--primary" disabled={installing} onClick={() => install(update)}>
        {installing ? "Installation…" : "Mettre à jour"}
      </button>
    </div>
  );
}

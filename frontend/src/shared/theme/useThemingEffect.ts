// Keeps the page's colours in step with the configured platform: fetched again whenever the configured address
// changes, reset at once when there is none. Only the answer for the current address is ever applied.

import { useLayoutEffect, useState } from "react";
import { commandApi } from "../../native/commandApi";
import type { EntTheme } from "../../native/types";
import { applyTheme } from "./themeApplier";

export function useThemingEffect(serverUrl: string | null | undefined): EntTheme | null {
  const [theme, setTheme] = useState<EntTheme | null>(null);
  const address = serverUrl || null;

  // Run as the new address is committed, before the next paint: the request leaves with the configuration, and a
  // reset is painted together with the screen that caused it.
  useLayoutEffect(() => {
    if (address === null) {
      setTheme(null);
      applyTheme(null);
      return;
    }
    let stale = false;
    // Until the new answer lands, the previous platform's colours stay on screen.
    commandApi.getEntTheme(address).then(
      (answer) => {
        if (stale) return;
        setTheme(answer);
        applyTheme(answer);
      },
      () => {
        // The command never fails; if the bridge did, the page keeps the theme it had.
      },
    );
    return () => {
      stale = true;
    };
  }, [address]);

  return theme;
}

// The platform's own logo, tried from its usual places in turn, with our logo as the last resort.

import { useState } from "react";
import { FALLBACK_LOGO, logoCandidates } from "./logoCandidates";

export interface BrandLogoProps {
  serverUrl: string;
  skin?: string | null;
  className: string;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

export function BrandLogo({ serverUrl, skin, className }: BrandLogoProps) {
  const candidates = serverUrl && skin ? logoCandidates(serverUrl, skin) : [];
  const [tried, setTried] = useState({ candidates, position: 0 });

  // A new platform or skin starts again at its first candidate; the same list keeps its place.
  let position = tried.position;
  if (!sameList(tried.candidates, candidates)) {
    position = 0;
    setTried({ candidates, position });
  }

  const src = position < candidates.length ? candidates[position] : FALLBACK_LOGO;
  const onError = () => {
    // Once on our own logo there is nothing left to try: it is not requested again.
    if (position >= candidates.length) return;
    setTried((current) => (sameList(current.candidates, candidates) ? { candidates, position: position + 1 } : current));
  };

  // A fresh element per address: WebKit keeps a failed image with an empty alternative text collapsed even after
  // its source changes and loads, so reusing the element would hide the fallback.
  return <img key={src} className={className} src={src} alt="" onError={onError} />;
}

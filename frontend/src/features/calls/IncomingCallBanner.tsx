// The strip shown above every screen while a call started by someone else waits for an answer: it rings, names the
// kind of call and the room, and lets the user join in the call window, join in the browser, or ignore it.

import { useEffect, useState } from "react";
import { invokeCommand, listenEvent } from "../../native/bridge";
import type { IncomingCall } from "../../native/types";
import { useRingTone } from "./useRingTone";

export function callKindText(call: IncomingCall): string {
  return call.voice_only ? "📞 Appel vocal entrant" : "🎥 Appel vidéo entrant";
}

export function IncomingCallBanner({ onJoined }: { onJoined?: (roomId: string) => void }) {
  const [call, setCall] = useState<IncomingCall | null>(null);
  useRingTone(call !== null);

  useEffect(() => {
    const subscriptions = [
      listenEvent("incoming-call", (record) => setCall(record.payload)),
      // The user the call rang for has left: it is nobody's to answer any more.
      listenEvent("incoming-call-withdrawn", () => setCall(null)),
    ];
    return () => {
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);

  if (!call) return null;

  // Each answer acts on the call shown when it was pressed, whatever arrives meanwhile.
  const shown = call;
  // The banner goes whatever it shows by then; the native side ends the ring of the call answered only.
  const dismiss = () => {
    setCall(null);
    invokeCommand("dismiss_incoming_call", { roomId: shown.room_id }).catch(() => {});
  };
  const join = async () => {
    try {
      await invokeCommand("start_call", {
        roomId: shown.room_id,
        voiceOnly: shown.voice_only,
        label: shown.label,
      });
    } catch {
      // The banner stays and keeps ringing; the user may try again or answer otherwise.
      return;
    }
    onJoined?.(shown.room_id);
    dismiss();
  };
  const joinInBrowser = async () => {
    await invokeCommand("open_call_in_browser", { roomId: shown.room_id }).catch(() => {});
    dismiss();
  };

  return (
    <div className="call-banner" role="alert">
      <span className="call-banner__label">
        {callKindText(call)} — {call.label}
      </span>
      <span className="call-banner__actions">
        <button type="button" className="button button--primary" onClick={join}>
          Rejoindre
        </button>
        <button type="button" className="button" title="Rejoindre dans le navigateur" onClick={joinInBrowser}>
          ↗
        </button>
        <button type="button" className="button" onClick={dismiss}>
          Ignorer
        </button>
      </span>
    </div>
  );
}

// The chat screen's read marks. A room's mark never goes back: a mark below the highest one sent for its room (a live
// message without a number seq, read as 0, after seq 6) is not sent, while an equal one (the same message again) is.
// Every other mark asked for is sent, in the order asked, with at most a few waiting for their answer at once: a burst
// of live messages asks for one mark per message, and thousands handed over together would hold the page while it
// posts them and queue thousands of requests to the platform behind one another.

const IN_FLIGHT = 4;

export type MarkRead = (roomId: string, seq: number) => void;

export function readMarkSender(send: (roomId: string, seq: number) => Promise<unknown>, inFlight = IN_FLIGHT): MarkRead {
  let waiting: [string, number][] = [];
  let head = 0;
  let busy = 0;
  const highest = new Map<string, number>();
  const next = () => {
    while (busy < inFlight && head < waiting.length) {
      const [roomId, seq] = waiting[head++];
      busy++;
      // Its outcome is not the screen's concern; only its place in the line is.
      send(roomId, seq)
        .catch(() => {})
        .finally(() => {
          busy--;
          next();
        });
    }
    if (head === waiting.length) {
      waiting = [];
      head = 0;
    }
  };
  return (roomId, seq) => {
    const sent = highest.get(roomId);
    if (sent !== undefined && seq < sent) return;
    highest.set(roomId, seq);
    waiting.push([roomId, seq]);
    next();
  };
}

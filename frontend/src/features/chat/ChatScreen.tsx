// The instant-messaging screen: the room list (newest activity first, unread badges) and the room view (the thread,
// the composer, the call buttons). It loads through the chat commands and keeps itself current from the live chat
// events; it never talks to the platform itself. The room list it shows is kept for the session (`ShownRooms`, held by
// AppShell): shown again, the screen draws it at once and refreshes it when the answer comes.

import { type FormEvent, memo, type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { errorText, listenEvent, type UnlistenFn } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import type { ChatMessage, ChatRoom, SessionInfo } from "../../native/types";
import {
  chatRefusalText,
  localDay,
  messageTimeLabel,
  readLiveMessage,
  sortRooms,
  touchRoom,
  type RoomTouch,
} from "./chatFormat";
import { chatRoomLabel } from "../../shared/chatRoomLabel";
import { readMarkSender } from "./readMarks";
import type { ShownRooms } from "./shownRooms";
import { appendToThread, EMPTY_THREAD, type Thread, threadOf } from "./thread";

export interface ChatScreenProps {
  session: SessionInfo;
  /** The room list shown in this session; AppShell keeps it across the screen's visits. */
  shownRooms: ShownRooms;
  initialRoomId?: string | null;
  calls: boolean;
  onBack: () => void;
}

const OFFLINE_TEXT = "Hors ligne — reconnexion en cours…";

/**
 * Where the room list stands: its first load still pending (or a retry asked for), the platform's rooms shown, or the
 * last load failed, its answer not the platform's rooms or rejected (whose error the notice shows). A failed load
 * keeps the rooms shown before.
 */
type RoomsLoad = "pending" | "answered" | "unanswered" | "rejected";

/** The one error or refusal line. One that tells of a failed load of the room list goes once a load brings the rooms. */
interface Notice {
  text: string;
  ofRooms: boolean;
}

const noticeOf = (text: string, ofRooms = false): Notice => ({ text, ofRooms });

// Live messages drawn at most this many at a time: a burst is drawn in steps, one a task after the previous one's
// commit, the page answering between them.
const DRAW_STEP = 250;

/** A square glyph button of a header; its tooltip is also its accessible name. */
function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="icon-button" title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

interface MessageRowProps {
  message: ChatMessage;
  mine: boolean;
  showSender: boolean;
  // The local date of the drawing: a row is drawn again when the day changes, so that its time label stays right.
  day: string;
}

/** One message block. Memoised: a live message draws its own row, not the thread's others. */
const MessageRow = memo(function MessageRow({ message, mine, showSender }: MessageRowProps) {
  return (
    <div className={mine ? "chat-msg chat-msg--mine" : "chat-msg"}>
      {showSender && <span className="chat-msg__sender">{message.senderName ?? "—"}</span>}
      {message.body === null || message.body === undefined ? (
        <em className="muted">Message supprimé</em>
      ) : (
        <p className="chat-msg__body">{message.body}</p>
      )}
      <span className="chat-msg__time">{messageTimeLabel(message.createdAt)}</span>
    </div>
  );
});

interface ThreadBlockProps {
  messages: readonly ChatMessage[];
  userId: string;
  groupRoom: boolean;
  day: string;
}

/** One block of the thread (see thread.ts), one box of the page: only the last one changes when messages are appended. */
const ThreadBlock = memo(function ThreadBlock({ messages, userId, groupRoom, day }: ThreadBlockProps) {
  // Rows are keyed by message id; a loaded thread may hold an id twice, and its second row needs a key of its own.
  const seen = new Set<string>();
  return (
    <div className="chat-thread__block">
      {messages.map((message, index) => {
        const key = seen.has(message._id) ? `${index}\u0000${message._id}` : message._id;
        seen.add(message._id);
        const mine = message.senderId === userId;
        return <MessageRow key={key} message={message} mine={mine} showSender={!mine && groupRoom} day={day} />;
      })}
    </div>
  );
});

export function ChatScreen({ session, shownRooms, initialRoomId, calls, onBack }: ChatScreenProps) {
  // Rooms shown before in this session are the platform's answer of then: drawn at once, refreshed by the load.
  const [rooms, setRooms] = useState<ChatRoom[]>(() => [...(shownRooms.rooms ?? [])]);
  const [currentRoomId, setCurrentRoomId] = useState<string | null>(initialRoomId ?? null);
  const [thread, setThread] = useState<Thread>(EMPTY_THREAD);
  const [composer, setComposer] = useState("");
  const [online, setOnline] = useState(true);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [inCall, setInCall] = useState(false);
  const [roomsLoad, setRoomsLoad] = useState<RoomsLoad>(() => (shownRooms.rooms === null ? "pending" : "answered"));

  const userId = session.user.userId;
  // The event handlers read the room open now, not the one open when they were registered.
  const currentRoomRef = useRef(currentRoomId);
  currentRoomRef.current = currentRoomId;
  const shown = useRef(true);
  const endRef = useRef<HTMLDivElement>(null);
  // The ids of the thread as it will be once the pending changes are drawn, for the duplicate test of live messages.
  const threadIds = useRef(new Set<string>());
  // Live messages and room changes received since the last draw: a burst of events is applied in one state change.
  const live = useRef({ messages: [] as ChatMessage[], touches: [] as RoomTouch[], scheduled: false });
  // Applies what `live` holds; a burst goes on from the thread's commit, one step a task (set by the listeners).
  const flushLive = useRef<(() => void) | null>(null);
  const [markRead] = useState(() => readMarkSender((roomId, seq) => commandApi.chatMarkRead(roomId, seq)));

  const replaceThread = useCallback((messages: readonly ChatMessage[]) => {
    threadIds.current = new Set(messages.map((m) => m._id));
    live.current.messages = [];
    setThread(threadOf(messages));
  }, []);

  const loadRooms = useCallback(() => {
    commandApi.chatRooms().then(
      (answer) => {
        if (!shown.current) return;
        if (answer.answered) {
          setRooms(sortRooms(answer.rooms));
          // An earlier load's error no longer holds; any other notice stays.
          setNotice((current) => (current?.ofRooms ? null : current));
        }
        setRoomsLoad(answer.answered ? "answered" : "unanswered");
      },
      (failure) => {
        if (!shown.current) return;
        setNotice(noticeOf(errorText(failure), true));
        setRoomsLoad("rejected");
      },
    );
  }, []);

  const retryRooms = () => {
    setRoomsLoad("pending");
    loadRooms();
  };

  useEffect(() => {
    shown.current = true;
    loadRooms();
    return () => {
      shown.current = false;
    };
  }, [loadRooms]);

  // What the screen shows of the rooms is kept for its next visit, once it holds the platform's rooms.
  useEffect(() => {
    if (roomsLoad === "answered" || shownRooms.rooms !== null) shownRooms.keep(rooms);
  }, [rooms, roomsLoad, shownRooms]);

  // The thread of the room open now; an answer for a room left in the meantime is dropped.
  useEffect(() => {
    if (currentRoomId === null) {
      replaceThread([]);
      return;
    }
    let superseded = false;
    const roomId = currentRoomId;
    commandApi.chatMessages(roomId).then(
      (answer) => {
        if (superseded) return;
        replaceThread(answer);
        if (answer.length === 0) return;
        markRead(roomId, answer[answer.length - 1].seq);
        setRooms((list) => list.map((room) => (room._id === roomId ? { ...room, unread: 0 } : room)));
      },
      (failure) => {
        if (!superseded) setNotice(noticeOf(errorText(failure)));
      },
    );
    return () => {
      superseded = true;
    };
  }, [currentRoomId, replaceThread, markRead]);

  // The live events, registered again only when the signed-in user changes.
  useEffect(() => {
    let gone = false;
    const flush = () => {
      const pending = live.current;
      pending.scheduled = false;
      const messages = pending.messages.splice(0, DRAW_STEP);
      const touches = pending.touches;
      pending.touches = [];
      if (gone) return;
      if (messages.length > 0) setThread((current) => appendToThread(current, messages));
      if (touches.length > 0) setRooms((list) => touches.reduce(touchRoom, list));
      // The rest waits for this step's commit (the thread's effect below), so that steps are never drawn together.
      if (pending.messages.length > 0) pending.scheduled = true;
    };
    flushLive.current = flush;
    // The payload is the chat service's message as it came; one that does not read as a message changes nothing.
    const onMessage = (payload: unknown) => {
      const read = readLiveMessage(payload);
      if (gone || read === null) return;
      const { message, createdAt } = read;
      const current = currentRoomRef.current;
      const pending = live.current;
      if (message.roomId === current) {
        if (!threadIds.current.has(message._id)) {
          threadIds.current.add(message._id);
          pending.messages.push(message);
        }
        markRead(message.roomId, message.seq);
      }
      const seen = message.roomId === current || message.senderId === userId;
      pending.touches.push({ roomId: message.roomId, lastMessageAt: createdAt, read: seen });
      // Every event of one delivery is applied at once, after the delivery's last.
      if (!pending.scheduled) {
        pending.scheduled = true;
        queueMicrotask(flush);
      }
    };
    const subscriptions: Promise<UnlistenFn>[] = [
      listenEvent("chat-message", (record) => onMessage(record.payload)),
      listenEvent("chat-connection", (record) => {
        if (!gone) setOnline(record.payload);
      }),
      listenEvent("chat-error", (record) => {
        if (!gone) setNotice(noticeOf(chatRefusalText(record.payload.code)));
      }),
      listenEvent("chat-rooms", () => {
        if (!gone) loadRooms();
      }),
      listenEvent("chat-rooms-stale", () => {
        if (!gone) loadRooms();
      }),
      listenEvent("call-ended", () => {
        if (!gone) setInCall(false);
      }),
    ];
    for (const subscription of subscriptions) subscription.catch(() => {});
    return () => {
      gone = true;
      live.current.scheduled = false;
      if (flushLive.current === flush) flushLive.current = null;
      // A registration still pending goes as soon as it completes.
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [userId, loadRooms, markRead]);

  // Keep the newest message in sight after every change of the thread; then draw the next step of a burst, if any,
  // in a task of its own.
  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: "end", behavior: "instant" });
    const pending = live.current;
    if (pending.scheduled && pending.messages.length > 0) setTimeout(() => flushLive.current?.(), 0);
  }, [thread]);

  const send = (event: FormEvent) => {
    event.preventDefault();
    const text = composer.trim();
    if (text === "" || currentRoomId === null) return;
    commandApi.chatSend(currentRoomId, text).then(
      () => {
        setComposer("");
        setNotice(null);
      },
      (failure) => setNotice(noticeOf(errorText(failure))),
    );
  };

  const currentRoom = rooms.find((room) => room._id === currentRoomId) ?? null;

  if (currentRoom === null) {
    return (
      <main className="app">
        <header className="topbar">
          <div>
            <p className="muted small">Messagerie instantanée</p>
            <h1 className="title">Conversations</h1>
          </div>
          <IconButton title="Retour" onClick={onBack}>
            ✕
          </IconButton>
        </header>
        {!online && <p className="chat-offline">{OFFLINE_TEXT}</p>}
        {notice !== null && <p className="error">{notice.text}</p>}
        <section className="card">
          {rooms.length > 0 && roomsLoad === "unanswered" && (
            <p className="muted small">Impossible d'actualiser les conversations pour le moment.</p>
          )}
          {rooms.length > 0 ? (
            <ul className="list">
              {rooms.map((room) => (
                <li className="list-item" key={room._id}>
                  <button type="button" className="chat-room" onClick={() => setCurrentRoomId(room._id)}>
                    <span className="list-item-title">{chatRoomLabel(room)}</span>
                    <span className="chat-room__meta">
                      {room.unread > 0 && <span className="badge">{room.unread}</span>}
                      <span className="muted small">{messageTimeLabel(room.lastMessageAt)}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          ) : roomsLoad === "pending" || roomsLoad === "answered" ? (
            <p className="muted">{roomsLoad === "pending" ? "Chargement…" : "Aucune conversation."}</p>
          ) : (
            // No room to show and none had: never "no conversation" for a list the platform did not give.
            <>
              <p className="muted">Impossible de charger les conversations.</p>
              <button type="button" className="button" onClick={retryRooms}>
                Réessayer
              </button>
            </>
          )}
        </section>
      </main>
    );
  }

  const label = chatRoomLabel(currentRoom);
  const day = localDay(new Date());
  const startCall = (voiceOnly: boolean) => {
    setNotice(null);
    commandApi.startCall(currentRoom._id, voiceOnly, label).then(
      () => setInCall(true),
      (failure) => setNotice(noticeOf(errorText(failure))),
    );
  };
  const hangUp = () => {
    commandApi.closeCall().catch(() => {});
    setInCall(false);
  };

  return (
    <main className="app app--chat">
      <header className="chat-head">
        <IconButton title="Toutes les conversations" onClick={() => setCurrentRoomId(null)}>
          ←
        </IconButton>
        <h1 className="title chat-head__title">{label}</h1>
        <div className="topbar-actions">
          {calls &&
            (inCall ? (
              <IconButton title="Raccrocher" onClick={hangUp}>
                🔴
              </IconButton>
            ) : (
              <>
                <IconButton title="Appel vocal" onClick={() => startCall(true)}>
                  📞
                </IconButton>
                <IconButton title="Appel vidéo" onClick={() => startCall(false)}>
                  🎥
                </IconButton>
              </>
            ))}
        </div>
      </header>
      {inCall && (
        <p className="chat-call-hint">Appel en cours dans une fenêtre dédiée — vous pouvez continuer à écrire ici.</p>
      )}
      {!online && <p className="chat-offline">{OFFLINE_TEXT}</p>}
      {notice !== null && <p className="error chat-notice">{notice.text}</p>}
      <div className="chat-thread">
        {thread.length === 0 && <p className="muted small">Aucun message pour l'instant.</p>}
        {thread.blocks.map((block, index) => (
          <ThreadBlock key={index} messages={block} userId={userId} groupRoom={currentRoom.type !== "dm"} day={day} />
        ))}
        <div ref={endRef} />
      </div>
      <form className="chat-composer" onSubmit={send}>
        <input
          type="text"
          aria-label="Message"
          placeholder={online ? "Écrire un message…" : "Hors ligne"}
          disabled={!online}
          value={composer}
          onChange={(event) => setComposer(event.target.value)}
        />
        <button type="submit" className="button button--primary" disabled={!online || composer.trim() === ""}>
          Envoyer
        </button>
      </form>
    </main>
  );
}

// The instant-messaging screen: the room list (newest activity first, unread badges) and the room view (the thread,
// the composer, the call buttons). It loads through the chat commands and keeps itself current from the live chat
// events; it never talks to the platform itself.

import { type FormEvent, type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { errorText, listenEvent, type UnlistenFn } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import type { ChatMessage, ChatRoom, SessionInfo } from "../../native/types";
import { chatRefusalText, messageTimeLabel, sortRooms } from "./chatFormat";
import { chatRoomLabel } from "../../shared/chatRoomLabel";

export interface ChatScreenProps {
  session: SessionInfo;
  initialRoomId?: string | null;
  calls: boolean;
  onBack: () => void;
}

const OFFLINE_TEXT = "Hors ligne — reconnexion en cours…";

/** A square glyph button of a header; its tooltip is also its accessible name. */
function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="icon-button" title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

export function ChatScreen({ session, initialRoomId, calls, onBack }: ChatScreenProps) {
  const [rooms, setRooms] = useState<ChatRoom[]>([]);
  const [currentRoomId, setCurrentRoomId] = useState<string | null>(initialRoomId ?? null);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [composer, setComposer] = useState("");
  const [online, setOnline] = useState(true);
  const [notice, setNotice] = useState<string | null>(null);
  const [inCall, setInCall] = useState(false);
  const [roomsLoading, setRoomsLoading] = useState(true);

  const userId = session.user.userId;
  // The event handlers read the room open now, not the one open when they were registered.
  const currentRoomRef = useRef(currentRoomId);
  currentRoomRef.current = currentRoomId;
  const shown = useRef(true);
  const endRef = useRef<HTMLDivElement>(null);

  const loadRooms = useCallback(() => {
    commandApi.chatRooms().then(
      (answer) => {
        if (!shown.current) return;
        setRooms(sortRooms(answer));
        setRoomsLoading(false);
      },
      (failure) => {
        if (!shown.current) return;
        setNotice(errorText(failure));
        setRoomsLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    shown.current = true;
    loadRooms();
    return () => {
      shown.current = false;
    };
  }, [loadRooms]);

  // The thread of the room open now; an answer for a room left in the meantime is dropped.
  useEffect(() => {
    if (currentRoomId === null) {
      setMessages([]);
      return;
    }
    let superseded = false;
    const roomId = currentRoomId;
    commandApi.chatMessages(roomId).then(
      (answer) => {
        if (superseded) return;
        setMessages(answer);
        if (answer.length === 0) return;
        commandApi.chatMarkRead(roomId, answer[answer.length - 1].seq).catch(() => {});
        setRooms((list) => list.map((room) => (room._id === roomId ? { ...room, unread: 0 } : room)));
      },
      (failure) => {
        if (!superseded) setNotice(errorText(failure));
      },
    );
    return () => {
      superseded = true;
    };
  }, [currentRoomId]);

  // The live events, registered again only when the signed-in user changes.
  useEffect(() => {
    let gone = false;
    const onMessage = (message: ChatMessage) => {
      if (gone) return;
      const current = currentRoomRef.current;
      if (message.roomId === current) {
        setMessages((list) => (list.some((m) => m._id === message._id) ? list : [...list, message]));
        commandApi.chatMarkRead(message.roomId, message.seq).catch(() => {});
      }
      const read = message.roomId === current || message.senderId === userId;
      setRooms((list) => {
        if (!list.some((room) => room._id === message.roomId)) return list;
        return sortRooms(
          list.map((room) =>
            room._id === message.roomId
              ? { ...room, lastMessageAt: message.createdAt, unread: read ? 0 : room.unread + 1 }
              : room,
          ),
        );
      });
    };
    const subscriptions: Promise<UnlistenFn>[] = [
      listenEvent<ChatMessage>("chat-message", (record) => onMessage(record.payload)),
      listenEvent<boolean>("chat-connection", (record) => {
        if (!gone) setOnline(record.payload);
      }),
      listenEvent<{ code?: unknown } | null>("chat-error", (record) => {
        if (!gone) setNotice(chatRefusalText(record.payload?.code));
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
      // A registration still pending goes as soon as it completes.
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [userId, loadRooms]);

  // Keep the newest message in sight after every change of the thread.
  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: "end", behavior: "instant" });
  }, [messages]);

  const send = (event: FormEvent) => {
    event.preventDefault();
    const text = composer.trim();
    if (text === "" || currentRoomId === null) return;
    commandApi.chatSend(currentRoomId, text).then(
      () => {
        setComposer("");
        setNotice(null);
      },
      (failure) => setNotice(errorText(failure)),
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
        {notice !== null && <p className="error">{notice}</p>}
        <section className="card">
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
          ) : (
            <p className="muted">{roomsLoading ? "Chargement…" : "Aucune conversation."}</p>
          )}
        </section>
      </main>
    );
  }

  const label = chatRoomLabel(currentRoom);
  const startCall = (voiceOnly: boolean) => {
    setNotice(null);
    commandApi.startCall(currentRoom._id, voiceOnly, label).then(
      () => setInCall(true),
      (failure) => setNotice(errorText(failure)),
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
      {notice !== null && <p className="error chat-notice">{notice}</p>}
      <div className="chat-thread">
        {messages.length === 0 && <p className="muted small">Aucun message pour l'instant.</p>}
        {messages.map((message, index) => {
          const mine = message.senderId === userId;
          return (
            <div key={`${index}:${message._id}`} className={mine ? "chat-msg chat-msg--mine" : "chat-msg"}>
              {!mine && currentRoom.type !== "dm" && (
                <span className="chat-msg__sender">{message.senderName ?? "—"}</span>
              )}
              {message.body === null || message.body === undefined ? (
                <em className="muted">Message supprimé</em>
              ) : (
                <p className="chat-msg__body">{message.body}</p>
              )}
              <span className="chat-msg__time">{messageTimeLabel(message.createdAt)}</span>
            </div>
          );
        })}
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

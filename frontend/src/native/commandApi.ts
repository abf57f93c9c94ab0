// One front-end method per native command. The methods are deliberately thin: no retry, no catching, no conversion;
// each caller decides what a rejection means for it. `dismiss_incoming_call` has no method: the incoming-call banner
// invokes it directly.

import { invokeCommand } from "./bridge";
import type {
  CallRoomArgs,
  ChatMarkReadArgs,
  ChatMessage,
  ChatMessagesArgs,
  ChatRoom,
  ChatSendArgs,
  ConfigArg,
  Dashboard,
  EntTheme,
  EstablishmentConfig,
  LoginArgs,
  PreferencesArg,
  SessionInfo,
  StartCallArgs,
  ThemeArgs,
  UserPreferences,
} from "./types";

export const commandApi = {
  getEstablishmentConfig: () => invokeCommand<EstablishmentConfig>("get_establishment_config"),
  saveEstablishmentConfig: (config: EstablishmentConfig) =>
    invokeCommand<null>("save_establishment_config", { config } satisfies ConfigArg),
  getPreferences: () => invokeCommand<UserPreferences>("get_preferences"),
  savePreferences: (preferences: UserPreferences) => invokeCommand<null>("save_preferences", { preferences } satisfies PreferencesArg),
  restoreSession: () => invokeCommand<SessionInfo | null>("restore_session"),
  currentSession: () => invokeCommand<SessionInfo | null>("current_session"),
  login: (serverUrl: string, email: string, password: string) =>
    invokeCommand<SessionInfo>("login", { serverUrl, email, password } satisfies LoginArgs),
  logout: () => invokeCommand<null>("logout"),
  getDashboard: () => invokeCommand<Dashboard>("get_dashboard"),
  korvaneInBrowser: () => invokeCommand<null>("korvane_in_browser"),
  getEntTheme: (serverUrl: string) => invokeCommand<EntTheme>("get_ent_theme", { serverUrl } satisfies ThemeArgs),
  chatRooms: () => invokeCommand<ChatRoom[]>("chat_rooms"),
  chatMessages: (roomId: string, limit?: number) =>
    invokeCommand<ChatMessage[]>("chat_messages", { roomId, limit } satisfies ChatMessagesArgs),
  chatSend: (roomId: string, body: string) =>
    invokeCommand<null>("chat_send", { roomId, body } satisfies ChatSendArgs),
  chatMarkRead: (roomId: string, seq: number) =>
    invokeCommand<null>("chat_mark_read", { roomId, seq } satisfies ChatMarkReadArgs),
  startCall: (roomId: string, voiceOnly?: boolean, label?: string) =>
    invokeCommand<null>("start_call", { roomId, voiceOnly, label } satisfies StartCallArgs),
  closeCall: () => invokeCommand<null>("close_call"),
  openCallInBrowser: (roomId: string) =>
    invokeCommand<null>("open_call_in_browser", { roomId } satisfies CallRoomArgs),
};

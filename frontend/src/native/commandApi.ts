// One front-end method per native command. The methods are deliberately thin: no retry, no catching, no conversion;
// each caller decides what a rejection means for it. Their arguments and answers are the contract's (types.ts), so
// a command whose record or answer changes on the native side fails the type check here or in its callers.
// `dismiss_incoming_call` has no method: the incoming-call banner invokes it directly.

import { invokeCommand } from "./bridge";
import type { ChatMarkReadArgs, ChatMessagesArgs, ChatSendArgs, ConfigArg, LoginArgs, PreferencesArg, StartCallArgs } from "./types";

export const commandApi = {
  getEstablishmentConfig: () => invokeCommand("get_establishment_config"),
  saveEstablishmentConfig: (config: ConfigArg["config"]) => invokeCommand("save_establishment_config", { config }),
  getPreferences: () => invokeCommand("get_preferences"),
  savePreferences: (preferences: PreferencesArg["preferences"]) => invokeCommand("save_preferences", { preferences }),
  restoreSession: () => invokeCommand("restore_session"),
  currentSession: () => invokeCommand("current_session"),
  login: (serverUrl: string, email: string, password: LoginArgs["password"]) =>
    invokeCommand("login", { serverUrl, email, password }),
  logout: () => invokeCommand("logout"),
  getDashboard: () => invokeCommand("get_dashboard"),
  korvaneInBrowser: () => invokeCommand("korvane_in_browser"),
  getEntTheme: (serverUrl: string) => invokeCommand("get_ent_theme", { serverUrl }),
  chatRooms: () => invokeCommand("chat_rooms"),
  chatMessages: (roomId: string, limit?: ChatMessagesArgs["limit"]) => invokeCommand("chat_messages", { roomId, limit }),
  chatSend: (roomId: string, body: ChatSendArgs["body"]) => invokeCommand("chat_send", { roomId, body }),
  chatMarkRead: (roomId: string, seq: ChatMarkReadArgs["seq"]) => invokeCommand("chat_mark_read", { roomId, seq }),
  startCall: (roomId: string, voiceOnly?: StartCallArgs["voiceOnly"], label?: StartCallArgs["label"]) =>
    invokeCommand("start_call", { roomId, voiceOnly, label }),
  closeCall: () => invokeCommand("close_call"),
  openCallInBrowser: (roomId: string) => invokeCommand("open_call_in_browser", { roomId }),
};

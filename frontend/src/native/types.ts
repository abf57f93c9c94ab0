// The page's contract with the native side: the records its operations take and answer, the operations
// themselves, the events with their payloads, and the preferences' defaults.
// Written from the native declarations by src/shell/tools/page_contract.cpp; the build fails while this file
// differs from what they declare. Change them, then refresh it with
//   cmake --build build --target page-contract

export interface ChatMarkReadArgs {
  roomId: string;
  seq: number;
}

export interface ChatMessagesArgs {
  roomId: string;
  limit?: number;
}

export interface ChatMessage {
  _id: string;
  roomId: string;
  seq: number;
  senderId: string;
  senderName: string | null;
  body: string | null;
  createdAt: number;
  deletedAt: number | null;
}

export interface ChatRoom {
  _id: string;
  type: string;
  title: string | null;
  name: string | null;
  lastMessageAt: number;
  unread: number;
}

export interface ChatRoomList {
  rooms: ChatRoom[];
  answered: boolean;
}

export interface ChatSendArgs {
  roomId: string;
  body: string;
}

export interface UserInfo {
  userId: string;
  username: string | null;
  firstName: string | null;
  lastName: string | null;
  type: string | null;
  [key: string]: unknown;
}

export interface SessionInfo {
  server_url: string;
  user: UserInfo;
}

export interface DismissCallArgs {
  roomId?: string | null;
}

export interface EmitArgs {
  event: string;
  payload?: unknown;
}

export interface ListenArgs {
  event: string;
  handler: number;
}

export interface UnlistenArgs {
  event: string;
  eventId: number;
}

export interface Course {
  subjectId: string | null;
  roomLabels: string[];
  startDate: string;
  endDate: string;
  teacherIds: string[];
}

export interface Homework {
  id: number;
  subject_id: string | null;
  due_date: string;
  description: string;
  color: string | null;
  is_published: boolean;
}

export interface TimelineNotification {
  type: string | null;
  "event-type": string | null;
  message: string | null;
  date: unknown;
  [key: string]: unknown;
}

export interface Sections {
  next_course: boolean;
  homework: boolean;
  notifications: boolean;
  chat_rooms: boolean;
}

export interface Dashboard {
  next_course: Course | null;
  homework: Homework[];
  notifications: TimelineNotification[];
  chat_rooms: ChatRoom[];
  failed: Sections;
}

export interface ThemeArgs {
  serverUrl: string;
}

export interface EntTheme {
  skin: string | null;
  headerColor: string | null;
  siderColor: string | null;
  primaryColor: string | null;
  secondaryColor: string | null;
}

export interface ServerConfig {
  url: string | null;
}

export interface FeatureFlags {
  chat: boolean;
  notifications: boolean;
  videoconference: boolean;
  matrix: boolean;
}

export interface EstablishmentConfig {
  server: ServerConfig;
  features: FeatureFlags;
}

export interface NotificationPreferences {
  messages: boolean;
  homework: boolean;
  schedule: boolean;
  grades: boolean;
  announcements: boolean;
  videoconference: boolean;
}

export interface QuietHours {
  enabled: boolean;
  start: string;
  end: string;
}

export interface UserPreferences {
  notifications: NotificationPreferences;
  quiet_hours: QuietHours;
  poll_interval_secs: number;
  launch_at_startup: boolean;
}

export interface LoginArgs {
  serverUrl: string;
  email: string;
  password: string;
}

export interface NotifyArgs {
  title?: string;
  body?: string;
}

export interface CallRoomArgs {
  roomId: string;
}

export interface OpenUrlArgs {
  url?: string;
}

export interface RevealArgs {
  path?: string;
}

export interface ExitArgs {
  code?: number;
}

export interface ResourceArgs {
  rid: number;
}

export interface ConfigArg {
  config: EstablishmentConfig;
}

export interface PreferencesArg {
  preferences: UserPreferences;
}

export interface StartCallArgs {
  roomId: string;
  voiceOnly?: boolean;
  label?: string;
}

export interface StoreArgs {
  path?: string;
  key?: string;
  value?: unknown;
}

export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export interface UpdateArgs {
  rid: number;
  onEvent?: number | null;
}

export interface WindowTarget {
  label?: string | null;
}

export interface ChatFrame {
  event: string;
  [key: string]: unknown;
}

export interface IncomingCall {
  room_id: string;
  label: string;
  voice_only: boolean;
}

// Every operation the page can call, by name: what it takes and what it answers.
export interface Commands {
  "app.identifier": { args: Record<string, never>; result: string };
  "app.name": { args: Record<string, never>; result: string };
  "app.version": { args: Record<string, never>; result: string };
  chat_mark_read: { args: ChatMarkReadArgs; result: null };
  chat_messages: { args: ChatMessagesArgs; result: ChatMessage[] };
  chat_rooms: { args: Record<string, never>; result: ChatRoomList };
  chat_send: { args: ChatSendArgs; result: null };
  close_call: { args: Record<string, never>; result: null };
  current_session: { args: Record<string, never>; result: SessionInfo | null };
  dismiss_incoming_call: { args: DismissCallArgs; result: null };
  "event.emit": { args: EmitArgs; result: null };
  "event.emit_to": { args: EmitArgs; result: null };
  "event.listen": { args: ListenArgs; result: number };
  "event.unlisten": { args: UnlistenArgs; result: null };
  get_dashboard: { args: Record<string, never>; result: Dashboard };
  get_ent_theme: { args: ThemeArgs; result: EntTheme };
  get_establishment_config: { args: Record<string, never>; result: EstablishmentConfig };
  get_preferences: { args: Record<string, never>; result: UserPreferences };
  korvane_in_browser: { args: Record<string, never>; result: null };
  login: { args: LoginArgs; result: SessionInfo };
  logout: { args: Record<string, never>; result: null };
  "notification.is_permission_granted": { args: Record<string, never>; result: boolean };
  "notification.notify": { args: NotifyArgs; result: null };
  "notification.permission_state": { args: Record<string, never>; result: string };
  "notification.request_permission": { args: Record<string, never>; result: string };
  "notification.show": { args: NotifyArgs; result: null };
  open_call_in_browser: { args: CallRoomArgs; result: null };
  "opener.open_url": { args: OpenUrlArgs; result: null };
  "opener.reveal_item_in_dir": { args: RevealArgs; result: null };
  "process.exit": { args: ExitArgs; result: null };
  "process.restart": { args: Record<string, never>; result: null };
  "resources.close": { args: ResourceArgs; result: null };
  restore_session: { args: Record<string, never>; result: SessionInfo | null };
  save_establishment_config: { args: ConfigArg; result: null };
  save_preferences: { args: PreferencesArg; result: null };
  start_call: { args: StartCallArgs; result: null };
  "store.clear": { args: StoreArgs; result: null };
  "store.delete": { args: StoreArgs; result: boolean };
  "store.entries": { args: StoreArgs; result: unknown };
  "store.get": { args: StoreArgs; result: unknown };
  "store.get_store": { args: StoreArgs; result: string };
  "store.has": { args: StoreArgs; result: boolean };
  "store.keys": { args: StoreArgs; result: unknown };
  "store.length": { args: StoreArgs; result: number };
  "store.load": { args: StoreArgs; result: string };
  "store.reload": { args: StoreArgs; result: null };
  "store.reset": { args: StoreArgs; result: null };
  "store.save": { args: StoreArgs; result: null };
  "store.set": { args: StoreArgs; result: null };
  "store.values": { args: StoreArgs; result: unknown };
  "updater.check": { args: Record<string, never>; result: UpdateHandle | null };
  "updater.download": { args: UpdateArgs; result: null };
  "updater.download_and_install": { args: UpdateArgs; result: null };
  "updater.install": { args: UpdateArgs; result: null };
  "window.close": { args: WindowTarget; result: null };
  "window.get_all_windows": { args: Record<string, never>; result: string[] };
  "window.hide": { args: WindowTarget; result: null };
  "window.inner_size": { args: WindowTarget; result: unknown };
  "window.is_visible": { args: WindowTarget; result: boolean };
  "window.set_focus": { args: WindowTarget; result: null };
  "window.show": { args: WindowTarget; result: null };
  "window.title": { args: WindowTarget; result: string };
  "window.unminimize": { args: WindowTarget; result: null };
}

// Every event the native side sends, by name: its payload.
export interface Events {
  "dashboard-updated": Dashboard;
  "chat-connection": boolean;
  "chat-message": unknown;
  "chat-rooms": ChatFrame;
  "chat-rooms-stale": ChatFrame;
  "chat-error": ChatFrame;
  "incoming-call": IncomingCall;
  "incoming-call-withdrawn": null;
  "call-ended": null;
  "session-expired": null;
}

// What the preferences are until the user changes them.
export const DEFAULT_PREFERENCES: UserPreferences = {
  "notifications": {
    "messages": true,
    "homework": true,
    "schedule": true,
    "grades": false,
    "announcements": true,
    "videoconference": true
  },
  "quiet_hours": {
    "enabled": false,
    "start": "22:00",
    "end": "07:00"
  },
  "poll_interval_secs": 120,
  "launch_at_startup": true
};

// The records that the native commands answer or take, and the payloads of its events, in their JSON form.
// Written by the build from the native records' descriptions (src/lib/tools/page_types.cpp): change the
// records, not this file.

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

export interface EntTheme {
  skin: string | null;
  headerColor: string | null;
  siderColor: string | null;
  primaryColor: string | null;
  secondaryColor: string | null;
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

export interface ChatRoom {
  _id: string;
  type: string;
  title: string | null;
  name: string | null;
  lastMessageAt: number;
  unread: number;
}

export interface Dashboard {
  next_course: Course | null;
  homework: Homework[];
  notifications: TimelineNotification[];
  chat_rooms: ChatRoom[];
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

export interface IncomingCall {
  room_id: string;
  label: string;
  voice_only: boolean;
}

export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export interface ConfigArg {
  config: EstablishmentConfig;
}

export interface PreferencesArg {
  preferences: UserPreferences;
}

export interface LoginArgs {
  serverUrl: string;
  email: string;
  password: string;
}

export interface ThemeArgs {
  serverUrl: string;
}

export interface ChatMessagesArgs {
  roomId: string;
  limit?: number;
}

export interface ChatSendArgs {
  roomId: string;
  body: string;
}

export interface ChatMarkReadArgs {
  roomId: string;
  seq: number;
}

export interface StartCallArgs {
  roomId: string;
  voiceOnly?: boolean;
  label?: string;
}

export interface CallRoomArgs {
  roomId: string;
}

export interface UpdateArgs {
  rid: number;
  onEvent?: number | null;
}

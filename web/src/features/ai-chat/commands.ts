// A connection's assistant chats: the list, one chat's configuration and messages.
import { invoke } from "../../shared/ipc";

export interface ChatItem { id: number; name: string; lastMessageAt: number | null; lastAccessedAt: number | null }
export interface ChatDetail { config: unknown; messages: unknown }

export const ChatCommands = {
  chatList: (cid: string) => invoke<ChatItem[]>("chat_list", { cid }),
  createChat: (cid: string) => invoke<number>("create_chat", { cid }),
  deleteChat: (id: number) => invoke<null>("delete_chat", { id }),
  deleteAllChats: (cid: string) => invoke<ChatItem>("delete_all_chats", { cid }),
  getChatDetail: (id: number) => invoke<ChatDetail>("get_chat_detail", { id }),
  updateChatName: (id: number, name: string) => invoke<null>("update_chat_name", { id, name }),
  updateChatConfig: (id: number, config: unknown) => invoke<null>("update_chat_config", { id, config }),
  updateChatMessages: (id: number, messages: unknown) => invoke<unknown>("update_chat_messages", { id, messages }),
};

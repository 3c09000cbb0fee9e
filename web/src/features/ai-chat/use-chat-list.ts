// The connection's chats and the current one: the list arrives, an empty list
// gets a fresh chat, the most recently accessed becomes current.
import { useCallback, useEffect, useState } from "react";
import { useAfterLoad } from "../../shared/after-load";
import { pickCurrent } from "./chat-rules";
import { ChatCommands, type ChatItem } from "./commands";

export function useChatList(cid: string) {
  const [list, setList] = useState<ChatItem[] | null>(null);
  const [current, setCurrent] = useState<number | null>(null);

  const { track, afterLoad } = useAfterLoad();
  const create = useCallback(async () => {
    await afterLoad();
    const id = await ChatCommands.createChat(cid);
    const now = Date.now();
    setList((l) => [{ id, name: "", lastMessageAt: now, lastAccessedAt: now }, ...(l ?? [])]);
    setCurrent(id);
  }, [cid, afterLoad]);

  useEffect(() => {
    track(ChatCommands.chatList(cid).then(setList, () => setList([])));
  }, [cid, track]);

  useEffect(() => {
    if (list === null) return;
    if (list.length === 0) {
      setCurrent(null);
      void create().catch(() => undefined);
      return;
    }
    if (current === null || !list.some((c) => c.id === current)) setCurrent(pickCurrent(list)?.id ?? null);
  }, [list, current, create]);

  const patch = (id: number, change: Partial<ChatItem>) => setList((l) => l?.map((c) => (c.id === id ? { ...c, ...change } : c)) ?? l);

  return {
    list: list ?? [],
    current: list?.find((c) => c.id === current) ?? null,
    create,
    choose(id: number) {
      setCurrent(id);
      patch(id, { lastAccessedAt: Date.now() });
    },
    patch,
    async rename(id: number, name: string) {
      await ChatCommands.updateChatName(id, name);
      patch(id, { name });
    },
    async deleteAll() {
      const fresh = await ChatCommands.deleteAllChats(cid);
      setList([fresh]);
      setCurrent(fresh.id);
    },
    async remove(id: number) {
      if ((list ?? []).length <= 1) return this.deleteAll();
      await ChatCommands.deleteChat(id);
      setList((l) => l?.filter((c) => c.id !== id) ?? l);
      if (current === id) setCurrent(null);
    },
  };
}

export type ChatList = ReturnType<typeof useChatList>;

// First shared module of every page: the interface language and the reply decoder.
import { replyDecoder } from "../decoder/instance";
import { startTranslation } from "../i18n/translation";

startTranslation();
replyDecoder();

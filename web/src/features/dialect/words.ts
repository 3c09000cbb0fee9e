// The stored word lists of the editor and the lists each SQL kind's editor starts from.
export { loadWordList, loadWordLists, wordListNames, type WordListName } from "../kinds/rows/words";
export { storedWords } from "../sql-editor/by-kind";

// Second shared module of every page: runs once the text module has.
import "../../styles/init.css";
import { startPage } from "../startup";

startPage();

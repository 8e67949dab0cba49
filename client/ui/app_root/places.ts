// Where the session lives: its settings in local storage, its token in the
// host's credential store. Both windows read it from here.
import { invoke } from "../../host";
import type { SessionPlaces } from "../../session";
import { safeLocalStorage } from "../welcome/WelcomeScreen";

export const places: SessionPlaces = {
  storage: safeLocalStorage(),
  secrets: {
    get: (account) => invoke("secret_get", { account }),
    set: (account, value) => invoke("secret_set", { account, value }).then(() => undefined),
    delete: (account) => invoke("secret_delete", { account }).then(() => undefined),
  },
};

// This device's key record through the host's credential store (account "e2ee").
import { invoke } from "../../host";
import type { KeyStorePort } from "./key_engine_port";

export const hostKeyStore: KeyStorePort = {
  load: () =>
    invoke("secret_get", { account: "e2ee" }).then(
      (text) => text ?? undefined,
      () => undefined,
    ),
  save: (text) => invoke("secret_set", { account: "e2ee", value: text }).then(() => undefined),
};

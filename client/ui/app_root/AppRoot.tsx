// The main window's content: the welcome screen or the signed-in screen.
import { useEffect, useMemo } from "preact/hooks";
import { systemClock } from "../../base";
import { migrateFile, revokePreviews } from "../../files";
import { getWindow, onFocusChanged } from "../../host";
import { KeyEngine, makeKeyStore, makePinStore } from "../../keys";
import { ServiceClient, type SessionConfig } from "../../service";
import { clearSession, loadSession, saveSession } from "../../session";
import type { CaptureSettings } from "../../sync";
import { SignedIn, type KeyEngineFactory } from "../account";
import { MainWindow } from "../main_window/MainWindow";
import { toasts, Toasts } from "../toasts";
import { useStore } from "../use_store";
import { hostViewerBridge } from "../viewer/host_ports";
import { resizeWindow, WelcomeScreen } from "../welcome/WelcomeScreen";
import { AppRootStore } from "./app_root_store";
import { places } from "./places";
import { mainWindowDeps } from "./main_window_deps";

export function makeAppRootStore(): AppRootStore {
  return new AppRootStore({
    resize: resizeWindow,
    clock: systemClock,
    loadSession: () => loadSession(places),
    saveSession: (session) => saveSession(places, session),
    clearSession: async () => {
      // Nothing decrypted outlives the session: the viewer's file key and this window's previews.
      revokePreviews();
      await hostViewerBridge.viewerKeySet(null).catch(() => undefined);
      await clearSession(places);
    },
    logout: (session) => void new ServiceClient(session).logout().catch(() => undefined),
  });
}

const realKeyEngine: KeyEngineFactory = ({ client, userId, refreshMe }) =>
  new KeyEngine({
    api: client.e2ee,
    store: makeKeyStore(userId),
    pins: makePinStore(userId, places.storage),
    userId,
    refreshMe,
    migrateFile: (clip, key) => migrateFile(client, clip, key),
  });

function signedInFor(
  session: SessionConfig,
  root: AppRootStore,
  makeKeyEngine: KeyEngineFactory,
  capture: CaptureSettings,
): SignedIn {
  return new SignedIn({
    session,
    makeKeyEngine,
    storage: places.storage,
    clock: systemClock,
    isVisible: () => getWindow().isVisible(),
    onFocus: (run) => onFocusChanged((focused) => focused && run()),
    toast: (text) => toasts.show(text),
    onBanned: (message) => void root.suspended(message),
    onCaptured: (text, program) => capture.noteCapture(text, program),
  });
}

function MainScreen({
  session,
  root,
  makeKeyEngine,
  capture,
}: {
  session: SessionConfig;
  root: AppRootStore;
  makeKeyEngine: KeyEngineFactory;
  capture: CaptureSettings;
}) {
  // A new main screen for every distinct service and token.
  const signedIn = useMemo(() => signedInFor(session, root, makeKeyEngine, capture), [session.apiUrl, session.token]);
  useEffect(() => () => signedIn.dispose(), [signedIn]);
  const deps = useMemo(() => mainWindowDeps(signedIn, places.storage, () => void root.signOut(), capture), [signedIn]);
  return <MainWindow deps={deps} />;
}

export function AppRoot({
  root,
  capture,
  makeKeyEngine = realKeyEngine,
}: {
  root: AppRootStore;
  /** This computer's capture settings, started before the first screen. */
  capture: CaptureSettings;
  makeKeyEngine?: KeyEngineFactory;
}) {
  const state = useStore(root);
  useEffect(() => void root.start(), [root]);
  return (
    <div class={state.fading ? "app-root fading" : "app-root"}>
      {state.screen === "main" && state.session ? (
        <MainScreen session={state.session} root={root} makeKeyEngine={makeKeyEngine} capture={capture} />
      ) : (
        <WelcomeScreen
          session={state.session}
          sessionLoaded={state.sessionLoaded}
          message={state.message}
          onSignedIn={(session) => void root.completeSignIn(session)}
          onSignOut={() => root.signOut()}
        />
      )}
      {state.screen !== "main" && <Toasts />}
    </div>
  );
}

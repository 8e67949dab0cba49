// The plain main screen: sync status, texts waiting to be sent and the clips
// as this computer can read them, straight from the ClipStore.
import type { SignedIn } from "../account";
import { TitleBar } from "../title_bar/TitleBar";
import { useStore } from "../use_store";
import "./clip_status.css";

const kStatusTexts = {
  connecting: "connecting…",
  synced: "synced",
  unauthorized: "session expired",
  offline: "offline",
  error: "sync error",
} as const;

export function ClipStatus({ signedIn, onSignOut }: { readonly signedIn: SignedIn; readonly onSignOut: () => void }) {
  const clips = useStore(signedIn.clips);
  const keys = useStore(signedIn.keys);
  const account = useStore(signedIn.account);
  const waiting = clips.status === "connecting" ? "loading…" : "waiting for the server…";
  return (
    <div class="clip-status">
      <TitleBar>
        <span class="wordmark">vemtra</span>
      </TitleBar>
      <div class="status-line">
        <span class={`status status-${clips.status}`} data-status={clips.status}>
          {kStatusTexts[clips.status]}
        </span>
        {clips.pendingCount > 0 && <span class="pending">{clips.pendingCount} waiting</span>}
        <span class="keys" data-phase={keys.phase}>
          keys: {keys.phase}
        </span>
        <span class="spacer" />
        <span class="dim account">{account?.user.email ?? signedIn.session.email ?? ""}</span>
        <button type="button" class="link" onClick={onSignOut}>
          sign out
        </button>
      </div>
      {clips.loaded ? (
        <ul class="clips">
          {clips.clips.map((clip) => (
            <li key={clip.id} class={clip.locked ? "clip locked" : "clip"} data-id={clip.id}>
              {clip.isPinned && <span class="pin">pinned</span>}
              <span class="content">{clip.content}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p class="dim empty">{waiting}</p>
      )}
    </div>
  );
}

// The dialogs' rules as pure functions: the banner's message, the unlock
// dialog's state machine, the fingerprint and the word grid.
import { PassphraseMismatch } from "../../crypto";
import type { KeySnapshot } from "./ports";
import { kDialogTexts } from "./texts";

export type BannerMessage =
  | { readonly kind: "legacy" }
  | { readonly kind: "denied" }
  | { readonly kind: "code"; readonly code: string; readonly confirmed: boolean }
  | { readonly kind: "approve"; readonly keyChanged: boolean };

export function bannerMessage(snapshot: Pick<KeySnapshot, "legacy" | "outgoing" | "keyChanged">): BannerMessage {
  const outgoing = snapshot.outgoing;
  if (snapshot.legacy) return { kind: "legacy" };
  if (outgoing?.denied) return { kind: "denied" };
  if (outgoing?.code) return { kind: "code", code: outgoing.code, confirmed: outgoing.confirmed };
  return { kind: "approve", keyChanged: snapshot.keyChanged };
}

/**
 * The engine's background error to show as a toast after a change, or null.
 * Only a ready computer needs one: while loading the key banner shows it and
 * while locked the pairing banner does. Each new error is shown once.
 */
export function errorToast(
  before: Pick<KeySnapshot, "error">,
  after: Pick<KeySnapshot, "error" | "phase">,
): string | null {
  return after.phase === "ready" && after.error !== null && after.error !== before.error ? after.error : null;
}

export type UnlockMode = "recovery" | "passphrase" | "reset";

export interface UnlockState {
  readonly mode: UnlockMode;
  readonly text: string;
  readonly busy: boolean;
  readonly error: string | null;
}

export type UnlockEvent =
  | { readonly type: "mode"; readonly mode: UnlockMode }
  | { readonly type: "type"; readonly text: string }
  | { readonly type: "submit" }
  | { readonly type: "failed"; readonly error: string };

export function initialUnlock(legacy: boolean): UnlockState {
  return { mode: legacy ? "passphrase" : "recovery", text: "", busy: false, error: null };
}

export function unlockModes(legacy: boolean): readonly UnlockMode[] {
  return legacy ? ["recovery", "passphrase", "reset"] : ["recovery", "reset"];
}

export function canSubmit(state: UnlockState): boolean {
  return !state.busy && state.text.trim() !== "";
}

export function unlockReducer(state: UnlockState, event: UnlockEvent): UnlockState {
  switch (event.type) {
    case "mode":
      return state.busy ? state : { ...state, mode: event.mode, text: "", error: null };
    case "type":
      return { ...state, text: event.text };
    case "submit":
      return canSubmit(state) ? { ...state, busy: true, error: null } : state;
    case "failed":
      return { ...state, busy: false, error: event.error };
  }
}

export function failureText(error: unknown): string {
  if (error instanceof PassphraseMismatch) return kDialogTexts.passphraseMismatch;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

export interface UnlockOperations {
  recover(words: string): Promise<unknown>;
  unlockWithPassphrase(passphrase: string): Promise<unknown>;
  reset(): Promise<unknown>;
}

/** Runs the submitted mode; answers the completion message or throws. */
export async function runUnlock(engine: UnlockOperations, mode: UnlockMode, text: string): Promise<string> {
  switch (mode) {
    case "recovery":
      await engine.recover(text);
      return kDialogTexts.unlock.done;
    case "passphrase":
      await engine.unlockWithPassphrase(text);
      return kDialogTexts.unlock.done;
    case "reset":
      if (text.trim().toLowerCase() !== kDialogTexts.unlock.resetConfirm) {
        throw new Error(kDialogTexts.unlock.resetMismatch);
      }
      await engine.reset();
      return kDialogTexts.unlock.doneReset;
  }
}

/** The first 16 characters of a key id in four groups of four. */
export function fingerprint(keyId: string): string {
  return (keyId.slice(0, 16).match(/.{1,4}/g) ?? []).join(" ");
}

export function splitWords(words: string): readonly string[] {
  return words.split(" ").filter((word) => word !== "");
}

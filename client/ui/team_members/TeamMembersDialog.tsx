import type { JSX } from "preact";
import { useState } from "preact/hooks";
import type { MemberRoster } from "../../keys";
import { failureText, fingerprint } from "../../keys/dialogs/dialog_logic";
import { DialogFrame, ErrorLine } from "../shared/DialogFrame";
import { kMemberTexts, memberSections, type TeamName } from "./team_members";
import "./team_members.css";

export interface TeamMembersDialogProps {
  readonly roster: MemberRoster;
  readonly teams: readonly TeamName[];
  readonly onConfirm: (userId: string) => Promise<void>;
  readonly onClose: () => void;
}

/** Every team member's fingerprint and mark, with the user's "mark verified". */
export function TeamMembersDialog({ roster, teams, onConfirm, onClose }: TeamMembersDialogProps): JSX.Element {
  const t = kMemberTexts;
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const confirm = async (userId: string) => {
    setBusy(userId);
    setError(null);
    try {
      await onConfirm(userId);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(null);
    }
  };
  return (
    <DialogFrame title={t.title} icon="people" busy={busy !== null} onClose={onClose}>
      {roster.own && (
        <p class="fingerprint">
          <span class="dim">{t.yourKey}</span>
          <span class="muted">{fingerprint(roster.own)}</span>
        </p>
      )}
      <p class="dim member-hint">{t.compareHint}</p>
      {memberSections(roster, teams).map((section) => (
        <section key={section.teamId} class="member-team">
          <h3 class="member-team-name">{section.name}</h3>
          {section.rows.map((row) => (
            <div key={row.userId} class="member-row" data-user={row.userId}>
              <span class="ellipsis">{row.name}</span>
              <span class="muted member-fingerprint">{row.fingerprint}</span>
              <span class={`member-mark member-${row.mark}`}>{t.marks[row.mark]}</span>
              {row.mark !== "verified" && (
                <button class="text-button" disabled={busy !== null} onClick={() => void confirm(row.userId)}>
                  {t.markVerified}
                </button>
              )}
              {row.waiting && <span class="dim member-waiting">{t.waiting}</span>}
            </div>
          ))}
        </section>
      ))}
      <ErrorLine error={error} />
    </DialogFrame>
  );
}

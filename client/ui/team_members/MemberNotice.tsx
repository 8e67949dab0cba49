import type { JSX } from "preact";
import { kMemberTexts } from "./team_members";

/** The main window's line about a member waiting for the user. */
export function MemberNotice({
  text,
  onReview,
}: {
  readonly text: string;
  readonly onReview: () => void;
}): JSX.Element {
  return (
    <div class="banner banner-warning" role="status">
      <span class="banner-dot" />
      <span>{text} </span>
      <button class="link-button" onClick={onReview}>
        {kMemberTexts.review}
      </button>
    </div>
  );
}

import type { JSX } from "preact";
import { useState } from "preact/hooks";
import { kDefaultExcludedPrograms, sameProgram } from "../../sync";
import { DialogFrame } from "../shared/DialogFrame";
import { kProgramTexts } from "./texts";
import "./capture_settings.css";

export interface ExcludedProgramsDialogProps {
  readonly programs: readonly string[];
  /** Whether this desktop tells which program made a copy; null while not known. */
  readonly available: boolean | null;
  readonly onAdd: (program: string) => void;
  readonly onRemove: (program: string) => void;
  readonly onClose: () => void;
}

const isBuiltIn = (program: string) => kDefaultExcludedPrograms.some((entry) => sameProgram(entry, program));

/** The programs whose copies are never taken: the list, remove and add by name. */
export function ExcludedProgramsDialog(props: ExcludedProgramsDialogProps): JSX.Element {
  const t = kProgramTexts;
  const [name, setName] = useState("");
  const add = (event: Event) => {
    event.preventDefault();
    if (name.trim() === "") return;
    props.onAdd(name);
    setName("");
  };
  return (
    <DialogFrame title={t.title} icon="ban" busy={false} onClose={props.onClose}>
      {props.available === false && (
        <p class="programs-unavailable" role="note">
          {t.unavailable}
        </p>
      )}
      <p class="dim programs-hint">{t.hint}</p>
      <form class="programs-add" onSubmit={add}>
        <input
          class="dialog-field"
          data-autofocus
          aria-label={t.addLabel}
          placeholder={t.addPlaceholder}
          value={name}
          spellcheck={false}
          onInput={(event) => setName((event.currentTarget as HTMLInputElement).value)}
        />
        <button class="text-button" type="submit" disabled={name.trim() === ""}>
          {t.add}
        </button>
      </form>
      <div class="programs-list" role="list">
        {props.programs.length === 0 && <div class="dim programs-none">{t.none}</div>}
        {props.programs.map((program) => (
          <div key={program} class="programs-row" role="listitem" data-program={program}>
            <bdi class="ellipsis">{program}</bdi>
            {isBuiltIn(program) && <span class="dim programs-built-in">{t.builtIn}</span>}
            <button class="text-button" onClick={() => props.onRemove(program)}>
              {t.remove}
            </button>
          </div>
        ))}
      </div>
      <div class="programs-actions">
        <button class="text-button" onClick={props.onClose}>
          {t.close}
        </button>
      </div>
    </DialogFrame>
  );
}

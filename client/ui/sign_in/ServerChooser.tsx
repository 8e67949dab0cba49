// "server: host" that turns into a text field; Enter, Escape or leaving closes it.
import { useEffect, useRef, useState } from "preact/hooks";
import { serverHost } from "../../session";
import { kFormTexts } from "./texts";

export function ServerChooser({
  server,
  onChange,
}: {
  readonly server: string;
  readonly onChange: (text: string) => void;
}) {
  const [editing, setEditing] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);

  if (!editing) {
    return (
      <button type="button" class="link server-button" title={kFormTexts.changeServer} onClick={() => setEditing(true)}>
        {kFormTexts.server}
        {serverHost(server)}
      </button>
    );
  }
  return (
    <input
      ref={field}
      class="server-field"
      value={server}
      spellcheck={false}
      aria-label="server"
      onInput={(event) => onChange(event.currentTarget.value)}
      onBlur={() => setEditing(false)}
      onKeyDown={(event) => {
        if (event.key !== "Enter" && event.key !== "Escape") return;
        // These keys only close the field: no submit, no leaving the form.
        event.preventDefault();
        event.stopPropagation();
        setEditing(false);
      }}
    />
  );
}

import "../components.css";
import type { JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { SendTarget, TeamSummary } from "../../service";
import { Icon, type IconName } from "../shared/icons";
import { describeTarget, kDeviceTargetList, memberCountText, type TargetIcon } from "./send_target";
import { kComposerTexts } from "./texts";

export const kTargetIcons: Readonly<Record<TargetIcon, IconName>> = {
  devices: "devices",
  phone: "phone",
  monitor: "monitor",
  people: "people",
};

export interface SendTargetMenuProps {
  readonly current: SendTarget;
  readonly teams: readonly TeamSummary[];
  readonly onChoose: (target: SendTarget) => void;
  /** Closes the menu; `refocus` puts the focus back in the text field. */
  readonly onClose: (refocus: boolean) => void;
}

export function SendTargetMenu(props: SendTargetMenuProps): JSX.Element {
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[aria-checked="true"][data-device]')?.focus();
    const outside = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !(target as Element).closest?.(".target-button")) props.onClose(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, []);

  const keyDown = (event: KeyboardEvent) => {
    // Nothing pressed in the menu reaches the window's key map.
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      props.onClose(true);
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitemradio"]') ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === "ArrowDown" ? 1 : -1;
    items[(at + step + items.length) % items.length]?.focus();
  };

  const item = (target: SendTarget, device: boolean, hint: string) => {
    const d = describeTarget(target, props.teams);
    const checked = target === props.current;
    return (
      <button
        key={target}
        role="menuitemradio"
        aria-checked={checked}
        data-device={device ? "" : undefined}
        class="menu-item target-item"
        onClick={() => props.onChoose(target)}
      >
        <Icon name={kTargetIcons[d.icon]} size={14} />
        <span class="target-text">
          <span class="target-label ellipsis">{d.label}</span>
          <span class="target-hint">{hint}</span>
        </span>
        {checked && <Icon name="check" size={13} class="mark-accent" />}
      </button>
    );
  };

  return (
    <div class="menu-panel target-menu" role="menu" ref={menu} onKeyDown={keyDown}>
      <div class="target-heading">{kComposerTexts.menuHeading}</div>
      {kDeviceTargetList.map((d) => item(d.target, true, d.hint))}
      {props.teams.length > 0 && <div class="menu-separator" />}
      {props.teams.map((team) => item(`team:${team.id}`, false, memberCountText(team.memberCount)))}
    </div>
  );
}

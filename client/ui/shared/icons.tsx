// The screens' line icons, drawn on a 24-unit grid in the current colour.
import type { JSX } from "preact";
import "./controls.css";

const kPaths = {
  monitor: "M3 4h18v12H3zM8 20h8M12 16v4",
  laptop: "M4 5h16v10H4zM2 19h20",
  phone: "M7 2h10v20H7zM11 18h2",
  devices: "M2 4h14v10H2zM6 18h6M18 8h4v12h-4z",
  lock: "M5 11h14v10H5zM8 11V7a4 4 0 0 1 8 0v4",
  lockOpen: "M5 11h14v10H5zM8 11V7a4 4 0 0 1 7.7-1.5",
  people: "M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM1 21v-2a6 6 0 0 1 12 0v2M16 3a4 4 0 0 1 0 8M23 21v-2a6 6 0 0 0-4-5.6",
  pin: "M12 17v5M6 9l-1 7h14l-1-7M8 3h8l-1 6H9z",
  unpin: "M12 17v5M6 9l-1 7h14l-1-7M8 3h8l-1 6H9zM3 3l18 18",
  eye: "M1 12s4-8 11-8 11 8 11 8-4 8-11 8S1 12 1 12zM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z",
  download: "M12 3v12M6 11l6 6 6-6M4 21h16",
  copy: "M9 9h12v12H9zM5 15H3V3h12v2",
  check: "M4 12l5 5L20 6",
  trash: "M3 6h18M8 6V3h8v3M6 6l1 15h10l1-15",
  file: "M14 2H6v20h12V6zM14 2v4h4",
  fileText: "M14 2H6v20h12V6zM14 2v4h4M9 13h6M9 17h6",
  fileVideo: "M14 2H6v20h12V6zM14 2v4h4M10 11v6l5-3z",
  fileAudio: "M14 2H6v20h12V6zM14 2v4h4M10 18a2 2 0 1 1 0-4 2 2 0 0 1 0 4zM12 16v-5l3 1",
  archive: "M3 3h18v5H3zM5 8v13h14V8M10 12h4",
  search: "M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14zM21 21l-5-5",
  chevronDown: "M6 9l6 6 6-6",
  chevronUp: "M6 15l6-6 6 6",
  paperclip: "M21 11l-9 9a5.5 5.5 0 0 1-8-8l9-9a3.7 3.7 0 0 1 5 5l-9 9a1.8 1.8 0 0 1-2.6-2.6l8.5-8.5",
  x: "M6 6l12 12M18 6L6 18",
  shieldCheck: "M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5zM8 12l3 3 5-6",
  shieldAlert: "M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5zM12 8v5M12 16v.5",
  minus: "M5 12h14",
  plus: "M12 5v14M5 12h14",
  maximize: "M4 4h16v16H4z",
  fit: "M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5",
  logo: "M4 5h10v10H4zM10 9h10v10H10z",
  pause: "M8 5v14M16 5v14",
  play: "M7 4l12 8-12 8z",
  ban: "M12 22a10 10 0 1 0 0-20 10 10 0 0 0 0 20zM5 5l14 14",
} as const;

export type IconName = keyof typeof kPaths;

export interface IconProps {
  readonly name: IconName;
  readonly size?: number;
  readonly class?: string;
}

export function Icon({ name, size = 14, class: className }: IconProps): JSX.Element {
  return (
    <svg
      class={className ? `icon ${className}` : "icon"}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      <path d={kPaths[name]} />
    </svg>
  );
}

export function Spinner(): JSX.Element {
  return <span class="spinner" aria-hidden="true" />;
}

export function KeyCap({ children }: { readonly children: string }): JSX.Element {
  return <kbd class="keycap">{children}</kbd>;
}

// The two typed lines with the block caret after the active line.
import { useEffect, useMemo } from "preact/hooks";
import { systemClock } from "../../base";
import { shownLines, TypingAnimation } from "../../session";
import { useStore } from "../use_store";
import { kWelcomeLines } from "./texts";

export function useTyping(): TypingAnimation {
  const typing = useMemo(() => new TypingAnimation(kWelcomeLines, systemClock), []);
  useEffect(() => {
    typing.start();
    return () => typing.dispose();
  }, [typing]);
  return typing;
}

export function TypedLines({ typing }: { readonly typing: TypingAnimation }) {
  const state = useStore(typing);
  const [first = "", second = ""] = shownLines(kWelcomeLines, state);
  const caret = <span class={`caret${state.typing ? " solid" : ""}`} aria-hidden="true" />;
  return (
    <div class="typed">
      <div class="typed-title">
        <span class="prompt">❯</span> {first}
        {state.line === 0 && caret}
      </div>
      <div class="typed-sub">
        {second}
        {state.line === 1 && caret}
      </div>
    </div>
  );
}

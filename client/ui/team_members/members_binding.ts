// The roster of whichever key engine is current, for screens that outlive
// one engine; an empty roster while there is none.
import type { MemberRoster } from "../../keys";
import type { ReadableStore } from "../../base";

/** What the binding needs of the engine: its roster and the user's confirmation. */
export interface MembersSource {
  readonly members: ReadableStore<MemberRoster>;
  confirmMember(userId: string): Promise<void>;
}

/** The part of the keys binding that says which engine is current. */
export interface EngineHolder {
  readonly engine: Partial<MembersSource> | undefined;
  subscribe(listener: () => void): () => void;
}

const kNoRoster: MemberRoster = Object.freeze({ own: null, members: [] });

export class MembersBinding implements ReadableStore<MemberRoster> {
  readonly #holder: EngineHolder;

  constructor(holder: EngineHolder) {
    this.#holder = holder;
  }

  subscribe(listener: () => void): () => void {
    let follows: ReadableStore<MemberRoster> | undefined;
    let stop: (() => void) | undefined;
    const follow = () => {
      const members = this.#holder.engine?.members;
      if (members !== follows) {
        stop?.();
        follows = members;
        stop = members?.subscribe(listener);
        listener();
      }
    };
    const unhold = this.#holder.subscribe(follow);
    follow();
    return () => {
      unhold();
      stop?.();
    };
  }

  getSnapshot(): MemberRoster {
    return this.#holder.engine?.members?.getSnapshot() ?? kNoRoster;
  }

  async confirm(userId: string): Promise<void> {
    await this.#holder.engine?.confirmMember?.(userId);
  }
}
